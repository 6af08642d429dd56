/*
 * Tests the conversions between UTF-8 and the two wide string forms, one holding code points and
 * the other UTF-16 code units. One table of byte sequences drives both decoders, with the expected
 * code units computed from the expected code points by Units. The encoders have tables of their
 * own, and two exhaustive tests then tie both directions together. Malformed input follows two
 * rules: a bad byte decodes to the character of the same number, while a bad wide value encodes as
 * U+FFFD.
 */
#include "nqs/UTF.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace nqs;

namespace
{
	using Values = std::vector<UInt_32>;

	Values Elements(const Str_32& s)
	{
		// Goes by the stored size, so zero characters inside the text are compared too.
		const Char_32* data = s;
		return Values(data, data + s.Size());
	}

	Values Elements(const Str_16& s)
	{
		Values out;
		const Char_16* data = s;
		for (UInt_64 i = 0; i < s.Size(); ++i)
			out.push_back((UInt_32)data[i]);
		return out;
	}

	std::string Bytes(const Str_8& s)
	{
		// The explicit size keeps zero bytes that a conversion from a bare pointer would stop at.
		return std::string((const Char_8*)s, s.Size());
	}

	// UTF-16 code units of scalar values, worked out independently of the decoder.
	Values Units(const Values& cps)
	{
		Values out;
		for (UInt_32 cp : cps)
		{
			// Values up to 0xFFFF are one unit. Above that, 0x10000 is subtracted and the
			// remaining 20 bits are split in two: 0x1F600 leaves 0xF600, whose upper ten bits 0x3D
			// give 0xD83D and lower ten 0x200 give 0xDE00.
			if (cp <= 0xFFFF)
			{
				out.push_back(cp);
				continue;
			}
			out.push_back(0xD800 + ((cp - 0x10000) >> 10));
			out.push_back(0xDC00 + ((cp - 0x10000) & 0x3FF));
		}
		return out;
	}

	// The bytes in a heap block of exactly their size, so that any read past
	// the end is an AddressSanitizer report.
	struct Exact
	{
		std::unique_ptr<Char_8[]> data;
		UInt_64 size;

		// Empty input still gets a block of one byte. No terminating zero is added, so a decoder
		// that looks for one runs off the end.
		explicit Exact(const std::string& bytes)
			: data(new Char_8[bytes.size() ? bytes.size() : 1]), size(bytes.size())
		{
			bytes.copy(data.get(), bytes.size());
		}
	};

	Str_32 Wide32(const Values& values)
	{
		// Sized first and then filled by index, so zeros and values outside Unicode reach the
		// encoder unchanged.
		Str_32 s((UInt_64)values.size());
		for (std::size_t i = 0; i < values.size(); ++i)
			((Char_32*)s)[i] = (Char_32)values[i];
		return s;
	}

	Str_16 Wide16(const Values& values)
	{
		Str_16 s((UInt_64)values.size());
		for (std::size_t i = 0; i < values.size(); ++i)
			((Char_16*)s)[i] = (Char_16)values[i];
		return s;
	}

	const struct
	{
		// Literals are split where a letter such as A follows an escape, because a hex escape
		// would otherwise take it in as another digit.
		std::string bytes;
		// After a bad byte, decoding resumes at the very next one: C3 C3 A9 gives C3 for the first
		// byte, then E9 for the pair that follows.
		Values cps;
		const char* why;
	} DECODE_CASES[] = {
		{"", {}, "empty"},
		{"Az", {0x41, 0x7A}, "ASCII"},
		{"\xC3\xA9", {0xE9}, "two bytes"},
		{"\xE2\x82\xAC", {0x20AC}, "three bytes"},
		{"\xF0\x9F\x98\x80", {0x1F600}, "four bytes"},
		{"\xC2\x80\xDF\xBF", {0x80, 0x7FF}, "two-byte bounds"},
		{"\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}, "three-byte bounds"},
		{"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}, "four-byte bounds"},
		{"\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}, "either side of the surrogates"},
		{std::string("a\0b", 3), {0x61, 0, 0x62}, "a zero byte inside an explicit size"},
		// Bytes that do not start a well-formed sequence stand for themselves (Latin-1).
		{"\xE9", {0xE9}, "a lone lead byte"},
		{"\x80\xBF", {0x80, 0xBF}, "stray continuation bytes"},
		{"\xF0\x9F\x98", {0xF0, 0x9F, 0x98}, "four-byte sequence cut off by the end"},
		{"\xE2\x82", {0xE2, 0x82}, "three-byte sequence cut off by the end"},
		{"\xC3", {0xC3}, "two-byte sequence cut off by the end"},
		{"\xF0" "ABC", {0xF0, 0x41, 0x42, 0x43}, "ASCII does not continue a sequence"},
		{"\xE2\x82" "A", {0xE2, 0x82, 0x41}, "cut off by a byte that does not continue it"},
		{"\xC3\xC3\xA9", {0xC3, 0xE9}, "a lead byte does not continue a sequence"},
		{"\xC0\xAF", {0xC0, 0xAF}, "overlong slash"},
		{"\xC1\xBF", {0xC1, 0xBF}, "overlong two-byte form"},
		{"\xE0\x80\xAF", {0xE0, 0x80, 0xAF}, "overlong three-byte form"},
		{"\xF0\x80\x80\xAF", {0xF0, 0x80, 0x80, 0xAF}, "overlong four-byte form"},
		{"\xED\xA0\x80", {0xED, 0xA0, 0x80}, "an encoded high surrogate"},
		{"\xED\xBF\xBF", {0xED, 0xBF, 0xBF}, "an encoded low surrogate"},
		{"\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}, "above U+10FFFF"},
		{"\xF5\x80\x80\x80", {0xF5, 0x80, 0x80, 0x80}, "a lead byte past F4"},
		{"\xF8\x88\x80\x80\x80", {0xF8, 0x88, 0x80, 0x80, 0x80}, "a five-byte form"},
		{"\xFF\xFE", {0xFF, 0xFE}, "bytes that never occur in UTF-8"},
	};
}

TEST(UTF, To_32DecodesOneCharacterPerCodePoint)
{
	for (const auto& c : DECODE_CASES)
	{
		Exact in(c.bytes);
		// Size 0 asks the decoder to measure up to a zero byte, which the exact block lacks, so
		// the empty case passes a terminated literal instead.
		Str_32 out = in.size ? UTF::To_32(in.data.get(), in.size) : UTF::To_32("");
		EXPECT_EQ(Elements(out), c.cps) << c.why;
		ASSERT_NE((const Char_32*)out, nullptr);
		// The element just past the reported size has to be zero, for empty results as well.
		EXPECT_EQ((UInt_32)((const Char_32*)out)[out.Size()], 0u) << c.why;
	}
}

TEST(UTF, To_16DecodesIntoCodeUnitsWithSurrogatePairs)
{
	for (const auto& c : DECODE_CASES)
	{
		Exact in(c.bytes);
		// Takes the same route as To_32 for empty input, since size 0 means measuring here too.
		Str_16 out = in.size ? UTF::To_16(in.data.get(), in.size) : UTF::To_16("");
		EXPECT_EQ(Elements(out), Units(c.cps)) << c.why;
		ASSERT_NE((const Char_16*)out, nullptr);
		EXPECT_EQ((UInt_32)((const Char_16*)out)[out.Size()], 0u) << c.why;
	}
	Str_16 smile = UTF::To_16("\xF0\x9F\x98\x80");
	EXPECT_EQ(Elements(smile), (Values{0xD83D, 0xDE00}));
}

TEST(UTF, SizeZeroMeasuresUpToTheFirstZeroByte)
{
	// Five bytes before the literal's own zero: C3 A9, b, a zero byte and c. Measuring stops after
	// b; an explicit 5 reaches c.
	const Char_8 text[] = "\xC3\xA9" "b\0c";
	EXPECT_EQ(Elements(UTF::To_32(text)), (Values{0xE9, 0x62}));
	EXPECT_EQ(Elements(UTF::To_32<UInt_64>(text, 0)), (Values{0xE9, 0x62}));
	EXPECT_EQ(Elements(UTF::To_16(text)), (Values{0xE9, 0x62}));
	EXPECT_EQ(Elements(UTF::To_32(text, 5)), (Values{0xE9, 0x62, 0, 0x63}));
	// A sequence cut off by the size is not completed from the bytes after it.
	EXPECT_EQ(Elements(UTF::To_32(text, 1)), (Values{0xC3}));
	EXPECT_EQ(UTF::To_32(nullptr).Size(), 0u);
	// A null pointer gives empty text even when the size claims there are bytes.
	EXPECT_EQ(UTF::To_16(nullptr, 4).Size(), 0u);
}

TEST(UTF, To_8EncodesCodePoints)
{
	static const struct
	{
		// Elements are taken one at a time as code points, so surrogates are not joined in this
		// form and each becomes its own U+FFFD.
		Values cps;
		std::string bytes;
		const char* why;
	} cases[] = {
		{{}, "", "empty"},
		{{0x41, 0x7F}, "A\x7F", "one byte"},
		{{0xE9}, "\xC3\xA9", "two bytes"},
		{{0x80, 0x7FF}, "\xC2\x80\xDF\xBF", "two-byte bounds"},
		{{0x20AC}, "\xE2\x82\xAC", "three bytes"},
		{{0x800, 0xFFFF}, "\xE0\xA0\x80\xEF\xBF\xBF", "three-byte bounds"},
		{{0x1F600}, "\xF0\x9F\x98\x80", "four bytes"},
		{{0x10000, 0x10FFFF}, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "four-byte bounds"},
		{{0}, std::string("\0", 1), "a zero character"},
		// Not scalar values: U+FFFD.
		{{0x110000}, "\xEF\xBF\xBD", "just above U+10FFFF"},
		{{0xFFFFFFFF}, "\xEF\xBF\xBD", "the largest element"},
		{{0xD800}, "\xEF\xBF\xBD", "a surrogate"},
		{{0xD83D, 0xDE00}, "\xEF\xBF\xBD\xEF\xBF\xBD", "a surrogate pair is two surrogates here"},
		{{0x61, 0x7FFFFFFF, 0x62}, "a\xEF\xBF\xBD" "b", "the text around it is kept"},
	};
	for (const auto& c : cases)
	{
		Str_8 out = UTF::To_8(Wide32(c.cps));
		EXPECT_EQ(Bytes(out), c.bytes) << c.why;
		// The zero after the last byte has to be there even when the text itself contains zeros.
		EXPECT_EQ(((const Char_8*)out)[out.Size()], 0) << c.why;
	}
}

TEST(UTF, To_8EncodesCodeUnitsJoiningSurrogatePairs)
{
	static const struct
	{
		// A high surrogate joins only with a low one directly after it. In D83D D83D DE00 the
		// first is replaced, and the second still forms its pair.
		Values units;
		std::string bytes;
		const char* why;
	} cases[] = {
		{{0x41, 0xE9, 0x20AC}, "A\xC3\xA9\xE2\x82\xAC", "single units"},
		{{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", "a pair"},
		{{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", "the last pair"},
		{{0xD83D}, "\xEF\xBF\xBD", "a high surrogate at the end"},
		{{0xD83D, 0x41}, "\xEF\xBF\xBD" "A", "a high surrogate before a plain unit"},
		{{0xDE00}, "\xEF\xBF\xBD", "a lone low surrogate"},
		{{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", "low before high"},
		{{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", "high, then a pair"},
		// The wide element holds 32 bits: one above U+FFFF is the code point it names.
		{{0x1F600}, "\xF0\x9F\x98\x80", "a whole code point in one element"},
		{{0x110000}, "\xEF\xBF\xBD", "above U+10FFFF"},
		{{0xFFFFFFFF}, "\xEF\xBF\xBD", "a negative wide character"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Bytes(UTF::To_8(Wide16(c.units))), c.bytes) << c.why;
}

TEST(UTF, EveryScalarValueRoundTrips)
{
	// The surrogate range is left out because it would come back as U+FFFD. That leaves 1112064
	// values, covering encoded lengths from one to four bytes.
	Values all;
	for (UInt_32 cp = 0; cp <= 0x10FFFF; ++cp)
		if (cp < 0xD800 || cp > 0xDFFF)
			all.push_back(cp);
	Str_8 encoded = UTF::To_8(Wide32(all));
	// The size is passed because the text starts with a zero character, and measuring would stop
	// there.
	EXPECT_EQ(Elements(UTF::To_32((const Char_8*)encoded, encoded.Size())), all);
	Str_16 units = UTF::To_16((const Char_8*)encoded, encoded.Size());
	EXPECT_EQ(Elements(units), Units(all));
	// Encoding from code units has to give the same bytes as encoding from code points, so pairs
	// are joined again correctly.
	EXPECT_EQ(Bytes(UTF::To_8(units)), Bytes(encoded));
}

TEST(UTF, EveryTwoByteInputDecodesTheSameBothWays)
{
	// Whatever the bytes, the two wide forms hold the same code points, and
	// decoding what they encode to gives them back unchanged.
	for (UInt_32 n = 0; n < 0x10000; ++n)
	{
		// The high byte of `n` comes first, so 0xC3A9 stands for the bytes C3 A9.
		const std::string bytes{(char)(n >> 8), (char)(n & 0xFF)};
		Exact in(bytes);
		Str_32 wide32 = UTF::To_32(in.data.get(), 2);
		Str_16 wide16 = UTF::To_16(in.data.get(), 2);
		Str_8 again = UTF::To_8(wide32);
		// ASSERT stops at the first bad input; with 65536 rounds, EXPECT could flood the output.
		ASSERT_EQ(Bytes(again), Bytes(UTF::To_8(wide16))) << n;
		// Bytes taken as Latin-1 grow when encoded: 80 BF becomes C2 80 C2 BF, which decodes to
		// the same two characters.
		ASSERT_EQ(Elements(UTF::To_32((const Char_8*)again, again.Size())), Elements(wide32)) << n;
		// Valid text comes back byte for byte.
		if (wide32.Size() == 1 || (bytes[0] >= 0 && bytes[1] >= 0))
		{
			// One character from two bytes means a well-formed pair, and two non-negative chars
			// are ASCII where char is signed. Other inputs change length: E9 41 comes back as C3
			// A9 41.
			ASSERT_EQ(Bytes(again), bytes) << n;
		}
	}
}
