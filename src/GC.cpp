#include "nqs/GC.h"

#include "nqs/Raise.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nqs
{
	Array<GcLogic> GC::logic;
	// The list grows and shrinks a thousand pointers at a time, so steady
	// adding and deleting rarely reallocates.
	Vector<BaseObj*> GC::garbage((UInt_64)0, (UInt_64)1000);
	std::atomic<UInt_64> GC::max(10);
	Thread GC::thread(0);
	Mutex GC::mutex;
	std::atomic<bool> GC::running(false);

	namespace
	{
		// True on the thread that holds the collector's guard, for the length of
		// the call that took it. Rules and destructors run inside that call, so
		// their calls back into the collector find the guard theirs already.
		thread_local bool holdingList = false;

		// The collector naps between polls on this, so that Stop wakes it at once
		// instead of waiting out the rest of the nap. Defined before stopAtExit,
		// so it outlives the stop that runs at process end.
		struct Nap
		{
			std::mutex lock;
			std::condition_variable wake;
		} nap;

		// Set once the process is ending without Stop having been called.
		std::atomic<bool> processEnding(false);

		// Destroyed before the collector's own state (it is defined after it):
		// a collector still running at process end is ended here, otherwise the
		// thread's destructor would wait forever for a loop that never stops, and
		// the loop would go on using a list that no longer exists. As for every
		// object still listed at process end, nothing is deleted: destructors do
		// not run while the process is being torn down.
		struct StopAtExit
		{
			~StopAtExit()
			{
				processEnding.store(true);
				GC::Stop();
			}
		} stopAtExit;
	}

	class GC::ListLock
	{
	private:
		bool took;

	public:
		ListLock()
			: took(false)
		{
			if (!GC::running.load() || holdingList)
				return;
			GC::mutex.Lock();
			holdingList = true;
			took = true;
		}

		~ListLock()
		{
			if (!took)
				return;
			holdingList = false;
			GC::mutex.Unlock();
		}

		ListLock(const ListLock&) = delete;
		ListLock& operator=(const ListLock&) = delete;
	};

	void GC::Start()
	{
		if (running.load() || thread.IsCurrent())
			return;
		mutex.Initialize();
		running.store(true);
		thread.Start(GarbageCollectionThread, nullptr);
		// No thread, no collector: report the truth through IsRunning.
		if (!thread.IsValid())
			running.store(false);
	}

	void GC::Stop()
	{
		// On the collector thread itself (a rule or a destructor calling back)
		// there is nothing to wait for: the thread cannot wait for its own end.
		if (!running.load() || thread.IsCurrent())
			return;
		{
			// Taking the nap's lock orders this store before the collector's next
			// look at it, so the wake-up below cannot be missed.
			std::lock_guard guard(nap.lock);
			running.store(false);
		}
		nap.wake.notify_all();
		thread.Join(4294967295);
	}

	bool GC::IsRunning()
	{
		return running.load();
	}

	bool GC::HasLogic(GcLogic logicCb)
	{
		ListLock lock;
		for (UInt_64 i = 0; i < logic.Size(); ++i)
			if (logic[i] == logicCb)
				return true;
		return false;
	}

	bool GC::AddLogic(GcLogic logicCb)
	{
		if (!logicCb)
			return false;
		ListLock lock;
		if (HasLogic(logicCb))
			return false;
		logic.Push(logicCb);
		return true;
	}

	void GC::Add(BaseObj* obj)
	{
		if (!obj)
			return;
		Str_8 msg;
		{
			ListLock lock;
			if (!Has(obj))
			{
				garbage.Push(obj);
				return;
			}
			// Named while the guard is held: once it is released, the collector
			// may delete the object.
			msg = Str_8(obj->GetTypeId(), obj->GetTypeIdSize()) + " object with address of, \"" +
				Str_8::FromNum((UInt_64)(std::uintptr_t)obj) + "\" is already in garbage.";
		}
		NQS_RAISE(ERR, 1, msg);
	}

	void GC::SetMax(UInt_64 newMax)
	{
		max.store(newMax);
	}

	UInt_64 GC::GetMax()
	{
		return max.load();
	}

	void GC::SetStride(UInt_64 newStride)
	{
		ListLock lock;
		Dump();
		garbage = Vector<BaseObj*>((UInt_64)0, newStride);
	}

	UInt_64 GC::GetStride()
	{
		ListLock lock;
		return garbage.Stride();
	}

	UInt_64 GC::Size()
	{
		ListLock lock;
		return garbage.Size();
	}

	void GC::Poll()
	{
		ListLock lock;
		UInt_64 i = 0;
		UInt_64 o = 0;
		while (garbage.Size() && i < max.load() && o < garbage.Size())
		{
			BaseObj* obj = garbage[o];
			bool verdict = obj ? ShouldDelete(obj) : true;

			// A rule may have called back into the collector and changed the list;
			// then this position holds something else, and is examined again.
			if (o >= garbage.Size() || garbage[o] != obj)
				continue;
			if (!verdict)
			{
				++o;
				continue;
			}
			if (o != garbage.End())
				garbage.Swap(o, garbage.End());
			garbage.Pop();
			if (!obj)
				continue;
			delete obj;
			++i;
		}
	}

	void GC::Dump()
	{
		ListLock lock;
		// Each object leaves the list before its destructor runs, so a destructor
		// that calls back into the collector never finds it again. A destructor
		// may also move or add entries; passes repeat until one deletes nothing.
		bool deleted = true;
		while (deleted)
		{
			deleted = false;
			for (UInt_64 i = 0; i < garbage.Size(); ++i)
			{
				BaseObj* obj = garbage[i];
				if (!obj)
					continue;
				garbage[i] = nullptr;
				delete obj;
				deleted = true;
			}
		}
		garbage.Clear();
	}

	bool GC::Has(const BaseObj* obj)
	{
		for (UInt_64 i = 0; i < garbage.Size(); ++i)
			if (garbage[i] == obj)
				return true;
		return false;
	}

	bool GC::ShouldDelete(BaseObj* obj)
	{
		for (UInt_64 i = 0; i < logic.Size(); ++i)
			if (!logic[i](obj))
				return false;
		return true;
	}

	UInt_32 GarbageCollectionThread(void* params)
	{
		(void)params;
		while (GC::IsRunning())
		{
			GC::Poll();
			std::unique_lock guard(nap.lock);
			nap.wake.wait_for(guard, std::chrono::milliseconds(50), [] { return !GC::IsRunning(); });
		}
		if (!processEnding.load())
			GC::Dump();
		return 0;
	}
}
