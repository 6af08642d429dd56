#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// How a file is accessed once it is open.
	enum Mode : UInt_32
	{
		READ = 0,
		WRITE = 1,
		READ_WRITE = 2
	};
}
