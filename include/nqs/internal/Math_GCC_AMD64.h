#pragma once

// The square-root and rounding instructions behind Math, for GCC and Clang on
// x86-64: the only machine-level code of the scalar routines. Each is one
// instruction on the register that holds the value. They live in a header of
// their own, rather than behind a call into another object file, because the
// call would cost more than the instruction: a square root would take twice
// as long as the compiler's own. Not part of the library's interface.

namespace nqs::internal
{
	// SSE4.1 rounding-control immediates.
	inline constexpr int ROUND_NEAREST = 0;
	inline constexpr int ROUND_DOWN = 1;
	inline constexpr int ROUND_UP = 2;
	inline constexpr int ROUND_TOWARD_ZERO = 3;

	template<int MODE>
	inline float RoundPs(float from)
	{
		asm("roundps %1, %0, %0" : "+x"(from) : "i"(MODE));
		return from;
	}

	template<int MODE>
	inline double RoundPd(double from)
	{
		asm("roundpd %1, %0, %0" : "+x"(from) : "i"(MODE));
		return from;
	}

	// The AVX forms run only where CPUID reports AVX; the assembler accepts them
	// whatever the compiler targets.
	inline float VSqrtPs(float from)
	{
		asm("vsqrtps %0, %0" : "+x"(from));
		return from;
	}

	inline double VSqrtPd(double from)
	{
		asm("vsqrtpd %0, %0" : "+x"(from));
		return from;
	}

	inline float SqrtPs(float from)
	{
		asm("sqrtps %0, %0" : "+x"(from));
		return from;
	}

	inline double SqrtPd(double from)
	{
		asm("sqrtpd %0, %0" : "+x"(from));
		return from;
	}
}
