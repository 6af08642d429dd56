#include "nqs/BaseObj.h"
#include "nqs/GC.h"
#include "nqs/Log.h"
#include "nqs/Raise.h"
#include "nqs/system/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nqs;

namespace
{
	// Every deletion is recorded: which object, and whether it happened on the
	// test's own thread. Destructors may run on the collector thread.
	std::mutex recordLock;
	std::vector<int> deletedTags;
	std::atomic<int> deletedCount{0};
	std::atomic<int> deletedOnTestThread{0};
	std::thread::id testThread;

	class Counted : public BaseObj
	{
	public:
		int tag;
		bool pinned;

		explicit Counted(int tag = 0, bool pinned = false)
			: tag(tag), pinned(pinned)
		{
			AddType("Counted");
		}

		~Counted() override
		{
			std::lock_guard guard(recordLock);
			deletedTags.push_back(tag);
			++deletedCount;
			if (std::this_thread::get_id() == testThread)
				++deletedOnTestThread;
		}
	};

	// Always made in the same place, so a new one has a deleted one's address.
	class Reborn : public BaseObj
	{
	public:
		static void* operator new(size_t)
		{
			return storage;
		}
		static void operator delete(void*)
		{
		}
		alignas(std::max_align_t) static inline unsigned char storage[256];
	};
	static_assert(sizeof(Reborn) <= sizeof(Reborn::storage));

	std::vector<int> DeletedTags()
	{
		std::lock_guard guard(recordLock);
		return deletedTags;
	}

	// The rules every test runs under. Pinned objects are refused; the second
	// rule only counts how often it is asked, so it shows that a refusal ends
	// the questioning. Rules cannot be removed, so they stay harmless to every
	// object that is not pinned.
	std::atomic<int> countingCalls{0};

	bool KeepPinned(BaseObj* obj)
	{
		Counted* counted = dynamic_cast<Counted*>(obj);
		return !(counted && counted->pinned);
	}

	bool CountCalls(BaseObj*)
	{
		++countingCalls;
		return true;
	}

	// Waits until the condition holds, with a generous bound that only turns a
	// hang into a failure.
	template<typename F>
	bool WaitFor(F condition)
	{
		for (int i = 0; i < 60000; ++i)
		{
			if (condition())
				return true;
			Thread::SleepFor(1);
		}
		return condition();
	}

	int ThreadCount()
	{
		int count = 0;
		DIR* dir = ::opendir("/proc/self/task");
		if (!dir)
			return -1;
		while (dirent* entry = ::readdir(dir))
			if (entry->d_name[0] != '.')
				++count;
		::closedir(dir);
		return count;
	}

	class GCTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testThread = std::this_thread::get_id();
			GC::Stop();
			GC::Dump();
			GC::SetMax(10);
			GC::AddLogic(KeepPinned);
			GC::AddLogic(CountCalls);
			{
				std::lock_guard guard(recordLock);
				deletedTags.clear();
			}
			deletedCount = 0;
			deletedOnTestThread = 0;
			countingCalls = 0;
			(void)Log::GetLastLog();
		}

		void TearDown() override
		{
			GC::Stop();
			GC::Dump();
			GC::SetMax(10);
			if (GC::GetStride() != 1000)
				GC::SetStride(1000);
		}
	};
}

TEST_F(GCTest, EachPollDeletesAtMostMax)
{
	struct Row
	{
		int count;
		UInt_64 max;
		std::vector<int> perPoll;
	};
	const Row rows[] = {
		{25, 10, {10, 10, 5, 0}},
		{7, 3, {3, 3, 1, 0}},
		{4, 10, {4, 0}},
		{2, 0, {0, 0}},
	};
	for (const Row& row : rows)
	{
		GC::SetMax(row.max);
		EXPECT_EQ(GC::GetMax(), row.max);
		for (int i = 0; i < row.count; ++i)
			GC::Add(new Counted(i));
		ASSERT_EQ(GC::Size(), (UInt_64)row.count);
		int left = row.count;
		for (UInt_64 poll = 0; poll < row.perPoll.size(); ++poll)
		{
			int before = deletedCount;
			GC::Poll();
			EXPECT_EQ(deletedCount - before, row.perPoll[poll]) << row.count << " objects, max " << row.max << ", poll " << poll;
			left -= row.perPoll[poll];
			EXPECT_EQ(GC::Size(), (UInt_64)left);
		}
		GC::Dump();
	}
}

TEST_F(GCTest, RemovalSwapsWithTheLastObject)
{
	struct Row
	{
		int count;
		std::vector<int> order;
		const char* why;
	};
	const Row rows[] = {
		{3, {0, 2, 1}, "P, Q, R: P goes, R takes its place and goes, then Q"},
		{4, {0, 3, 2, 1}, "the last object always moves to the front position"},
		{1, {0}, "a single object"},
	};
	for (const Row& row : rows)
	{
		{
			std::lock_guard guard(recordLock);
			deletedTags.clear();
		}
		for (int i = 0; i < row.count; ++i)
			GC::Add(new Counted(i));
		GC::Poll();
		EXPECT_EQ(DeletedTags(), row.order) << row.why;
		EXPECT_EQ(GC::Size(), 0u);
	}
}

TEST_F(GCTest, ARefusingRuleKeepsTheObjectUntilStop)
{
	GC::Add(new Counted(1, true));
	GC::Add(new Counted(2));
	GC::Poll();
	EXPECT_EQ(DeletedTags(), std::vector<int>({2}));
	EXPECT_EQ(countingCalls, 1) << "after a refusal the later rules are not asked";
	GC::Poll();
	EXPECT_EQ(GC::Size(), 1u) << "kept across polls";
	EXPECT_EQ(deletedCount, 1);

	GC::Start();
	ASSERT_TRUE(GC::IsRunning());
	GC::Stop();
	EXPECT_FALSE(GC::IsRunning());
	EXPECT_EQ(DeletedTags(), std::vector<int>({2, 1})) << "the final sweep ignores the rules";
	EXPECT_EQ(GC::Size(), 0u);
	EXPECT_EQ(deletedOnTestThread, 1) << "the final sweep runs on the collector thread";
}

namespace
{
	bool AllowEverything(BaseObj*)
	{
		return true;
	}
}

TEST_F(GCTest, ARuleIsRegisteredOnce)
{
	EXPECT_TRUE(GC::HasLogic(KeepPinned));
	EXPECT_FALSE(GC::AddLogic(KeepPinned));
	EXPECT_FALSE(GC::HasLogic(AllowEverything));
	EXPECT_TRUE(GC::AddLogic(AllowEverything));
	EXPECT_TRUE(GC::HasLogic(AllowEverything));
	EXPECT_FALSE(GC::AddLogic(AllowEverything));
	EXPECT_FALSE(GC::AddLogic(nullptr)) << "null is no rule";
	EXPECT_FALSE(GC::HasLogic(nullptr));
}

TEST_F(GCTest, AnObjectIsListedOnce)
{
	Counted* obj = new Counted(9);
	GC::Add(obj);
	GC::Add(nullptr);
	EXPECT_EQ(GC::Size(), 1u);
	EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS) << "adding is silent";

	GC::Add(obj);
	EXPECT_EQ(GC::Size(), 1u);
	Log log = Log::GetLastLog();
	EXPECT_EQ(log.GetType(), ERR);
	EXPECT_EQ(log.GetCode(), 1u);
	EXPECT_TRUE(log.HasTags({"NQS", "src/GC.cpp", "Add"})) << log.ToStr();
	Str_8 expected = Str_8(obj->GetTypeId()) + " object with address of, \"" +
		Str_8::FromNum((UInt_64)(std::uintptr_t)obj) + "\" is already in garbage.";
	EXPECT_EQ(log.GetMsg(), expected);

	GC::Dump();
	EXPECT_EQ(deletedCount, 1) << "deleted once";
}

// The duplicate check follows the list through growth, swaps and removals:
// every object still listed is refused a second time, however it moved, and
// none that has gone is taken for listed.
TEST_F(GCTest, TheDuplicateCheckFollowsTheListThroughSwapsAndRemovals)
{
	const int count = 3000; // past the list's stride of 1000, and many rehashes of the check
	std::vector<Counted*> objects;
	for (int i = 0; i < count; ++i)
	{
		objects.push_back(new Counted(i, i % 3 != 0));
		GC::Add(objects.back());
	}
	ASSERT_EQ(GC::Size(), (UInt_64)count);
	(void)Log::GetLastLog();

	// A third goes, the rest is pinned; each removal moves the last object forward.
	GC::SetMax(count);
	GC::Poll();
	const UInt_64 pinned = count - count / 3;
	ASSERT_EQ(GC::Size(), pinned);
	UInt_64 refused = 0;
	for (int i = 0; i < count; ++i)
	{
		if (i % 3 == 0)
			continue;
		GC::Add(objects[i]);
		refused += Log::GetLastLog().GetType() == ERR;
	}
	EXPECT_EQ(refused, pinned) << "every pinned object, wherever the swaps put it, is still listed";
	EXPECT_EQ(GC::Size(), pinned);

	// New objects, some perhaps where deleted ones were, are listed without complaint.
	for (int i = 0; i < count; ++i)
		GC::Add(new Counted(count + i));
	EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS);
	EXPECT_EQ(GC::Size(), pinned + count);
	GC::Dump();
	EXPECT_EQ(deletedCount, 2 * count);
}

// An object placed where a deleted one lay is a new object, whether the old one
// went by a poll or by a dump.
TEST_F(GCTest, AnAddressFreedByDeletionMayBeListedAgain)
{
	for (bool byDump : {false, true})
	{
		Reborn* first = new Reborn;
		GC::Add(first);
		if (byDump)
			GC::Dump();
		else
			GC::Poll();
		ASSERT_EQ(GC::Size(), 0u);
		Reborn* second = new Reborn;
		ASSERT_EQ((void*)second, (void*)first);
		(void)Log::GetLastLog();
		GC::Add(second);
		EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS) << (byDump ? "after a dump" : "after a poll");
		EXPECT_EQ(GC::Size(), 1u);
		GC::Dump();
	}
}

TEST_F(GCTest, SetStrideDeletesEverythingAndStartsAnEmptyList)
{
	for (int i = 0; i < 7; ++i)
		GC::Add(new Counted(i, i == 3));
	EXPECT_EQ(GC::GetStride(), 1000u);
	GC::SetStride(5);
	EXPECT_EQ(deletedCount, 7) << "pinned or not";
	EXPECT_EQ(GC::Size(), 0u);
	EXPECT_EQ(GC::GetStride(), 5u);
	GC::Add(new Counted(7));
	EXPECT_EQ(GC::Size(), 1u);
}

TEST_F(GCTest, StartTwiceStartsOneThreadAndStopWhenStoppedDoesNothing)
{
	GC::Add(new Counted(1));
	GC::Stop();
	EXPECT_EQ(deletedCount, 0) << "a stopped collector deletes nothing";
	EXPECT_EQ(GC::Size(), 1u);

	int before = ThreadCount();
	ASSERT_GT(before, 0);
	GC::Start();
	GC::Start();
	EXPECT_TRUE(GC::IsRunning());
	EXPECT_EQ(ThreadCount(), before + 1);
	GC::Stop();
	EXPECT_FALSE(GC::IsRunning());
	EXPECT_EQ(deletedCount, 1);
}

TEST_F(GCTest, TheRunningCollectorDeletesOnItsOwnThread)
{
	constexpr int OBJECTS = 3000;
	GC::SetMax(50);
	GC::Start();
	// Added while the collector polls, so the two threads meet on the list.
	for (int i = 0; i < OBJECTS; ++i)
		GC::Add(new Counted(i));
	EXPECT_TRUE(WaitFor([] { return deletedCount > 0; })) << "polls delete without being asked";
	GC::Stop();
	EXPECT_EQ(deletedCount, OBJECTS) << "each object deleted exactly once";
	EXPECT_EQ(deletedOnTestThread, 0);
	EXPECT_EQ(GC::Size(), 0u);
}

namespace
{
	// Calls back into the collector from its destructor, on the collector thread.
	class Parent : public Counted
	{
	public:
		explicit Parent(int tag)
			: Counted(tag)
		{
			AddType("Parent");
		}

		~Parent() override
		{
			GC::Add(new Counted(tag + 100));
			(void)GC::Size();
			(void)GC::HasLogic(KeepPinned);
			// The collector cannot wait for itself: both do nothing here.
			GC::Stop();
			GC::Start();
		}
	};
}

TEST_F(GCTest, DestructorsMayCallBackIntoTheCollector)
{
	GC::Start();
	for (int i = 0; i < 3; ++i)
		GC::Add(new Parent(i));
	EXPECT_TRUE(WaitFor([] { return deletedCount >= 3; }));
	EXPECT_TRUE(GC::IsRunning()) << "Stop from a destructor did not end the collector";
	GC::Stop();
	EXPECT_EQ(deletedCount, 6) << "the parents and the children they listed";
	EXPECT_EQ(GC::Size(), 0u);
}

namespace
{
	class DumpsOnDelete : public Counted
	{
	public:
		explicit DumpsOnDelete(int tag)
			: Counted(tag)
		{
		}

		~DumpsOnDelete() override
		{
			GC::Dump();
		}
	};

	bool DumpWhenAskedAboutADumper(BaseObj* obj)
	{
		if (obj->HasType("Dumper"))
			GC::Dump();
		return true;
	}

	class Dumper : public Counted
	{
	public:
		explicit Dumper(int tag)
			: Counted(tag)
		{
			AddType("Dumper");
		}
	};
}

TEST_F(GCTest, ADumpFromADestructorDeletesNothingTwice)
{
	GC::Add(new DumpsOnDelete(0));
	GC::Add(new Counted(1));
	GC::Add(new Counted(2));
	GC::Dump();
	EXPECT_EQ(deletedCount, 3);
	// The first object's own record comes last: its destructor body, which
	// dumps the others, runs before the part that records it.
	EXPECT_EQ(DeletedTags(), std::vector<int>({1, 2, 0}));
	EXPECT_EQ(GC::Size(), 0u);
}

TEST_F(GCTest, ARuleThatEmptiesTheListEndsThePoll)
{
	GC::AddLogic(DumpWhenAskedAboutADumper);
	GC::Add(new Counted(0));
	GC::Add(new Dumper(1));
	GC::Add(new Counted(2));
	GC::Poll();
	EXPECT_EQ(deletedCount, 3);
	EXPECT_EQ(GC::Size(), 0u);
}

TEST_F(GCTest, AProcessEndingWithTheCollectorRunningStillEnds)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			::alarm(60); // only turns a hang into a failure
			GC::Start();
			std::exit(0);
		},
		::testing::ExitedWithCode(0), "");
}
