#pragma once

// The byte copy of names and texts, which the parser makes into its chunks
// and the writer into its text.

#include "nqs/Types.h"

#include <cstring>

namespace nqs
{
	/// Copies `size` bytes. Names and texts are mostly short, and a call to the
	/// C library's copy costs more than copying them: up to 16 bytes are moved
	/// as two words that may overlap, never outside either range.
	inline void ShortCopy(Char_8* to, const Char_8* from, UInt_64 size)
	{
		if (size > 16)
		{
			std::memcpy(to, from, size);
		}
		else if (size >= 8)
		{
			std::memcpy(to, from, 8);
			std::memcpy(to + size - 8, from + size - 8, 8);
		}
		else if (size >= 4)
		{
			std::memcpy(to, from, 4);
			std::memcpy(to + size - 4, from + size - 4, 4);
		}
		else
		{
			for (UInt_64 i = 0; i < size; ++i)
				to[i] = from[i];
		}
	}
}
