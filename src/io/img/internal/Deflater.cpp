#include "Deflater.h"

#if NQS_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

namespace nqs::internal
{
	namespace
	{
		// Feeds zlib at most this much at a time: its counts are 32 bits wide.
		constexpr UInt_64 zlibPiece = 1u << 30;

		// One whole buffer through zlib's deflate with `strategy`; the bytes
		// written, or 0 when they do not fit or zlib fails.
		UInt_64 ZlibDeflate(const Byte* in, UInt_64 size, Byte* out, UInt_64 capacity, int level, int strategy)
		{
			z_stream stream{};
			if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy) != Z_OK)
				return 0;
			stream.next_in = const_cast<Byte*>(in);
			stream.next_out = out;
			UInt_64 inLeft = size;
			UInt_64 outLeft = capacity;
			int result = Z_OK;
			while (result == Z_OK || result == Z_BUF_ERROR)
			{
				bool fed = false;
				if (!stream.avail_in && inLeft)
				{
					stream.avail_in = (uInt)(inLeft < zlibPiece ? inLeft : zlibPiece);
					inLeft -= stream.avail_in;
					fed = true;
				}
				if (!stream.avail_out && outLeft)
				{
					stream.avail_out = (uInt)(outLeft < zlibPiece ? outLeft : zlibPiece);
					outLeft -= stream.avail_out;
					fed = true;
				}
				// No progress last time and nothing new to give: the room is too small.
				if (result == Z_BUF_ERROR && !fed)
					break;
				result = deflate(&stream, inLeft ? Z_NO_FLUSH : Z_FINISH);
			}
			UInt_64 written = stream.total_out;
			deflateEnd(&stream);
			return result == Z_STREAM_END ? written : 0;
		}
	}

	UInt_64 Deflater::CompressRuns(const Byte* in, UInt_64 size, Byte* out, UInt_64 capacity)
	{
		return ZlibDeflate(in, size, out, capacity, defaultLevel, Z_RLE);
	}

#if NQS_HAVE_LIBDEFLATE
	Deflater::Deflater(SInt_32 level)
		: state(libdeflate_alloc_compressor(level)), level(level)
	{
	}

	Deflater::~Deflater()
	{
		libdeflate_free_compressor((libdeflate_compressor*)state);
	}

	bool Deflater::IsReady() const { return state; }

	UInt_64 Deflater::Bound(UInt_64 size) const
	{
		UInt_64 ours = libdeflate_zlib_compress_bound((libdeflate_compressor*)state, size);
		UInt_64 runs = compressBound((uLong)size);
		return ours > runs ? ours : runs;
	}

	UInt_64 Deflater::Compress(const Byte* in, UInt_64 size, Byte* out, UInt_64 capacity)
	{
		return libdeflate_zlib_compress((libdeflate_compressor*)state, in, size, out, capacity);
	}

	const Char_8* Deflater::Backend() { return "libdeflate"; }

	UInt_32 Crc32(UInt_32 crc, const Byte* data, UInt_64 size)
	{
		return libdeflate_crc32(crc, data, size);
	}
#else
	// zlib keeps no state between whole-buffer calls; only the level is kept.
	Deflater::Deflater(SInt_32 level)
		: state(nullptr), level(level)
	{
	}

	Deflater::~Deflater() = default;

	bool Deflater::IsReady() const { return level >= 0 && level <= 9; }

	UInt_64 Deflater::Bound(UInt_64 size) const { return compressBound((uLong)size); }

	// Filtered rows are small values with short, chance repeats: zlib's
	// filtered strategy passes those over and codes them by frequency.
	UInt_64 Deflater::Compress(const Byte* in, UInt_64 size, Byte* out, UInt_64 capacity)
	{
		return ZlibDeflate(in, size, out, capacity, level, Z_FILTERED);
	}

	const Char_8* Deflater::Backend() { return "zlib"; }

	UInt_32 Crc32(UInt_32 crc, const Byte* data, UInt_64 size)
	{
		return (UInt_32)crc32_z(crc, data, (z_size_t)size);
	}
#endif
}
