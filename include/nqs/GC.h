#pragma once

#include "nqs/Array.h"
#include "nqs/BaseObj.h"
#include "nqs/Types.h"
#include "nqs/Vector.h"
#include "nqs/system/Mutex.h"
#include "nqs/system/Thread.h"

#include <atomic>

namespace nqs
{
	/// A deletion rule: whether the collector may delete `obj` now.
	using GcLogic = bool (*)(BaseObj* obj);

	/// Deferred deletion of heap objects derived from `BaseObj`.
	///
	/// An object handed to `Add` belongs to the collector, which deletes it
	/// through its virtual destructor once every rule agrees. While running, a
	/// background thread polls every 50 milliseconds and deletes at most `max`
	/// objects a poll; `Stop` deletes everything still listed. While stopped,
	/// nothing is deleted unless the application calls `Poll`, `Dump` or
	/// `SetStride`. Objects still listed when the process ends are not deleted.
	///
	/// `Start` and `Stop` belong to the controlling thread. While the collector
	/// runs, the list and the rules are guarded by `mutex`. Rules and
	/// destructors run on the collector thread with the guard held, and may call
	/// back into `GC` on that thread: those calls work on the list directly
	/// instead of locking again, except `Start` and `Stop`, which do nothing
	/// there (the collector cannot wait for itself).
	class GC
	{
	private:
		static Array<GcLogic> logic;
		static Vector<BaseObj*> garbage;
		static std::atomic<UInt_64> max;
		static Thread thread;
		static Mutex mutex;
		static std::atomic<bool> running;

		// Takes the guard for one call when the collector runs and the calling
		// thread does not hold it already; releases exactly what it took.
		class ListLock;

		static void Grow();
		static void Shrink();
		static bool Has(const BaseObj* obj);
		static bool ShouldDelete(BaseObj* obj);

	public:
		/// Starts the collector thread; does nothing when running.
		static void Start();

		/// Ends the collector thread after its final sweep, which deletes every
		/// listed object; does nothing when stopped.
		static void Stop();

		static bool IsRunning();

		static bool HasLogic(GcLogic logicCb);

		/// Registers a rule, consulted in registration order. False for a rule
		/// already registered, and for null (there is nothing to call).
		static bool AddLogic(GcLogic logicCb);

		/// Lists `obj` for deletion; null is ignored. An object already listed
		/// raises an error record (code 1) and is not listed twice.
		static void Add(BaseObj* obj);

		/// The most objects one poll deletes; a new value applies from the poll's next check.
		static void SetMax(UInt_64 newMax);
		static UInt_64 GetMax();

		/// Deletes every listed object now, then starts an empty list that grows
		/// and shrinks by `newStride` slots.
		static void SetStride(UInt_64 newStride);
		static UInt_64 GetStride();

		/// The number of listed objects.
		static UInt_64 Size();

		/// One collection pass: deletes up to `max` objects that every rule lets
		/// go. Removal swaps with the last element, so the list order changes.
		static void Poll();

		/// Deletes every listed object in list order, without asking the rules.
		static void Dump();
	};

	/// The collector thread's loop: polls every 50 milliseconds while the
	/// collector runs, then deletes everything listed and returns 0.
	UInt_32 GarbageCollectionThread(void* params);
}
