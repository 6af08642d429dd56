#include "nqs/system/Thread.h"

#include "nqs/Raise.h"
#include "nqs/system/CPU.h"

#include <atomic>
#include <ctime>
#include <unistd.h>

namespace nqs
{
	UInt_32 Thread::mainId = (UInt_32)Thread::GetCurrentId();

	namespace
	{
		// What the new thread needs to run, shared by the two threads for a moment:
		// the creator records the identifier, then opens the gate; the new thread
		// waits at the gate before it calls `cb`. Whichever side lets go last is
		// done with the record, so neither side touches it after the other may
		// have freed it.
		struct StartRecord
		{
			UInt_32 (*cb)(void*);
			void* args;
			std::atomic<UInt_32> open{0};
			std::atomic<UInt_32> holders{2};
			StartRecord* next = nullptr;
		};

		// Records the new threads were the last to let go of. A thread's first
		// free makes the allocator set up an arena of its own for that thread, at
		// the cost of a large mapping, only to release one small record: the
		// thread hands the record here instead, and the next thread that starts,
		// waits for or lets go of a thread frees it.
		std::atomic<StartRecord*> released{nullptr};

		void FreeReleased()
		{
			StartRecord* record = released.exchange(nullptr, std::memory_order_acquire);
			while (record)
			{
				StartRecord* next = record->next;
				delete record;
				record = next;
			}
		}

		// `started` is true on the new thread.
		void LetGo(StartRecord* record, bool started)
		{
			if (record->holders.fetch_sub(1, std::memory_order_acq_rel) != 1)
				return;
			if (!started)
			{
				delete record;
				return;
			}
			record->next = released.load(std::memory_order_relaxed);
			while (!released.compare_exchange_weak(record->next, record, std::memory_order_release, std::memory_order_relaxed))
				;
		}

		// A requested stack smaller than the system can run a thread on is raised
		// to that minimum, so the thread still starts.
		UInt_64 UsableStackSize(UInt_64 requested)
		{
			long least = ::sysconf(_SC_THREAD_STACK_MIN);
			if (least > 0 && requested < (UInt_64)least)
				return (UInt_64)least;
			return requested;
		}
	}

	Thread::Thread(UInt_64 stackSize)
		: stackSize(stackSize), hdl(0), id(0)
	{
	}

	Thread::Thread(const Thread& thread)
		: stackSize(thread.stackSize), hdl(0), id(0)
	{
	}

	Thread& Thread::operator=(const Thread& thread)
	{
		if (this == &thread)
			return *this;
		// An attached thread is not waited for, but it is let go: once its handle
		// is dropped nobody can join it, and a joinable thread that is never
		// joined keeps its stack and exit state until the process ends.
		Detach();
		stackSize = thread.stackSize;
		hdl = 0;
		id = 0;
		return *this;
	}

	Thread::~Thread()
	{
		Join(4294967295);
	}

	void Thread::Start(UInt_32 (*cb)(void*), void* args)
	{
		// Starting over an attached thread would lose the only handle that can
		// wait for it; and a null function has nothing to run.
		if (hdl || !cb)
			return;
		FreeReleased();

		// A non-zero stack size is honoured: a caller who asks for one means it.
		pthread_attr_t attr;
		pthread_attr_t* attrs = nullptr;
		if (stackSize && ::pthread_attr_init(&attr) == 0)
		{
			attrs = &attr;
			if (::pthread_attr_setstacksize(&attr, UsableStackSize(stackSize)) != 0)
			{
				::pthread_attr_destroy(&attr);
				attrs = nullptr;
			}
		}

		StartRecord* record = new StartRecord{cb, args};
		THandle created = 0;
		int error = ::pthread_create(&created, attrs, Redirect, record);
		if (attrs)
			::pthread_attr_destroy(attrs);
		if (error)
		{
			delete record;
			return;
		}

		hdl = created;
		id = (UInt_64)created;
		record->open.store(1, std::memory_order_release);
		record->open.notify_one();
		LetGo(record, false);
	}

	void* Thread::Redirect(void* args)
	{
		StartRecord* record = (StartRecord*)args;
		record->open.wait(0, std::memory_order_acquire);
		UInt_32 (*cb)(void*) = record->cb;
		void* cbArgs = record->args;
		LetGo(record, true);
		return (void*)(UInt_64)cb(cbArgs);
	}

	bool Thread::Join(UInt_32 timeout)
	{
		(void)timeout;
		if (!hdl)
			return false;
		int error = ::pthread_join(hdl, nullptr);
		hdl = 0;
		FreeReleased();
		if (error)
		{
			NQS_RAISE(ERR, 1, ErrnoMsg("Failed to wait for thread with error #", error));
			return false;
		}
		// The thread has ended; the platform may hand its identifier to a new one.
		id = 0;
		return true;
	}

	void Thread::Detach()
	{
		if (!hdl)
			return;
		::pthread_detach(hdl);
		hdl = 0;
		FreeReleased();
	}

	UInt_64 Thread::GetStackSize() const
	{
		return stackSize;
	}

	THandle Thread::GetHandle() const
	{
		return hdl;
	}

	UInt_64 Thread::GetId() const
	{
		return id;
	}

	bool Thread::IsValid() const
	{
		return hdl != 0;
	}

	bool Thread::IsCurrent() const
	{
		return id && id == GetCurrentId();
	}

	UInt_32 Thread::GetMainId()
	{
		return mainId;
	}

	UInt_64 Thread::GetCurrentId()
	{
		return (UInt_64)::pthread_self();
	}

	void Thread::SleepFor(UInt_32 miliseconds)
	{
		timespec span = {(time_t)(miliseconds / 1000), (long)(miliseconds % 1000) * 1000000L};
		::nanosleep(&span, nullptr);
	}

	float Thread::HardSleepFor(float seconds)
	{
		float freq = (float)CPU::GetTSC_Freq();
		UInt_64 start = CPU::GetTSC();
		float elapsed;
		do
			elapsed = (float)(CPU::GetTSC() - start) / freq;
		while (seconds >= elapsed);
		return elapsed;
	}
}
