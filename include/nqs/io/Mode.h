#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// How a file is accessed once it is open.
	enum Mode : UInt_32
	{
		READ = 0,      ///< Reading only; a view is read-only.
		WRITE = 1,     ///< Writing only; such a file cannot be mapped.
		READ_WRITE = 2 ///< Both; a view can be written.
	};
}
