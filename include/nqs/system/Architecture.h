#pragma once

#include "nqs/Types.h"

namespace nqs
{
	enum Architecture : UInt_8
	{
		X64 = 0,
		X86 = 1,
		ARM64 = 2,
		ARM = 3,
		UNKNOWN = 4
	};
}
