#include "nqs/json/Json.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace nqs;
using nqs_test::Narrow;

namespace
{
	Json Read(const std::string& text)
	{
		return Json(text.data(), text.size(), 0, JsonSyntax::STANDARD);
	}

	std::string Written(const Json& doc, bool compact = true)
	{
		return Narrow(doc.ToStr(compact, JsonSyntax::STANDARD));
	}

	std::string Bytes(const JsonBase* value)
	{
		if (!value || value->GetType() != STR)
			return "<not a string>";
		Str_8 text = *static_cast<const JsonStr*>(value);
		return std::string((const char*)text, text.Size());
	}

	UInt_32 Bits(float f)
	{
		UInt_32 bits;
		std::memcpy(&bits, &f, 4);
		return bits;
	}

	float NumberAlone(const std::string& text)
	{
		Json doc = Read(text);
		const JsonBase* value = doc.GetValue();
		EXPECT_TRUE(value && value->GetType() == NUM) << text << ": " << Narrow(doc.GetError().reason);
		return value && value->GetType() == NUM ? (float)*static_cast<const JsonNum*>(value) : std::nanf("");
	}

	// The number `text` spells, read once where the text ends right after it
	// and once with whitespace after it, as in a document, where the reader
	// may look at several bytes at a time: both must agree.
	float Number(const std::string& text)
	{
		float alone = NumberAlone(text);
		float within = NumberAlone(text + "                ");
		EXPECT_EQ(Bits(alone), Bits(within)) << text << " read differently with text after it";
		return alone;
	}

	// A number of `digits` digits, the first not 0, times ten to a power drawn
	// from `lowest` up to `span` further, spelled with its point after a
	// random digit and an exponent to make up.
	std::string RandomSpelling(std::mt19937_64& rng, UInt_64 digits, SInt_64 lowest, UInt_64 span)
	{
		std::string mantissa = std::to_string(1 + rng() % 9);
		while (mantissa.size() < digits)
			mantissa += (char)('0' + rng() % 10);
		SInt_64 scale = (SInt_64)(rng() % span) + lowest;
		UInt_64 point = rng() % digits;
		std::string text = mantissa;
		if (point + 1 < digits)
			text.insert(point + 1, 1, '.');
		text.append("e").append(std::to_string(scale + (SInt_64)(digits - point - 1)));
		return text;
	}

	// Each text, and its negative, read as the C library's reader reads it.
	void ExpectStrtofAgrees(const std::vector<std::string>& texts)
	{
		for (const std::string& text : texts)
			for (const char* sign : {"", "-"})
			{
				std::string spelled = std::string(sign).append(text);
				float expected = std::strtof(spelled.c_str(), nullptr);
				ASSERT_EQ(Bits(Number(spelled)), Bits(expected)) << spelled;
			}
	}
}

TEST(JsonStandard, ReadsTheGrammarExactly)
{
	struct Case
	{
		std::string text;
		const char* written; // the tree written back, compact
		const char* why;
	} cases[] = {
		{"{}", "{}", "an empty object"},
		{" \t\r\n[ ]\r\n", "[]", "the four whitespace bytes around and inside"},
		{"5", "5", "a number at the root"},
		{"\"x\"", "\"x\"", "a string at the root"},
		{"true", "true", "true at the root"},
		{"false", "false", "false at the root"},
		{"null", "null", "null at the root"},
		{"[1,\"a\",true,false,null,{},[]]", "[1,\"a\",true,false,null,{},[]]", "every kind in one array"},
		{R"({"a" : {"b" :[ 1 , 2 ]} , "c":"d"})", R"({"a":{"b":[1,2]},"c":"d"})", "spaces around every separator"},
		{R"({"a]":1,"{b}":"[x]"})", R"({"a]":1,"{b}":"[x]"})", "brackets inside names and strings are text"},
		{R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})", "a repeated name: the last value wins, in the first place"},
		{R"({"a":[1,2],"a":{"x":null}})", R"({"a":{"x":null}})", "a repeated name replaces a container"},
		{R"({"":1})", R"({"":1})", "an empty name is a name"},
		{"\xEF\xBB\xBF{\"a\":1}", R"({"a":1})", "a byte order mark at the start is skipped"},
		{"\"\"", "\"\"", "an empty string"},
		{"[\"\",\"\"]", "[\"\",\"\"]", "empty strings are elements"},
		{R"(["a\"b","c\\d"])", R"(["a\"b","c\\d"])", "escaped quote and backslash written back escaped"},
		{"[-0,0,1e2,-1.5E-1]", "[-0,0,100,-0.15]", "numbers by the full grammar"},
	};
	for (const Case& c : cases)
	{
		nqs_test::Collecting records;
		Json doc = Read(c.text);
		ASSERT_NE(doc.GetValue(), nullptr) << c.why << ": " << Narrow(doc.GetError().reason);
		EXPECT_FALSE(doc.GetError()) << c.why;
		EXPECT_EQ(Written(doc), c.written) << c.why;
		EXPECT_TRUE(nqs_test::Seen().empty()) << c.why << ": " << nqs_test::SeenText();
	}
}

TEST(JsonStandard, RepeatedNamesInLargeObjectsKeepTheLastValue)
{
	// Past sixteen members the names are found through a table.
	std::string text = "{";
	std::string expected = "{";
	for (int i = 0; i < 40; ++i)
	{
		text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
		expected += "\"k" + std::to_string(i) + "\":" + std::to_string(i % 3 ? i : i + 1000) + (i + 1 < 40 ? "," : "}");
	}
	for (int i = 0; i < 40; i += 3)
		text += "\"k" + std::to_string(i) + "\":" + std::to_string(i + 1000) + (i + 3 < 40 ? "," : "}");
	Json doc = Read(text);
	EXPECT_EQ(Written(doc), expected);
}

TEST(JsonStandard, DecodesEveryEscape)
{
	struct Case
	{
		const char* text;
		std::string bytes;
		const char* why;
	} cases[] = {
		{R"("\"")", "\"", "quote"},
		{R"("\\")", "\\", "backslash"},
		{R"("\/")", "/", "solidus"},
		{R"("\b\f\n\r\t")", "\b\f\n\r\t", "the short control escapes"},
		{R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC", "one, two and three UTF-8 bytes, either case of hex"},
		{R"("\u0000")", std::string(1, '\0'), "a zero byte is text too"},
		{R"("\u001f")", "\x1F", "the last control byte"},
		{R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", "a surrogate pair is one code point"},
		{R"("\uD800\uDC00")", "\xF0\x90\x80\x80", "the first pair: U+10000"},
		{R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF", "the last pair: U+10FFFF"},
		{R"("a\nb\u00e9c\\")", "a\nb\xC3\xA9" "c\\", "plain runs between escapes"},
		{"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "valid UTF-8 as it stands"},
		{"\"0123456789abcdef0123456789\\tabcdef\"", "0123456789abcdef0123456789\tabcdef", "an escape past the first sixteen bytes"},
	};
	for (const Case& c : cases)
	{
		Json doc = Read(c.text);
		EXPECT_EQ(Bytes(doc.GetValue()), c.bytes) << c.why;
		// The names are decoded alike.
		Json named = Read(std::string("{") + c.text + ":1}");
		const JsonObj* obj = static_cast<const JsonObj*>(named.GetValue());
		ASSERT_TRUE(obj && obj->Size() == 1) << c.why;
		const JsonVar& var = ((const JsonVar*)*obj)[0];
		Str_8 name = var.GetId();
		EXPECT_EQ(std::string((const char*)name, name.Size()), c.bytes) << c.why << ", as a name";
		EXPECT_EQ(var.GetHashId(), Str_8::Hash_64(Str_8(c.bytes.data(), c.bytes.size()))) << c.why;
	}
}

TEST(JsonStandard, ReadsNumbersToTheNearestFloat)
{
	const float inf = std::numeric_limits<float>::infinity();
	struct Case
	{
		const char* text;
		float value;
		const char* why;
	} cases[] = {
		{"0", 0.0f, "zero"},
		{"-0", -0.0f, "the negative zero keeps its sign"},
		{"-0.0e5", -0.0f, "a negative zero in any form"},
		{"0.000e999999999", 0.0f, "zero digits with an exponent past any range: still a zero"},
		{"-0e-999999999", -0.0f, "and a negative zero with one far below it"},
		{"0.1", 0.1f, "a fraction not exact in binary"},
		{"16777217", 16777216.0f, "halfway between two floats: to the even one"},
		{"16777219", 16777220.0f, "halfway the other way: to the even one"},
		{"1.000000059604644775390625", 1.0f, "exactly half an ulp above 1: to the even one"},
		{"1.00000005960464477539062500001", 1.00000012f, "a hair above half an ulp: up"},
		{"3.4028234663852886e38", std::numeric_limits<float>::max(), "the largest float"},
		{"3.4028235677973366e38", std::numeric_limits<float>::max(), "a hair below halfway past the largest float"},
		{"3.4028235677973367e38", inf, "a hair above halfway past the largest float: an infinity"},
		{"1e39", inf, "past the range: an infinity"},
		{"-1e39", -inf, "past the range, negative"},
		{"1e400", inf, "past even a double's range"},
		{"0.00000000000000000000000000000000000000001e50", 1e9f, "leading zeros and a large exponent"},
		{"0.00000000000000000000000000000000000000001e80", inf, "leading zeros do not hide an overflow"},
		{"100000000000000000000e-70", 0.0f, "many whole digits do not hide an underflow"},
		{"1.17549435e-38", std::numeric_limits<float>::min(), "the smallest normal float"},
		{"1.4e-45", std::numeric_limits<float>::denorm_min(), "the smallest subnormal"},
		{"7.1e-46", std::numeric_limits<float>::denorm_min(), "just above half the smallest subnormal"},
		{"7e-46", 0.0f, "below half the smallest subnormal: zero"},
		{"-1e-400", -0.0f, "far below the range, negative: a negative zero"},
		{"123456789012345678901234567890", 1.2345679e29f, "more digits than any float holds"},
		{"1E+2", 100.0f, "an upper-case exponent with a plus"},
		{"25e-1", 2.5f, "a negative exponent on a whole number"},
		{"0.000001e6", 1.0f, "exponent and fraction cancel"},
	};
	for (const Case& c : cases)
	{
		float read = Number(c.text);
		EXPECT_EQ(Bits(read), Bits(c.value)) << c.why << ": " << c.text << " read as " << read;
	}
}

TEST(JsonStandard, AgreesWithStrtofOnAnySpelling)
{
	// The C library's reader rounds correctly too: every spelling of these
	// numbers, short or long, must land where it does.
	const char* mantissas[] = {"1", "9", "12", "0.5", "3.14159", "2.718281828459045", "123456.7", "9999999", "99999999",
		"0.30000001192092896", "8388608.5", "1.0000001", "6.02214076", "0.000123"};
	const char* exponents[] = {"", "e0", "e1", "e-1", "e7", "e-7", "e10", "e-10", "e11", "e-11", "e30", "e-30", "e38", "e-38", "e-44", "e-45"};
	for (const char* m : mantissas)
		for (const char* e : exponents)
			for (const char* sign : {"", "-"})
			{
				std::string text = std::string(sign) + m + e;
				float expected = std::strtof(text.c_str(), nullptr);
				EXPECT_EQ(Bits(Number(text)), Bits(expected)) << text;
			}
}

TEST(JsonStandard, AgreesWithStrtofThroughADouble)
{
	// Eight to fifteen digits with a power of ten up to 22 either way are read
	// through the nearest double; the floats' midpoints are where that could
	// round twice. A midpoint is an odd multiple of half a float's step: whole
	// numbers from 2^24 up have it in few digits.
	std::vector<std::string> texts;
	for (UInt_64 k = 0; k < 24; ++k)
		for (UInt_64 j = 0; j < 40; ++j)
		{
			UInt_64 midpoint = ((1ull << 24) + 1 + 2 * j) << k;
			std::string whole = std::to_string(midpoint);
			texts.push_back(whole);
			// The same number with its point moved and an exponent to make up.
			std::string moved = whole;
			moved.insert(1, 1, '.');
			moved.append("e").append(std::to_string(whole.size() - 1));
			texts.push_back(moved);
			texts.push_back(whole + "000e-3");
			// A step to either side of the midpoint.
			texts.push_back(std::to_string(midpoint - 1));
			texts.push_back(std::to_string(midpoint + 1));
		}
	std::mt19937_64 rng(19);
	for (int i = 0; i < 20000; ++i)
	{
		UInt_64 digits = 8 + rng() % 8;
		texts.push_back(RandomSpelling(rng, digits, -22, 45));
	}
	ExpectStrtofAgrees(texts);
}

TEST(JsonStandard, AgreesWithStrtofThroughARoundedPowerOfTen)
{
	// Past 10^22 either way the power of ten a double holds is rounded, so the
	// double met on the way is a little further from the number; spellings
	// near the floats' midpoints and at the ends of the normal range are where
	// that could show. Every spelling is held to the C library's reader.
	std::vector<std::string> texts;
	std::mt19937_64 rng(2027);
	auto spell = [&](double value, int precision)
	{
		char buffer[64];
		std::snprintf(buffer, sizeof(buffer), "%.*e", precision, value);
		texts.push_back(buffer);
	};
	// Midpoints between neighbouring floats, and the doubles a few steps to
	// either side of them, written with 7 to 17 digits: the shorter spellings
	// land a little off the midpoint, the longer ones on or right beside it.
	auto nearMidpoints = [&](float f)
	{
		float next = std::nextafter(f, std::numeric_limits<float>::infinity());
		if (!std::isfinite(next))
			return;
		double midpoint = ((double)f + (double)next) / 2;
		double around[] = {midpoint, std::nextafter(midpoint, 0.0), std::nextafter(midpoint, 1e300),
			midpoint - 3 * (midpoint - std::nextafter(midpoint, 0.0)), midpoint + 3 * (std::nextafter(midpoint, 1e300) - midpoint)};
		for (double value : around)
			for (int precision = 6; precision <= 16; ++precision)
				spell(value, precision);
	};
	for (int i = 0; i < 3000; ++i)
	{
		// A float of the whole normal range, its exponent drawn evenly.
		UInt_32 bits = (UInt_32)((1 + rng() % 254) << 23) | (UInt_32)(rng() & 0x7FFFFF);
		float f;
		std::memcpy(&f, &bits, 4);
		nearMidpoints(f);
	}
	// The ends of the normal range and of the directly rounded band inside it.
	for (float edge : {std::numeric_limits<float>::min(), 0x1p-125f, 0x1p127f, std::numeric_limits<float>::max()})
	{
		float f = edge;
		for (int step = 0; step < 4; ++step)
		{
			nearMidpoints(f);
			nearMidpoints(std::nextafter(f, 0.0f));
			f = std::nextafter(f, 0.0f);
		}
		nearMidpoints(std::nextafter(edge, std::numeric_limits<float>::infinity()));
	}
	// The benchmark's kind of number, 1.23456e-29, and any mantissa up to
	// seventeen digits with a power of ten from -60 to 45.
	for (int i = 0; i < 20000; ++i)
	{
		texts.push_back(std::to_string(1 + rng() % 9) + "." + std::to_string(rng() % 100000) + "e" + (rng() % 2 ? "-" : "+") +
			std::to_string(rng() % 30));
		UInt_64 digits = 1 + rng() % 17;
		texts.push_back(RandomSpelling(rng, digits, -60, 106));
	}
	ExpectStrtofAgrees(texts);
}

TEST(JsonStandard, RefusesAFaultWithItsLineColumnAndReason)
{
	struct Case
	{
		std::string text;
		UInt_64 line;
		UInt_64 column;
		const char* reason;
		const char* why;
	} cases[] = {
		{"", 1, 1, "expected a value", "an empty text"},
		{" \n ", 2, 2, "expected a value", "only whitespace"},
		{"{\"a\":1,}", 1, 8, "expected a member name in double quotes", "a comma before the closing brace"},
		{"{a:1}", 1, 2, "expected a member name in double quotes", "a bare name"},
		{"{'a':1}", 1, 2, "expected a member name in double quotes", "a name in single quotes"},
		{"[1,]", 1, 4, "expected a value", "a comma before the closing bracket"},
		{"[1 2]", 1, 4, "expected ',' or ']' after an element", "elements without a comma"},
		{"{\n  \"a\": 1\n  \"b\": 2\n}", 3, 3, "expected ',' or '}' after a member", "members without a comma, on the third line"},
		{"{\"a\" 1}", 1, 6, "expected ':' after a member name", "no colon"},
		{"{\"a\":}", 1, 6, "expected a value", "a member without a value"},
		{"[1", 1, 3, "expected ',' or ']' after an element", "an array left open"},
		{"{\"a\":1", 1, 7, "expected ',' or '}' after a member", "an object left open"},
		{"01", 1, 2, "a number must not start with a leading zero", "a leading zero"},
		{"-01", 1, 3, "a number must not start with a leading zero", "a leading zero after the sign"},
		{"-", 1, 2, "a number needs a digit here", "a lone minus"},
		{"1.", 1, 3, "a number needs a digit here", "a point without a fraction"},
		{"1.e5", 1, 3, "a number needs a digit here", "a point right before the exponent"},
		{"1e", 1, 3, "a number needs a digit here", "an exponent without digits"},
		{"1e+", 1, 4, "a number needs a digit here", "an exponent sign without digits"},
		{".5", 1, 1, "expected a value", "no digit before the point"},
		{"+1", 1, 1, "expected a value", "a plus sign"},
		{"- 1", 1, 2, "a number needs a digit here", "a space after the minus"},
		{"0x10", 1, 2, "unexpected text after the value", "hexadecimal"},
		{"NaN", 1, 1, "expected a value", "not a number is no JSON"},
		{"Infinity", 1, 1, "expected a value", "nor is an infinity"},
		{"tru", 1, 1, "expected a value", "a cut literal"},
		{"True", 1, 1, "expected a value", "literals are lower case"},
		{"nulls", 1, 5, "unexpected text after the value", "a literal with more after it"},
		{"\"abc", 1, 5, "the text ends inside a string", "a string left open"},
		{"\"abc\\", 1, 6, "the text ends inside a string", "a text ending in a backslash"},
		{"\"a\tb\"", 1, 3, "a byte below 0x20 in a string must be escaped", "a raw tab in a string"},
		{"[\"a\\u00e9\nb\"]", 1, 10, "a byte below 0x20 in a string must be escaped", "a raw line feed after an escape"},
		{"\"\\x\"", 1, 2, "an unknown escape in a string", "an unknown escape"},
		{"\"\\U0041\"", 1, 2, "an unknown escape in a string", "an upper-case u"},
		{"\"\\u12\"", 1, 2, "a \\u escape needs four hexadecimal digits", "two hex digits"},
		{"\"\\u12g4\"", 1, 2, "a \\u escape needs four hexadecimal digits", "a letter that is not hex"},
		{"\"ab\\ud800\"", 1, 4, "a lone surrogate in a \\u escape", "a high surrogate alone"},
		{"\"\\udc00\\ud800\"", 1, 2, "a lone surrogate in a \\u escape", "a low surrogate first"},
		{"\"\\ud800\\u0041\"", 1, 2, "a lone surrogate in a \\u escape", "a high surrogate before a plain escape"},
		{"\"\\ud800\\ud800\"", 1, 2, "a lone surrogate in a \\u escape", "two high surrogates"},
		{"\"\\ud800x\"", 1, 2, "a lone surrogate in a \\u escape", "a high surrogate before text"},
		{"\"\xC3\"", 1, 2, "the text is not valid UTF-8", "a sequence cut short by the quote"},
		{"\"\xC3", 1, 2, "the text is not valid UTF-8", "a sequence cut short by the end"},
		{"\"\xC0\x80\"", 1, 2, "the text is not valid UTF-8", "an overlong zero"},
		{"\"\xE0\x80\xAF\"", 1, 2, "the text is not valid UTF-8", "an overlong three-byte form"},
		{"\"\xED\xA0\x80\"", 1, 2, "the text is not valid UTF-8", "a surrogate written in UTF-8"},
		{"\"\xF4\x90\x80\x80\"", 1, 2, "the text is not valid UTF-8", "past U+10FFFF"},
		{"\"\xFF\"", 1, 2, "the text is not valid UTF-8", "a byte no UTF-8 has"},
		{"\"\x80\"", 1, 2, "the text is not valid UTF-8", "a continuation byte alone"},
		{"\"0123456789abcdef\xFE\"", 1, 18, "the text is not valid UTF-8", "a bad byte past the first sixteen"},
		{"{\"\xFF\":1}", 1, 3, "the text is not valid UTF-8", "a bad byte in a name"},
		{"{} x", 1, 4, "unexpected text after the value", "text after the root"},
		{"[] []", 1, 4, "unexpected text after the value", "two roots"},
		{"{\"a\":1}}", 1, 8, "unexpected text after the value", "one brace too many"},
		{std::string("[1]\0", 4), 1, 4, "unexpected text after the value", "a zero byte after the root"},
		{"\xEF\xBB\xBF\xEF\xBB\xBF{}", 1, 4, "expected a value", "a second byte order mark"},
		{" \xEF\xBB\xBF{}", 1, 2, "expected a value", "a byte order mark not at the start"},
		{"/* c */ {}", 1, 1, "expected a value", "no comments"},
		{"[1,\r\n2,\r\n\t3 x]", 3, 4, "expected ',' or ']' after an element", "CR LF ends a line once"},
		{"\"\xC3\xA9\" 1", 1, 6, "unexpected text after the value", "columns count bytes"},
		{std::string(Json::MAX_DEPTH + 1, '[') + std::string(Json::MAX_DEPTH + 1, ']'), 1, Json::MAX_DEPTH + 1,
			"nesting is deeper than 1024 levels", "one array deeper than the limit"},
		{"{\"a\":" + std::string(Json::MAX_DEPTH, '['), 1, Json::MAX_DEPTH + 5, "nesting is deeper than 1024 levels",
			"one level deeper through an object"},
	};
	for (const Case& c : cases)
	{
		nqs_test::Collecting records;
		Json doc = Read(c.text);
		EXPECT_EQ(doc.GetValue(), nullptr) << c.why;
		const JsonError& error = doc.GetError();
		EXPECT_TRUE(error) << c.why;
		EXPECT_EQ(error.line, c.line) << c.why;
		EXPECT_EQ(error.column, c.column) << c.why;
		EXPECT_EQ(Narrow(error.reason), c.reason) << c.why;
		if (c.line == 1)
		{
			EXPECT_EQ(error.offset, c.column - 1) << c.why;
		}
		EXPECT_LE(error.offset, c.text.size()) << c.why;
		ASSERT_EQ(nqs_test::Seen().size(), 1u) << c.why;
		const Log& raised = nqs_test::Seen()[0];
		EXPECT_EQ(raised.GetType(), ERR) << c.why;
		EXPECT_EQ(raised.GetCode(), Json::SYNTAX_ERROR) << c.why;
		std::string message = "line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": " + c.reason;
		EXPECT_EQ(Narrow(raised.GetMsg()), message) << c.why;
		EXPECT_TRUE(raised.HasTags({"NQS", "src/json/Json.cpp", "Json"})) << Narrow(raised.ToStr());
	}
}

TEST(JsonStandard, TakesNestingUpToTheLimit)
{
	std::string text = std::string(Json::MAX_DEPTH - 1, '[') + "{\"a\":1}" + std::string(Json::MAX_DEPTH - 1, ']');
	Json doc = Read(text);
	ASSERT_NE(doc.GetValue(), nullptr) << Narrow(doc.GetError().reason);
	EXPECT_EQ(Written(doc), text);
}

TEST(JsonStandard, TheErrorTravelsWithTheDocument)
{
	nqs_test::Collecting records;
	Json refused = Read("[1,");
	Json copy(refused);
	EXPECT_EQ(copy.GetError().offset, 3u);
	Json moved(std::move(refused));
	EXPECT_EQ(Narrow(moved.GetError().reason), "expected a value");
	EXPECT_FALSE(refused.GetError()) << "the source of a move is left without an error";
	moved = Read("[1]");
	EXPECT_FALSE(moved.GetError()) << "a document read without fault takes none";
	copy = Json();
	EXPECT_FALSE(copy.GetError());
	// The forgiving reader never refuses.
	EXPECT_FALSE(Json(Str_8("[1,"), 0).GetError());
	EXPECT_FALSE(Json(Str_8("[1,"), 0, JsonSyntax::FORGIVING).GetError());
}

TEST(JsonStandard, ForgivingIsTheDefaultSyntax)
{
	// A text the two syntaxes read into different trees.
	const std::string text = R"({"a\"b": "c\\d", "n": 1e3})";
	Json unnamed(text.data(), text.size(), 3);
	Json named(text.data(), text.size(), 3, JsonSyntax::FORGIVING);
	EXPECT_EQ(Narrow(unnamed.ToStr(true)), Narrow(named.ToStr(true)));
	EXPECT_EQ(Narrow(unnamed.ToStr(false)), Narrow(named.ToStr(false, JsonSyntax::FORGIVING)));
	Json standard(Str_8(text.data(), text.size()), 3, JsonSyntax::STANDARD);
	EXPECT_EQ(Written(standard), R"({"a\"b":"c\\d","n":1000})");
	EXPECT_NE(Narrow(unnamed.ToStr(true)), Written(standard));
}
