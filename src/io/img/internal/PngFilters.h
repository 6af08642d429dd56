#pragma once

// Undoing the PNG scanline filters (ISO/IEC 15948, section 9) in place, on
// rows whose samples are already in the image's byte order.

#include "nqs/Types.h"

namespace nqs::internal
{
	/// The filter types of the standard.
	enum PngFilter : Byte
	{
		PNG_FILTER_NONE = 0,
		PNG_FILTER_SUB = 1,
		PNG_FILTER_UP = 2,
		PNG_FILTER_AVERAGE = 3,
		PNG_FILTER_PAETH = 4
	};

	/// The Paeth predictor of the standard (section 9.4).
	Byte PaethPredict(Byte a, Byte b, Byte c);

	/// Undoes filter `type` (0 to 4) on the `scanline` filtered bytes at `in`,
	/// writing the raw row at `out`; `out` may be `in` or lie before it, over
	/// the same bytes (only bytes already read are written). `prior` is the raw row
	/// before (all zeros for the first row); `bpp` the bytes of a whole pixel.
	void Unfilter(Byte type, const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline, UInt_8 bpp);

	/// The same with plain byte loops only: the reference the vector code of
	/// `Unfilter` is held to.
	void UnfilterScalar(Byte type, const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline, UInt_8 bpp);

	/// Reverses the bytes of each `n`-byte sample of `row` in place.
	void SwapSamples(Byte* row, UInt_64 scanline, UInt_8 n);
}
