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
