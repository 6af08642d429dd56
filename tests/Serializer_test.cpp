#include "nqs/Serializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using namespace nqs;

namespace
{
	using Bytes = std::vector<Byte>;

	// Uses the serializer's conversion to a byte pointer. A null buffer gives an empty vector, so
	// a test that cares about null has to check the pointer itself. The result is a copy and stays
	// valid when a later write replaces the buffer.
	template<typename N>
	Bytes BytesOf(const Serializer<N>& ser)
	{
		const Byte* data = ser;
		return data ? Bytes(data, data + ser.Size()) : Bytes();
	}

	// The last constructor argument puts the cursor at 0, so reading starts with the first byte.
	template<typename N = UInt_64>
	Serializer<N> Over(Endianness order, const Bytes& bytes)
	{
		return Serializer<N>(order, bytes.data(), (N)bytes.size(), 0);
	}

	Bytes Reversed(Bytes bytes)
	{
		std::reverse(bytes.begin(), bytes.end());
		return bytes;
	}

	// A 4-byte record written as one value, laid out as an ICMP header is.
	struct Header
	{
		UInt_8 type;
		UInt_8 code;
		UInt_16 checksum;
	};
	// Padding would add bytes of unspecified value, and the whole-record comparison below would
	// then be unreliable.
	static_assert(sizeof(Header) == 4);

	// The fixed underlying type is what makes the value a single byte on the wire; 200 also needs
	// the unsigned range.
	enum class Kind : UInt_8
	{
		A = 3,
		B = 200
	};

	// Writes `value` in both orders and checks the bytes (`le` as stored on a
	// little-endian processor, reversed as a whole for BE) and the read back.
	template<typename T>
	void ExpectLayout(T value, const Bytes& le, const char* why)
	{
		// The lists are memory images of a little-endian processor, so a build for another target
		// stops here instead of failing on every layout.
		static_assert(CPU::GetEndianness() == LE, "the layouts below are those of the target");
		for (Endianness order : {LE, BE})
		{
			Serializer<UInt_64> ser(order);
			ser.Write<T>(value);
			Bytes want = order == LE ? le : Reversed(le);
			EXPECT_EQ(BytesOf(ser), want) << why << (order == LE ? " in LE" : " in BE");
			EXPECT_EQ(ser.GetOffset(), sizeof(T));
			ser.SetOffset(0);
			T back = ser.Read<T>();
			// Comparing memory works for records without an equality operator, and it tells -0.0f
			// from 0.0f, which == would call equal.
			EXPECT_EQ(std::memcmp(&back, &value, sizeof(T)), 0) << why << " read back";
			EXPECT_EQ(ser.GetOffset(), sizeof(T));
		}
	}
}

TEST(Serializer, EveryWidthInBothByteOrders)
{
	ExpectLayout<UInt_64>(1, {1, 0, 0, 0, 0, 0, 0, 0}, "UInt_64 1");
	ExpectLayout<UInt_64>(0x0102030405060708ull, {8, 7, 6, 5, 4, 3, 2, 1}, "UInt_64 pattern");
	// In two's complement -2 is 0xFFFFFFFFFFFFFFFE, so its lowest byte, FE, comes first.
	ExpectLayout<SInt_64>(-2, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "SInt_64 -2");
	ExpectLayout<UInt_32>(0xA1B2C3D4u, {0xD4, 0xC3, 0xB2, 0xA1}, "UInt_32");
	ExpectLayout<SInt_32>(std::numeric_limits<SInt_32>::min(), {0, 0, 0, 0x80}, "SInt_32 min");
	ExpectLayout<UInt_16>(0x1234, {0x34, 0x12}, "UInt_16");
	ExpectLayout<SInt_16>(-1, {0xFF, 0xFF}, "SInt_16 -1");
	ExpectLayout<UInt_8>(0xAB, {0xAB}, "UInt_8");
	ExpectLayout<SInt_8>(-128, {0x80}, "SInt_8 min");
	// 1.0f has the bit pattern 0x3F800000.
	ExpectLayout<float>(1.0f, {0x00, 0x00, 0x80, 0x3F}, "float 1");
	ExpectLayout<float>(-0.0f, {0x00, 0x00, 0x00, 0x80}, "float -0 keeps its sign bit");
	ExpectLayout<double>(1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, "double 1");
	ExpectLayout<Kind>(Kind::B, {200}, "an 8-bit enumeration is one byte");
	// A record is one 4-byte value: reversed as a whole, not field by field.
	ExpectLayout<Header>({128, 0, 0x1234}, {0x80, 0x00, 0x34, 0x12}, "record");
	// An odd width has no byte-swap instruction and takes the byte loop.
	struct Three
	{
		// An array of bytes has alignment 1, so the record is exactly three bytes wide; in BE it
		// is expected as 3, 2, 1.
		Byte b[3];
	};
	ExpectLayout<Three>({{1, 2, 3}}, {1, 2, 3}, "3-byte record");
}

TEST(Serializer, ThirtyTwoBitInstanceUsesTheSameLayouts)
{
	Serializer<UInt_32> ser(BE);
	ser.Write<UInt_32>(0x0A0B0C0Du);
	ser.Write<SInt_64>(-1);
	ser.Write<Char_8>('Z');
	EXPECT_EQ(BytesOf(ser), (Bytes{0x0A, 0x0B, 0x0C, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'Z'}));
	// Changing the order leaves the stored bytes as they are: 0A 0B 0C 0D, written as BE, now
	// reads as 0x0D0C0B0A.
	ser.SetEndianness(LE);
	ser.SetOffset(0);
	EXPECT_EQ(ser.Read<UInt_32>(), 0x0D0C0B0Au) << "the order applies to later reads";
}

TEST(Serializer, DefaultIsEmptyAndBigEndian)
{
	Serializer<UInt_64> none;
	EXPECT_EQ(none.GetEndianness(), BE);
	EXPECT_EQ((const Byte*)none, nullptr);
	EXPECT_EQ(none.Size(), 0u);
	EXPECT_EQ(none.GetOffset(), 0u);
}

TEST(Serializer, SizedOrCopiedStartsAtTheGivenOffset)
{
	Serializer<UInt_64> sized(LE, 6);
	EXPECT_EQ(sized.Size(), 6u);
	EXPECT_EQ(sized.GetOffset(), 0u);

	const Byte raw[] = {1, 2, 3};
	Serializer<UInt_64> copy(BE, raw, 3, 2);
	EXPECT_EQ(BytesOf(copy), (Bytes{1, 2, 3}));
	EXPECT_NE((const Byte*)copy, raw) << "the bytes are copied";
	EXPECT_EQ(copy.GetOffset(), 2u);
	EXPECT_EQ(copy.Read<UInt_8>(), 3);
}

TEST(Serializer, WritesGrowExactlyAndOverwriteInPlace)
{
	Serializer<UInt_64> ser(LE);
	ser.Write<UInt_32>(0x11111111);
	ser.Write<UInt_16>(0x2222);
	EXPECT_EQ(ser.Size(), 6u) << "no spare capacity";
	// Two bytes written at 1 replace bytes 1 and 2 with CD AB. Written at 5, the four bytes below
	// end at 9: one replaces the last old byte and three are new.
	ser.SetOffset(1);
	ser.Write<UInt_16>(0xABCD);
	EXPECT_EQ(ser.Size(), 6u) << "a write inside the buffer never grows or shrinks it";
	EXPECT_EQ(BytesOf(ser), (Bytes{0x11, 0xCD, 0xAB, 0x11, 0x22, 0x22}));
	ser.SetOffset(5);
	ser.Write<UInt_32>(0x33333333);
	EXPECT_EQ(ser.Size(), 9u) << "a write across the end grows to exactly what it needs";
	EXPECT_EQ(BytesOf(ser), (Bytes{0x11, 0xCD, 0xAB, 0x11, 0x22, 0x33, 0x33, 0x33, 0x33}));
}

TEST(Serializer, WriteAfterTheEndGrowsToTheCursorAndZeroesTheGap)
{
	Serializer<UInt_64> ser(BE);
	ser.Write<UInt_8>(0x7F);
	// The cursor may be set beyond the end without growing the buffer. The next write does that: 5
	// + 2 gives 7 bytes, and bytes 1 to 4, which nobody wrote, must be zero.
	ser.SetOffset(5);
	ser.Write<UInt_16>(0x0102);
	EXPECT_EQ(ser.Size(), 7u);
	EXPECT_EQ(ser.GetOffset(), 7u);
	EXPECT_EQ(BytesOf(ser), (Bytes{0x7F, 0, 0, 0, 0, 0x01, 0x02})) << "bytes never written must not carry old memory";

	ser.Resize(9);
	EXPECT_EQ(BytesOf(ser), (Bytes{0x7F, 0, 0, 0, 0, 0x01, 0x02, 0, 0}));
	EXPECT_EQ(ser.GetOffset(), 7u) << "Resize leaves the cursor alone";
	// Shrinking leaves the cursor at 7 behind an end of 2, the same state as setting it there by
	// hand.
	ser.Resize(2);
	EXPECT_EQ(BytesOf(ser), (Bytes{0x7F, 0}));
	EXPECT_EQ(ser.GetOffset(), 7u);
}

TEST(Serializer, AWriteWhoseEndWouldNotFitTheCountTypeIsDropped)
{
	Serializer<UInt_32> ser(LE);
	// The cursor is 4294967293, and adding 4 would wrap a 32-bit count to 1. The write must
	// therefore leave everything alone: no buffer, no size and an unmoved cursor.
	ser.SetOffset(std::numeric_limits<UInt_32>::max() - 2);
	ser.Write<UInt_32>(1);
	EXPECT_EQ(ser.Size(), 0u);
	EXPECT_EQ(ser.GetOffset(), std::numeric_limits<UInt_32>::max() - 2);
	EXPECT_EQ((const Byte*)ser, nullptr);
}

// Missing bytes read as zero: in LE they are the high bytes of the value, in
// BE the low ones. The cursor stops at the end and nothing remains after it.
TEST(Serializer, ReadsPastTheEndGiveZerosAndStopAtTheEnd)
{
	struct Case
	{
		Endianness order;
		Bytes bytes;
		UInt_64 offset;
		UInt_32 value;
		const char* why;
	} cases[] = {
		{LE, {0x11, 0x22}, 0, 0x00002211, "two of four bytes, LE"},
		{BE, {0x11, 0x22}, 0, 0x11220000, "two of four bytes, BE"},
		{LE, {0x11, 0x22, 0x33}, 2, 0x00000033, "one byte left, LE"},
		{BE, {0x11, 0x22, 0x33}, 2, 0x33000000, "one byte left, BE"},
		{LE, {0x11}, 1, 0, "at the end"},
		{BE, {}, 0, 0, "empty buffer"},
	};
	for (const Case& c : cases)
	{
		Serializer<UInt_64> ser = Over(c.order, c.bytes);
		ser.SetOffset(c.offset);
		// No offset in the table exceeds its buffer, so this unsigned subtraction cannot wrap.
		EXPECT_EQ(ser.Remaining(), c.bytes.size() - c.offset) << c.why;
		EXPECT_EQ(ser.Read<UInt_32>(), c.value) << c.why;
		EXPECT_EQ(ser.GetOffset(), c.bytes.size()) << c.why;
		EXPECT_EQ(ser.Remaining(), 0u) << c.why;
		// A second read, wholly past the end, gives zero in a wider type too and must not move the
		// cursor.
		EXPECT_EQ(ser.Read<UInt_64>(), 0u) << c.why;
		EXPECT_EQ(ser.GetOffset(), c.bytes.size()) << c.why;
	}

	Serializer<UInt_64> beyond = Over(LE, {1, 2, 3});
	// 3 - 40 would wrap to a huge unsigned number, so what remains has to be held at 0 when the
	// cursor is beyond the end.
	beyond.SetOffset(40);
	EXPECT_EQ(beyond.Remaining(), 0u);
	EXPECT_EQ(beyond.Read<UInt_16>(), 0u);
	EXPECT_EQ(beyond.Size(), 3u) << "reads never grow the buffer";
	EXPECT_EQ(beyond.ReadVersion(), Version(0, 0, 0));
}

TEST(Serializer, WriteStrEndsInOneZeroUnlessGivenASize)
{
	for (Endianness order : {LE, BE})
	{
		Serializer<UInt_64> measured(order);
		measured.WriteStr("Hello, world!", 0);
		EXPECT_EQ(measured.Size(), 14u);
		EXPECT_EQ(measured.GetOffset(), 14u);
		EXPECT_EQ(((const Byte*)measured)[13], 0) << "one terminating zero";
		EXPECT_EQ(((const Byte*)measured)[0], 'H') << "characters keep their order in both byte orders";

		Serializer<UInt_64> sized(order);
		sized.WriteStr("abc", 2);
		EXPECT_EQ(BytesOf(sized), (Bytes{'a', 'b'})) << "a given size writes no terminator";

		Serializer<UInt_64> fromStr(order);
		fromStr.WriteStr(Str_8("a\0b", 3));
		EXPECT_EQ(BytesOf(fromStr), (Bytes{'a', 0, 'b', 0})) << "a Str writes all its characters and one zero";

		Serializer<UInt_64> empty(order);
		empty.WriteStr("", 0);
		empty.WriteStr(Str_8());
		EXPECT_EQ(BytesOf(empty), (Bytes{0, 0}));
	}
}

TEST(Serializer, ReadStrStopsAtAZeroOrTheSizeAndNeverReadsPastTheEnd)
{
	struct Case
	{
		UInt_64 from, size;
		const char* text;
		UInt_64 length, cursor;
		const char* why;
	} cases[] = {
		{0, 0, "ab", 2, 3, "up to the zero, stepping past it"},
		{0, 2, "ab", 2, 2, "exactly two characters"},
		{2, 0, "", 0, 3, "at a zero: empty text, cursor past the zero"},
		{3, 0, "c", 1, 4, "no zero before the end: the rest, cursor at the end"},
		{1, 9, "b\0c", 3, 4, "more than remain: only what remains, the zero included"},
		{4, 0, "", 0, 4, "at the end"},
		{7, 3, "", 0, 7, "beyond the end"},
	};
	for (const Case& c : cases)
	{
		Serializer<UInt_64> ser = Over(LE, {'a', 'b', 0, 'c'});
		ser.SetOffset(c.from);
		Str_8 got = ser.ReadStr(c.size);
		EXPECT_EQ(got.Size(), c.length) << c.why;
		EXPECT_TRUE(got == Str_8(c.text, c.length)) << c.why << ": got \"" << (const Char_8*)got << "\"";
		EXPECT_EQ(ser.GetOffset(), c.cursor) << c.why;
	}
}

TEST(Serializer, WideCharactersFollowTheByteOrderOneByOne)
{
	Serializer<UInt_64> ser(BE);
	// The byte order applies inside each four-byte character, while the characters keep their
	// sequence. Two characters and a terminator take 12 bytes.
	ser.WriteStr(U"\u00E9Z", 0);
	EXPECT_EQ(BytesOf(ser), (Bytes{0, 0, 0, 0xE9, 0, 0, 0, 'Z', 0, 0, 0, 0}));
	ser.SetOffset(0);
	Str_32 back = ser.ReadStr<Char_32>();
	EXPECT_TRUE(back == U"\u00E9Z");
	EXPECT_EQ(ser.GetOffset(), 12u);
}

TEST(Serializer, VersionsAreThreeWordsInTheByteOrder)
{
	Serializer<UInt_64> be(BE), le(LE);
	be.WriteVersion(Version(1, 2, 3));
	le.WriteVersion(Version(1, 2, 3));
	EXPECT_EQ(BytesOf(be), (Bytes{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}));
	EXPECT_EQ(BytesOf(le), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
	EXPECT_EQ(be.GetOffset(), 12u);
	for (Serializer<UInt_64>* ser : {&be, &le})
	{
		ser->SetOffset(0);
		EXPECT_EQ(ser->ReadVersion(), Version(1, 2, 3));
		EXPECT_EQ(ser->GetOffset(), 12u);
	}
	// The buffer ends at 12, so writing three words at 20 leaves a gap and grows it to 32. The
	// largest 32-bit value shows that no word is narrowed or treated as signed.
	be.SetOffset(20);
	be.WriteVersion(Version(0xFFFFFFFFu, 0, 7));
	EXPECT_EQ(be.Size(), 32u);
	be.SetOffset(20);
	EXPECT_EQ(be.ReadVersion(), Version(0xFFFFFFFFu, 0, 7));
}

TEST(Serializer, ReadArrayWithAStoredCount)
{
	Serializer<UInt_64> ser(LE);
	ser.Write<UInt_64>(2);
	ser.Write<UInt_32>(0xAABBCCDD);
	ser.Write<UInt_32>(7);
	ser.SetOffset(0);
	// Argument 0 means the count is stored in front of the elements: 8 bytes of count and 2 x 4
	// bytes of values end at 16.
	Array<UInt_32> values = ser.ReadArray<UInt_32, UInt_64>(0);
	ASSERT_EQ(values.Size(), 2u);
	EXPECT_EQ(values[0], 0xAABBCCDDu);
	EXPECT_EQ(values[1], 7u);
	EXPECT_EQ(ser.GetOffset(), 16u);

	// Starts behind the stored count and passes the count instead, so only one element is read,
	// from 8 to 12.
	ser.SetOffset(8);
	Array<UInt_32> given = ser.ReadArray<UInt_32, UInt_64>(1);
	ASSERT_EQ(given.Size(), 1u);
	EXPECT_EQ(given[0], 0xAABBCCDDu);
	EXPECT_EQ(ser.GetOffset(), 12u);

	// The 32-bit instance stores its count as a UInt_32.
	Serializer<UInt_32> small(BE);
	// A four-byte count and three single bytes put the cursor at 7.
	small.Write<UInt_32>(3);
	small.Write<UInt_8>(9);
	small.Write<UInt_8>(8);
	small.Write<UInt_8>(7);
	small.SetOffset(0);
	Array<UInt_8, UInt_32> bytes = small.ReadArray<UInt_8, UInt_32>(0);
	EXPECT_TRUE(bytes == (Array<UInt_8, UInt_32>{9, 8, 7}));
	EXPECT_EQ(small.GetOffset(), 7u);
}

// A count read from the input is believed only when the input could hold that
// many elements; otherwise nothing is allocated and the cursor moves to the end.
TEST(Serializer, ReadArrayRefusesCountsTheInputCannotHold)
{
	struct Case
	{
		// The last count in the table is the subtle one: 0x4000000000000001 x 4 wraps to 4,
		// exactly the bytes that remain, so a check that multiplied in 64 bits would believe it.
		UInt_64 count;
		UInt_64 elements; // UInt_32 values that follow the count
		bool believed;
		const char* why;
	} cases[] = {
		{3, 3, true, "exactly enough"},
		{0, 0, true, "no elements"},
		{4, 3, false, "one more than remain"},
		{0xFFFFFFFFFFFFFFFFull, 1, false, "a count that would overflow an allocation"},
		{0x4000000000000001ull, 1, false, "count times width wraps to 4 bytes"},
	};
	for (const Case& c : cases)
	{
		Serializer<UInt_64> ser(LE);
		ser.Write<UInt_64>(c.count);
		for (UInt_64 i = 0; i < c.elements; ++i)
			ser.Write<UInt_32>((UInt_32)i + 1);
		ser.SetOffset(0);
		Array<UInt_32> got = ser.ReadArray<UInt_32, UInt_64>(0);
		EXPECT_EQ(got.Size(), c.believed ? c.count : 0u) << c.why;
		// Holds for both outcomes: a believed array ends where the input ends, and a refused one
		// moves the cursor there.
		EXPECT_EQ(ser.GetOffset(), ser.Size()) << c.why;
		// The loop is bound to `believed`, as the refused counts are far beyond the empty result.
		for (UInt_64 i = 0; c.believed && i < c.count; ++i)
			EXPECT_EQ(got[i], (UInt_32)i + 1) << c.why;
	}

	// A stored count too large for the array's count type is refused, not cut down.
	Serializer<UInt_64> wide(LE);
	// Cut to 32 bits this count would be 1, and one byte does follow, so a narrowed count would
	// look plausible and return an element.
	wide.Write<UInt_64>(0x100000001ull);
	wide.Write<UInt_8>(5);
	wide.SetOffset(0);
	EXPECT_EQ((wide.ReadArray<UInt_8, UInt_32>(0).Size()), 0u);
}

TEST(Serializer, ReadArrayInTwoSteps)
{
	Serializer<UInt_64> ser(BE);
	ser.Write<UInt_64>(3);
	ser.Write<UInt_8>(4);
	ser.Write<UInt_8>(5);
	ser.Write<UInt_8>(6);
	ser.SetOffset(0);
	// With a null destination the first call only fills in the count, so the caller can provide
	// room; the second call takes that count and reads the elements from the cursor, 8 + 3 = 11.
	UInt_64 count = 0;
	ser.ReadArray<UInt_8, UInt_64>(nullptr, &count);
	EXPECT_EQ(count, 3u);
	EXPECT_EQ(ser.GetOffset(), 8u) << "the first step reads only the count";
	UInt_8 values[3] = {};
	ser.ReadArray<UInt_8, UInt_64>(values, &count);
	EXPECT_EQ(values[0], 4);
	EXPECT_EQ(values[1], 5);
	EXPECT_EQ(values[2], 6);
	EXPECT_EQ(ser.GetOffset(), 11u);
}

// The bulk read must give what one Read per element gives: each value in the
// serializer's order, a value cut short by the end, then zeros.
TEST(Serializer, ArrayReadsMatchElementReadsUpToAndPastTheEnd)
{
	for (Endianness order : {LE, BE})
	{
		// Five bytes hold two whole values and half of a third: in LE 0x0201, 0x0403, 0x0005 and
		// 0, in BE 0x0102, 0x0304, 0x0500 and 0.
		const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
		Serializer<UInt_64> each = Over(order, bytes);
		Serializer<UInt_64> bulk = Over(order, bytes);
		UInt_16 expected[4];
		for (UInt_16& v : expected)
			v = each.Read<UInt_16>();
		// Filled with ones beforehand, so an element the bulk read failed to set would not pass
		// for a zero.
		UInt_16 values[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
		UInt_64 count = 4;
		bulk.ReadArray<UInt_16, UInt_64>(values, &count);
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(values[i], expected[i]) << "element " << i << (order == LE ? " LE" : " BE");
		EXPECT_EQ(bulk.GetOffset(), each.GetOffset());
		EXPECT_EQ(expected[3], 0u) << "past the end reads zero";

		// Two characters are asked for, but six bytes hold one whole character of four; the two
		// bytes left over do not make another.
		Serializer<UInt_64> text = Over(order, {0, 'a', 0, 'b', 0, 0});
		Str_32 wide = text.ReadStr<Char_32, UInt_64>(2);
		EXPECT_EQ(wide.Size(), 1u) << "only whole characters that remain";
	}
}

TEST(Serializer, WriteSerAppendsTheWholeSourceOfTheSameOrder)
{
	Serializer<UInt_64> source(LE);
	source.Write<UInt_16>(0x0201);
	source.Write<UInt_8>(3);
	source.SetOffset(1); // the source's cursor does not matter

	Serializer<UInt_64> big(BE);
	big.Write<UInt_8>(9);
	big.WriteSer(source);
	EXPECT_EQ(BytesOf(big), (Bytes{9})) << "different byte orders: nothing happens";
	EXPECT_EQ(big.GetOffset(), 1u);

	Serializer<UInt_64> target(LE);
	target.Write<UInt_8>(9);
	target.WriteSer(source);
	EXPECT_EQ(BytesOf(target), (Bytes{9, 1, 2, 3}));
	EXPECT_EQ(target.GetOffset(), 4u);
	// Three bytes written at 2 overwrite the last two and add one, so the size goes from 4 to 5.
	target.SetOffset(2);
	target.WriteSer(source);
	EXPECT_EQ(BytesOf(target), (Bytes{9, 1, 1, 2, 3})) << "written at the cursor, growing as needed";

	// Source and target are the same object and the cursor is at the end, so growing replaces the
	// very buffer being copied from. The size must also be taken before it grows: 5 bytes are
	// added, not more.
	target.WriteSer(target);
	EXPECT_EQ(BytesOf(target), (Bytes{9, 1, 1, 2, 3, 9, 1, 1, 2, 3})) << "appending itself";
}

// A value or text taken from the serializer's own bytes stays readable while
// the write that copies it grows (and so replaces) the buffer.
TEST(Serializer, WritesFromItsOwnBytesSurviveGrowth)
{
	struct Four
	{
		Byte b[4];
	};
	for (Endianness order : {LE, BE})
	{
		Serializer<UInt_64> ser(order);
		ser.WriteStr("abc", 0);
		// The source pointer leads into the buffer this write has to enlarge, so both measuring
		// and copying depend on the old bytes still being readable.
		ser.WriteStr((const Char_8*)(const Byte*)ser, 0);
		EXPECT_EQ(BytesOf(ser), (Bytes{'a', 'b', 'c', 0, 'a', 'b', 'c', 0})) << "measured text";
		ser.WriteStr((const Char_8*)(const Byte*)ser + 1, 2);
		EXPECT_EQ(BytesOf(ser), (Bytes{'a', 'b', 'c', 0, 'a', 'b', 'c', 0, 'b', 'c'})) << "sized text";
		// The reference names the first four stored bytes, not a copy. In BE the record is
		// reversed as one value, giving 0, c, b, a.
		ser.Write(*reinterpret_cast<const Four*>((const Byte*)ser));
		Bytes four = order == LE ? Bytes{'a', 'b', 'c', 0} : Bytes{0, 'c', 'b', 'a'};
		Bytes want{'a', 'b', 'c', 0, 'a', 'b', 'c', 0, 'b', 'c'};
		want.insert(want.end(), four.begin(), four.end());
		EXPECT_EQ(BytesOf(ser), want) << "record";
	}
}

TEST(Serializer, CopiesAreDeepAndMovesEmptyTheSource)
{
	Serializer<UInt_64> a = Over(BE, {1, 2, 3});
	a.SetOffset(2);
	Serializer<UInt_64> b(a);
	EXPECT_EQ(BytesOf(b), (Bytes{1, 2, 3}));
	EXPECT_EQ(b.GetOffset(), 2u);
	EXPECT_EQ(b.GetEndianness(), BE);
	EXPECT_NE((const Byte*)b, (const Byte*)a);
	EXPECT_TRUE(a == b);
	// The copied cursor stands at 2, so this replaces the copy's last byte; the original must keep
	// its 3.
	b.Write<UInt_8>(7);
	EXPECT_TRUE(a != b);
	EXPECT_EQ(BytesOf(a), (Bytes{1, 2, 3}));

	// Assigning through a second name for the same object makes both the copy and the move a
	// self-assignment, where releasing the old buffer first would lose the data.
	Serializer<UInt_64>& same = a;
	a = same;
	a = std::move(same);
	EXPECT_EQ(BytesOf(a), (Bytes{1, 2, 3})) << "self-assignment changes nothing";
	EXPECT_EQ(a.GetOffset(), 2u);

	Serializer<UInt_64> c(std::move(a));
	EXPECT_EQ((const Byte*)a, nullptr);
	EXPECT_EQ(a.Size(), 0u);
	EXPECT_EQ(a.GetOffset(), 0u);
	EXPECT_EQ(a.GetEndianness(), BE) << "the moved-from serializer keeps its order";
	EXPECT_EQ(c.GetOffset(), 2u);

	// The target starts with other bytes and the other order, and the move must replace both.
	Serializer<UInt_64> d(LE);
	d.Write<UInt_32>(5);
	d = std::move(c);
	EXPECT_EQ(BytesOf(d), (Bytes{1, 2, 3}));
	EXPECT_EQ(d.GetEndianness(), BE);
	EXPECT_EQ(c.Size(), 0u);
	EXPECT_EQ((const Byte*)c, nullptr);

	// The cursor went back to 0 with the move, so the new byte becomes the whole content.
	c.Write<UInt_8>(4); // a moved-from serializer is usable again
	EXPECT_EQ(BytesOf(c), (Bytes{4}));
	// An empty serializer is assigned and then copied, and in both cases the result has no buffer.
	d = Serializer<UInt_64>();
	EXPECT_EQ((const Byte*)d, nullptr);
	Serializer<UInt_64> e(d);
	EXPECT_EQ((const Byte*)e, nullptr);
}
