#pragma once

#include "nqs/Serializer.h"
#include "nqs/Types.h"

namespace nqs
{
	class Img;
	class ImgCodec;

	/// The most pixels either side of the QOI codec handles: 400 million, which
	/// keeps the largest stream (five bytes a pixel, plus header and end
	/// marker) and every 32-bit position of the format below 2^31.
	constexpr UInt_64 qoiMaxPixels = 400000000;

	/// The encoder of the codec "Quite OK Image" (QOI 1.0): appends to `out` at
	/// its cursor the stream of `in`, with `in`'s channel count (3 or 4) and
	/// colour space 1 in the header. An image of other samples is encoded from
	/// an 8-bit RGB (from grey) or RGBA (from grey with alpha) copy. An image
	/// with no pixels, of an unknown format or above `qoiMaxPixels` raises a
	/// record and returns false, `out` unchanged. `codec` is not used.
	bool EncodeQOI(const ImgCodec* codec, Serializer<UInt_64>& out, const Img* in);

	/// The decoder of the codec "Quite OK Image": reads a stream from `in`'s
	/// cursor into `*out` as 8-bit RGBA, whatever channel count and colour
	/// space the header states; `*out` keeps its id. Operations that run out
	/// before the image is full repeat the last pixel. Data without the magic
	/// "qoif", shorter than the header and end marker, with a width or height
	/// of 0, or above `qoiMaxPixels` raises a record and returns false, `*out`
	/// unchanged. `codec` is not used.
	bool DecodeQOI(const ImgCodec* codec, Serializer<UInt_64>& in, Img* out);
}
