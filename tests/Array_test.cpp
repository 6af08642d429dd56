#include "nqs/Array.h"
#include "nqs/Str.h"

#include "Tracked.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nqs;
using nqs::test::Tracked;

namespace
{
	template<typename T, typename N>
	std::vector<int> Values(const Array<T, N>& array)
	{
		std::vector<int> values;
		for (N i = 0; i < array.Size(); ++i)
		{
			// The branch not taken is discarded at compile time, so plain element types need no
			// Value() method.
			if constexpr (std::is_same_v<T, Tracked>)
				values.push_back(array[i].Value());
			else
				values.push_back((int)array[i]);
		}
		return values;
	}

	Array<Tracked> MakeTracked(std::initializer_list<int> values)
	{
		// The elements start out default-constructed, with value -1, and are then assigned over
		// one by one.
		Array<Tracked> array((UInt_64)values.size());
		UInt_64 i = 0;
		for (int v : values)
			array[i++] = Tracked(v);
		return array;
	}

	// Every test that uses Tracked elements must end with every cell released.
	class ArrayTracked : public ::testing::Test
	{
	protected:
		long before = 0;

		void SetUp() override
		{
			// The count is compared with this baseline, not with zero, so Tracked objects that
			// live outside the test do not matter.
			before = Tracked::live;
		}

		void TearDown() override
		{
			// The body's local arrays are already destroyed here. A count above the baseline means
			// a leak, one below it a double release.
			EXPECT_EQ(Tracked::live, before) << "elements leaked or were released twice";
		}
	};
}

TEST(Array, DefaultIsNullZeroLengthIsAllocatedAndClearNullsBoth)
{
	Array<int> none;
	EXPECT_EQ((int*)none, nullptr);
	EXPECT_EQ(none.Size(), 0u);
	none.Clear(); // nothing to release
	EXPECT_EQ((int*)none, nullptr);

	Array<int> zero(0);
	EXPECT_NE((int*)zero, nullptr);
	EXPECT_EQ(zero.Size(), 0u);
	zero.Clear();
	EXPECT_EQ((int*)zero, nullptr);
	EXPECT_EQ(zero.Size(), 0u);
}

TEST(Array, ConstructorsCopyTheirElementsInOrder)
{
	const int raw[] = {4, 5, 6};
	EXPECT_EQ(Values(Array<int>({1, 2, 3})), (std::vector<int>{1, 2, 3}));
	EXPECT_EQ(Values(Array<int>(raw, 3)), (std::vector<int>{4, 5, 6}));
	Array<int, UInt_8> small(raw, 2);
	EXPECT_EQ(small.Size(), 2u);
	EXPECT_EQ(Values(small), (std::vector<int>{4, 5}));
}

TEST(Array, ResizeKeepsLeadingElementsAndDefaultsTheTail)
{
	Array<Str_8> a{"x", "y", "z"};
	Str_8* before = a;
	a.Resize(3);
	EXPECT_EQ((Str_8*)a, before) << "resizing to the same size must not reallocate";
	a.Resize(5);
	ASSERT_EQ(a.Size(), 5u);
	EXPECT_TRUE(a[0] == "x" && a[1] == "y" && a[2] == "z");
	EXPECT_EQ((Char_8*)a[3], nullptr) << "new tail is default-constructed";
	EXPECT_EQ((Char_8*)a[4], nullptr);
	a.Resize(2);
	ASSERT_EQ(a.Size(), 2u);
	EXPECT_TRUE(a[0] == "x" && a[1] == "y");
}

TEST(Array, EqualityOfBytesAndOfOwningElements)
{
	struct Case
	{
		Array<Byte> a, b;
		bool equal;
		const char* why;
	} cases[] = {
		{{1, 2, 3}, {1, 2, 3}, true, "same size, same bytes"},
		{{1, 2, 3}, {1, 2, 4}, false, "last byte differs"},
		{{1, 2}, {1, 2, 3}, false, "sizes differ"},
		{{}, {}, true, "both empty"},
		{Array<Byte>(), Array<Byte>(0), true, "null and zero-length are both empty"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.a == c.b, c.equal) << c.why;
		EXPECT_EQ(c.a != c.b, !c.equal) << c.why;
	}

	// Strings own their characters: equal texts in different buffers are equal.
	Array<Str_8> tags{"NQS", "src/Log.cpp"};
	Array<Str_8> copy(tags);
	EXPECT_TRUE(tags == copy);
	// Changing the copy must leave the first array's text alone; with shared characters the two
	// would still compare equal.
	copy[1] = "src/Util.cpp";
	EXPECT_TRUE(tags != copy);
}

TEST(Array, PushAppendsEveryForm)
{
	Array<int> a;
	a.Push(1);
	a += 2;
	a += {3, 4};
	const int raw[] = {5, 6};
	a.Push(raw, 2);
	a += Array<int>{7};
	EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
	// End is the index of the last element: 7 elements give 6. An empty array gives 0 instead of
	// wrapping below zero.
	EXPECT_EQ(a.End(), 6u);
	EXPECT_EQ(Array<int>().End(), 0u);
}

TEST_F(ArrayTracked, PushFromItsOwnStorage)
{
	Array<Tracked> a = MakeTracked({1, 2, 3});
	// The sizes run 3, 6, 8, 16, 17. In each self-push the source must be read before the old
	// storage is released.
	a.Push(a);
	EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 1, 2, 3}));
	a.Push((const Tracked*)a + 1, 2); // the source lies in the storage being replaced
	EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 1, 2, 3, 2, 3}));
	a += a;
	EXPECT_EQ(a.Size(), 16u);
	a.Push(a[0]); // by value: copied before the storage moves
	EXPECT_EQ(a[16].Value(), 1);
}

TEST_F(ArrayTracked, InsertRemoveAndPop)
{
	struct Case
	{
		UInt_64 index;
		std::vector<int> after;
		const char* why;
	} inserts[] = {
		{0, {9, 1, 2, 3}, "before the first"},
		{2, {1, 2, 9, 3}, "in the middle"},
		{3, {1, 2, 3, 9}, "at the end"},
		{50, {1, 2, 3, 9}, "past the end appends"},
	};
	for (const Case& c : inserts)
	{
		// A fresh array for each case, since Insert changes it in place.
		Array<Tracked> a = MakeTracked({1, 2, 3});
		a.Insert(c.index, Tracked(9));
		EXPECT_EQ(Values(a), c.after) << c.why;
	}

	Array<Tracked> a = MakeTracked({1, 2, 3, 4});
	EXPECT_EQ(a.Remove(1).Value(), 2);
	EXPECT_EQ(Values(a), (std::vector<int>{1, 3, 4}));
	// Three elements remain, so 3 is the first index out of range, and the array must stay as it
	// was.
	EXPECT_EQ(a.Remove(3).Value(), -1) << "out of range gives a default element";
	EXPECT_EQ(a.Size(), 3u);
	EXPECT_EQ(a.Pop().Value(), 4);
	EXPECT_EQ(Values(a), (std::vector<int>{1, 3}));
	a.Swap(0, 1);
	EXPECT_EQ(Values(a), (std::vector<int>{3, 1}));
	EXPECT_EQ(a.Pop(5).Value(), 3) << "a count past the size removes all, returning the first removed";
	EXPECT_EQ(a.Size(), 0u);
	EXPECT_EQ(a.Pop().Value(), -1);
	EXPECT_EQ(a.Pop(2).Value(), -1);
}

TEST_F(ArrayTracked, CopiesAreDeepAndMovesEmptyTheSource)
{
	Array<Tracked> a = MakeTracked({1, 2});
	Array<Tracked> b(a);
	b[0] = Tracked(7);
	EXPECT_EQ(Values(a), (std::vector<int>{1, 2}));
	EXPECT_EQ(Values(b), (std::vector<int>{7, 2}));

	Array<Tracked>& same = a;
	a = same;
	EXPECT_EQ(Values(a), (std::vector<int>{1, 2})) << "self copy-assignment";
	// A move that released its target before taking the source would lose both elements here.
	a = std::move(same);
	EXPECT_EQ(Values(a), (std::vector<int>{1, 2})) << "self move-assignment";

	b = a;
	EXPECT_EQ(Values(b), (std::vector<int>{1, 2}));
	Array<Tracked> c(std::move(a));
	EXPECT_EQ((Tracked*)a, nullptr);
	EXPECT_EQ(a.Size(), 0u);
	EXPECT_EQ(Values(c), (std::vector<int>{1, 2}));
	// The target already holds two elements; the fixture's count shows whether they were released.
	b = std::move(c);
	EXPECT_EQ((Tracked*)c, nullptr);
	EXPECT_EQ(c.Size(), 0u);
	EXPECT_EQ(Values(b), (std::vector<int>{1, 2}));
	b = {Tracked(5)};
	EXPECT_EQ(Values(b), (std::vector<int>{5}));
}
