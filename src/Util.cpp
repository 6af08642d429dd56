#include "nqs/Util.h"

#include <cstring>

namespace nqs
{
	namespace
	{
		bool Overlaps(const void* a, const void* b, UInt_64 size)
		{
			auto x = reinterpret_cast<std::uintptr_t>(a);
			auto y = reinterpret_cast<std::uintptr_t>(b);
			return x < y ? y - x < size : x - y < size;
		}

		// The unit-by-unit ascending copy: 8 bytes while at least 8 remain, then at
		// most one 4, one 2 and one 1-byte unit. Only overlapping ranges come here,
		// where the result depends on the exact order of the accesses.
		void ChunkedCopy(Byte* out, const Byte* in, UInt_64 size)
		{
			UInt_64 i = 0;
			for (; size - i >= 8; i += 8)
			{
				UInt_64 unit;
				std::memcpy(&unit, in + i, 8);
				std::memcpy(out + i, &unit, 8);
			}
			if (size - i >= 4)
			{
				UInt_32 unit;
				std::memcpy(&unit, in + i, 4);
				std::memcpy(out + i, &unit, 4);
				i += 4;
			}
			if (size - i >= 2)
			{
				UInt_16 unit;
				std::memcpy(&unit, in + i, 2);
				std::memcpy(out + i, &unit, 2);
				i += 2;
			}
			if (size - i >= 1)
				out[i] = in[i];
		}
	}

	// Equality, copying and clearing of disjoint ranges give the same result
	// whatever the unit width, so the C library's tuned routines do the work.
	bool Util::Compare(const void* a, const void* b, UInt_64 size)
	{
		return size == 0 || std::memcmp(a, b, size) == 0;
	}

	void Util::Copy(void* out, const void* in, UInt_64 size)
	{
		if (size == 0 || out == in)
			return;
		if (Overlaps(out, in, size))
			ChunkedCopy(static_cast<Byte*>(out), static_cast<const Byte*>(in), size);
		else
			std::memcpy(out, in, size);
	}

	void Util::Fill(void* out, UInt_64 outSize, const void* in, UInt_64 inSize)
	{
		if (inSize == 0 || outSize % inSize != 0)
			return;
		auto* dst = static_cast<Byte*>(out);
		for (UInt_64 i = 0; i < outSize; i += inSize)
			Copy(dst + i, in, inSize);
	}

	void Util::Zero(void* in, UInt_64 size)
	{
		if (size != 0)
			std::memset(in, 0, size);
	}
}
