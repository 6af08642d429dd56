#include "nqs/Log.h"
#include "nqs/Raise.h"
#include "nqs/system/Mutex.h"
#include "nqs/system/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using namespace nqs;

namespace
{
	// Waits for a condition another thread makes true. The bound is generous and
	// only turns a hang into a failure; nothing here measures time.
	class Signal
	{
	private:
		std::mutex lock;
		std::condition_variable changed;
		bool raised = false;

	public:
		void Raise()
		{
			std::lock_guard guard(lock);
			raised = true;
			changed.notify_all();
		}

		bool Wait()
		{
			std::unique_lock guard(lock);
			return changed.wait_for(guard, std::chrono::seconds(60), [this] { return raised; });
		}
	};

	// A thread held until `go` is raised, which then raises `done`: its handle
	// stays valid for as long as the test needs.
	struct Gate
	{
		Signal go;
		Signal done;
	};

	UInt_32 HoldAtGate(void* args)
	{
		Gate* gate = (Gate*)args;
		gate->go.Wait();
		gate->done.Raise();
		return 0;
	}

	struct Probe
	{
		Thread* self = nullptr;
		std::atomic<bool> ran{false};
		std::atomic<bool> currentInside{false};
		std::atomic<UInt_64> idInside{0};
	};

	UInt_32 RecordSelf(void* args)
	{
		Probe* probe = (Probe*)args;
		probe->currentInside = probe->self->IsCurrent();
		probe->idInside = Thread::GetCurrentId();
		probe->ran = true;
		return 7;
	}

	void ClearLog()
	{
		(void)Log::GetLastLog();
	}
}

TEST(Thread, JoinWaitsOnceAndThenTheObjectIsIdle)
{
	ClearLog();
	Thread idle(0);
	EXPECT_FALSE(idle.IsValid());
	EXPECT_FALSE(idle.Join(0));
	EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS) << "joining an idle object raises nothing";

	Probe probe;
	Thread thread(0);
	probe.self = &thread;
	thread.Start(RecordSelf, &probe);
	ASSERT_TRUE(thread.IsValid());
	EXPECT_TRUE(thread.Join(4294967295));
	EXPECT_TRUE(probe.ran) << "Join returns only after the function ran";
	EXPECT_FALSE(thread.IsValid());
	EXPECT_FALSE(thread.Join(4294967295)) << "a second Join has nothing to wait for";
}

TEST(Thread, DetachLetsTheThreadRunOnItsOwn)
{
	Gate gate;
	Thread thread(0);
	thread.Start(HoldAtGate, &gate);
	ASSERT_TRUE(thread.IsValid());
	thread.Detach();
	EXPECT_FALSE(thread.IsValid());
	EXPECT_EQ(thread.GetHandle(), (THandle)0);
	EXPECT_FALSE(thread.Join(4294967295)) << "a detached thread is not waited for";
	gate.go.Raise();
	EXPECT_TRUE(gate.done.Wait()) << "the detached thread still runs to its end";
}

TEST(Thread, IsCurrentIsTrueOnTheStartedThreadFromItsFirstInstruction)
{
	// Repeated so that a late recording of the identifier has many chances to show.
	for (int round = 0; round < 25; ++round)
	{
		Probe probe;
		Thread thread(0);
		probe.self = &thread;
		thread.Start(RecordSelf, &probe);
		ASSERT_TRUE(thread.IsValid());
		EXPECT_FALSE(thread.IsCurrent()) << "not on the controlling thread";
		EXPECT_EQ(thread.GetId(), (UInt_64)thread.GetHandle());
		ASSERT_TRUE(thread.Join(0));
		EXPECT_TRUE(probe.currentInside) << "round " << round;
		EXPECT_NE(probe.idInside.load(), Thread::GetCurrentId());
	}
}

TEST(Thread, MainIdIsTheLowHalfOfTheInitialisingThread)
{
	// The statics are built on the thread that runs main, which runs the tests.
	EXPECT_EQ(Thread::GetMainId(), (UInt_32)Thread::GetCurrentId());
}

TEST(Thread, CopiesKeepOnlyTheStackSize)
{
	Probe probe;
	Thread running(1 << 20);
	probe.self = &running;
	running.Start(RecordSelf, &probe);
	ASSERT_TRUE(running.IsValid());

	Thread copy(running);
	Thread assigned(0);
	assigned = running;
	for (const Thread* t : {&copy, &assigned})
	{
		EXPECT_EQ(t->GetStackSize(), (UInt_64)(1 << 20));
		EXPECT_FALSE(t->IsValid());
		EXPECT_EQ(t->GetId(), 0u);
		EXPECT_FALSE(t->IsCurrent());
	}
	EXPECT_TRUE(running.IsValid()) << "the source keeps its thread";
	EXPECT_TRUE(running.Join(0));
}

TEST(Thread, AssigningOverAnAttachedObjectLetsItsThreadGo)
{
	// The thread is held at a gate, so its handle stays valid while the test
	// asks whether it can still be joined.
	Gate gate;
	Thread target(0);
	target.Start(HoldAtGate, &gate);
	ASSERT_TRUE(target.IsValid());
	THandle handle = target.GetHandle();

	target = Thread(1 << 20);
	EXPECT_FALSE(target.IsValid());
	EXPECT_EQ(target.GetStackSize(), (UInt_64)(1 << 20));
	// Detached, its resources go when it ends; a joinable thread whose only
	// handle was just dropped would keep them until the process ends.
	int state = -1;
	pthread_attr_t attr;
	ASSERT_EQ(::pthread_getattr_np(handle, &attr), 0);
	::pthread_attr_getdetachstate(&attr, &state);
	::pthread_attr_destroy(&attr);
	EXPECT_EQ(state, PTHREAD_CREATE_DETACHED) << "the dropped thread is detached, not left joinable";

	gate.go.Raise();
	EXPECT_TRUE(gate.done.Wait()) << "the thread still runs to its end";
	if (state == PTHREAD_CREATE_JOINABLE)
		::pthread_join(handle, nullptr);
}

TEST(Thread, ARequestedStackSizeIsApplied)
{
	struct Row
	{
		UInt_64 requested;
		const char* why;
	};
	const Row rows[] = {
		{8u << 20, "larger than the default"},
		{1, "below the system minimum: raised to it, the thread still starts"},
	};
	for (const Row& row : rows)
	{
		struct Seen
		{
			std::atomic<UInt_64> size{0};
		} seen;
		auto body = [](void* args) -> UInt_32 {
			pthread_attr_t attr;
			size_t size = 0;
			if (::pthread_getattr_np(::pthread_self(), &attr) == 0)
			{
				::pthread_attr_getstacksize(&attr, &size);
				::pthread_attr_destroy(&attr);
			}
			((Seen*)args)->size = size;
			return 0;
		};
		Thread thread(row.requested);
		thread.Start(body, &seen);
		ASSERT_TRUE(thread.IsValid()) << row.why;
		ASSERT_TRUE(thread.Join(0)) << row.why;
		EXPECT_GE(seen.size.load(), row.requested) << row.why;
	}
}

TEST(Thread, AFailedWaitRaisesTheErrorNumberTheCallReturned)
{
	// The thread is detached behind the object's back, so the wait is refused;
	// it is held at a gate until then, so its handle stays valid.
	Gate gate;
	Thread thread(0);
	thread.Start(HoldAtGate, &gate);
	ASSERT_TRUE(thread.IsValid());
	ASSERT_EQ(::pthread_detach(thread.GetHandle()), 0);
	ClearLog();

	EXPECT_FALSE(thread.Join(4294967295));
	EXPECT_FALSE(thread.IsValid()) << "idle afterwards in every case";
	Log log = Log::GetLastLog();
	EXPECT_EQ(log.GetType(), ERR);
	EXPECT_EQ(log.GetCode(), 1u);
	EXPECT_TRUE(log.HasTags({"NQS", "src/system/Thread.cpp", "Join"})) << log.ToStr();
	EXPECT_EQ(log.GetMsg(), ErrnoMsg("Failed to wait for thread with error #", EINVAL));

	gate.go.Raise();
	EXPECT_TRUE(gate.done.Wait());
}

TEST(Thread, ANullFunctionStartsNothing)
{
	Thread thread(0);
	thread.Start(nullptr, nullptr);
	EXPECT_FALSE(thread.IsValid());
}

namespace
{
	// SleepFor is one call of the platform's nanosleep. While a test thread
	// records, this program's own nanosleep stands in for the platform's: it
	// keeps the request and returns at once, so the exact request is seen
	// without sleeping. Every other call goes straight to the kernel.
	thread_local bool recordingSleeps = false;
	int sleepCalls = 0;
	timespec lastSleep = {-1, -1};
}

extern "C" int nanosleep(const timespec* request, timespec* remaining)
{
	if (recordingSleeps)
	{
		++sleepCalls;
		lastSleep = *request;
		return 0;
	}
	return (int)::syscall(SYS_nanosleep, request, remaining);
}

TEST(Thread, SleepForAsksForWholeSecondsAndTheRestInNanoseconds)
{
	struct Row
	{
		UInt_32 miliseconds;
		time_t seconds;
		long nanoseconds;
	};
	const Row rows[] = {
		{1500, 1, 500000000},
		{0, 0, 0},
		{1, 0, 1000000},
		{999, 0, 999000000},
		{1000, 1, 0},
		{4294967295u, 4294967, 295000000},
	};
	for (const Row& row : rows)
	{
		sleepCalls = 0;
		lastSleep = {-1, -1};
		recordingSleeps = true;
		Thread::SleepFor(row.miliseconds);
		recordingSleeps = false;
		EXPECT_EQ(sleepCalls, 1) << row.miliseconds << " ms: one sleep";
		EXPECT_EQ(lastSleep.tv_sec, row.seconds) << row.miliseconds << " ms";
		EXPECT_EQ(lastSleep.tv_nsec, row.nanoseconds) << row.miliseconds << " ms";
	}
}

TEST(Mutex, FlagsFollowInitialisationAndLocking)
{
	Mutex mutex;
	EXPECT_FALSE(mutex.IsInitialized());
	EXPECT_FALSE(mutex.IsLocked());

	mutex.UnInitialize();
	EXPECT_FALSE(mutex.IsInitialized()) << "nothing to destroy";

	mutex.Initialize();
	mutex.Initialize();
	EXPECT_TRUE(mutex.IsInitialized());

	mutex.Unlock();
	EXPECT_FALSE(mutex.IsLocked()) << "unlocking a free mutex does nothing";

	mutex.Lock();
	EXPECT_TRUE(mutex.IsLocked());
	mutex.Unlock();
	EXPECT_FALSE(mutex.IsLocked());

	mutex.UnInitialize();
	EXPECT_FALSE(mutex.IsInitialized());
}

namespace
{
	// Locks the mutex on another thread and reports whether it got it, so a
	// mutex left held by the test thread shows as a failure, not a hang: the
	// test thread then lets go and the helper finishes.
	struct Taker
	{
		Mutex* mutex;
		Signal taken;
	};

	UInt_32 TakeAndRelease(void* args)
	{
		Taker* taker = (Taker*)args;
		taker->mutex->Lock();
		taker->taken.Raise();
		taker->mutex->Unlock();
		return 0;
	}

	bool FreeForAnotherThread(Mutex& mutex)
	{
		Taker taker{&mutex, {}};
		Thread thread(0);
		thread.Start(TakeAndRelease, &taker);
		bool free = taker.taken.Wait();
		if (!free)
			mutex.Unlock();
		thread.Join(0);
		return free;
	}
}

TEST(Mutex, TheHolderLocksAgainAtOnceAndOneUnlockFreesIt)
{
	Mutex mutex;
	mutex.Initialize();
	mutex.Lock();
	mutex.Lock();
	EXPECT_TRUE(mutex.IsLocked());
	mutex.Unlock();
	EXPECT_FALSE(mutex.IsLocked());
	EXPECT_TRUE(FreeForAnotherThread(mutex));
}

TEST(Mutex, UnlockFromAThreadThatDoesNotHoldItReleasesNothing)
{
	Mutex mutex;
	mutex.Initialize();
	mutex.Lock();
	struct Other
	{
		Mutex* mutex;
		std::atomic<bool> sawLocked{false};
	} other{&mutex};
	auto body = [](void* args) -> UInt_32 {
		Other* o = (Other*)args;
		o->mutex->Unlock();
		o->sawLocked = o->mutex->IsLocked();
		return 0;
	};
	Thread thread(0);
	thread.Start(body, &other);
	ASSERT_TRUE(thread.Join(0));
	EXPECT_TRUE(other.sawLocked);
	EXPECT_TRUE(mutex.IsLocked());
	mutex.Unlock();
	EXPECT_FALSE(mutex.IsLocked());
	EXPECT_TRUE(FreeForAnotherThread(mutex));
}

TEST(Mutex, CopiesShareNothingWithTheirSource)
{
	Mutex source;
	source.Initialize();
	source.Lock();

	Mutex copied(source);
	EXPECT_FALSE(copied.IsInitialized());
	EXPECT_FALSE(copied.IsLocked());

	Mutex assigned;
	assigned = source;
	EXPECT_TRUE(assigned.IsInitialized()) << "assignment copies the flags";
	EXPECT_TRUE(assigned.IsLocked());
	// The copied locked flag names no holder of the fresh handle: any Unlock
	// clears it, and the handle was free all along.
	assigned.Unlock();
	EXPECT_FALSE(assigned.IsLocked());
	EXPECT_TRUE(FreeForAnotherThread(assigned));
	assigned.Lock();
	EXPECT_TRUE(assigned.IsLocked());
	assigned.Unlock();

	EXPECT_TRUE(source.IsLocked()) << "the source is untouched";
	source.Unlock();
	EXPECT_TRUE(FreeForAnotherThread(source));
}

namespace
{
	struct Shared
	{
		Mutex mutex;
		UInt_64 counter = 0;
		std::atomic<UInt_64> unlockedInside{0};
	};

	constexpr UInt_64 INCREMENTS = 20000;

	UInt_32 Increment(void* args)
	{
		Shared* shared = (Shared*)args;
		for (UInt_64 i = 0; i < INCREMENTS; ++i)
		{
			shared->mutex.Lock();
			if (!shared->mutex.IsLocked())
				++shared->unlockedInside;
			UInt_64 seen = shared->counter;
			shared->counter = seen + 1;
			shared->mutex.Unlock();
		}
		return 0;
	}
}

TEST(Mutex, GuardsACounterAcrossThreads)
{
	Shared shared;
	shared.mutex.Initialize();
	Thread threads[4] = {Thread(0), Thread(0), Thread(0), Thread(0)};
	for (Thread& t : threads)
		t.Start(Increment, &shared);
	for (Thread& t : threads)
		ASSERT_TRUE(t.Join(0));
	EXPECT_EQ(shared.counter, INCREMENTS * 4);
	EXPECT_EQ(shared.unlockedInside.load(), 0u);
	EXPECT_FALSE(shared.mutex.IsLocked());
}
