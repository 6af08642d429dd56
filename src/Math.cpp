/*
 * Compares floats and doubles under three kinds of tolerance, takes remainders by truncation and
 * picks the square-root path from the CPU's features.
 */
#include "nqs/Math.h"

#include "nqs/system/CPU.h"

namespace nqs
{
	namespace
	{
		template<typename T>
		bool AbsWithin(T a, T b, T epsilon)
		{
			return Math::Abs(a - b) <= epsilon;
		}

		// The tolerance scales with the larger magnitude, so with an epsilon below 1 only zero
		// matches zero.
		template<typename T>
		bool RelWithin(T a, T b, T epsilon)
		{
			return Math::Abs(a - b) <= Math::Max(Math::Abs(a), Math::Abs(b)) * epsilon;
		}

		// The floor of 1 keeps the tolerance absolute for small values.
		template<typename T>
		bool ComWithin(T a, T b, T epsilon)
		{
			return Math::Abs(a - b) <= Math::Max((T)1, Math::Max(Math::Abs(a), Math::Abs(b))) * epsilon;
		}
	}

	bool Math::AbsCmp(float a, float b) { return AbsWithin(a, b, fltEpsilon); }
	bool Math::AbsCmp(double a, double b) { return AbsWithin(a, b, dblEpsilon); }
	bool Math::RelCmp(float a, float b) { return RelWithin(a, b, fltEpsilon); }
	bool Math::RelCmp(double a, double b) { return RelWithin(a, b, dblEpsilon); }
	bool Math::ComCmp(float a, float b) { return ComWithin(a, b, fltEpsilon); }
	bool Math::ComCmp(double a, double b) { return ComWithin(a, b, 1e-16); }

	// The result keeps the sign of the dividend: -7 and 3 give -7 - (-2 * 3) = -1.
	float Math::Mod(float from, float divisor) { return from - Trunc(from / divisor) * divisor; }
	double Math::Mod(double from, double divisor) { return from - Trunc(from / divisor) * divisor; }

	UInt_8 Math::DetectSqrtPath()
	{
		UInt_8 path = CPU::HasAVX() ? AVX_PATH : CPU::HasSSE() ? SSE_PATH : NEWTON_PATH;
		// Relaxed order is enough, as no other data is published with the path.
		sqrtPath.store(path, std::memory_order_relaxed);
		return path;
	}
}
