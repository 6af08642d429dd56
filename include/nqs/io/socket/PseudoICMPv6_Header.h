#pragma once

#include "nqs/Types.h"

#include <netinet/in.h>

namespace nqs
{
	/// What enters the ICMPv6 checksum besides the message itself (RFC 8200
	/// section 8.1): the source and destination addresses and the message
	/// length. Only the 16-byte addresses of `src` and `dst` are used. An
	/// in-memory record, never sent: `length` is in the host's byte order.
	struct PseudoICMPv6_Header
	{
		/// The source and destination; only `sin6_addr` counts.
		///@{
		sockaddr_in6 src;
		sockaddr_in6 dst;
		///@}

		/// The ICMPv6 message's length in bytes, header included.
		UInt_32 length;
	};
}
