// Which vector paths the audio conversions may take on this machine, held to
// the compiler's own processor probe: it asks the same CPUID leaves and the
// same saved-state register, so the two must agree wherever the tests run.

#include "../../../src/io/audio/internal/FloatToInt.h"

#include <gtest/gtest.h>

namespace
{
	using nqs::internal::Runs;
	using nqs::internal::VectorSet;

	TEST(VectorSetTest, AgreesWithTheCompilersProbe)
	{
		__builtin_cpu_init();
		EXPECT_TRUE(Runs(VectorSet::SSE2)) << "every x86-64 processor has SSE2";
		EXPECT_EQ(Runs(VectorSet::AVX2), (bool)__builtin_cpu_supports("avx2"));
		EXPECT_EQ(Runs(VectorSet::AVX512), (bool)__builtin_cpu_supports("avx512f"));
	}
}
