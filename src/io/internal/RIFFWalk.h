#pragma once

// The one walk over a RIFF container, shared by `RIFF`, which copies every
// chunk, and both routes of the wave decoder, which find their two chunks in
// memory or by reads from a file. It reads through a byte source:
// - `Size()`: the bytes the container holds, against which every length is
//   checked before it is used;
// - `Read(at, count, scratch)`: the `count` bytes (at most 12) at `at`, which
//   the walk has checked lie inside; they may be copied into `scratch`. Null
//   when they cannot be had (a file that shrank).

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
		/// A chunk header or a chunk's data runs past the end, or could not be
		/// read; the chunks before it were whole.
		TRUNCATED,
		/// The chunk callback asked to stop; the chunks it saw were whole.
		STOPPED
	};

	/// A chunk where it lies: its four id bytes and its `size` data bytes at
	/// offset `at` of the source.
	struct RIFFSpan
	{
		Byte id[4];
		UInt_64 at;
		UInt_32 size;
	};

	constexpr UInt_64 RIFF_HEADER_SIZE = 12;
	constexpr UInt_64 RIFF_CHUNK_HEADER_SIZE = 8;

	/// The source over bytes in memory; `Read` gives them where they lie.
	class RIFFBytes
	{
	private:
		const Byte* bytes;
		UInt_64 size;

	public:
		RIFFBytes(const Byte* bytes, UInt_64 size)
			: bytes(bytes), size(size)
		{
		}

		UInt_64 Size() const
		{
			return size;
		}

		const Byte* Read(UInt_64 at, UInt_64, Byte*) const
		{
			return bytes + at;
		}
	};

	inline UInt_32 ReadRIFFSize(const Byte* at, Endianness order)
	{
		UInt_32 value;
		std::memcpy(&value, at, 4);
		return order == CPU::GetEndianness() ? value : __builtin_bswap32(value);
	}

	/// Walks the container in `source`, whose numbers are in `order`. The four
	/// form-type bytes go to `form` (left alone when not RIFF) and each whole
	/// chunk, in file order, to `onChunk(const RIFFSpan&)`, which returns false
	/// to stop the walk. Every length is checked against the bytes that remain
	/// before it is used; the declared container size is not believed, and
	/// chunks run to the end of the source.
	template<typename Source, typename OnChunk>
	RIFFEnd WalkRIFF(Source& source, Endianness order, Byte (&form)[4], OnChunk&& onChunk)
	{
		Byte scratch[RIFF_HEADER_SIZE];
		UInt_64 size = source.Size();
		const Byte* header = size < RIFF_HEADER_SIZE ? nullptr : source.Read(0, RIFF_HEADER_SIZE, scratch);
		if (!header || std::memcmp(header, "RIFF", 4) != 0)
			return RIFFEnd::NOT_RIFF;
		std::memcpy(form, header + 8, 4);
		UInt_64 at = RIFF_HEADER_SIZE;
		while (at < size)
		{
			const Byte* chunk = size - at < RIFF_CHUNK_HEADER_SIZE ? nullptr : source.Read(at, RIFF_CHUNK_HEADER_SIZE, scratch);
			if (!chunk)
				return RIFFEnd::TRUNCATED;
			RIFFSpan span{{chunk[0], chunk[1], chunk[2], chunk[3]}, at + RIFF_CHUNK_HEADER_SIZE, ReadRIFFSize(chunk + 4, order)};
			if (size - span.at < span.size)
				return RIFFEnd::TRUNCATED;
			if (!onChunk(span))
				return RIFFEnd::STOPPED;
			at = span.at + span.size;
			// An odd size is followed by one pad byte that it does not count; the
			// last chunk of a file may lack it.
			if (span.size % 2 && at < size)
				++at;
		}
		return RIFFEnd::WHOLE;
	}
}
