#pragma once

#include "nqs/Str.h"
#include "nqs/io/socket/BaseDNS.h"
#include "nqs/io/socket/IP.h"

namespace nqs
{
	/// Host name resolution through the platform resolver (`getaddrinfo`).
	/// Static operations only; nothing is cached, so each call asks anew.
	///
	/// The result is the numeric text of the first address the resolver lists
	/// (dotted decimal, or the compressed IPv6 form), or an empty string in the
	/// null state when nothing resolved. A resolver failure raises an `ERR`
	/// record with code 1 carrying the resolver's return code; a success raises
	/// an empty `SUCCESS` record.
	class DNS : public BaseDNS
	{
	public:
		/// `V6` asks for IPv6 addresses only, `V4` for IPv4 only; any other
		/// value leaves the family open.
		static Str_8 Resolve(IP type, const Str_8& hostname);

		/// Any family: the resolver is given no hints.
		static Str_8 Resolve(const Str_8& hostname);
	};
}
