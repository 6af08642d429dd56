// The square-root and rounding instructions behind Math: the only
// machine-level code of the scalar routines. Each routine is one instruction
// on the packed register that holds the value.

#include "nqs/Math.h"

namespace nqs
{
	namespace
	{
		// SSE4.1 rounding-control immediates.
		constexpr int NEAREST = 0;
		constexpr int DOWN = 1;
		constexpr int UP = 2;
		constexpr int TOWARD_ZERO = 3;

		template<int MODE>
		float RoundPs(float from)
		{
			asm("roundps %1, %0, %0" : "+x"(from) : "i"(MODE));
			return from;
		}

		template<int MODE>
		double RoundPd(double from)
		{
			asm("roundpd %1, %0, %0" : "+x"(from) : "i"(MODE));
			return from;
		}
	}

	float Math::Near(float from) { return RoundPs<NEAREST>(from); }
	double Math::Near(double from) { return RoundPd<NEAREST>(from); }
	float Math::Floor(float from) { return RoundPs<DOWN>(from); }
	double Math::Floor(double from) { return RoundPd<DOWN>(from); }
	float Math::Ceil(float from) { return RoundPs<UP>(from); }
	double Math::Ceil(double from) { return RoundPd<UP>(from); }
	float Math::Trunc(float from) { return RoundPs<TOWARD_ZERO>(from); }
	double Math::Trunc(double from) { return RoundPd<TOWARD_ZERO>(from); }

	float Math::Sqrt_AVX(float from)
	{
		asm("vsqrtps %0, %0" : "+x"(from));
		return from;
	}

	double Math::Sqrt_AVX(double from)
	{
		asm("vsqrtpd %0, %0" : "+x"(from));
		return from;
	}

	float Math::Sqrt_SSE(float from)
	{
		asm("sqrtps %0, %0" : "+x"(from));
		return from;
	}

	double Math::Sqrt_SSE2(double from)
	{
		asm("sqrtpd %0, %0" : "+x"(from));
		return from;
	}
}
