#include "nqs/json/Json.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace nqs;
using nqs_test::Narrow;

namespace
{
	// a = 1, b = [true, "x"], c = {d = 2}.
	JsonObj Example()
	{
		JsonArray b;
		b.Push(true);
		b.Push("x");
		JsonObj c;
		c.AddVar(JsonVar("d", 2));
		JsonObj doc;
		doc.AddVar(JsonVar("a", 1));
		doc.AddVar(JsonVar("b", b));
		doc.AddVar(JsonVar("c", c));
		return doc;
	}

	// Here level is the number of tabs before a scalar or before a container's closing bracket.
	// Compact output ignores it: JsonBool(false) at level 2 is just false.
	std::string Text(const JsonBase& value, UInt_64 level, bool compact)
	{
		return Narrow(value.ToStr(level, compact));
	}

	// The member k2 parses as a name in the document but cannot be reached by a path, because the
	// path reader refuses digits outside brackets.
	const char* const ACCESS_DOC = R"({"a": {"b": [10, 20, 30, {"c": "deep"}]}, "x-y_z": true, "n": null, "arr": [[1, 2], [3]], "k2": 5})";

	class JsonAccess : public nqs_test::ScratchDirTest
	{
	};
}

TEST(JsonText, IndentedOutputIsByteForByte)
{
	// Lines end in a carriage return and a line feed, and nothing follows the last brace.
	EXPECT_EQ(Narrow(Json(Example()).ToStr(false)),
		"{\r\n"
		"\t\"a\": 1,\r\n"
		"\t\"b\": [\r\n"
		"\t\ttrue,\r\n"
		"\t\t\"x\"\r\n"
		"\t],\r\n"
		"\t\"c\": {\r\n"
		"\t\t\"d\": 2\r\n"
		"\t}\r\n"
		"}");
	EXPECT_EQ(Narrow(Json(Example()).ToStr(true)), R"({"a":1,"b":[true,"x"],"c":{"d":2}})");
}

TEST(JsonText, EachValueWritesItself)
{
	// The last two members differ in the tree, one holding a null value and one holding no value
	// at all, yet both must be written as null.
	JsonObj emptyInside;
	emptyInside.AddVar(JsonVar("o", JsonObj()));
	emptyInside.AddVar(JsonVar("n", JsonBase()));
	emptyInside.AddVar(JsonVar("none"));
	JsonArray nested;
	nested.Push(JsonArray());
	nested.Push(JsonObj());
	nested.Push(JsonBase());
	struct Case
	{
		std::string got, expected;
		const char* why;
	} cases[] = {
		{Text(JsonObj(), 0, false), "{\r\n}", "empty object"},
		{Text(JsonArray(), 0, false), "[\r\n]", "empty array"},
		{Text(JsonObj(), 2, false), "{\r\n\t\t}", "a container does not indent its opening bracket"},
		{Text(JsonNum(1.0f), 0, false), "1", "a whole number has no decimals"},
		{Text(JsonNum(2.5f), 0, false), "2.50000", "five decimals otherwise"},
		{Text(JsonNum(-0.125f), 1, false), "\t-0.12500", "a scalar indents itself"},
		{Text(JsonBool(false), 2, true), "false", "compact: no indent"},
		{Text(JsonStr("a\"b"), 0, false), "\"a\"b\"", "strings are written verbatim"},
		{Text(JsonBase(), 1, false), "\tnull", "null"},
		{Narrow(JsonVar("k", 3).ToStr(2, false)), "\t\t\"k\": 3", "a member: name, colon, space, value"},
		{Narrow(JsonVar("k", 3).ToStr(2, true)), "\"k\":3", "a compact member"},
		{Text(emptyInside, 0, false), "{\r\n\t\"o\": {\r\n\t},\r\n\t\"n\": null,\r\n\t\"none\": null\r\n}", "a member without a value is written null"},
		{Text(nested, 0, false), "[\r\n\t[\r\n\t],\r\n\t{\r\n\t},\r\n\tnull\r\n]", "containers in an array are indented by it"},
		{Narrow(Json().ToStr(false)), "", "a document without a value"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.got, c.expected) << c.why;
}

TEST(JsonText, NumbersAreWrittenAsTheStringWritesThem)
{
	// These sit at the edges of five-decimal output: 1e-7 rounds to zero, -9.999999 carries over
	// to ten, and 9.3e18 is beyond a signed 64-bit integer. The expected text comes from
	// Str_8::FromNum, so the test ties the two writers together instead of fixing the digits.
	float values[] = {0.0f, -0.0f, 1.0f, 2.5f, 1e-7f, 123456.789f, -9.999999f, 16777217.0f, 9.3e18f, -3.4e38f,
		std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
	for (float v : values)
		EXPECT_EQ(Narrow(JsonNum(v).ToStr(0, true)), Narrow(Str_8::FromNum(v, 5))) << v;
}

TEST(JsonText, CompactTextHasNoSpacingOutsideStringsAndReadsBack)
{
	Json doc(ACCESS_DOC, 5);
	std::string compact = Narrow(doc.ToStr(true));
	bool inString = false;
	for (char c : compact)
	{
		// A plain toggle is enough because no string in ACCESS_DOC contains a quote. Strings are
		// written verbatim, so a quote inside one would flip the state wrongly.
		if (c == '"')
		{
			inString = !inString;
			continue;
		}
		if (!inString)
		{
			EXPECT_TRUE(c != ' ' && c != '\t' && c != '\r' && c != '\n') << compact;
		}
	}

	// Names, strings without quotes, booleans, nulls and non-negative numbers
	// rounded to 5 decimals survive a write and a parse, either way written.
	JsonObj tree = Example();
	// 0.5 and 1234.25 are exact in binary, so five decimals lose nothing. The string with a comma
	// and a colon shows that separators inside quotes do not split a value.
	JsonArray mixed;
	mixed.Push(JsonBase());
	mixed.Push(0.5f);
	mixed.Push(1234.25f);
	mixed.Push("with space, comma: and colon");
	mixed.Push(false);
	tree.AddVar(JsonVar("mixed", mixed));
	tree.AddVar(JsonVar("name with spaces", ""));
	for (bool compactly : {false, true})
	{
		Str_8 written = Json(tree).ToStr(compactly);
		Json back(written, 5);
		EXPECT_EQ(Narrow(back.ToStr(compactly)), Narrow(written));
	}
	EXPECT_EQ(Narrow(Json(tree).ToStr(true)),
		R"({"a":1,"b":[true,"x"],"c":{"d":2},"mixed":[null,0.50000,1234.25000,"with space, comma: and colon",false],"name with spaces":""})");
}

TEST(JsonText, AParsedDocumentIsWrittenAsItsTreeWhateverItsTextWas)
{
	// A document writes its parsed tree into a buffer the size of the text it
	// came from; the text must not depend on how well that guess fits.
	std::string many = "[";
	// The text has 20001 characters: 5000 numbers of three, 4999 commas and two brackets. Written
	// with five decimals each number takes seven, which makes 40001.
	for (int i = 0; i < 5000; ++i)
		many += i ? ",0.5" : "0.5";
	many += "]";
	struct Case
	{
		std::string text;
		const char* why;
	} cases[] = {
		{R"({"a":1,"b":[true,"x"],"c":{"d":2}})", "compact text written compact: the same size"},
		{"{\r\n\t\"a\": 1,\r\n\t\"b\": [\r\n\t\ttrue\r\n\t]\r\n}", "indented text written compact: much smaller"},
		{many, "short decimals written with five: twice the size"},
		{R"({"k": [1, 2], "tail": "x"})" + std::string(4000, ' '), "text past the root is not the tree's"},
	};
	for (const Case& c : cases)
	{
		for (bool compact : {true, false})
		{
			Json doc(c.text.data(), c.text.size(), 5);
			ASSERT_NE(doc.GetValue(), nullptr) << c.why;
			// The root node writes itself without going through the document's buffer, so it gives
			// the reference for both layouts.
			std::string expected = Narrow(doc.GetValue()->ToStr(0, compact));
			EXPECT_EQ(Narrow(doc.ToStr(compact)), expected) << c.why << (compact ? ", compact" : ", indented");
		}
	}

	// A tree changed after its parse, so that it writes far more than its text.
	Json grown("[1]", 5);
	// The reference points into the document's own tree, so the pushes below change what grown
	// writes. The cast is unchecked and relies on the root being an array.
	JsonArray& root = *static_cast<JsonArray*>(grown.GetValue());
	for (int i = 0; i < 2000; ++i)
		root.Push("grown");
	std::string written = Narrow(grown.ToStr(true));
	// The 3 is the length of [1], and each push adds eight characters: a comma, two quotes and the
	// five letters of grown.
	EXPECT_EQ(written.size(), 3 + 2000 * 8u);
	EXPECT_EQ(written, Narrow(root.ToStr(0, true)));
}

TEST_F(JsonAccess, PathsLeadToValuesOrToNothing)
{
	Json doc(ACCESS_DOC, 5);
	struct Case
	{
		const char* path;
		const char* compact; // the value reached; null for nothing
		const char* why;
	} cases[] = {
		{"a.b[3].c", R"("deep")", "names and an index"},
		{"a.b[0]", "10", "the first element"},
		{"a.b[00]", "10", "leading zeros"},
		{"a.b[4]", nullptr, "an index past the end"},
		{"a.b[18446744073709551615]", nullptr, "the largest index"},
		{"a.b[18446744073709551616]", nullptr, "an index that does not fit 64 bits does not wrap to 0"},
		{"a.b[99999999999999999999999999]", nullptr, "nor does a longer one"},
		{"a.b.c", nullptr, "a name on an array"},
		{"a[0]", nullptr, "an index on an object"},
		{"a.b[3].c.d", nullptr, "a name on a string"},
		{"x-y_z", "true", "dashes and underscores in a name"},
		{"arr[1][0]", "3", "indices one after another"},
		{"a..b[0]", "10", "an empty segment adds nothing"},
		{"a.b[3]..c", R"("deep")", "nor after a closing bracket"},
		{"n", "null", "a null value is a value"},
		{"missing", nullptr, "no such member"},
		{".", ACCESS_DOC, "no levels: the root"},
		{"", nullptr, "an empty path"},
	};
	for (const Case& c : cases)
	{
		JsonBase* found = doc.RetrieveValue(c.path);
		if (!c.compact)
		{
			EXPECT_EQ(found, nullptr) << c.why << ": " << c.path;
			continue;
		}
		ASSERT_NE(found, nullptr) << c.why << ": " << c.path;
		// The expected text is parsed and written again, so the spaces in ACCESS_DOC drop out
		// before the comparison.
		EXPECT_EQ(Narrow(found->ToStr(0, true)), Narrow(Json((std::string(c.compact) + " ").c_str(), 5).ToStr(true))) << c.why << ": " << c.path;
	}
	// Paths that lead nowhere, such as a.b[4] or missing, count as well formed: they return null
	// without a log entry.
	EXPECT_TRUE(nqs_test::Seen().empty()) << "well-formed paths raise nothing";
	EXPECT_EQ(Json().RetrieveValue("a"), nullptr) << "a document without a value";
}

TEST_F(JsonAccess, MalformedPathsRaiseAndAreFollowedAsFarAsRead)
{
	Json doc(ACCESS_DOC, 5);
	JsonBase* a = doc.RetrieveValue("a");
	ASSERT_NE(a, nullptr);
	// The reached node is compared by address, so it must be the document's own node and not a
	// copy. Reading stops at the bad character and only finished levels are followed: in a.b2 the
	// level a is complete but b2 is not, so the result is a, while k2 fails in its first name and
	// leaves the root.
	struct Case
	{
		const char* path;
		UInt_64 code;
		const char* message;
		JsonBase* reached;
	} cases[] = {
		{"a]", 0, "Index has ended, but never started.", doc.GetValue()},
		{"a[]", 1, "Index has no value.", a},
		{"a[x]", 2, "Index has an invalid character, \"x\". Index must be a whole number.", a},
		{"a[1.5]", 2, "Index has an invalid character, \".\". Index must be a whole number.", a},
		{"a.b2", 3, "Member variable has an invalid character, \"2\".", a},
		{"k2", 3, "Member variable has an invalid character, \"2\".", doc.GetValue()},
		{"a b", 3, "Member variable has an invalid character, \" \".", doc.GetValue()},
	};
	for (const Case& c : cases)
	{
		// Without this, entries from earlier paths would break the count of one, and index 0 would
		// be an old entry.
		nqs_test::Seen().clear();
		EXPECT_EQ(doc.RetrieveValue(c.path), c.reached) << c.path;
		ASSERT_EQ(nqs_test::Seen().size(), 1u) << c.path;
		const Log& raised = nqs_test::Seen()[0];
		EXPECT_EQ(raised.GetType(), ERR) << c.path;
		EXPECT_EQ(raised.GetCode(), c.code) << c.path;
		EXPECT_TRUE(raised.GetMsg() == c.message) << c.path << ": " << Narrow(raised.GetMsg());
		EXPECT_TRUE(raised.HasTags({"NQS", "src/json/Json.cpp", "ParseAccess"})) << Narrow(raised.ToStr());
	}
}

namespace
{
	std::string Standard(const JsonBase& value, bool compact = true)
	{
		return Narrow(value.ToStr(0, compact, JsonSyntax::STANDARD));
	}

	// An array nested `depth` deep, built by hand: each level holds the next
	// in its one slot, the deepest an empty slot.
	JsonArray* Nested(UInt_64 depth)
	{
		JsonArray* root = new JsonArray(1, 0);
		JsonArray* level = root;
		for (UInt_64 i = 1; i < depth; ++i)
		{
			JsonArray* next = new JsonArray(1, 0);
			((JsonBase**)*level)[0] = next;
			level = next;
		}
		return root;
	}

	// Frees such a tree a level at a time, each detached from its parent first.
	void FreeNested(JsonArray* root)
	{
		while (root)
		{
			JsonBase*& slot = ((JsonBase**)*root)[0];
			JsonArray* next = static_cast<JsonArray*>(slot);
			slot = nullptr;
			delete root;
			root = next;
		}
	}
}

TEST(JsonText, StandardStringsAreEscapedAndNothingElse)
{
	struct Case
	{
		std::string bytes;
		const char* written;
		const char* why;
	} cases[] = {
		{"plain", R"("plain")", "nothing to escape"},
		{"", R"("")", "an empty string"},
		{"a\"b", R"("a\"b")", "a quote"},
		{"a\\b", R"("a\\b")", "a backslash"},
		{"\b\f\n\r\t", R"("\b\f\n\r\t")", "the bytes with a short escape"},
		{std::string("\0\x01\x1F", 3), R"("\u0000\u0001\u001f")", "other bytes below 0x20 as a \\u escape"},
		{"/ \x7F", "\"/ \x7F\"", "a solidus and DEL go as they are"},
		{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "UTF-8 goes as it is"},
		{"0123456789abcdef\"0123456789abcdef\\", R"("0123456789abcdef\"0123456789abcdef\\")", "escapes past sixteen bytes"},
	};
	for (const Case& c : cases)
	{
		JsonStr str(c.bytes.data(), c.bytes.size());
		EXPECT_EQ(Standard(str), c.written) << c.why;
		JsonVar named(Str_8(c.bytes.data(), c.bytes.size()), 1);
		EXPECT_EQ(Narrow(named.ToStr(0, true, JsonSyntax::STANDARD)), std::string(c.written) + ":1") << c.why << ", as a name";
		// What is written reads back to the same bytes.
		Json back(Standard(str).c_str(), 0, JsonSyntax::STANDARD);
		ASSERT_NE(back.GetValue(), nullptr) << c.why;
		Str_8 read = *static_cast<const JsonStr*>(back.GetValue());
		EXPECT_EQ(std::string((const char*)read, read.Size()), c.bytes) << c.why;
	}
}

TEST(JsonText, StandardNumbersAreTheShortestTextThatReadsBack)
{
	struct Case
	{
		float value;
		const char* written;
		const char* why;
	} cases[] = {
		{0.0f, "0", "zero"},
		{-0.0f, "-0", "the negative zero keeps its sign"},
		{1.0f, "1", "a whole number without a point"},
		{2.5f, "2.5", "a short fraction"},
		{0.1f, "0.1", "not 0.100000001"},
		{1.0f / 3.0f, "0.33333334", "as many digits as it takes"},
		{16777216.0f, "16777216", "2^24"},
		{1e10f, "1e+10", "an exponent where it is shorter"},
		{std::numeric_limits<float>::max(), "3.4028235e+38", "the largest float"},
		{std::numeric_limits<float>::denorm_min(), "1e-45", "the smallest subnormal"},
		{std::numeric_limits<float>::infinity(), "null", "an infinity has no standard text"},
		{-std::numeric_limits<float>::infinity(), "null", "nor has its negative"},
		{std::numeric_limits<float>::quiet_NaN(), "null", "nor has NaN"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(Standard(JsonNum(c.value)), c.written) << c.why;
		EXPECT_EQ(Narrow(Json(JsonNum(c.value)).ToStr(true, JsonSyntax::STANDARD)), c.written) << c.why;
	}
}

TEST(JsonText, EveryFloatWrittenStandardReadsBackToItsBits)
{
	// A stride through all the bit patterns, the edges of each binade among them.
	for (UInt_64 bits = 0; bits < (1ull << 32); bits += 65537)
	{
		UInt_32 pattern = (UInt_32)bits;
		float f;
		std::memcpy(&f, &pattern, 4);
		if (!std::isfinite(f))
			continue;
		std::string text = Standard(JsonNum(f));
		Json back(text.data(), text.size(), 0, JsonSyntax::STANDARD);
		ASSERT_NE(back.GetValue(), nullptr) << text;
		float read = *static_cast<const JsonNum*>(back.GetValue());
		UInt_32 readBits;
		std::memcpy(&readBits, &read, 4);
		ASSERT_EQ(readBits, pattern) << text;
	}
}

TEST(JsonText, StandardKeepsTheLayoutAndReadsBackIntoTheSameTree)
{
	JsonObj doc = Example();
	doc.AddVar(JsonVar("q\"uote", "line\nbreak\\"));
	doc.AddVar(JsonVar("f", 0.1f));
	JsonObj empty;
	doc.AddVar(JsonVar("e", empty));
	doc.AddVar(JsonVar("n", JsonArray()));
	for (bool compact : {true, false})
	{
		std::string written = Standard(doc, compact);
		Json back(written.c_str(), 0, JsonSyntax::STANDARD);
		ASSERT_NE(back.GetValue(), nullptr) << Narrow(back.GetError().reason);
		EXPECT_EQ(Standard(*back.GetValue(), compact), written);
	}
	EXPECT_EQ(Standard(doc), R"({"a":1,"b":[true,"x"],"c":{"d":2},"q\"uote":"line\nbreak\\","f":0.1,"e":{},"n":[]})");
	// Without a string to escape or a fraction to shorten, the two syntaxes
	// lay a tree out alike.
	EXPECT_EQ(Standard(Example(), false), Text(Example(), 0, false));
	EXPECT_EQ(Narrow(Example().ToStr(2, false, JsonSyntax::FORGIVING)), Text(Example(), 2, false));
}

TEST(JsonText, ATreeOfAnyDepthIsWrittenWithoutRecursion)
{
	// A million levels would overflow any call stack that followed them.
	constexpr UInt_64 DEPTH = 1000000;
	JsonArray* root = Nested(DEPTH);
	for (JsonSyntax syntax : {JsonSyntax::FORGIVING, JsonSyntax::STANDARD})
	{
		Str_8 text = root->ToStr(0, true, syntax);
		ASSERT_EQ(text.Size(), 2 * DEPTH + 4);
		std::string expected = std::string(DEPTH, '[') + "null" + std::string(DEPTH, ']');
		EXPECT_TRUE(std::memcmp((const char*)text, expected.data(), expected.size()) == 0);
	}
	FreeNested(root);

	// Indented text grows with the square of the depth; a smaller tree, still
	// deeper than a parse makes, shows its layout.
	JsonArray* indented = Nested(3);
	EXPECT_EQ(Narrow(indented->ToStr(0, false, JsonSyntax::STANDARD)), "[\r\n\t[\r\n\t\t[\r\n\t\t\tnull\r\n\t\t]\r\n\t]\r\n]");
	FreeNested(indented);
}
