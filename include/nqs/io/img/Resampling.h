#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// How `Img::Resize` and `Img::GetResized` pick the pixels of the new size.
	enum class Resampling : UInt_8
	{
		/// No resampling: `Resize` leaves the image alone, `GetResized` gives an empty image.
		NONE = 0,

		/// Each target pixel is the source pixel its position falls on.
		NEAREST_NEIGHBOR = 1
	};
}
