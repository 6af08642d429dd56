#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// The direction in which a string search scans its text (see `Str::Find`).
	enum SearchPattern : UInt_8
	{
		LEFT_RIGHT = 0, ///< From the first character towards the last.
		RIGHT_LEFT = 1  ///< From the last character towards the first.
	};
}
