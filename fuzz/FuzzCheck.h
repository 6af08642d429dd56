#pragma once

// The fuzz targets' assertion: a failed check stops the run at once, so that
// libFuzzer keeps the input that broke it.

namespace nqs_fuzz
{
	inline void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}
}
