#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// The identifier and sequence number that follow the header of an echo
	/// request or reply. They travel in the host's byte order, not the
	/// network's: the peer echoes the bytes back unchanged, so the sender reads
	/// back the values it sent.
	struct ICMP_EchoRequest
	{
		/// Chosen by the sender to match replies to requests.
		///@{
		UInt_16 id;
		UInt_16 sequence;
		///@}
	};

	static_assert(sizeof(ICMP_EchoRequest) == 4, "ICMP_EchoRequest is a wire record");
}
