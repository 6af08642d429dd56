#pragma once

#include "nqs/Str.h"
#include "nqs/io/socket/BaseDNS.h"
#include "nqs/io/socket/IP.h"

namespace nqs
{
	/// Host name resolution through the platform resolver (`getaddrinfo`).
	/// Static operations only; nothing is cached, so each call asks anew. A text
	/// that already is a numeric address is converted without the resolver,
	/// with the result the resolver would give.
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

		/// True when `hostname` is already the numeric text of an address of the
		/// family `type` selects (either, for a value other than `V4` and `V6`).
		/// `Resolve` then gives its canonical text without asking the resolver,
		/// and cannot fail.
		static bool IsNumeric(IP type, const Str_8& hostname);
	};
}
