#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// The first four bytes of every ICMP and ICMPv6 message (RFC 792, RFC 4443
	/// section 2.1), as they lie in memory. `checksum` holds the checksum bytes
	/// in network order, so read as a number on a little-endian host it shows
	/// them swapped.
	struct ICMP_Header
	{
		/// The message type (8 and 0 for an IPv4 echo request and reply, 128 and
		/// 129 for ICMPv6) and its subtype.
		///@{
		UInt_8 type;
		UInt_8 code;
		///@}

		/// Computed by the send, which ignores the value given; as it arrived on a
		/// receive.
		UInt_16 checksum;
	};

	static_assert(sizeof(ICMP_Header) == 4, "ICMP_Header is a wire record");
}
