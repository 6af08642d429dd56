#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// Byte order of multi-byte values in a buffer or on the processor. One
	/// byte wide, so it can be stored as it is in a file header.
	enum Endianness : UInt_8
	{
		LE = 0, ///< Little-endian: least significant byte first, the processor's order here.
		BE = 1  ///< Big-endian: most significant byte first, the network's order.
	};
}
