#pragma once

// The one place the PNG decoder calls its inflaters: the decoder sees zlib only
// through `Inflater` and the result codes it passes on (`Z_OK`, `Z_STREAM_END`
// and zlib's errors, which the decoder's records quote), and libdeflate only
// through `InflateWhole`, which either decodes a whole image's data exactly as
// zlib would or declines, leaving the image to zlib.

#include "nqs/Serializer.h"
#include "nqs/Types.h"
#include "nqs/io/img/Img.h"

#include <zlib.h>

namespace nqs::internal
{
	/// A zlib stream being inflated; ended by `End` or by the destructor.
	class Inflater
	{
	private:
		z_stream stream;
		bool open;

	public:
		Inflater();
		~Inflater();

		Inflater(const Inflater&) = delete;
		Inflater& operator=(const Inflater&) = delete;

		/// `inflateInit_` with the version of the zlib headers built against; its result.
		SInt_32 Begin();

		/// The next piece of compressed input, used in place until consumed.
		void Feed(const Byte* in, UInt_32 size);

		/// True when the input fed so far is used up.
		bool Starved() const;

		/// Inflates into `out` until `size` bytes are there, the input is used up
		/// or the stream ends; `written` counts the bytes put out. The result of
		/// the last `inflate`: `Z_OK`, `Z_STREAM_END` or a zlib error.
		SInt_32 Fill(Byte* out, UInt_32 size, UInt_32& written);

		/// `inflateEnd`'s result; 0 when nothing was begun.
		SInt_32 End();
	};

	/// True when the library was built with libdeflate, so that `InflateWhole` can succeed.
	bool CanInflateWhole();

	/// Inflates the whole zlib stream of `inSize` bytes at `in` into the `outSize`
	/// bytes at `out` in one call. True only when the stream is well formed, its
	/// Adler-32 sum matches and it ends exactly at `outSize` bytes: then `out`
	/// holds what zlib would have put there. False in every other case (no
	/// libdeflate, no memory, bad or short or longer data), with `out` undefined.
	bool InflateWhole(const Byte* in, UInt_64 inSize, Byte* out, UInt_64 outSize);

	/// How `DecodePNGBy` inflates the image data.
	enum class PngInflate
	{
		/// zlib, a batch of rows at a time.
		STREAM,
		/// libdeflate on the whole data where it can, zlib where it declines: what `DecodePNG` does.
		WHOLE
	};

	/// `DecodePNG` with the choice of inflater, so that the two can be held equal.
	bool DecodePNGBy(PngInflate how, Serializer<UInt_64>& in, Img* out);
}
