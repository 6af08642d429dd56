#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// One reading of the processor's timestamp counter by RDTSCP.
	struct TSC
	{
		/// The processor that answered (the TSC auxiliary value, ECX).
		UInt_32 coreId;
		/// The upper and lower 32 bits of the count (EDX and EAX).
		UInt_32 highCount;
		UInt_32 lowCount;
	};
}
