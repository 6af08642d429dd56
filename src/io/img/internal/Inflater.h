#pragma once

// The one place the PNG decoder calls zlib: the decoder sees zlib only through
// this class and the result codes it passes on (`Z_OK`, `Z_STREAM_END` and
// zlib's errors, which the decoder's records quote).

#include "nqs/Types.h"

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
}
