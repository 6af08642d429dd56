/*
 * Checks the names and version numbers the library reports about itself, then the Version type on
 * its own. A table of getter pointers lets one ASCII text serve as the expected value in three
 * character widths. The Version tests cover indexing, comparison and copying.
 */
#include "nqs/NQS.h"
#include "nqs/Version.h"

#include <gtest/gtest.h>

#include <string>

using namespace nqs;

namespace
{
	template<typename C>
	std::basic_string<C> Text(const C* text)
	{
		// Building a string from a null pointer is undefined, so null becomes an empty string and
		// simply fails the comparison.
		return text ? std::basic_string<C>(text) : std::basic_string<C>();
	}
}

TEST(Identity, TextsInEveryCharacterWidth)
{
	struct Case
	{
		const Char_8* (*narrow)();
		const Char_16* (*wide)();
		const Char_32* (*utf32)();
		const char* text;
	} cases[] = {
		{&GetName_8, &GetName_16, &GetName_32, "Nadir Quell Suite"},
		{&GetAcronym_8, &GetAcronym_16, &GetAcronym_32, "NQS"},
		{&GetVersionId_8, &GetVersionId_16, &GetVersionId_32, "Release"},
	};
	for (const Case& c : cases)
	{
		std::string ascii = c.text;
		EXPECT_EQ(Text(c.narrow()), ascii);
		// The iterator pair widens one char to one unit, which holds only while the texts stay
		// ASCII.
		EXPECT_EQ(Text(c.wide()), std::wstring(ascii.begin(), ascii.end())) << ascii;
		EXPECT_EQ(Text(c.utf32()), std::u32string(ascii.begin(), ascii.end())) << ascii;
	}
	const Char_32* acronym = GetAcronym_32();
	EXPECT_EQ(acronym[0], U'N');
	EXPECT_EQ(acronym[1], U'Q');
	EXPECT_EQ(acronym[2], U'S');
	EXPECT_EQ(acronym[3], U'\0');
}

TEST(Identity, LibraryVersionIsOneTwoZero)
{
	Version v = GetVersion();
	EXPECT_EQ(v.major, 1u);
	EXPECT_EQ(v.minor, 2u);
	EXPECT_EQ(v.patch, 0u);
}

TEST(Version, IndexPicksAFieldAndOtherIndicesGiveMajor)
{
	const Version v(1, 2, 3);
	struct Case
	{
		UInt_32 index, value;
	} cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {7, 1}, {0xFFFFFFFFu, 1}};
	for (const Case& c : cases)
		EXPECT_EQ(v[c.index], c.value) << "index " << c.index;

	// Writes use the same fallback: index 1 gives 1.20.3, then index 9 gives 10.20.3.
	Version w(1, 2, 3);
	w[1] = 20;
	w[9] = 10; // writes major
	EXPECT_EQ(w, Version(10, 20, 3));
}

TEST(Version, EqualityAndCopies)
{
	// The unequal rows differ in one field each, so skipping a field fails a row.
	struct Case
	{
		Version a, b;
		bool equal;
	} cases[] = {
		{Version(), Version(0, 0, 0), true},
		{Version(1, 2, 3), Version(1, 2, 3), true},
		{Version(1, 2, 3), Version(1, 2, 4), false},
		{Version(1, 2, 3), Version(1, 3, 3), false},
		{Version(1, 2, 3), Version(2, 2, 3), false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.a == c.b, c.equal);
		EXPECT_EQ(c.a != c.b, !c.equal);
	}

	Version a(4, 5, 6);
	Version b(a);
	EXPECT_EQ(b, a);
	Version& same = a;
	a = same;
	EXPECT_EQ(a, Version(4, 5, 6));
	b = Version();
	EXPECT_EQ(b, Version(0, 0, 0));
}
