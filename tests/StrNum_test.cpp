/*
 * Checks how Str turns floating-point numbers into decimal text and reads them back. The typed
 * tests run the same tables for three character widths, widening the input on the way in and
 * narrowing the result for comparison with plain literals. The other tests use Str_8 and take
 * expected values from the C library or from properties such as the length of the text. Writing
 * cuts digits off and does not round, and reading checks no characters, so many expected values
 * look unusual but follow from these two rules.
 */
#include "nqs/Str.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

using namespace nqs;

namespace
{
	template<typename T>
	Str<T> W(const std::string& text) { return nqs_test::Widen<T>(text); }

	template<typename T>
	std::string A(const Str<T>& s) { return nqs_test::Narrow(s); }

	// The C library's exact whole-number digits, as the oracle for huge values.
	std::string Printed(long double value)
	{
		// The largest 80-bit long double has 4933 whole digits, so it fits with its sign and
		// terminator. snprintf would cut a longer text, not overrun the buffer.
		char buffer[6000];
		std::snprintf(buffer, sizeof(buffer), "%.0Lf", value);
		return buffer;
	}

	template<typename T>
	class StrNum : public ::testing::Test
	{
	};

	using Widths = ::testing::Types<Char_8, Char_16, Char_32>;
	TYPED_TEST_SUITE(StrNum, Widths);
}

// The fraction is scaled and cut: 0.25 with 1 decimal becomes 2.5, of which 2 is kept. If nothing
// is left, the point goes too, so 0.05 with 1 decimal is "0". The sign comes from the value and
// not from the digits kept, hence "-0" for -0.000001.
TYPED_TEST(StrNum, FromNumDoubleTruncatesToTheDecimalsAskedFor)
{
	static const struct
	{
		double value;
		UInt_8 decimals;
		const char* expected;
	} cases[] = {
		{2.5, 5, "2.50000"},
		{-2.5, 5, "-2.50000"},
		{3.0, 5, "3"}, // whole numbers get no point
		{1.0, 5, "1"},
		{0.25, 1, "0.2"}, // the last digit kept is never raised
		{7.75, 0, "7"},
		{-0.5, 5, "-0.50000"}, // the sign of a number between -1 and 0
		{0.000001, 5, "0"},
		{-0.000001, 5, "-0"},
		{0.0, 5, "0"},
		{-0.0, 5, "0"}, // negative zero is not below zero
		{123.456, 2, "123.45"},
		{1.5, 3, "1.500"}, // trailing zeros stay
		{0.05, 1, "0"},
		{-1234567.125, 3, "-1234567.125"},
		{9223372036854774784.0, 2, "9223372036854774784"}, // the largest double below 2^63
		{0.5, 25, "0.5000000000000000000000000"}, // past 18 decimals: zeros
	};
	for (const auto& c : cases)
		EXPECT_EQ(A(Str<TypeParam>::FromNum(c.value, c.decimals)), c.expected) << c.value << " with " << (int)c.decimals;
}

TYPED_TEST(StrNum, FromNumFloatAndLongDoubleComputeInTheirOwnPrecision)
{
	// The float nearest 2.05 lies just below it, and so does the double: truncated, not rounded.
	EXPECT_EQ(A(Str<TypeParam>::FromNum(2.05f, 5)), "2.04999");
	EXPECT_EQ(A(Str<TypeParam>::FromNum(2.05, 5)), "2.04999");
	// Beyond the float's precision its own arithmetic decides the digits: the
	// scaled fraction of 0.1f rounds to a whole float, while in double it does not.
	EXPECT_EQ(A(Str<TypeParam>::FromNum(0.1f, 9)), "0.100000000");
	// 0.1f is about 0.10000000149, so scaling by 10^9 gives 100000001.49 in double. Floats of that
	// size are 8 apart, so the float product becomes 100000000.
	EXPECT_EQ(A(Str<TypeParam>::FromNum((double)0.1f, 9)), "0.100000001");
	EXPECT_EQ(A(Str<TypeParam>::FromNum(2.5f, 5)), "2.50000");
	EXPECT_EQ(A(Str<TypeParam>::FromNum(-0.5f, 5)), "-0.50000");
	EXPECT_EQ(A(Str<TypeParam>::FromNum(2.5L, 5)), "2.50000");
	EXPECT_EQ(A(Str<TypeParam>::FromNum(0.25L, 1)), "0.2");
	// Cutting goes toward zero, so -7.75 gives -7 and not -8.
	EXPECT_EQ(A(Str<TypeParam>::FromNum(-7.75L, 0)), "-7");
}

TYPED_TEST(StrNum, FromNumOfInfinityAndNaN)
{
	constexpr float FI = std::numeric_limits<float>::infinity();
	constexpr double DI = std::numeric_limits<double>::infinity();
	constexpr long double LI = std::numeric_limits<long double>::infinity();
	// The decimals argument varies from 0 to 255 to show that it has no effect here. Infinity
	// keeps its sign, while a negated NaN is still written without one.
	static const struct
	{
		Str<TypeParam> text;
		const char* expected;
	} cases[] = {
		{Str<TypeParam>::FromNum(FI, 5), "inf"},
		{Str<TypeParam>::FromNum(-FI, 5), "-inf"},
		{Str<TypeParam>::FromNum(std::numeric_limits<float>::quiet_NaN(), 5), "nan"},
		{Str<TypeParam>::FromNum(DI, 0), "inf"},
		{Str<TypeParam>::FromNum(-DI, 18), "-inf"},
		{Str<TypeParam>::FromNum(std::numeric_limits<double>::quiet_NaN(), 5), "nan"},
		{Str<TypeParam>::FromNum(-std::numeric_limits<double>::quiet_NaN(), 5), "nan"},
		{Str<TypeParam>::FromNum(LI, 5), "inf"},
		{Str<TypeParam>::FromNum(-LI, 5), "-inf"},
		{Str<TypeParam>::FromNum(std::numeric_limits<long double>::quiet_NaN(), 255), "nan"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(A(c.text), c.expected);
}

TYPED_TEST(StrNum, FromNumWritesTheExactDigitsOfHugeWholeNumbers)
{
	const long double cases[] = {
		9223372036854775808.0L, // 2^63, the first value the 64-bit integer part cannot hold
		18446744073709551616.0L,
		1e19L,
		-1e19L,
		1e4000L,
		std::numeric_limits<long double>::max(),
		-std::numeric_limits<long double>::max(),
	};
	for (long double v : cases)
		EXPECT_EQ(A(Str<TypeParam>::FromNum(v, 5)), Printed(v));

	const double doubles[] = {9223372036854775808.0, 1e300, -1e300, std::numeric_limits<double>::max()};
	for (double v : doubles)
		EXPECT_EQ(A(Str<TypeParam>::FromNum(v, 5)), Printed(v));

	// 1e19 has no exact float, so the expected digits must come from the stored value and not from
	// the literal.
	const float floats[] = {9223372036854775808.0f, 3e38f, -1e19f, std::numeric_limits<float>::max()};
	for (float v : floats)
		EXPECT_EQ(A(Str<TypeParam>::FromNum(v, 5)), Printed(v));
}

TEST(StrNumDecimals, NeverMoreDigitsThanAskedForEvenWhenTheProductRoundsUp)
{
	// Just below 1, the scaled fraction can round up to the scale itself.
	const double below1 = std::nextafter(1.0, 0.0);
	const float below1f = std::nextafter(1.0f, 0.0f);
	const long double below1l = std::nextafter(1.0L, 0.0L);
	for (UInt_8 d = 1; d <= 30; ++d)
	{
		for (const Str_8& text : {Str_8::FromNum(below1, d), Str_8::FromNum(below1f, d), Str_8::FromNum(below1l, d),
				 Str_8::FromNum(-below1, d)})
		{
			std::string s(text, text.Size());
			if (s[0] == '-')
				s.erase(0, 1);
			// The text is "0." and exactly d digits, for example 5 characters for d = 3. A
			// fraction that reached the scale would show as an extra digit or a changed start.
			ASSERT_EQ(s.size(), 2u + d) << s;
			EXPECT_EQ(s.substr(0, 3), "0.9") << s;
		}
	}
	EXPECT_EQ(Str_8::FromNum(below1, 1), "0.9");
}

TEST(StrNumDecimals, PastEighteenTheFractionIsTruncatedThereAndPadded)
{
	for (double v : {0.1, 0.3, 12.625, -3.999})
	{
		// The pointer and the size come from two temporaries, which both live until the string is
		// built and hold the same text.
		std::string at18(Str_8::FromNum(v, 18), Str_8::FromNum(v, 18).Size());
		for (UInt_8 d : {19, 40, 255})
		{
			Str_8 text = Str_8::FromNum(v, d);
			// With d = 19 one zero follows the 18 computed digits, with d = 255 there are 237.
			EXPECT_EQ(std::string(text, text.Size()), at18 + std::string(d - 18, '0'));
		}
	}
}

TYPED_TEST(StrNum, FloatingOperatorsAppendFiveDecimals)
{
	Str<TypeParam> s = W<TypeParam>("x");
	s += 2.5f;
	EXPECT_EQ(A(s), "x2.50000");
	// The operator appends text and adds nothing numerically: "1" lands directly behind "2.50000".
	s += 1.0;
	EXPECT_EQ(A(s), "x2.500001");
	s += -0.25L;
	EXPECT_EQ(A(s), "x2.500001-0.25000");

	const Str<TypeParam> base = W<TypeParam>("v=");
	EXPECT_EQ(A(base + 1.5), "v=1.50000");
	EXPECT_EQ(A(base + 1.5f), "v=1.50000");
	EXPECT_EQ(A(base + 3.0L), "v=3");
	EXPECT_EQ(A(base), "v=");
}

TYPED_TEST(StrNum, ToFloatingReadsDecimalText)
{
	static const struct
	{
		const char* text;
		// For "1.2.3" the characters after the first point give 2 * 100 + (46 - 48) * 10 + 3 =
		// 183, divided by 1000 for three places.
		double expected;
	} cases[] = {
		{"1.5", 1.5},
		{"-1.5", -1.5},
		{"10", 10},
		{".5", 0.5},
		{"-.5", -0.5},
		{"1.", 1},
		{"007", 7},
		{"", 0},
		{"-", 0},
		{"3.25", 3.25},
		// No character is checked: a second point or a letter adds its code minus 48.
		{"1.2.3", 1 + 183 / 1000.0},
		{"12a", 12 * 10 + 49},
	};
	for (const auto& c : cases)
	{
		const Str<TypeParam> s = W<TypeParam>(c.text);
		EXPECT_FLOAT_EQ(s.ToFloat(), (float)c.expected) << c.text;
		EXPECT_DOUBLE_EQ(s.ToDouble(), c.expected) << c.text;
		// The expected value is already rounded to double, so the long double may differ slightly.
		// For an expected zero the tolerance is zero as well.
		EXPECT_NEAR((double)s.ToLDouble(), c.expected, std::fabs(c.expected) * 1e-15) << c.text;
	}
	// Negative zero compares equal to zero, so the table cannot see the sign of "-".
	EXPECT_TRUE(std::signbit(W<TypeParam>("-").ToDouble()));
}

TEST(StrNumRead, AgreesWithTheCLibraryOnPlainText)
{
	const std::string cases[] = {
		"3.14159", "0.1", "123456.789", "-0.001", "0.000000000000123", "98765432109876543210", "1.0000000001",
		"0." + std::string(400, '3'), // more fraction digits than the double's range
		"0." + std::string(300, '0') + "25", // a tiny value within the range
		std::string(400, '9'), // beyond the largest double: infinity, as strtod says
	};
	for (const std::string& text : cases)
	{
		Str_8 s(text.c_str());
		double ours = s.ToDouble();
		double theirs = std::strtod(text.c_str(), nullptr);
		// Collecting 400 fraction digits and dividing by 10^400 would overflow both to infinity,
		// and their quotient is NaN.
		EXPECT_FALSE(std::isnan(ours)) << text;
		// Equal infinities have a NaN difference, so they are compared directly. The bound below
		// is relative, so 2.5e-301 cannot pass by being read as zero.
		if (std::isinf(theirs))
			EXPECT_EQ(ours, theirs) << text;
		else
			EXPECT_NEAR(ours, theirs, std::fabs(theirs) * 1e-14) << text;
	}

	// Sixty digits exceed the float's range of about 3.4e38, which repeats the overflow case for
	// this type. The 5000 digits further down do so for long double.
	const std::string longFloat = "0." + std::string(60, '7');
	EXPECT_FLOAT_EQ(Str_8(longFloat.c_str()).ToFloat(), std::strtof(longFloat.c_str(), nullptr));
	EXPECT_EQ(Str_8(std::string(45, '9').c_str()).ToFloat(), std::numeric_limits<float>::infinity());
	const std::string longLDouble = "2." + std::string(5000, '5');
	long double ld = Str_8(longLDouble.c_str()).ToLDouble();
	EXPECT_FALSE(std::isnan(ld));
	EXPECT_NEAR((double)ld, (double)std::strtold(longLDouble.c_str(), nullptr), 1e-15);
}

// A minus is accepted only as the first character, digits and points anywhere. No digit is
// required, so true for "-" or "." does not promise a meaningful number.
TYPED_TEST(StrNum, IsNumChecksOnlyTheCharacterClasses)
{
	static const struct
	{
		const char* text;
		bool expected;
	} cases[] = {
		{"-12.5", true},
		{"0", true},
		{".5", true},
		{"-", true},
		{".", true},
		{"1.2.3", true},
		{"12a", false},
		{"", false},
		{"--1", false},
		{"1e5", false},
		{"+1", false},
		{"1-", false},
		{" 1", false},
		{"1 ", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(W<TypeParam>(c.text).IsNum(), c.expected) << '"' << c.text << '"';
	EXPECT_FALSE(Str<TypeParam>().IsNum());
}

TEST(StrNumRoundTrip, FiveDecimalsReadBackWithinTheLastDecimal)
{
	const double cases[] = {0.0, 1.0, -1.0, 3.14159265, -2.71828, 1234.5678, 1e-6, 0.99999, 123456789.123, -0.00042};
	for (double v : cases)
	{
		Str_8 text = Str_8::FromNum(v, 5);
		EXPECT_TRUE(text.IsNum()) << v;
		EXPECT_NEAR(text.ToDouble(), v, 1e-5) << v;
		// The relative part of the bound covers the few digits a float carries, the fixed part
		// covers the decimals cut off. Near 123456789 floats are 8 apart, so 1e-5 alone would be
		// too strict.
		EXPECT_NEAR((double)Str_8::FromNum((float)v, 5).ToFloat(), (double)(float)v, std::fabs(v) * 1e-6 + 1e-5) << v;
	}
}
