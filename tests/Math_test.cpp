#include "nqs/Math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

using namespace nqs;

namespace
{
	constexpr float fInf = std::numeric_limits<float>::infinity();
	constexpr double dInf = std::numeric_limits<double>::infinity();
	constexpr double dNaN = std::numeric_limits<double>::quiet_NaN();

	// The logarithm's series exactly as written: all hundred terms.
	template<typename T>
	T PlainLnSeries(T x)
	{
		T term = (x - 1) / (1 + x), termSquared = term * term, result = 0, denominator = 1, current = term;
		for (int i = 0; i < 100; ++i)
		{
			result += current / denominator;
			denominator += 2;
			current *= termSquared;
		}
		return 2 * result;
	}

	// The exponential series exactly as written, with no range reduction.
	template<typename T>
	T PlainExpSeries(T x)
	{
		T sum = 1, term = 1;
		for (int n = 1; n <= 20; ++n)
		{
			term = (x / (T)n) * term;
			sum += term;
		}
		return sum;
	}

	// The distance between two doubles in units in the last place.
	UInt_64 UlpDistance(double a, double b)
	{
		auto key = [](double v) {
			SInt_64 bits = std::bit_cast<SInt_64>(v);
			return bits < 0 ? std::numeric_limits<SInt_64>::min() - bits : bits;
		};
		SInt_64 ka = key(a), kb = key(b);
		return ka > kb ? (UInt_64)ka - (UInt_64)kb : (UInt_64)kb - (UInt_64)ka;
	}
}

TEST(Math, EpsilonComparisonsAcceptOnlyWhatLiesWithinTheirTolerance)
{
	static const struct
	{
		bool got;
		bool expected;
		const char* why;
	} cases[] = {
		{Math::AbsCmp(0.0f, 1e-7f), true, "a difference of exactly the float epsilon"},
		{Math::AbsCmp(0.0f, 2e-7f), false, "twice the epsilon"},
		{Math::AbsCmp(1.0f, 1.0000001f), false, "one float step at 1 is 1.19e-7"},
		{Math::AbsCmp(0.0, 1e-7), true, "the double epsilon is the float 1e-7 widened"},
		{Math::RelCmp(1000000.0f, 1000000.05f), true, "the tolerance at a million is 0.1"},
		{Math::RelCmp(0.0f, 1e-30f), false, "no tolerance at all at zero"},
		{Math::RelCmp(1e10, 1e10 + 1e2), true, "relative in double too"},
		{Math::ComCmp(0.0, 1e-17), true, "below 1e-16 near zero"},
		{Math::ComCmp(0.0, 1e-15), false, "above 1e-16 near zero"},
		{Math::ComCmp(0.0f, 5e-8f), true, "the float form uses the float epsilon"},
		{Math::ComCmp(1e20, std::nextafter(1e20, 2e20)), false, "beyond 1 the double tolerance is below one step"},
		{Math::ComCmp(1e6f, 1e6f + 0.0625f), true, "beyond 1 the float tolerance grows with the values"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.got, c.expected) << c.why;
	EXPECT_EQ(Math::dblEpsilon, 1.0000000116860974e-7);
}

TEST(Math, AbsNegatesOnlyWhatIsBelowZero)
{
	EXPECT_TRUE(std::signbit(Math::Abs(-0.0))) << "minus zero is not below zero";
	EXPECT_EQ(Math::Abs(-3), 3);
	EXPECT_EQ(Math::Abs(-2.5f), 2.5f);
}

TEST(Math, MaxRadsPiAndFactAreExact)
{
	EXPECT_EQ(Math::Max(2, 7), 7);
	EXPECT_EQ(Math::Rads(180.0), 3.141592653589793);
	EXPECT_EQ(Math::Rads(180.0f), 3.1415927f);
	EXPECT_EQ(Math::Pi<double>(), 3.141592653589793);
	EXPECT_EQ(Math::Fact<UInt_64>(20), 2432902008176640000ull);
	EXPECT_EQ(Math::Fact<UInt_64>(0), 1u);
	EXPECT_EQ(Math::Fact<UInt_64>(1), 1u);
	EXPECT_EQ(Math::Fact(5), 120);
}

TEST(Math, RoundingModesAndRemainder)
{
	static const struct
	{
		double in, near, floor, ceil, trunc;
	} cases[] = {
		{2.5, 2, 2, 3, 2},      // ties go to even
		{3.5, 4, 3, 4, 3},      // ties go to even
		{-1.5, -2, -2, -1, -1}, // negative halves
		{-0.2, -0.0, -1, -0.0, -0.0},
		{7.0, 7, 7, 7, 7},
		{1e300, 1e300, 1e300, 1e300, 1e300}, // already whole
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Math::Near(c.in), c.near) << c.in;
		EXPECT_EQ(Math::Floor(c.in), c.floor) << c.in;
		EXPECT_EQ(Math::Ceil(c.in), c.ceil) << c.in;
		EXPECT_EQ(Math::Trunc(c.in), c.trunc) << c.in;
		EXPECT_EQ(Math::Near((float)c.in), (float)c.near) << c.in;
		EXPECT_EQ(Math::Floor((float)c.in), (float)c.floor) << c.in;
		EXPECT_EQ(Math::Ceil((float)c.in), (float)c.ceil) << c.in;
		EXPECT_EQ(Math::Trunc((float)c.in), (float)c.trunc) << c.in;
	}
	EXPECT_TRUE(std::signbit(Math::Trunc(-0.2)));
	EXPECT_EQ(Math::Mod(-7.0f, 3.0f), -1.0f);
	EXPECT_EQ(Math::Mod(7.5, 2.0), 1.5);
	EXPECT_TRUE(std::isnan(Math::Mod(1.0, 0.0)));
}

TEST(Math, SquareRootsAreCorrectlyRoundedAndEnd)
{
	EXPECT_EQ(Math::Sqrt(4.0f), 2.0f);
	EXPECT_EQ(Math::Sqrt(4.0), 2.0);
	EXPECT_EQ(Math::Sqrt<float>(4.0f), 2.0f);
	for (double v : {2.0, 0.5, 1e-300, 4.9e-324, 1e300, std::numeric_limits<double>::max(), 12345.678})
	{
		EXPECT_EQ(Math::Sqrt(v), std::sqrt(v)) << v;
		EXPECT_EQ(Math::Sqrt((float)v), std::sqrt((float)v)) << v;
		EXPECT_LE(UlpDistance(Math::Sqrt<double>(v), std::sqrt(v)), 1u) << v;
		float f = (float)v;
		EXPECT_LE(UlpDistance(Math::Sqrt<float>(f), std::sqrt(f)), 1u) << v;
	}
	// IEEE results without iterating, on both the instruction and the Newton path.
	for (double v : {-1.0, -dInf, dNaN})
	{
		EXPECT_TRUE(std::isnan(Math::Sqrt(v))) << v;
		EXPECT_TRUE(std::isnan(Math::Sqrt<double>(v))) << v;
		EXPECT_TRUE(std::isnan(Math::Sqrt<float>((float)v))) << v;
	}
	EXPECT_EQ(Math::Sqrt<double>(dInf), dInf);
	EXPECT_EQ(Math::Sqrt<float>(fInf), fInf);
	EXPECT_EQ(Math::Sqrt<double>(0.0), 0.0);
	EXPECT_TRUE(std::signbit(Math::Sqrt<double>(-0.0)));
}

TEST(Math, LogarithmAndPowerSentinels)
{
	EXPECT_EQ(Math::Ln(0.0f), -1.0f);
	EXPECT_EQ(Math::Ln(-5.0f), -1.0f);
	EXPECT_EQ(Math::Ln(1.0f), 0.0f);
	EXPECT_EQ(Math::Ln(dInf), dInf);
	EXPECT_TRUE(std::isnan(Math::Ln(dNaN)));

	EXPECT_EQ(Math::Pow(0.0f, 0), 1.0f);
	EXPECT_EQ(Math::Pow(0.0f, 3), 0.0f);
	EXPECT_NEAR(Math::Pow(-2.0f, 3), -8.0f, 1e-4f);
	EXPECT_NEAR(Math::Pow(-2.0f, 2), 4.0f, 1e-4f);
	EXPECT_EQ(Math::Pow(5.0, 0), 1.0);
	EXPECT_NEAR(Math::Pow(2.0f, (UInt_64)10), 1024.0f, 1e-2f);
}

TEST(Math, ExponentialKeepsTheSeriesNearZero)
{
	// Inside |x| ≤ ln 2 / 2 the reduction leaves the series exactly as it was.
	// The sweep reaches terms small enough to be subnormal, which the series
	// skips since they cannot change the sum.
	for (int i = -3465; i <= 3465; i += 7)
	{
		double x = i * 1e-4;
		ASSERT_EQ(Math::Exp(x), PlainExpSeries(x)) << x;
		ASSERT_EQ(Math::Exp((float)x), PlainExpSeries((float)x)) << x;
	}
	for (double x : {1e-3, -1e-5, 1e-30, -0.0})
	{
		EXPECT_EQ(Math::Exp(x), PlainExpSeries(x)) << x;
		EXPECT_EQ(Math::Exp((float)x), PlainExpSeries((float)x)) << x;
	}
	EXPECT_EQ(Math::Exp(dInf), dInf);
	EXPECT_EQ(Math::Exp(-dInf), 0.0);
	EXPECT_TRUE(std::isnan(Math::Exp(dNaN)));
	EXPECT_EQ(Math::Exp(1000.0f), fInf);
	EXPECT_EQ(Math::Exp(-1000.0), 0.0);
}

TEST(Math, SeriesEndForEveryInput)
{
	// As written, these would overflow their terms or never meet the precision.
	EXPECT_NEAR(Math::Sin(1000.0f, 0.001f), std::sin(1000.0f), 2e-3f);
	EXPECT_NEAR(Math::Cos(1e6, 0.001), std::cos(1e6), 2e-3);
	EXPECT_NEAR(Math::Sin(0.5, 0.0), std::sin(0.5), 1e-15);
	EXPECT_NEAR(Math::Cos(2.5f, -1.0f), std::cos(2.5f), 1e-6f);
	EXPECT_TRUE(std::isnan(Math::Sin(dInf, 0.001)));
	EXPECT_TRUE(std::isnan(Math::Cos(dNaN, 0.001)));
	// One term, then −0 is added.
	EXPECT_EQ(Math::Cos(0.0f, 0.001f), 1.0f);
	EXPECT_EQ(Math::Sin(0.0, 0.001), 0.0);
}

// The series routines against the C library over the range each is used in.
TEST(Math, SeriesAgreeWithTheCLibrary)
{
	struct Case
	{
		const char* name;
		double lo, hi;
		double (*ours)(double);
		double (*theirs)(double);
		double tolerance; // absolute, or relative when `relative`
		bool relative;
	};
	static const Case cases[] = {
		{"Sin", -10, 10, [](double a) { return Math::Sin(a, 1e-17); }, [](double a) { return std::sin(a); }, 1e-14, false},
		{"Cos", -10, 10, [](double a) { return Math::Cos(a, 1e-17); }, [](double a) { return std::cos(a); }, 1e-14, false},
		{"Tan", -1.5, 1.5, [](double a) { return Math::Tan(a, 1e-17); }, [](double a) { return std::tan(a); }, 1e-12, true},
		{"Sin at 0.001", -3.2, 3.2, [](double a) { return Math::Sin(a, 0.001); }, [](double a) { return std::sin(a); }, 1e-3, false},
		{"Exp", -700, 700, [](double x) { return Math::Exp(x); }, [](double x) { return std::exp(x); }, 1e-14, true},
		{"Ln", 1e-300, 1e300, [](double x) { return Math::Ln(x); }, [](double x) { return std::log(x); }, 1e-12, false},
		{"Pow 3", -50, 50, [](double b) { return Math::Pow(b, 3); }, [](double b) { return std::pow(b, 3); }, 1e-13, true},
		{"Pow -2", 0.01, 100, [](double b) { return Math::Pow(b, -2); }, [](double b) { return std::pow(b, -2); }, 1e-13, true},
		{"ASin", -0.5, 0.5, [](double y) { return Math::ASin(y, 11); }, [](double y) { return std::asin(y); }, 1e-8, false},
		{"ACos 10 terms", -0.7, 0.7, [](double x) { return Math::ACos(x, 10); }, [](double x) { return std::acos(x); }, 1e-4, false},
	};
	for (const Case& c : cases)
	{
		const int steps = 997;
		bool logScale = c.lo > 0 && c.hi > 1e6 * c.lo;
		for (int i = 0; i <= steps; ++i)
		{
			double f = (double)i / steps;
			double x = logScale ? std::exp(std::log(c.lo) + (std::log(c.hi) - std::log(c.lo)) * f) : c.lo + (c.hi - c.lo) * f;
			double expected = c.theirs(x);
			double bound = c.relative ? c.tolerance * std::fabs(expected) : c.tolerance;
			ASSERT_NEAR(c.ours(x), expected, bound) << c.name << " at " << x;
		}
	}

	// Float forms: the designed callers' inputs.
	for (float x = -80; x <= 80; x += 0.37f)
		ASSERT_NEAR(Math::Exp(x), std::exp(x), 2e-6f * std::exp(x)) << x;
	for (float b = 0.001f; b < 10; b *= 1.37f)
		ASSERT_NEAR(Math::Pow(b, 2), b * b, 2e-6f * b * b) << b;
	EXPECT_NEAR(Math::Pow(0.01f, 2), 1e-4f, 1e-9f);
	EXPECT_NEAR(Math::ACos(0.5f, 10), std::acos(0.5f), 1e-5f);
}

// The arc sine shares its logarithm and coefficients between terms; the sum
// must be the formula's, term by term through Pow, to the last bit.
TEST(Math, ArcSineIsItsFormulaToTheBit)
{
	auto formula = [](double y, int terms) {
		double sum = 0;
		for (int n = 0; n < terms; ++n)
			sum += Math::Pow(y, 2 * n + 1) *
				((double)Math::Fact<UInt_64>(2 * (UInt_64)n) /
					((double)(2 * n + 1) * Math::Pow(4.0, n) * Math::Pow((double)Math::Fact<UInt_64>((UInt_64)n), 2)));
		return sum;
	};
	for (double y : {-0.9, -0.5, -0.1, -0.0, 0.0, 0.25, 0.7071, 0.99})
		for (int terms : {1, 5, 10, 11})
		{
			EXPECT_EQ(Math::ASin(y, terms), formula(y, terms)) << y << " with " << terms;
			EXPECT_EQ(Math::ASin((float)y, terms), (float)Math::ASin((float)y, (UInt_64)terms)) << y;
		}
	// Beyond eleven terms the 64-bit factorials wrap: the sum stops there.
	EXPECT_EQ(Math::ASin(0.5, 50), Math::ASin(0.5, 11));
}

// The logarithm's series stops once a term can no longer change the sum; the
// bits must be those of all hundred terms.
TEST(Math, LogarithmSeriesIsAllItsTermsToTheBit)
{
	for (int i = 0; i <= 3000; ++i)
	{
		double x = 0.5 + i * (1.5 / 3000);
		ASSERT_EQ(Math::Ln_Taylor(x), PlainLnSeries(x)) << x;
		ASSERT_EQ(Math::Ln_Taylor((float)x), PlainLnSeries((float)x)) << x;
	}
	// Ln adds the series at 2 once per halving; that constant is folded at compile time.
	EXPECT_EQ(Math::Ln(4.0), PlainLnSeries(2.0) * 1.0 + PlainLnSeries(2.0));
	EXPECT_EQ(Math::Ln(12.0f), PlainLnSeries(2.0f) * 3.0f + PlainLnSeries(1.5f));
	// Outside (0, ∞) the terms do not shrink and all hundred are taken.
	for (double x : {-0.5, -3.0, 1e-30, 1e30})
		EXPECT_EQ(Math::Ln_Taylor(x), PlainLnSeries(x)) << x;
}
