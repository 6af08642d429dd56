#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// The direction in which a string search scans its text.
	enum SearchPattern : UInt_8
	{
		LEFT_RIGHT = 0, // from the first character towards the last
		RIGHT_LEFT = 1  // from the last character towards the first
	};
}
