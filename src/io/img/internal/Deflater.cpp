#include "Deflater.h"

#if NQS_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace nqs::internal
{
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
		return libdeflate_zlib_compress_bound((libdeflate_compressor*)state, size);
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

	UInt_64 Deflater::Compress(const Byte* in, UInt_64 size, Byte* out, UInt_64 capacity)
	{
		uLongf written = (uLongf)capacity;
		// compress2 feeds inputs past 4 GiB to deflate in pieces itself.
		if (compress2(out, &written, in, (uLong)size, level) != Z_OK)
			return 0;
		return written;
	}

	const Char_8* Deflater::Backend() { return "zlib"; }

	UInt_32 Crc32(UInt_32 crc, const Byte* data, UInt_64 size)
	{
		return (UInt_32)crc32_z(crc, data, (z_size_t)size);
	}
#endif
}
