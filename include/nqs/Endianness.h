#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// Byte order of multi-byte values in a buffer or on the processor.
	enum Endianness : UInt_8
	{
		LE = 0,
		BE = 1
	};
}
