#pragma once

#include "nqs/Types.h"
#include "nqs/internal/Math_GCC_AMD64.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace nqs
{
	/// Scalar routines for float and double that the vector, quaternion and
	/// matrix templates stand on. The transcendental functions are the library's
	/// own fixed series, not the system's math library, so results are the same
	/// on every machine. Angles taken by the series are in radians; the rotation
	/// builders of the matrices and quaternions take degrees.
	///
	/// Square roots and rounding are single SSE, AVX or SSE4.1 instructions
	/// (the rounding needs SSE4.1); nothing here reports errors.
	class Math
	{
	public:
		static constexpr float fltEpsilon = 1e-7f;
		static constexpr double dblEpsilon = (double)1e-7f;

		/// |a − b| ≤ ε.
		static bool AbsCmp(float a, float b);
		static bool AbsCmp(double a, double b);

		/// |a − b| ≤ max(|a|, |b|) × ε.
		static bool RelCmp(float a, float b);
		static bool RelCmp(double a, double b);

		/// |a − b| ≤ max(1, |a|, |b|) × ε′, ε′ being 1e-16 for double: the
		/// comparison matrices use for equality.
		static bool ComCmp(float a, float b);
		static bool ComCmp(double a, double b);

		/// −from when from < 0, else from (−0.0 stays −0.0).
		template<typename T>
		static constexpr T Abs(T from)
		{
			return from < 0 ? -from : from;
		}

		template<typename T>
		static constexpr T Max(T a, T b)
		{
			return a > b ? a : b;
		}

		template<typename T>
		static constexpr T Pi()
		{
			if constexpr (std::is_same_v<T, float>)
				return 3.1415927f;
			else
				return (T)3.141592653589793;
		}

		/// Degrees to radians, computed in double.
		template<typename T>
		static constexpr T Rads(T from)
		{
			return (T)((double)from * 0.017453292519943295);
		}

		/// n × (n − 1) × … × 1; 1 for n ≤ 1. `T` must hold the result: with a
		/// 64-bit unsigned type, Fact(20) is the last exact one.
		template<typename T>
		static constexpr T Fact(T n)
		{
			// A loop, not the recursion the product suggests, so that a large n
			// cannot exhaust the stack; the products are the same.
			T result = 1;
			for (T k = 2; k <= n; ++k)
				result = result * k;
			return result;
		}

		/// Rounding by one ROUNDPS or ROUNDPD: to nearest with ties to even,
		/// toward −∞, toward +∞ and toward zero.
		static float Near(float from) { return internal::RoundPs<internal::ROUND_NEAREST>(from); }
		static double Near(double from) { return internal::RoundPd<internal::ROUND_NEAREST>(from); }
		static float Floor(float from) { return internal::RoundPs<internal::ROUND_DOWN>(from); }
		static double Floor(double from) { return internal::RoundPd<internal::ROUND_DOWN>(from); }
		static float Ceil(float from) { return internal::RoundPs<internal::ROUND_UP>(from); }
		static double Ceil(double from) { return internal::RoundPd<internal::ROUND_UP>(from); }
		static float Trunc(float from) { return internal::RoundPs<internal::ROUND_TOWARD_ZERO>(from); }
		static double Trunc(double from) { return internal::RoundPd<internal::ROUND_TOWARD_ZERO>(from); }

		/// from − Trunc(from / divisor) × divisor: the remainder has the sign of
		/// `from`; a zero divisor follows IEEE 754 division.
		static float Mod(float from, float divisor);
		static double Mod(double from, double divisor);

		/// The correctly rounded square root by the processor's AVX or SSE
		/// instruction, or the Newton iteration on a processor with neither.
		///
		/// Forced inline: as a call, the dispatch would cost more than the root.
		[[gnu::always_inline]] static float Sqrt(float from)
		{
			UInt_8 path = sqrtPath.load(std::memory_order_relaxed);
			if (path == AVX_PATH) [[likely]]
				return Sqrt_AVX(from);
			if (path == SSE_PATH)
				return Sqrt_SSE(from);
			return FirstOrNewtonSqrt(from);
		}

		[[gnu::always_inline]] static double Sqrt(double from)
		{
			UInt_8 path = sqrtPath.load(std::memory_order_relaxed);
			if (path == AVX_PATH) [[likely]]
				return Sqrt_AVX(from);
			if (path == SSE_PATH)
				return Sqrt_SSE2(from);
			return FirstOrNewtonSqrt(from);
		}

		/// The Newton iteration alone. Negative, infinite and NaN input give the
		/// IEEE result (NaN, +∞, NaN) without iterating.
		template<typename T>
		static T Sqrt(T from)
		{
			if (from == 0 || from != from)
				return from;
			if (from < 0)
				return std::numeric_limits<T>::quiet_NaN();
			if (from == std::numeric_limits<T>::infinity())
				return from;

			// Halving the smallest subnormal gives 0; start from the value itself then.
			T result = from / 2;
			if (result == 0)
				result = from;

			// Ends when an estimate repeats either of the last two: rounding can
			// make the iteration alternate between two neighbours forever. From
			// x / 2 the estimates halve towards the root at worst, so the bound is
			// never reached for a float or a double.
			T temp = 0;
			T before = 0;
			for (UInt_32 step = 0; step < SQRT_MAX_STEPS && result != temp && result != before; ++step)
			{
				before = temp;
				temp = result;
				result = (from / result + result) / 2;
			}
			return result;
		}

		/// Taylor series of the sine, adding terms while they are at least
		/// `precision` in magnitude.
		template<typename T>
		static T Sin(T angle, T precision)
		{
			angle = ToPeriod(angle);
			precision = ToPositive(precision);
			T sum = angle;
			T term = angle;
			for (UInt_64 i = 1; Abs(term) >= precision; ++i)
			{
				term = term * (-angle * angle / (T)((4 * i + 2) * i));
				sum += term;
			}
			return sum;
		}

		/// Taylor series of the cosine, as `Sin`.
		template<typename T>
		static T Cos(T angle, T precision)
		{
			angle = ToPeriod(angle);
			precision = ToPositive(precision);
			T sum = 1;
			T term = 1;
			for (UInt_64 i = 2; Abs(term) >= precision; i += 2)
			{
				term = term * (-angle * angle / (T)(i * (i - 1)));
				sum += term;
			}
			return sum;
		}

		template<typename T>
		static T Tan(T angle, T precision)
		{
			return Sin(angle, precision) / Cos(angle, precision);
		}

		/// e^x: the 20-term Taylor series, applied to r where x = k·ln 2 + r and
		/// |r| ≤ ln 2 / 2, times 2^k. Inside |x| ≤ ln 2 / 2 that is the series
		/// itself; outside it keeps the series' accuracy.
		template<typename T>
		static T Exp(T x)
		{
			if (x != x)
				return x;
			if (Abs(x) <= (T)(LN2 / 2))
				return ExpSeries(x);
			// Beyond these every float and double result is 0 or +∞; clamping
			// keeps k inside an int.
			double clamped = x > 2000 ? 2000.0 : x < -2000 ? -2000.0 : (double)x;
			double scaled = clamped / LN2;
			int k = (int)(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
			// ln 2 in two parts, the first with its low bits clear, so that k × LN2_HI is exact.
			T r = (T)((clamped - k * LN2_HI) - k * LN2_LO);
			return TimesPowerOfTwo(ExpSeries(r), k);
		}

		/// The natural logarithm: halves or doubles x into [0.5, 2] and adds
		/// that many `Ln_Taylor(2)`. Returns −1 for x ≤ 0 (a sentinel), +∞ for
		/// +∞ and NaN for NaN.
		template<typename T>
		static T Ln(T x)
		{
			if (x != x)
				return x;
			if (x <= 0)
				return -1;
			if (x == 1)
				return 0;
			if (x == std::numeric_limits<T>::infinity())
				return x;
			SSize exp = 0;
			while (x > 2)
			{
				x /= 2;
				++exp;
			}
			while (x < (T)0.5)
			{
				x = x + x;
				--exp;
			}
			// The series at 2 is a constant: evaluated once, by the compiler, to the same bits.
			static constexpr T lnTwo = Ln_Taylor((T)2);
			return lnTwo * (T)exp + Ln_Taylor(x);
		}

		/// 2·atanh((x − 1) / (x + 1)) by 100 terms of its series.
		template<typename T>
		static constexpr T Ln_Taylor(T x)
		{
			T term = (x - 1) / (1 + x);
			T termSquared = term * term;
			T result = 0;
			T denominator = 1;
			T currentTerm = term;
			// For x > 0 the terms keep one sign and shrink, so once one leaves the
			// sum unchanged none after it can change it: stopping there gives the
			// hundred-term sum's very bits, without the many steps through
			// subnormal terms that cost a hundred times a normal one.
			bool shrinking = Abs(term) < 1;
			for (UInt_32 i = 0; i < 100; ++i)
			{
				T next = result + currentTerm / denominator;
				if (shrinking && next == result)
					break;
				result = next;
				denominator += 2;
				currentTerm *= termSquared;
			}
			return 2 * result;
		}

		/// base^exponent through `Exp` and `Ln`. A negative base with an integer
		/// exponent gives the real power; with a fractional one, the real part of
		/// the complex power.
		template<typename T, typename I>
		static T Pow(T base, I exponent)
		{
			if (base == 0)
				return exponent == 0 ? (T)1 : (T)0;
			if (exponent == 0)
				return 1;
			SSize intExp = (SSize)exponent;
			bool isInteger = (I)intExp == exponent;
			if (base < 0)
			{
				T magnitude = Exp(Ln(-base) * (T)exponent);
				if (isInteger)
					return intExp % 2 ? -magnitude : magnitude;
				T angle = Pi<T>() * (T)exponent;
				return magnitude * Cos(angle, (T)0.001);
			}
			return Exp(Ln(base) * (T)exponent);
		}

		/// The arc sine by `precision` terms of its power series. The factorials
		/// are exact 64-bit values only up to Fact(20), so at most 11 terms are
		/// taken: further ones would be wrapped garbage.
		template<typename T, typename I>
		static T ASin(T yPos, I precision)
		{
			// Term n is Pow(yPos, 2n + 1) × Fact(2n) / ((2n + 1) × Pow(4, n) ×
			// Pow(Fact(n), 2)). The coefficients depend on n alone and are
			// computed once; the powers of yPos share its logarithm, as Pow
			// would compute them one by one. Both give Pow's very bits.
			static const AsinCoefficients<T> coefficients;
			T lnY = Ln(Abs(yPos));
			T sum = 0;
			for (I n = 0; n < precision && n <= (I)10; ++n)
			{
				T power = 0;
				if (yPos != 0)
				{
					power = Exp(lnY * (T)(2 * (UInt_64)n + 1));
					power = yPos < 0 ? -power : power;
				}
				sum += power * coefficients.value[(UInt_64)n];
			}
			return sum;
		}

		template<typename T, typename I>
		static T ACos(T xPos, I precision)
		{
			return Pi<T>() / 2 - ASin(xPos, precision);
		}

	private:
		enum SqrtKind : UInt_8
		{
			UNKNOWN_PATH,
			NEWTON_PATH,
			SSE_PATH,
			AVX_PATH
		};

		static constexpr UInt_32 SQRT_MAX_STEPS = 4096;
		static constexpr double LN2 = 0.6931471805599453;
		static constexpr double LN2_HI = 6.93147180369123816490e-01;
		static constexpr double LN2_LO = 1.90821492927058770002e-10;

		// Which square root this processor takes. CPUID is slow (and traps under
		// some hypervisors) and its answer cannot change while the process runs,
		// so it is asked once; threads that race to ask store the same answer.
		static inline std::atomic<UInt_8> sqrtPath{UNKNOWN_PATH};

		// Asks CPUID and stores the answer in `sqrtPath`.
		static UInt_8 DetectSqrtPath();

		// The first call of the process, or a processor with neither AVX nor SSE:
		// out of line, keeping the inlined dispatch small.
		template<typename T>
		[[gnu::noinline]] static T FirstOrNewtonSqrt(T from)
		{
			if (sqrtPath.load(std::memory_order_relaxed) == UNKNOWN_PATH && DetectSqrtPath() != NEWTON_PATH)
				return Sqrt(from);
			return Sqrt<T>(from);
		}

		static float Sqrt_AVX(float from) { return internal::VSqrtPs(from); }
		static double Sqrt_AVX(double from) { return internal::VSqrtPd(from); }
		static float Sqrt_SSE(float from) { return internal::SqrtPs(from); }
		static double Sqrt_SSE2(double from) { return internal::SqrtPd(from); }

		template<typename T>
		struct AsinCoefficients
		{
			T value[11];

			AsinCoefficients()
			{
				for (int n = 0; n <= 10; ++n)
				{
					UInt_64 twoN = 2 * (UInt_64)n;
					T factTwoN = (T)Fact<UInt_64>(twoN);
					T factN = (T)Fact<UInt_64>((UInt_64)n);
					value[n] = factTwoN / ((T)(twoN + 1) * Pow((T)4, n) * Pow(factN, 2));
				}
			}
		};

		// value × 2^k, rounded once. While 2^k is a normal number the product is
		// one multiplication, which rounds exactly as the library's ldexp does.
		template<typename T>
		static T TimesPowerOfTwo(T value, int k)
		{
			using Bits = std::conditional_t<sizeof(T) == 4, UInt_32, UInt_64>;
			constexpr int mantissa = std::numeric_limits<T>::digits - 1;
			constexpr int bias = std::numeric_limits<T>::max_exponent - 1;
			if (k < 1 - bias || k > bias)
				return std::ldexp(value, k);
			return value * std::bit_cast<T>((Bits)(k + bias) << mantissa);
		}

		// The 20-term series, for |x| ≤ ln 2 / 2 only. There the sum stays above
		// 0.5, where half the spacing of the type is at least epsilon / 4, and
		// the terms shrink: once one is below epsilon / 8 neither it nor any
		// after it can change the sum, so stopping gives the twenty-term bits
		// without stepping through subnormal terms, each a hundred times slower.
		template<typename T>
		static T ExpSeries(T x)
		{
			constexpr T negligible = std::numeric_limits<T>::epsilon() / 8;
			T sum = 1;
			T term = 1;
			for (int n = 1; n <= 20; ++n)
			{
				term = (x / (T)n) * term;
				if (Abs(term) < negligible)
					break;
				sum += term;
			}
			return sum;
		}

		// Brings an angle into [−π, π], leaving those inside untouched: outside it
		// the series' terms would first grow past what the type holds. Infinite
		// and NaN angles become NaN, for which the series stops at once.
		template<typename T>
		static T ToPeriod(T angle)
		{
			if (Abs(angle) <= Pi<T>())
				return angle;
			// The remainder is exact, so nothing is lost beyond what 2π in double
			// already carries.
			return (T)std::remainder((double)angle, 6.283185307179586);
		}

		// A precision of zero or less (or NaN) would never let the series end
		// once its terms reach zero: the smallest positive value stands in.
		template<typename T>
		static T ToPositive(T precision)
		{
			return precision > 0 ? precision : std::numeric_limits<T>::denorm_min();
		}
	};
}
