#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// A processor family, as `CPU::GetArchitecture` names the one the library
	/// was built for. Only `X64` is supported; the others name what a port would be.
	enum Architecture : UInt_8
	{
		X64 = 0,    ///< x86-64.
		X86 = 1,    ///< 32-bit x86.
		ARM64 = 2,  ///< 64-bit ARM (AArch64).
		ARM = 3,    ///< 32-bit ARM.
		UNKNOWN = 4 ///< Any other.
	};
}
