#pragma once

// Float samples to 8-, 16- and 32-bit integers with vector instructions: the
// compiler's own vector code for the clamps is several times slower. Each
// instruction set gives exactly what `Convert<FLOAT, To>` gives, which a test
// holds every set to.

#include "nqs/DataType.h"
#include "nqs/Types.h"

namespace nqs::internal
{
	enum class VectorSet
	{
		// Every x86-64 processor has it.
		SSE2,
		AVX2,
		AVX512
	};

	/// True when both this processor and its system run code of `set`. Asked
	/// of the processor once per process.
	bool Runs(VectorSet set);

	/// The widest set that runs here, which conversions take.
	VectorSet WidestVectorSet();

	/// The `count` float samples at `src` as `To` (SINT_8, SINT_16 or SINT_32)
	/// at `dst`, with the instructions of `set`, which must run here.
	template<DataType To>
	void FloatToInt(const Byte* src, UInt_64 count, Byte* dst, VectorSet set);
}
