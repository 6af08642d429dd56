/*
 * Checks the raw memory routines of Util (compare, copy, fill, zero) at the sizes and
 * misalignments where their unit widths change. Expected results come from plain code in the
 * tests: Pattern makes recognisable bytes, guard bytes around a range expose stray writes, and
 * ReferenceCopy fixes the order of loads and stores that Copy must reproduce when its ranges
 * overlap. The tests share no state and can run in any order.
 */
#include "nqs/Util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace nqs;

namespace
{
	// The unit-by-unit ascending copy the routines are defined by: each unit is
	// loaded whole before it is stored, 8 bytes while 8 remain, then 4, 2 and 1.
	void ReferenceCopy(Byte* out, const Byte* in, UInt_64 size)
	{
		UInt_64 i = 0;
		while (i < size)
		{
			UInt_64 left = size - i;
			// For size 15 the widths come out as 8 at offset 0, 4 at 8, 2 at 12 and 1 at 14.
			UInt_64 width = left >= 8 ? 8 : left >= 4 ? 4 : left >= 2 ? 2 : 1;
			Byte unit[8];
			// Going through the local buffer keeps each memcpy free of overlap, which memcpy does
			// not allow, even when in and out overlap.
			std::memcpy(unit, in + i, width);
			std::memcpy(out + i, unit, width);
			i += width;
		}
	}

	// 37 is odd, so the values repeat only after 256 bytes; a byte copied from a wrong nearby
	// offset therefore shows up as a mismatch.
	std::vector<Byte> Pattern(UInt_64 size, Byte seed)
	{
		std::vector<Byte> bytes(size);
		for (UInt_64 i = 0; i < size; ++i)
			bytes[i] = (Byte)(seed + i * 37);
		return bytes;
	}
}

TEST(Util, CompareOfZeroBytesIsTrueWithoutTouchingMemory)
{
	EXPECT_TRUE(Util::Compare(nullptr, nullptr, 0));
	// The bytes differ, so a true result can only come from the zero size.
	Byte a = 1, b = 2;
	EXPECT_TRUE(Util::Compare(&a, &b, 0));
}

// A 15-byte range is compared as 8 + 4 + 2 + 1 bytes: a difference in any one
// of those units, at any misalignment, must be seen; one just past the end must not.
TEST(Util, CompareFindsADifferenceInEveryUnitOfTheRange)
{
	constexpr UInt_64 SIZE = 15;
	for (UInt_64 shift = 0; shift < 8; ++shift)
	{
		// 24 bytes hold the worst case: shift 7, the 15 compared bytes and the one byte past them
		// end at 23.
		std::vector<Byte> a = Pattern(SIZE + 8 + 1, 3), b = a;
		Byte* pa = a.data() + shift;
		// shift and 7 - shift are never equal, so the two ranges always start at different offsets
		// within their buffers.
		Byte* pb = b.data() + (7 - shift);
		std::memcpy(pb, pa, SIZE + 1);
		EXPECT_TRUE(Util::Compare(pa, pb, SIZE)) << "shift " << shift;
		pb[SIZE] ^= 0xFF;
		EXPECT_TRUE(Util::Compare(pa, pb, SIZE)) << "byte past the end counted, shift " << shift;
		for (UInt_64 at = 0; at < SIZE; ++at)
		{
			pb[at] ^= 0x01;
			EXPECT_FALSE(Util::Compare(pa, pb, SIZE)) << "missed byte " << at << ", shift " << shift;
			// A second XOR with the same mask restores the byte, so each pass has exactly one
			// difference inside the range.
			pb[at] ^= 0x01;
		}
	}
}

TEST(Util, CopyOfDisjointRangesCopiesExactlyTheRange)
{
	for (UInt_64 size : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 31u, 100u, 4099u})
		for (UInt_64 shift : {0u, 1u, 5u})
		{
			std::vector<Byte> in = Pattern(size + shift, 11);
			// Eight guard bytes stand on either side of the target, enough to catch one stray
			// store of the widest unit.
			std::vector<Byte> out(size + 2 * 8, 0xEE);
			Util::Copy(out.data() + 8, in.data() + shift, size);
			for (UInt_64 i = 0; i < 8; ++i)
			{
				EXPECT_EQ(out[i], 0xEE) << "wrote before the range, size " << size;
				EXPECT_EQ(out[8 + size + i], 0xEE) << "wrote past the range, size " << size;
			}
			EXPECT_TRUE(std::equal(in.begin() + shift, in.end(), out.begin() + 8)) << "size " << size;
		}
}

// Overlapping copies follow the ascending unit order exactly, so a copy towards
// higher addresses repeats leading bytes in the way the unit widths dictate.
TEST(Util, OverlappingCopyRunsTheAscendingUnitLoop)
{
	struct Case
	{
		UInt_64 from, to, size;
		const char* why;
	} cases[] = {
		{0, 3, 20, "forward by less than a unit: units re-read bytes just written"},
		{0, 8, 21, "forward by exactly one 8-byte unit"},
		{0, 1, 15, "forward by one byte through 8 + 4 + 2 + 1"},
		{5, 0, 30, "backward: behaves as a move"},
		{9, 2, 7, "backward, tail units only"},
	};
	for (const Case& c : cases)
	{
		// Both buffers start out alike and are compared whole, so writes outside the target count
		// too. In the 0 to 3 case the first unit stores bytes 0-7 at 3-10, and the second then
		// loads 8-15, where 8, 9 and 10 already hold the old bytes 5, 6 and 7.
		std::vector<Byte> expected = Pattern(64, 1), actual = expected;
		ReferenceCopy(expected.data() + c.to, expected.data() + c.from, c.size);
		Util::Copy(actual.data() + c.to, actual.data() + c.from, c.size);
		EXPECT_EQ(actual, expected) << c.why;
	}
}

TEST(Util, CopyOntoItselfChangesNothing)
{
	std::vector<Byte> bytes = Pattern(33, 9), before = bytes;
	Util::Copy(bytes.data(), bytes.data(), bytes.size());
	EXPECT_EQ(bytes, before);
}

TEST(Util, FillRepeatsThePatternOnlyOverWholeMultiples)
{
	const Byte pattern[] = {1, 2, 3, 4, 5};
	struct Case
	{
		UInt_64 outSize, inSize;
		bool writes;
		const char* why;
	} cases[] = {
		{10, 4, false, "10 is not a multiple of 4"},
		{10, 5, true, "two whole patterns"},
		{12, 4, true, "three whole patterns"},
		{5, 5, true, "one pattern"},
		{3, 5, false, "shorter than one pattern"},
		{0, 3, true, "an empty range holds zero patterns: nothing to write"},
		{8, 0, false, "no pattern at all"},
	};
	for (const Case& c : cases)
	{
		std::vector<Byte> out(c.outSize + 4, 0xEE);
		Util::Fill(out.data(), c.outSize, pattern, c.inSize);
		for (UInt_64 i = 0; i < c.outSize; ++i)
		{
			// The remainder is taken only when a write is expected, which keeps the case with
			// inSize 0 from dividing by zero.
			Byte want = c.writes ? pattern[i % c.inSize] : 0xEE;
			EXPECT_EQ(out[i], want) << c.why << ", byte " << i;
		}
		for (UInt_64 i = c.outSize; i < out.size(); ++i)
			EXPECT_EQ(out[i], 0xEE) << c.why << ": wrote past the range";
	}
}

TEST(Util, ZeroClearsExactlyTheRange)
{
	for (UInt_64 size : {0u, 1u, 3u, 8u, 13u, 64u})
	{
		std::vector<Byte> bytes(size + 2, 0xAB);
		Util::Zero(bytes.data() + 1, size);
		EXPECT_EQ(bytes.front(), 0xAB);
		EXPECT_EQ(bytes.back(), 0xAB);
		for (UInt_64 i = 1; i <= size; ++i)
			EXPECT_EQ(bytes[i], 0) << "size " << size << ", byte " << i;
	}
}
