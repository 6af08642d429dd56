#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// Which index of a found occurrence a string search reports (see `Str::Find`).
	enum IndexResult : UInt_8
	{
		BEGINNING = 0, ///< Where the occurrence starts.
		ENDING = 1     ///< Where the occurrence is completed.
	};
}
