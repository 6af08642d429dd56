#pragma once

// The walk over a RIFF container shared by `RIFF`, which copies every chunk,
// and the wave decoder, which reads its two chunks where they lie.

#include "nqs/Endianness.h"
#include "nqs/Types.h"
#include "nqs/system/CPU.h"

#include <cstring>

namespace nqs::internal
{
	/// How a walk ended.
	enum class RIFFEnd
	{
		/// Every chunk was whole.
		WHOLE,
		/// No "RIFF" tag, or the data ends inside the 12-byte header.
		NOT_RIFF,
		/// A chunk header or a chunk's data runs past the end; the chunks before it were whole.
		TRUNCATED
	};

	/// A chunk where it lies: its four id bytes and its `size` data bytes.
	struct RIFFSpan
	{
		const Byte* id;
		const Byte* data;
		UInt_32 size;
	};

	constexpr UInt_64 RIFF_HEADER_SIZE = 12;
	constexpr UInt_64 RIFF_CHUNK_HEADER_SIZE = 8;

	inline UInt_32 ReadRIFFSize(const Byte* at, Endianness order)
	{
		UInt_32 value;
		std::memcpy(&value, at, 4);
		return order == CPU::GetEndianness() ? value : __builtin_bswap32(value);
	}

	/// Walks the container in the `size` bytes at `bytes`, whose numbers are in
	/// `order`. The four form-type bytes go to `type` (null when not RIFF) and
	/// each whole chunk, in file order, to `onChunk(const RIFFSpan&)`. `used`
	/// receives the bytes consumed: all of them unless the data is not RIFF.
	/// Every length is checked against the bytes that remain before it is used.
	template<typename OnChunk>
	RIFFEnd WalkRIFF(const Byte* bytes, UInt_64 size, Endianness order, const Byte*& type, UInt_64& used, OnChunk&& onChunk)
	{
		type = nullptr;
		used = 0;
		if (size < RIFF_HEADER_SIZE || std::memcmp(bytes, "RIFF", 4) != 0)
			return RIFFEnd::NOT_RIFF;
		// The declared container size is not believed: chunks run to the end of the data.
		type = bytes + 8;
		UInt_64 at = RIFF_HEADER_SIZE;
		while (at < size)
		{
			if (size - at < RIFF_CHUNK_HEADER_SIZE)
			{
				used = size;
				return RIFFEnd::TRUNCATED;
			}
			UInt_32 chunkSize = ReadRIFFSize(bytes + at + 4, order);
			UInt_64 start = at + RIFF_CHUNK_HEADER_SIZE;
			if (size - start < chunkSize)
			{
				used = size;
				return RIFFEnd::TRUNCATED;
			}
			onChunk(RIFFSpan{bytes + at, bytes + start, chunkSize});
			at = start + chunkSize;
			// An odd size is followed by one pad byte that it does not count; the
			// last chunk of a file may lack it.
			if (chunkSize % 2 && at < size)
				++at;
		}
		used = size;
		return RIFFEnd::WHOLE;
	}
}
