#include "nqs/GC.h"

#include "nqs/Raise.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace nqs
{
	Array<GcLogic> GC::logic;
	// The list grows and shrinks a thousand pointers at a time, so steady
	// adding and deleting rarely reallocates.
	Vector<BaseObj*> GC::garbage((UInt_64)0, (UInt_64)1000);

	namespace
	{
		// The listed objects again, as a set beside the list, so that the check
		// for an object listed twice costs the same however long the list is.
		// Open addressing with linear probing; removal shifts the entries behind
		// a freed slot back, so no tombstones pile up. At most half full, so a
		// probe ends soon.
		class ObjectSet
		{
		private:
			// Room for one default stride of objects before the first rehash.
			static constexpr UInt_64 MIN_SLOTS = 2048;

			std::unique_ptr<const BaseObj*[]> slots;
			UInt_64 mask = 0;
			UInt_64 shift = 64;
			UInt_64 count = 0;

			// Objects made one after another usually share a page: they keep their
			// order inside a run of slots that starts at a Fibonacci hash of the
			// page, so a burst of adds walks the table as it walks memory, while
			// objects on different pages land far apart.
			UInt_64 Home(const BaseObj* obj) const
			{
				std::uintptr_t address = (std::uintptr_t)obj;
				UInt_64 page = (UInt_64)((address >> 12) * 0x9E3779B97F4A7C15ull) >> shift;
				return (page + ((address >> 4) & 0xFF)) & mask;
			}

			// `size` is a power of two.
			void Rehash(UInt_64 size)
			{
				std::unique_ptr<const BaseObj*[]> old = std::move(slots);
				UInt_64 oldSize = old ? mask + 1 : 0;
				slots.reset(new const BaseObj*[size]());
				mask = size - 1;
				shift = 64 - (UInt_64)__builtin_ctzll(size);
				for (UInt_64 i = 0; i < oldSize; ++i)
					if (old[i])
						Place(old[i]);
			}

			void Place(const BaseObj* obj)
			{
				UInt_64 i = Home(obj);
				while (slots[i])
					i = (i + 1) & mask;
				slots[i] = obj;
			}

		public:
			bool Has(const BaseObj* obj) const
			{
				if (!slots)
					return false;
				for (UInt_64 i = Home(obj); slots[i]; i = (i + 1) & mask)
					if (slots[i] == obj)
						return true;
				return false;
			}

			// `obj` must not be in the set already.
			void Insert(const BaseObj* obj)
			{
				if (!slots)
					Rehash(MIN_SLOTS);
				else if ((count + 1) * 2 > mask + 1)
					Rehash((mask + 1) * 2);
				Place(obj);
				++count;
			}

			void Erase(const BaseObj* obj)
			{
				if (!slots)
					return;
				UInt_64 i = Home(obj);
				while (slots[i] != obj)
				{
					if (!slots[i])
						return;
					i = (i + 1) & mask;
				}
				// Entries after the freed slot that would no longer be found from
				// their home move into it.
				for (UInt_64 j = (i + 1) & mask; slots[j]; j = (j + 1) & mask)
				{
					UInt_64 home = Home(slots[j]);
					bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
					if (between)
						continue;
					slots[i] = slots[j];
					i = j;
				}
				slots[i] = nullptr;
				--count;
			}

			// After removals: a table that is less than an eighth full is halved
			// until it is not, so a crowd that has gone does not keep its room.
			void Fit()
			{
				UInt_64 size = mask + 1;
				while (size > MIN_SLOTS && count * 8 < size)
					size /= 2;
				if (slots && size != mask + 1)
					Rehash(size);
			}

			void Clear()
			{
				slots.reset();
				mask = 0;
				shift = 64;
				count = 0;
			}
		};

		// Defined right after the list, so it lives exactly as long.
		ObjectSet listed;

		// The stride the list was given, which GetStride reports. The storage
		// moves by whole strides of it, but by as many at once as the list holds
		// already: with a fixed step, adding N objects would copy O(N^2 / stride)
		// pointers; this way it copies O(N). A stride of 0 keeps the list exact,
		// as it asks.
		UInt_64 listStride = 1000;

		UInt_64 StepFor(UInt_64 size)
		{
			UInt_64 strides = listStride ? size / listStride : 0;
			return (strides ? strides : 1) * listStride;
		}
	}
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
				Grow();
				garbage.Push(obj);
				listed.Insert(obj);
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
		listStride = newStride;
		garbage = Vector<BaseObj*>((UInt_64)0, newStride);
		listed.Clear();
	}

	UInt_64 GC::GetStride()
	{
		ListLock lock;
		return listStride;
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
			listed.Erase(obj);
			delete obj;
			++i;
		}
		Shrink();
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
				listed.Erase(obj);
				delete obj;
				deleted = true;
			}
		}
		garbage.Clear();
		listed.Clear();
		Shrink();
	}

	// Called before each push: when the list is full, its storage is remade with
	// room for as many objects again as it holds.
	void GC::Grow()
	{
		UInt_64 size = garbage.Size();
		if (!listStride || !size || size + 1 < garbage.RawSize())
			return;
		garbage = Vector<BaseObj*>(&garbage[0], size, StepFor(size));
	}

	// Called after removals: storage grown for a crowd the list no longer holds
	// is given back, down to one stride for an empty list.
	void GC::Shrink()
	{
		listed.Fit();
		UInt_64 size = garbage.Size();
		if (garbage.Stride() <= listStride || size >= garbage.Stride() / 4)
			return;
		if (size)
			garbage = Vector<BaseObj*>(&garbage[0], size, StepFor(size));
		else
			garbage = Vector<BaseObj*>((UInt_64)0, listStride);
	}

	bool GC::Has(const BaseObj* obj)
	{
		return listed.Has(obj);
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
