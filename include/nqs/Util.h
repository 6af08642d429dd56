#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// Raw memory routines on untyped byte ranges. Sizes are in bytes. None of
	/// them allocates or reports anything; the caller keeps within the ranges.
	class Util
	{
	public:
		/// True when the first `size` bytes of `a` and `b` are equal (true for size 0).
		static bool Compare(const void* a, const void* b, UInt_64 size);

		/// Copies `size` bytes from `in` to `out` in ascending address order, so an
		/// overlapping copy towards higher addresses repeats the leading bytes.
		static void Copy(void* out, const void* in, UInt_64 size);

		/// Fills `out` with repetitions of the `inSize`-byte pattern `in`. Writes
		/// nothing when `outSize` is not a whole multiple of `inSize`, or when
		/// `inSize` is 0 (there is no pattern to repeat).
		static void Fill(void* out, UInt_64 outSize, const void* in, UInt_64 inSize);

		/// Sets `size` bytes to zero.
		static void Zero(void* in, UInt_64 size);
	};
}
