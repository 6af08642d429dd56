#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// Raw memory routines on untyped byte ranges, as static members; no
	/// instance is made. Sizes are in bytes. None of them allocates or reports
	/// anything; the caller keeps within the ranges. A size of 0 touches no
	/// memory, so null pointers are then allowed.
	class Util
	{
	public:
		/// True when the first `size` bytes of `a` and `b` are equal (true for size 0).
		static bool Compare(const void* a, const void* b, UInt_64 size);

		/// Copies `size` bytes from `in` to `out`. Overlapping ranges are copied in
		/// ascending address order, in units of 8 bytes while 8 remain, then 4, 2
		/// and 1, so a copy towards higher addresses repeats leading bytes rather
		/// than moving them as `memmove` would.
		static void Copy(void* out, const void* in, UInt_64 size);

		/// Fills `out` with repetitions of the `inSize`-byte pattern `in`. Writes
		/// nothing when `outSize` is not a whole multiple of `inSize`, or when
		/// `inSize` is 0 (there is no pattern to repeat).
		static void Fill(void* out, UInt_64 outSize, const void* in, UInt_64 inSize);

		/// Sets `size` bytes to zero.
		static void Zero(void* in, UInt_64 size);
	};
}
