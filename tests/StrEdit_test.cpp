#include "nqs/Str.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

using namespace nqs;

// Every array allocation of this program is recorded (pointer and bytes asked
// for), so a test can check that a result holds exactly its size plus the
// terminator. A ring is enough: only the latest results are looked up.
namespace
{
	struct Allocation
	{
		void* ptr;
		std::size_t bytes;
	};

	constexpr std::size_t RING = 1 << 14;
	Allocation ring[RING];
	std::size_t ringNext = 0;

	std::size_t AllocatedBytes(const void* ptr)
	{
		for (std::size_t n = 1; n <= RING && n <= ringNext; ++n)
		{
			const Allocation& a = ring[(ringNext - n) % RING];
			if (a.ptr == ptr)
				return a.bytes;
		}
		return 0;
	}
}

// The replacements pair malloc with free; g++ sees only the free once delete[]
// is inlined into a caller and takes it for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new[](std::size_t bytes)
{
	void* ptr = std::malloc(bytes ? bytes : 1);
	if (!ptr)
		throw std::bad_alloc();
	ring[ringNext++ % RING] = {ptr, bytes};
	return ptr;
}

void operator delete[](void* ptr) noexcept
{
	std::free(ptr);
}

void operator delete[](void* ptr, std::size_t) noexcept
{
	std::free(ptr);
}

#pragma GCC diagnostic pop

namespace
{
	template<typename T>
	Str<T> W(const std::string& text) { return nqs_test::Widen<T>(text); }

	template<typename T>
	std::string A(const Str<T>& s) { return nqs_test::Narrow(s); }

	// A string with a buffer holds exactly size + 1 elements, the last one zero.
	template<typename T>
	void ExpectExact(const Str<T>& s)
	{
		const T* data = s;
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(data[s.Size()], (T)0);
		EXPECT_EQ(AllocatedBytes(data), (s.Size() + 1) * sizeof(T)) << A(s);
	}

	template<typename T>
	class StrEdit : public ::testing::Test
	{
	};

	using Widths = ::testing::Types<Char_8, Char_16, Char_32>;
	TYPED_TEST_SUITE(StrEdit, Widths);
}

TYPED_TEST(StrEdit, InsertCharacter)
{
	static const struct
	{
		const char* text;
		UInt_64 index;
		const char* expected;
	} cases[] = {
		{"ab", 1, "axb"},
		{"ab", 2, "abx"}, // at the end appends
		{"ab", 0, "xab"},
		{"ab", 9, "abx"}, // past the end appends too: no undefined gap
		{"", 0, "x"},
	};
	for (const auto& c : cases)
	{
		Str<TypeParam> s = W<TypeParam>(c.text);
		s.Insert(c.index, (TypeParam)'x');
		EXPECT_EQ(A(s), c.expected) << c.text << " at " << c.index;
		ExpectExact(s);
	}
	Str<TypeParam> null;
	null.Insert(0, (TypeParam)'x');
	EXPECT_EQ(A(null), "x");
}

TYPED_TEST(StrEdit, InsertString)
{
	static const struct
	{
		const char* text;
		UInt_64 index;
		const char* value;
		const char* expected;
	} cases[] = {
		{"ab", 1, "XY", "aXYb"},
		{"ab", 0, "XY", "XYab"},
		{"ab", 2, "XY", "abXY"},
		{"ab", 7, "XY", "abXY"}, // past the end appends
		{"", 0, "XY", "XY"},
	};
	for (const auto& c : cases)
	{
		Str<TypeParam> s = W<TypeParam>(c.text);
		s.Insert(c.index, W<TypeParam>(c.value));
		EXPECT_EQ(A(s), c.expected) << c.text << " at " << c.index;
		ExpectExact(s);
	}

	Str<TypeParam> s = W<TypeParam>("ab");
	const TypeParam* before = s;
	s.Insert(1, Str<TypeParam>());
	s.Insert(1, W<TypeParam>(""));
	EXPECT_EQ((const TypeParam*)s, before); // an empty value leaves the buffer alone
	s.Insert(1, s);
	EXPECT_EQ(A(s), "aabb");
}

TYPED_TEST(StrEdit, RemoveRange)
{
	static const struct
	{
		const char* text;
		UInt_64 start, end;
		const char* removed; // nullptr: nothing removed, a null string returned
		const char* left;
	} cases[] = {
		{"abcd", 1, 3, "bc", "ad"},
		{"abcd", 2, 2, nullptr, "abcd"}, // empty range
		{"abcd", 0, 9, nullptr, "abcd"}, // end past the end
		{"abcd", 3, 2, nullptr, "abcd"}, // reversed
		{"abcd", 4, 4, nullptr, "abcd"},
		{"abcd", 0, 4, "abcd", ""},
		{"abcd", 3, 4, "d", "abc"},
		{"", 0, 1, nullptr, ""},
	};
	for (const auto& c : cases)
	{
		Str<TypeParam> s = W<TypeParam>(c.text);
		Str<TypeParam> removed = s.Remove(c.start, c.end);
		if (c.removed)
		{
			EXPECT_EQ(A(removed), c.removed);
			ExpectExact(removed);
		}
		else
			EXPECT_EQ((TypeParam*)removed, nullptr) << c.text << " " << c.start << ".." << c.end;
		EXPECT_EQ(A(s), c.left);
		ExpectExact(s);
	}
}

TYPED_TEST(StrEdit, RemoveAndPopOneCharacter)
{
	static const struct
	{
		const char* text;
		bool pop;
		UInt_64 index;
		char returned; // 0: the zero character
		const char* left;
	} cases[] = {
		{"ab", false, 0, 'a', "b"},
		{"ab", false, 1, 'b', "a"},
		{"ab", false, 5, 0, "ab"},
		{"ab", false, 2, 0, "ab"},
		{"", false, 0, 0, ""},
		{"ab", true, 0, 'b', "a"},
		{"a", true, 0, 'a', ""},
		{"", true, 0, 0, ""}, // popping an empty string leaves it empty
	};
	for (const auto& c : cases)
	{
		Str<TypeParam> s = W<TypeParam>(c.text);
		TypeParam got = c.pop ? s.Pop() : s.Remove(c.index);
		EXPECT_EQ(got, (TypeParam)c.returned) << c.text << (c.pop ? " pop" : " remove");
		EXPECT_EQ(A(s), c.left);
		ExpectExact(s);
	}
	Str<TypeParam> null;
	EXPECT_EQ(null.Pop(), (TypeParam)0);
	EXPECT_EQ((TypeParam*)null, nullptr);
	EXPECT_EQ(null.Remove(0), (TypeParam)0);
}

TYPED_TEST(StrEdit, Sub)
{
	constexpr UInt_64 HUGE_SIZE = std::numeric_limits<UInt_64>::max();
	static const struct
	{
		const char* text;
		UInt_64 index, size;
		const char* expected; // nullptr: a null string
	} cases[] = {
		{"abc", 1, 0, "bc"}, // 0: to the end
		{"abc", 1, 2, "bc"},
		{"abc", 0, 0, "abc"},
		{"abc", 2, 1, "c"},
		{"abc", 3, 0, nullptr}, // index at the end
		{"abc", 2, 5, nullptr}, // runs past the end
		{"abc", 1, HUGE_SIZE, nullptr}, // index + size would wrap
		{"", 0, 0, nullptr},
	};
	for (const auto& c : cases)
	{
		const Str<TypeParam> s = W<TypeParam>(c.text);
		Str<TypeParam> sub = s.Sub(c.index, c.size);
		if (c.expected)
		{
			EXPECT_EQ(A(sub), c.expected);
			ExpectExact(sub);
		}
		else
			EXPECT_EQ((TypeParam*)sub, nullptr) << c.text << " " << c.index << "+" << c.size;
		EXPECT_EQ(A(s), c.text);
	}
}

TYPED_TEST(StrEdit, ReverseAndGetReverse)
{
	const std::string cases[] = {"", "a", "ab", "abc", "abcd", std::string("a\0b", 3)};
	for (const std::string& text : cases)
	{
		const std::string expected(text.rbegin(), text.rend());
		Str<TypeParam> s = W<TypeParam>(text);
		Str<TypeParam> copy = s.GetReverse();
		EXPECT_EQ(A(copy), expected);
		EXPECT_EQ(A(s), text); // GetReverse leaves the string alone
		ExpectExact(copy);
		s.Reverse();
		EXPECT_EQ(A(s), expected);
	}
	Str<TypeParam> null;
	null.Reverse();
	EXPECT_EQ((TypeParam*)null, nullptr);
	EXPECT_EQ(null.GetReverse().Size(), 0u);
}

TYPED_TEST(StrEdit, FindAndContains)
{
	constexpr UInt_64 UNTOUCHED = 777;
	constexpr UInt_64 WRAPPED = std::numeric_limits<UInt_64>::max(); // 1 - 3 + 1, modulo 2^64
	static const struct
	{
		const char* text;
		const char* ide;
		SearchPattern pattern;
		IndexResult result;
		bool found;
		UInt_64 index;
	} cases[] = {
		// The path parsers take what follows the last separator from this index.
		{"a/b/c", "/", RIGHT_LEFT, BEGINNING, true, 4},
		{"a/b/c", "/", RIGHT_LEFT, ENDING, true, 4},
		{"a/b/c", "/", LEFT_RIGHT, BEGINNING, true, 1},
		{"a/b/c", "/", LEFT_RIGHT, ENDING, true, 1},
		{"abc/", "/", RIGHT_LEFT, BEGINNING, true, 4}, // a trailing separator: nothing follows
		{"/abc", "/", RIGHT_LEFT, BEGINNING, true, 1},
		// The pattern's characters are found in order but need not be adjacent.
		{"aXb", "ab", LEFT_RIGHT, BEGINNING, true, 1},
		{"aXb", "ab", LEFT_RIGHT, ENDING, true, 2},
		{"aXb", "ab", RIGHT_LEFT, BEGINNING, true, 0},
		{"aXb", "ab", RIGHT_LEFT, ENDING, true, 1},
		{"abcd", "bc", LEFT_RIGHT, BEGINNING, true, 1},
		{"abcd", "bc", LEFT_RIGHT, ENDING, true, 2},
		{"abcd", "bc", RIGHT_LEFT, BEGINNING, true, 1},
		{"abcd", "bc", RIGHT_LEFT, ENDING, true, 2},
		{"abc", "abc", RIGHT_LEFT, BEGINNING, true, WRAPPED},
		{"xaxbx", "ab", LEFT_RIGHT, BEGINNING, true, 2},
		// Not found: the order matters, and empty or longer patterns never match.
		{"ab", "ba", LEFT_RIGHT, BEGINNING, false, UNTOUCHED},
		{"ab", "ba", RIGHT_LEFT, BEGINNING, false, UNTOUCHED},
		{"abc", "", LEFT_RIGHT, BEGINNING, false, UNTOUCHED},
		{"abc", "", RIGHT_LEFT, BEGINNING, false, UNTOUCHED},
		{"", "a", LEFT_RIGHT, BEGINNING, false, UNTOUCHED},
		{"", "a", RIGHT_LEFT, BEGINNING, false, UNTOUCHED},
		{"abc", "abcd", LEFT_RIGHT, ENDING, false, UNTOUCHED},
		{"abc", "abcd", RIGHT_LEFT, ENDING, false, UNTOUCHED},
	};
	for (const auto& c : cases)
	{
		const Str<TypeParam> text = W<TypeParam>(c.text);
		const Str<TypeParam> ide = W<TypeParam>(c.ide);
		UInt_64 index = UNTOUCHED;
		EXPECT_EQ(text.Find(ide, &index, c.pattern, c.result), c.found) << c.text << " / " << c.ide << " " << (int)c.pattern;
		EXPECT_EQ(index, c.index) << c.text << " / " << c.ide << " " << (int)c.pattern << (int)c.result;
		EXPECT_EQ(text.Find(ide, nullptr, c.pattern, c.result), c.found);
		EXPECT_EQ(text.Contains(ide, c.pattern), c.found);
	}
	EXPECT_FALSE(W<TypeParam>("abc").Find(Str<TypeParam>()));
	EXPECT_FALSE(Str<TypeParam>().Contains(W<TypeParam>("a")));
}

TYPED_TEST(StrEdit, Split)
{
	static const struct
	{
		const char* text;
		const char* ide;
		UInt_64 max;
		std::vector<const char*> pieces; // nullptr: an empty piece, a null string
	} cases[] = {
		{"a,b,,c", ",", 0, {"a", "b", nullptr, "c"}},
		{"a,b,,c", ",", 1, {"a", "b,,c"}},
		{"a,b,c", ",", 2, {"a", "b", "c"}}, // two splits, three pieces
		{"a,b,c", ",", 9, {"a", "b", "c"}},
		{"a,", ",", 0, {"a"}}, // a trailing separator gives no empty last piece
		{",a", ",", 0, {nullptr, "a"}},
		{",,", ",", 0, {nullptr, nullptr}},
		{"", ",", 0, {}},
		{"abc", "", 0, {"abc"}}, // an empty pattern is never found
		{"abc", "abcd", 0, {"abc"}},
		{"abc", "abc", 0, {nullptr}},
		{"a::b::c", "::", 0, {"a", "b", "c"}},
		{"a:b::c", "::", 0, {"a:b", "c"}},
		// A broken partial match is not retried from the breaking character.
		{"aab", "ab", 0, {"aab"}},
		{"xaabyab", "ab", 0, {"xaaby"}},
	};
	for (const auto& c : cases)
	{
		const Str<TypeParam> text = W<TypeParam>(c.text);
		Vector<Str<TypeParam>, UInt_64> pieces = text.Split(W<TypeParam>(c.ide), c.max);
		ASSERT_EQ(pieces.Size(), c.pieces.size()) << c.text << " by " << c.ide << " max " << c.max;
		EXPECT_EQ(pieces.Stride(), 5u);
		for (std::size_t i = 0; i < c.pieces.size(); ++i)
		{
			if (!c.pieces[i])
			{
				EXPECT_EQ((TypeParam*)pieces[i], nullptr) << c.text << " piece " << i;
				continue;
			}
			EXPECT_EQ(A(pieces[i]), c.pieces[i]) << c.text << " piece " << i;
			ExpectExact(pieces[i]);
		}
	}
}

TYPED_TEST(StrEdit, SplitKeepsTheSlotsOfPiecewiseGrowth)
{
	for (UInt_64 count : {1u, 4u, 5u, 6u, 10u, 23u})
	{
		std::string text;
		for (UInt_64 i = 0; i < count; ++i)
			text += "p;";
		Vector<Str<TypeParam>, UInt_64> pieces = W<TypeParam>(text).Split(W<TypeParam>(";"));
		Vector<Str<TypeParam>, UInt_64> pushed;
		for (UInt_64 i = 0; i < count; ++i)
			pushed.Push(W<TypeParam>("p"));
		EXPECT_EQ(pieces.Size(), count);
		EXPECT_EQ(pieces.RawSize(), pushed.RawSize()) << count << " pieces";
	}
}

TYPED_TEST(StrEdit, ReplaceAll)
{
	static const struct
	{
		const char* text;
		const char* ide;
		const char* replacer;
		const char* expected;
	} cases[] = {
		{"a.b.c", ".", "::", "a::b::c"},
		{"a::b::c", "::", ".", "a.b.c"},
		{"abab", "ab", "ba", "baba"},
		{"aaaa", "aa", "b", "bb"}, // occurrences do not overlap
		{"aaa", "aa", "b", "ba"},
		{"abc", "abc", "", ""},
		{"abc", "x", "y", "abc"},
		{"abc", "", "X", "abc"}, // an empty pattern is never found
		{"", "a", "X", ""},
		{"xyz", "xyzw", "Q", "xyz"},
		// A partial match that breaks off keeps its characters, and an
		// occurrence that starts inside it is still found.
		{"aab", "ab", "X", "aX"},
		{"aaab", "aab", "X", "aX"},
		{"abaabc", "abc", "X", "abaX"},
		{"a\r\r\nb", "\r\n", "|", "a\r|b"},
		{"ab", "abc", "X", "ab"},
	};
	for (const auto& c : cases)
	{
		const Str<TypeParam> text = W<TypeParam>(c.text);
		Str<TypeParam> result = text.ReplaceAll(W<TypeParam>(c.ide), W<TypeParam>(c.replacer));
		EXPECT_EQ(A(result), c.expected) << c.text << ": " << c.ide << " -> " << c.replacer;
		ExpectExact(result);
		EXPECT_EQ(A(text), c.text);
	}
	Str<TypeParam> self = W<TypeParam>("ab");
	EXPECT_EQ(A(self.ReplaceAll(self, self)), "ab");
	EXPECT_EQ(A(W<TypeParam>("a-b").ReplaceAll(W<TypeParam>("-"), Str<TypeParam>())), "ab");
}

TYPED_TEST(StrEdit, RemoveAll)
{
	static const struct
	{
		const char* text;
		const char* ide;
		const char* expected;
	} cases[] = {
		{"hello world", "o", "hell wrld"},
		{"a, b, c", ", ", "abc"},
		{"xxxx", "xx", ""},
		{"aab", "ab", "a"},
		{"abcab", "abc", "ab"},
		{"abc", "", "abc"},
		{"", "a", ""},
	};
	for (const auto& c : cases)
	{
		const Str<TypeParam> text = W<TypeParam>(c.text);
		Str<TypeParam> result = text.RemoveAll(W<TypeParam>(c.ide));
		EXPECT_EQ(A(result), c.expected) << c.text << " without " << c.ide;
		EXPECT_EQ(result.Size(), std::string(c.expected).size());
		ExpectExact(result);
	}
}

TEST(StrEditWide, CharactersBeyondAsciiAreWholeElements)
{
	const Char_32 text[] = {U'\U0001F600', U'a', U'\U0001F600', U'b', 0};
	const Char_32 smile[] = {U'\U0001F600', 0};
	Str_32 s(text);
	Vector<Str_32, UInt_64> pieces = s.Split(smile);
	ASSERT_EQ(pieces.Size(), 3u);
	EXPECT_EQ((Char_32*)pieces[0], nullptr);
	EXPECT_TRUE(pieces[1] == U"a");
	EXPECT_TRUE(pieces[2] == U"b");
	EXPECT_TRUE(s.RemoveAll(smile) == U"ab");
	UInt_64 index = 0;
	EXPECT_TRUE(s.Find(smile, &index, RIGHT_LEFT));
	EXPECT_EQ(index, 3u);

	// Wide elements that differ only above the low byte are different characters.
	Str_16 wide(L"\u0141\u0241");
	EXPECT_FALSE(wide.Contains(L"A"));
	EXPECT_TRUE(wide.ReplaceAll(L"\u0241", L"x") == L"\u0141x");
}

TEST(StrEditOracle, ReplaceAllMatchesALeftmostFindLoopOnEverySmallText)
{
	// Every text of up to 8 characters over {a, b, c} against every pattern of
	// up to 3 characters: the result must be what std::string::find gives when
	// each occurrence is replaced and the search goes on after it.
	std::vector<std::string> texts{""};
	for (std::size_t i = 0; i < texts.size() && texts[i].size() < 8; ++i)
		for (char c : {'a', 'b', 'c'})
			texts.push_back(texts[i] + c);
	for (const std::string& ide : texts)
	{
		if (ide.empty() || ide.size() > 3)
			continue;
		const Str_8 nqsIde(ide.c_str());
		for (const std::string& text : texts)
		{
			std::string expected;
			std::size_t b = 0;
			for (std::size_t at; (at = text.find(ide, b)) != std::string::npos; b = at + ide.size())
				expected += text.substr(b, at - b) + "<>";
			expected += text.substr(b);
			Str_8 got = W<Char_8>(text).ReplaceAll(nqsIde, "<>");
			ASSERT_EQ(A(got), expected) << text << " / " << ide;
		}
	}
}
