#include "nqs/Str.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>

using namespace nqs;

TEST(Str, NullAndEmptyStatesDifferOnlyInTheirBuffer)
{
	Str_8 null;
	Str_8 fromEmpty("");
	Str_8 fromNull((const Char_8*)nullptr);
	EXPECT_EQ(null.Size(), 0u);
	EXPECT_EQ((Char_8*)null, nullptr);
	EXPECT_TRUE(null == "");
	EXPECT_EQ(null.Hash_64(), 0u);
	// Construction from text allocates a buffer even for a null pointer, which counts as empty
	// text. Default construction does not.
	for (const Str_8* s : {&fromEmpty, &fromNull})
	{
		ASSERT_NE((Char_8*)*s, nullptr);
		EXPECT_EQ(s->Size(), 0u);
		EXPECT_EQ(((Char_8*)*s)[0], 0);
		EXPECT_TRUE(*s == null);
	}
	null += "abc";
	EXPECT_TRUE(null == "abc");
}

TEST(Str, SizedConstructorTakesExactlyThatManyCharacters)
{
	// A size of 0 asks the constructor to measure the text up to its terminator.
	Str_8 measured("abc", 0);
	EXPECT_EQ(measured.Size(), 3u);
	Str_8 withZero("a\0b", 3);
	EXPECT_EQ(withZero.Size(), 3u);
	EXPECT_EQ(((Char_8*)withZero)[2], 'b');
	EXPECT_EQ(((Char_8*)withZero)[3], 0);
	EXPECT_FALSE(withZero == "a"); // equality uses the size, not the first zero
}

TEST(Str, SelfAssignmentAndSelfAppend)
{
	Str_8 s("ab");
	Str_8& same = s;
	s = same;
	EXPECT_TRUE(s == "ab");
	// Moving a string onto itself must keep the text. Releasing the target's buffer before taking
	// over the source's would lose it.
	s = std::move(same);
	EXPECT_TRUE(s == "ab");
	// Source and target share one buffer here, so the old characters must be read before that
	// buffer is given up.
	s += s;
	EXPECT_TRUE(s == "abab");
	s.Push(s);
	EXPECT_TRUE(s == "abababab");
}

TEST(Str, MoveLeavesTheSourceNull)
{
	Str_8 a("text");
	Str_8 b(std::move(a));
	EXPECT_EQ((Char_8*)a, nullptr);
	EXPECT_EQ(a.Size(), 0u);
	EXPECT_TRUE(b == "text");
	Str_8 c;
	c = std::move(b);
	EXPECT_EQ((Char_8*)b, nullptr);
	EXPECT_TRUE(c == "text");
}

TEST(Str, CopyWritesOnlyWithinTheSize)
{
	Str_8 four("abcd");
	// Copy writes all or nothing: 2 + 3 characters do not fit into 4, so not even the first two
	// are written. In five characters they just fit.
	four.Copy(2, "xyz");
	EXPECT_TRUE(four == "abcd");
	Str_8 five("abcde");
	five.Copy(2, Str_8("xyz"));
	EXPECT_TRUE(five == "abxyz");
	EXPECT_EQ(five.Size(), 5u);
	five.Copy(9, "x", 1);
	EXPECT_TRUE(five == "abxyz");
}

TEST(Str, ZeroSizeGivesAnEmptyStringWithABuffer)
{
	Str_8 empty(0);
	ASSERT_NE((Char_8*)empty, nullptr);
	EXPECT_EQ(empty.Size(), 0u);
	EXPECT_EQ(((Char_8*)empty)[0], 0);
	Str_32 wide(3);
	EXPECT_EQ(wide.Size(), 3u);
	EXPECT_EQ(((Char_32*)wide)[3], 0u);
}

TEST(Str, ASizeWithNoRoomForTheTerminatorIsRefused)
{
	// size + 1 elements cannot be counted for the largest size: it must fail
	// as an impossible allocation, not write the terminator outside a buffer.
	constexpr UInt_64 LARGEST = std::numeric_limits<UInt_64>::max();
	EXPECT_THROW(Str_8 s(LARGEST), std::bad_array_new_length);
	EXPECT_THROW(Str_32 s(LARGEST), std::bad_array_new_length);
	EXPECT_THROW(Str_8 s("ab", LARGEST), std::bad_array_new_length);
	Str_8 kept("ab");
	// The failure must come before the old buffer is released, since the string has to keep its
	// text.
	EXPECT_THROW(kept.Resize(LARGEST), std::bad_array_new_length);
	EXPECT_TRUE(kept == "ab");
}

TEST(Str, ResizeKeepsThePrefix)
{
	Str_8 s("abcdef");
	s.Resize(3);
	EXPECT_TRUE(s == "abc");
	s.Resize(0);
	ASSERT_NE((Char_8*)s, nullptr);
	EXPECT_EQ(((Char_8*)s)[0], 0);
	// The given size counts the three zeros, so the string starts with 5 characters. ExactSize
	// brings that down to the 2 before the zeros.
	Str_8 padded("ab\0\0\0", 5);
	padded.ExactSize();
	EXPECT_EQ(padded.Size(), 2u);
	EXPECT_TRUE(padded == "ab");
}

TEST(Str, ConcatenationFormsAppendNumbersAsText)
{
	Str_8 s("n=");
	// A UInt_8 is appended as a number, "65" and not "A", whereas Push below appends '!' as a
	// character.
	EXPECT_TRUE(s + (UInt_8)65 == "n=65");
	EXPECT_TRUE(s == "n=");
	s += (SInt_32)-7;
	EXPECT_TRUE(s == "n=-7");
	s.Push('!');
	EXPECT_TRUE(s == "n=-7!");
	EXPECT_TRUE("x" + Str_8("y") == "xy");
	EXPECT_TRUE(Str_8("a") + Str_8("b") + "c" == "abc");
}

template<typename I>
std::string Text(I n)
{
	Str_8 s = Str_8::FromNum(n);
	return std::string((Char_8*)s, s.Size());
}

// The minimum of a signed type has no positive counterpart in its own width: 128 does not fit into
// SInt_8. Negating there before taking the digits would go wrong.
TEST(Str, FromNumWritesEveryWidthsExtremes)
{
	EXPECT_EQ(Text((UInt_64)0), "0");
	EXPECT_EQ(Text((SInt_8)-128), "-128");
	EXPECT_EQ(Text((UInt_8)255), "255");
	EXPECT_EQ(Text((SInt_16)-32768), "-32768");
	EXPECT_EQ(Text((UInt_16)65535), "65535");
	EXPECT_EQ(Text(std::numeric_limits<SInt_32>::min()), "-2147483648");
	EXPECT_EQ(Text(std::numeric_limits<UInt_32>::max()), "4294967295");
	EXPECT_EQ(Text(std::numeric_limits<SInt_64>::min()), "-9223372036854775808");
	EXPECT_EQ(Text(std::numeric_limits<UInt_64>::max()), "18446744073709551615");
	EXPECT_EQ(Text((SInt_64)-1000), "-1000");
	EXPECT_TRUE(Str_32::FromNum((SInt_16)-42) == U"-42");
}

TEST(Str, ToDecimalWrapsAndDoesNotValidate)
{
	static const struct
	{
		const Char_8* in;
		UInt_16 out;
	} cases[] = {
		{"", 0},
		{"42", 42},
		{"65535", 65535},
		{"65536", 0},     // wraps modulo 2^16
		{"70000", 4464},
		{"-1", 65535},    // negated in the width of the result
		{"-", 0},
		{"12a", 169},     // 12 * 10 + 'a' - 48
	};
	for (const auto& c : cases)
		EXPECT_EQ(Str_8(c.in).ToDecimal<UInt_16>(), c.out) << c.in;
	// The digits alone make 2^63, one more than SInt_64 can hold, yet the negated result must be
	// the exact minimum.
	EXPECT_EQ(Str_8("-9223372036854775808").ToDecimal<SInt_64>(), std::numeric_limits<SInt_64>::min());
	EXPECT_EQ(Str_8("18446744073709551615").ToDecimal<UInt_64>(), std::numeric_limits<UInt_64>::max());
	// A non-ASCII byte counts as a signed char: 0xFF is -1, so "1\xFF" is 10 - 49.
	EXPECT_EQ(Str_8("1\xFF").ToDecimal<SInt_32>(), -39);
}

TEST(Str, HashesAreFnv1aOverTheBytes)
{
	EXPECT_EQ(Str_8("abc").Hash_32(), 0x1A47E90Bu);
	EXPECT_EQ(Str_8("abc").Hash_64(), 0xE71FA2190541574Bull);
	EXPECT_EQ(Str_8::Hash_64(Str_8("abc")), Str_8("abc").Hash_64());
	// Empty text hashes to 0, not to the FNV offset basis that the plain algorithm would give.
	EXPECT_EQ(Str_8("").Hash_32(), 0u);
	EXPECT_EQ(Str_8("").Hash_64(), 0u);
	// FNV-1a of the single byte "a".
	EXPECT_EQ(Str_8("a").Hash_64(), 0xAF63DC4C8601EC8Cull);
	// A wide character hashes its four little-endian bytes: 'a', 0, 0, 0.
	Str_16 wide(L"a");
	// Size(false) counts elements and Size(true) counts bytes. One Str_16 element takes four bytes
	// here, as wchar_t does on Linux.
	EXPECT_EQ(wide.Size(false), 1u);
	EXPECT_EQ(wide.Size(true), 4u);
	// The size 4 is needed because measuring would stop at the first zero byte.
	EXPECT_EQ(wide.Hash_64(), Str_8("a\0\0\0", 4).Hash_64());
	EXPECT_EQ(Str_32(U"a").Hash_32(), Str_8("a\0\0\0", 4).Hash_32());
}

TEST(Str, CaseChangesOnlyAsciiLetters)
{
	// The last two bytes are one UTF-8 letter, and changing either would break it.
	Str_8 s("aZ9\xC3\xA9");
	s.ToUpper();
	EXPECT_TRUE(s == "AZ9\xC3\xA9");
	Str_8 upper("AB");
	EXPECT_TRUE(upper.GetLower() == "ab");
	EXPECT_TRUE(upper == "AB");
	Str_32 wide(U"a\u00E9Z");
	wide.ToLower();
	EXPECT_TRUE(wide == U"a\u00E9z");
}

TEST(Str, LenAndCmpReadNullAsEmptyAndCompareWholeTexts)
{
	EXPECT_EQ(Str_8::Len(nullptr), 0u);
	EXPECT_EQ(Str_8::Len("abc"), 3u);
	EXPECT_FALSE(Str_8::Cmp("ab", "abc"));
	EXPECT_TRUE(Str_8::Cmp(nullptr, ""));
	EXPECT_TRUE(Str_8::Cmp(nullptr, nullptr));
	EXPECT_TRUE(Str_16::Cmp(L"wide", L"wide"));
	EXPECT_FALSE(Str_16::Cmp(L"wide", L"wida"));
}
