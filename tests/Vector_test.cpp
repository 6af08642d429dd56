/*
 * Pins down how Vector manages its storage: when it grows and shrinks, what copies and moves leave
 * behind, and which calls do nothing on bad input. Most tests take a Shape, the slots, elements
 * and stride in one value, after each operation and compare it with a worked-out one. Plain int
 * vectors serve for the shape rules. Tests on the VectorTracked fixture use Tracked elements
 * instead and check after each test that as many are alive as before it.
 */
#include "nqs/Str.h"
#include "nqs/Vector.h"

#include "Tracked.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nqs;
using nqs::test::Tracked;

namespace
{
	struct Shape
	{
		UInt_64 rawSize, size, stride;

		bool operator==(const Shape&) const = default;
	};

	template<typename T>
	Shape ShapeOf(const Vector<T>& vec)
	{
		return {vec.RawSize(), vec.Size(), vec.Stride()};
	}

	// Lets a failed comparison print the three numbers; it is found because it lives in the same
	// namespace as Shape.
	std::ostream& operator<<(std::ostream& out, const Shape& s)
	{
		return out << "{rawSize " << s.rawSize << ", size " << s.size << ", stride " << s.stride << "}";
	}

	std::vector<int> Values(const Vector<Tracked>& vec)
	{
		std::vector<int> values;
		for (UInt_64 i = 0; i < vec.Size(); ++i)
			values.push_back(vec[i].Value());
		return values;
	}

	Vector<Tracked> MakeTracked(std::initializer_list<int> values, UInt_64 stride = 5)
	{
		// Starts with one stride of slots and no elements, then pushes one at a time, so the
		// vector has been through real growth before a test uses it.
		Vector<Tracked> vec(0, stride);
		for (int v : values)
			vec.Push(Tracked(v));
		return vec;
	}

	class VectorTracked : public ::testing::Test
	{
	protected:
		long before = 0;

		void SetUp() override
		{
			// Taken as a baseline so that elements alive outside the test do not matter.
			before = Tracked::live;
		}

		void TearDown() override
		{
			// Runs after the locals of the test body are destroyed, so every vector has already
			// released its elements.
			EXPECT_EQ(Tracked::live, before) << "elements leaked or were released twice";
		}
	};
}

// With stride 5 the vector grows one push early: the 1st, 5th, 10th and 15th
// pushes reallocate, to 5, 10, 15 and 20 slots.
TEST(Vector, DefaultVectorGrowsByWholeStridesOnePushEarly)
{
	Vector<int> vec;
	EXPECT_EQ(ShapeOf(vec), (Shape{0, 0, 5}));
	EXPECT_EQ((int*)vec, nullptr);
	// A push adds a stride when size + 1 >= rawSize. The 5th finds 4 + 1 >= 5 and goes to 10
	// slots, so one slot is spare after it.
	const UInt_64 slotsAfterPush[] = {5, 5, 5, 5, 10, 10, 10, 10, 10, 15, 15, 15, 15, 15, 20, 20};
	for (UInt_64 n = 0; n < std::size(slotsAfterPush); ++n)
	{
		vec.Push((int)n);
		EXPECT_EQ(ShapeOf(vec), (Shape{slotsAfterPush[n], n + 1, 5})) << "after push " << n + 1;
	}
	for (UInt_64 i = 0; i < vec.Size(); ++i)
		EXPECT_EQ(vec[i], (int)i);
}

TEST(Vector, SizedConstructorAddsOneStrideOfSlots)
{
	Vector<int> vec(3, 2);
	EXPECT_EQ(ShapeOf(vec), (Shape{5, 3, 2}));
	vec.Push(1); // 3 + 1 = 4 < 5: stored in place
	EXPECT_EQ(ShapeOf(vec), (Shape{5, 4, 2}));
	vec.Push(2); // 4 + 1 = 5 >= 5: grows by the stride
	EXPECT_EQ(ShapeOf(vec), (Shape{7, 5, 2}));
	EXPECT_EQ(vec[3], 1);
	EXPECT_EQ(vec[4], 2);

	Vector<int> none(0, 0);
	EXPECT_NE((int*)none, nullptr) << "a zero-length allocation, not null";
}

TEST(Vector, StrideZeroKeepsExactlyAsManySlotsAsElements)
{
	Vector<int> source;
	source.Push(1);
	// Moving from a vector zeroes its stride too, and the test goes on to use the emptied source
	// on purpose.
	Vector<int> moved(std::move(source));
	ASSERT_EQ(source.Stride(), 0u);
	for (int n = 1; n <= 4; ++n)
	{
		source.Push(n);
		EXPECT_EQ(ShapeOf(source), (Shape{(UInt_64)n, (UInt_64)n, 0})) << "push " << n;
	}
	for (int n = 3; n >= 0; --n)
	{
		// With no stride to hold back, each pop gives up its slot at once, down to none.
		EXPECT_EQ(source.Pop(), n + 1);
		EXPECT_EQ(ShapeOf(source), (Shape{(UInt_64)n, (UInt_64)n, 0})) << "pop to " << n;
	}
}

TEST(Vector, PopOnEmptyReturnsADefaultAndChangesNothing)
{
	Vector<int*> vec;
	EXPECT_EQ(vec.Pop(), nullptr);
	EXPECT_EQ(ShapeOf(vec), (Shape{0, 0, 5}));
	Vector<int*> spare(0, 5);
	// Five slots but no elements: the pop must neither shrink nor replace this storage.
	int** before = (int**)spare;
	EXPECT_EQ(spare.Pop(), nullptr);
	EXPECT_EQ(ShapeOf(spare), (Shape{5, 0, 5}));
	EXPECT_EQ((int**)spare, before);
}

TEST(Vector, PopShrinksByAStrideButNeverBelowOne)
{
	Vector<int> vec(5, 5); // rawSize 10, size 5
	EXPECT_EQ(ShapeOf(vec), (Shape{10, 5, 5}));
	vec.Pop(); // 4 < 10 - 5
	EXPECT_EQ(ShapeOf(vec), (Shape{5, 4, 5}));
	// n is unsigned, so the loop ends by wrapping: after the pass for 0, n becomes the largest
	// value and n + 1 is 0. The plain test n >= 0 would never end.
	for (UInt_64 n = 3; n + 1 > 0; --n)
	{
		vec.Pop();
		EXPECT_EQ(ShapeOf(vec), (Shape{5, n, 5})) << "a vector of one stride never shrinks";
	}
}

// After ExactSize a vector can hold fewer slots than one stride; popping from
// there keeps the slots rather than taking a stride away from them.
TEST(Vector, PopBelowOneStrideOfSlotsKeepsThem)
{
	Vector<int> vec{1, 2, 3};
	vec.ExactSize();
	// With 3 slots and stride 5, rawSize - stride wraps to a huge unsigned number, so a plain size
	// < rawSize - stride would wrongly call for a shrink here.
	ASSERT_EQ(ShapeOf(vec), (Shape{3, 3, 5}));
	EXPECT_EQ(vec.Pop(), 3);
	EXPECT_EQ(ShapeOf(vec), (Shape{3, 2, 5}));
	vec.Pop(2);
	EXPECT_EQ(ShapeOf(vec), (Shape{3, 0, 5}));
	vec.Push(7);
	EXPECT_EQ(vec[0], 7);
}

TEST(Vector, ResizeRoundsTheSlotsUpToWholeStrides)
{
	struct Case
	{
		UInt_64 stride, newSize, rawSize;
		const char* why;
	} cases[] = {
		{5, 12, 15, "12 rounds up to three strides"},
		{5, 10, 10, "an exact multiple stays"},
		{5, 1, 5, "one element takes one stride"},
		{5, 0, 0, "no elements, no slots"},
		{0, 7, 7, "stride 0 is exact"},
		{3, 7, 9, "7 rounds up to 9"},
	};
	for (const Case& c : cases)
	{
		Vector<int> vec(2, c.stride);
		vec[0] = 10;
		vec[1] = 11;
		vec.Resize(c.newSize);
		EXPECT_EQ(ShapeOf(vec), (Shape{c.rawSize, c.newSize, c.stride})) << c.why;
		// The second bound covers the cases that shrink to 1 or 0 elements, where fewer than two
		// are left to check.
		for (UInt_64 i = 0; i < 2 && i < c.newSize; ++i)
			EXPECT_EQ(vec[i], 10 + (int)i) << c.why << ": leading elements kept";
	}

	Vector<int> full;
	// Resize leaves no spare slot on an exact multiple, unlike growth by pushing.
	full.Resize(10);
	full.Push(1); // 11 >= 10: the next push grows at once
	EXPECT_EQ(ShapeOf(full), (Shape{15, 11, 5}));
}

TEST(Vector, ClearKeepsOneFreshStride)
{
	Vector<int> empty(0, 4);
	int* before = (int*)empty;
	empty.Clear();
	EXPECT_EQ(ShapeOf(empty), (Shape{4, 0, 4}));
	EXPECT_EQ((int*)empty, before) << "clearing an empty vector keeps its slots";

	Vector<int> grown(0, 4);
	// Pushes 4 and 8 each add a stride, so nine elements sit in 12 slots before the clear cuts
	// them to 4.
	for (int i = 0; i < 9; ++i)
		grown.Push(i);
	grown.Clear();
	EXPECT_EQ(ShapeOf(grown), (Shape{4, 0, 4}));
	EXPECT_NE((int*)grown, nullptr);

	Vector<int> exact(2, 0);
	exact.Clear();
	EXPECT_EQ(ShapeOf(exact), (Shape{0, 0, 0}));
	// Clearing to zero slots leaves a null pointer, while constructing with zero slots gives a
	// non-null one; test the size, not the pointer, for emptiness.
	EXPECT_EQ((int*)exact, nullptr);
}

// Pushing or popping several elements at once must end in the same shape as
// doing it one element at a time, whatever the starting slots.
TEST(Vector, BulkPushAndPopMatchSingleSteps)
{
	struct Case
	{
		// The counts sit around growth points. From Vector(0, 5), 4 pushes stay in 5 slots, the
		// 5th grows to 10, and 14 stop just before the push that would grow to 20.
		UInt_64 size, stride, count;
	} cases[] = {
		{0, 5, 1}, {0, 5, 4}, {0, 5, 5}, {0, 5, 14}, {3, 2, 1}, {3, 2, 2}, {3, 2, 9},
		{0, 1, 3}, {4, 1, 6}, {0, 0, 3}, {2, 0, 5}, {7, 3, 11}, {1, 8, 20},
	};
	for (const Case& c : cases)
	{
		std::vector<int> items(c.count);
		for (UInt_64 i = 0; i < c.count; ++i)
			items[i] = (int)i + 100;

		Vector<int> bulk(c.size, c.stride), single(c.size, c.stride);
		for (UInt_64 i = 0; i < c.size; ++i)
			bulk[i] = single[i] = (int)i; // scalar slots start uninitialised
		bulk.Push(items.data(), c.count);
		for (int item : items)
			single.Push(item);
		EXPECT_EQ(ShapeOf(bulk), ShapeOf(single)) << "push " << c.count << " onto Vector(" << c.size << ", " << c.stride << ")";
		EXPECT_TRUE(bulk == single);

		// The last count is three more than the elements held, so both ways must also stop quietly
		// at empty.
		for (UInt_64 pops : {c.count / 2, c.count, c.count + c.size + 3})
		{
			// Each pop count starts from fresh copies, which keep the slot count, so earlier pops
			// cannot influence the result.
			Vector<int> bulkPop(bulk), singlePop(single);
			bulkPop.Pop(pops);
			for (UInt_64 i = 0; i < pops; ++i)
				singlePop.Pop();
			EXPECT_EQ(ShapeOf(bulkPop), ShapeOf(singlePop)) << "pop " << pops << " after pushing " << c.count << " onto Vector(" << c.size << ", " << c.stride << ")";
			EXPECT_TRUE(bulkPop == singlePop);
		}
	}
}

TEST(Vector, EndSwapAndEquality)
{
	Vector<int> vec{4, 5, 6};
	EXPECT_EQ(vec.End(), 2u);
	// 0 is also the last index of a vector with one element, so the size must be checked before
	// End is used as an index.
	EXPECT_EQ(Vector<int>().End(), 0u);
	vec.Swap(0, 2);
	EXPECT_EQ(vec[0], 6);
	EXPECT_EQ(vec[2], 4);

	Vector<int> other(vec);
	// The push, pop and ExactSize may change the slots but leave the elements as they were.
	other.Push(1);
	other.Pop();
	other.ExactSize();
	EXPECT_TRUE(vec == other) << "spare slots do not count";
	other[1] = 9;
	EXPECT_TRUE(vec != other);

	Vector<Str_8> words{"alpha", "beta"};
	Vector<Str_8> same{"alpha", "beta"};
	EXPECT_TRUE(words == same) << "texts compare by their characters, not their buffers";
	same[0] = "gamma";
	EXPECT_TRUE(words != same);
}

TEST(Vector, CopyWritesOnlyInsideTheElements)
{
	const int src[] = {7, 8, 9};
	struct Case
	{
		// A copy is all or nothing. At 3 with count 2 the end would be 5 in a vector of 4, and
		// even the one element that fits is not written.
		UInt_64 at, count;
		std::vector<int> after;
		const char* why;
	} cases[] = {
		{1, 2, {1, 7, 8, 4}, "inside"},
		{2, 2, {1, 2, 7, 8}, "up to the last element"},
		{3, 2, {1, 2, 3, 4}, "would pass the end: nothing"},
		{9, 1, {1, 2, 3, 4}, "starts past the end: nothing"},
		{0, 0, {1, 2, 3, 4}, "nothing to copy"},
	};
	for (const Case& c : cases)
	{
		Vector<int> vec{1, 2, 3, 4};
		vec.Copy(c.at, src, c.count);
		std::vector<int> got((int*)vec, (int*)vec + vec.Size());
		EXPECT_EQ(got, c.after) << c.why;
	}
	Vector<int> vec{1, 2, 3, 4};
	Vector<int> from{5, 6};
	vec.Copy(1, from, 2);
	EXPECT_EQ(vec[1], 5);
	EXPECT_EQ(vec[2], 6);
	// The target has room for three, but the source holds two, so this too copies nothing.
	vec.Copy(0, from, 3); // more than the source holds
	EXPECT_EQ(vec[0], 1);
}

TEST_F(VectorTracked, ElementsSurviveGrowthShrinkInsertAndRemove)
{
	Vector<Tracked> vec = MakeTracked({}, 3);
	std::vector<int> expected;
	for (int i = 0; i < 20; ++i)
	{
		vec.Push(Tracked(i));
		expected.push_back(i);
	}
	EXPECT_EQ(Values(vec), expected);

	vec.Insert(0, Tracked(100));
	vec.Insert(10, Tracked(101));
	// An index past the end appends, as the push_back in the mirror shows.
	vec.Insert(500, Tracked(102));
	expected.insert(expected.begin(), 100);
	// The mirror must follow the same order: index 10 already counts the element put in at the
	// front.
	expected.insert(expected.begin() + 10, 101);
	expected.push_back(102);
	EXPECT_EQ(Values(vec), expected);

	// The later index goes first; removing index 0 before it would move 101 down to index 9.
	EXPECT_EQ(vec.Remove(10).Value(), 101);
	EXPECT_EQ(vec.Remove(0).Value(), 100);
	// Nothing is removed here: a default element comes back, and the comparison below confirms the
	// rest is intact.
	EXPECT_EQ(vec.Remove(999).Value(), -1);
	expected.erase(expected.begin() + 10);
	expected.erase(expected.begin());
	EXPECT_EQ(Values(vec), expected);

	for (int i = 0; i < 15; ++i)
	{
		EXPECT_EQ(vec.Pop().Value(), expected.back());
		expected.pop_back();
	}
	EXPECT_EQ(Values(vec), expected);
	vec.Pop(2);
	expected.resize(expected.size() - 2);
	EXPECT_EQ(Values(vec), expected);

	vec.Resize(10);
	EXPECT_EQ(vec[9].Value(), -1) << "a new tail is default-constructed";
	// Pops have left the elements 0, 1 and 2, so cutting back to two must keep the first two of
	// them.
	vec.Resize(2);
	EXPECT_EQ(Values(vec), (std::vector<int>{0, 1}));
	vec.ExactSize();
	vec.Clear();
	EXPECT_EQ(vec.Size(), 0u);
}

TEST_F(VectorTracked, PushFromItsOwnStorage)
{
	Vector<Tracked> vec = MakeTracked({1, 2, 3}, 2);
	// Source and target are one object, so the number to append has to be settled before the size
	// changes.
	vec.Push(vec);
	EXPECT_EQ(Values(vec), (std::vector<int>{1, 2, 3, 1, 2, 3}));
	vec.Push((const Tracked*)vec, 3); // the source lies in the storage being replaced
	EXPECT_EQ(Values(vec), (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
	// Nine elements fill all but one of ten slots, so this push grows, and the reference passed in
	// points into the old storage. The value must be taken before that storage goes.
	vec.Push(vec[0]);
	EXPECT_EQ(vec[9].Value(), 1);
	vec += {Tracked(4)};
	vec += Tracked(5);
	EXPECT_EQ(vec[10].Value(), 4);
	EXPECT_EQ(vec[11].Value(), 5);
}

TEST_F(VectorTracked, CopiesAreDeepAndMovesZeroTheSource)
{
	Vector<Tracked> a = MakeTracked({1, 2, 3}, 4);
	Vector<Tracked> b(a);
	EXPECT_EQ(ShapeOf(b), ShapeOf(a)) << "a copy keeps the slot count and stride";
	b[0] = Tracked(9);
	EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
	EXPECT_EQ(Values(b), (std::vector<int>{9, 2, 3}));

	// The alias makes source and target the same object; releasing the target's storage first
	// would destroy what is to be assigned.
	Vector<Tracked>& same = a;
	a = same;
	EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
	a = std::move(same);
	EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));

	b = a;
	EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 3}));
	Vector<Tracked> c(std::move(a));
	EXPECT_EQ(ShapeOf(a), (Shape{0, 0, 0}));
	EXPECT_EQ((Tracked*)a, nullptr);
	b = std::move(c);
	EXPECT_EQ(ShapeOf(c), (Shape{0, 0, 0}));
	EXPECT_EQ((Tracked*)c, nullptr);
	EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 3}));

	Vector<Tracked> empty;
	// Copying a vector that has no storage must not allocate any.
	Vector<Tracked> emptyCopy(empty);
	EXPECT_EQ((Tracked*)emptyCopy, nullptr);
	b = empty;
	EXPECT_EQ(b.Size(), 0u);

	const Tracked raw[] = {Tracked(6), Tracked(7)};
	Vector<Tracked> fromRaw(raw, 2, 3);
	// Construction from an array adds one stride of spare slots to its length: 2 + 3 = 5.
	EXPECT_EQ(ShapeOf(fromRaw), (Shape{5, 2, 3}));
	EXPECT_EQ(Values(fromRaw), (std::vector<int>{6, 7}));
}
