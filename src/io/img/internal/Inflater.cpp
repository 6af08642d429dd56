#include "Inflater.h"

#include "nqs/Util.h"

namespace nqs::internal
{
	Inflater::Inflater()
		: open(false)
	{
		Util::Zero(&stream, sizeof(stream));
	}

	Inflater::~Inflater()
	{
		End();
	}

	SInt_32 Inflater::Begin()
	{
		SInt_32 result = inflateInit_(&stream, ZLIB_VERSION, (int)sizeof(z_stream));
		open = result == Z_OK;
		// The image data ends where the image is full, before the stream's
		// Adler-32 trailer, so the sum is never compared: computing it would
		// cost a fifth of the time of a well-compressed image.
		if (open)
			inflateValidate(&stream, 0);
		return result;
	}

	void Inflater::Feed(const Byte* in, UInt_32 size)
	{
		// zlib reads through a non-const pointer but never writes its input.
		stream.next_in = const_cast<Byte*>(in);
		stream.avail_in = size;
	}

	bool Inflater::Starved() const
	{
		return stream.avail_in == 0;
	}

	SInt_32 Inflater::Fill(Byte* out, UInt_32 size, UInt_32& written)
	{
		stream.next_out = out;
		stream.avail_out = size;
		SInt_32 result = Z_OK;
		while (stream.avail_out && stream.avail_in && result == Z_OK)
			result = inflate(&stream, Z_NO_FLUSH);
		written = size - stream.avail_out;
		return result;
	}

	SInt_32 Inflater::End()
	{
		if (!open)
			return 0;
		open = false;
		return inflateEnd(&stream);
	}
}

#if NQS_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace nqs::internal
{
	bool CanInflateWhole()
	{
#if NQS_HAVE_LIBDEFLATE
		return true;
#else
		return false;
#endif
	}

	bool InflateWhole(const Byte* in, UInt_64 inSize, Byte* out, UInt_64 outSize)
	{
#if NQS_HAVE_LIBDEFLATE
		// zlib reads the two-byte header and refuses what it does not accept;
		// the streams libdeflate might read otherwise are left to zlib, so the
		// records stay zlib's.
		if (inSize < 2)
			return false;
		UInt_32 method = in[0] & 0x0F;
		UInt_32 windowLog = (in[0] >> 4) + 8u;
		bool dictionary = in[1] & 0x20;
		if (method != 8 || windowLog > 15 || dictionary || ((UInt_32)in[0] << 8 | in[1]) % 31)
			return false;
		// zlib refuses a distance past the window the header names, and where
		// it does depends on how the output is batched; libdeflate checks only
		// the start of the output. They agree when the window is the largest
		// a distance can reach, or the whole output fits in it.
		if (windowLog < 15 && outSize > ((UInt_64)1 << windowLog))
			return false;
		libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
		if (!decompressor)
			return false;
		std::size_t used = 0;
		std::size_t written = 0;
		libdeflate_result result =
			libdeflate_zlib_decompress_ex(decompressor, in, inSize, out, outSize, &used, &written);
		libdeflate_free_decompressor(decompressor);
		// A stream that ends early or runs on past the image is decoded again
		// by zlib, which fills what it can and ignores what is left over.
		return result == LIBDEFLATE_SUCCESS && written == outSize;
#else
		(void)in;
		(void)inSize;
		(void)out;
		(void)outSize;
		return false;
#endif
	}
}
