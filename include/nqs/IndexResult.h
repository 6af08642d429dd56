#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// Which index of a found occurrence a string search reports.
	enum IndexResult : UInt_8
	{
		BEGINNING = 0,
		ENDING = 1
	};
}
