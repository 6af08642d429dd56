#pragma once

// Handing a decoder's own buffer to an image as its pixel block, for decoders
// that build the pixels where they inflated them: the pixels are then never
// copied, and the image's pages are touched only once.

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/Vec2.h"
#include "nqs/io/img/Img.h"

namespace nqs::internal
{
	struct ImgAdopt
	{
		/// An image of the given id and format whose pixel block is `block`, from
		/// `new Byte[]` and at least the format's byte count long (a count that
		/// fits in 64 bits); the image frees it. Only the first `GetSize()` bytes
		/// are ever read, so a longer block's tail is left unused.
		static Img Make(Str_8 id, UInt_8 byteDepth, UInt_8 channels, const Vec2_u64& resolution, Byte* block);
	};
}
