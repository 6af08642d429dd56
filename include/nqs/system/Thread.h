#pragma once

#include "nqs/Types.h"

#include <pthread.h>
#include <type_traits>

namespace nqs
{
	/// The platform's thread handle.
	using THandle = pthread_t;

	// Handles are compared and reported as integers, and 0 means "no thread".
	static_assert(std::is_integral_v<THandle> && sizeof(THandle) == sizeof(UInt_64), "thread handles are 64-bit integers");

	/// Runs one function on a new thread and waits for it or lets it go.
	///
	/// An object is idle (no handle) or attached to the thread it started.
	/// Destroying an attached object waits for its thread. A `Thread` object
	/// belongs to the thread that controls it: `Start`, `Join` and `Detach` are
	/// called from there; only `IsCurrent` and the accessors may be asked from
	/// the started thread itself. Copies never share a thread: they keep only
	/// the stack size.
	class Thread
	{
	private:
		UInt_64 stackSize;
		THandle hdl;

		// The full identifier of the started thread, as GetCurrentId() reports it
		// there. It is 64 bits wide because the platform's identifiers are: a
		// truncated value could match no thread or a wrong one.
		UInt_64 id;

		static UInt_32 mainId;

		// The new thread's entry: runs the function handed to Start.
		static void* Redirect(void* args);

	public:
		/// `stackSize` in bytes; 0 asks for the system's default stack.
		explicit Thread(UInt_64 stackSize);

		/// Copies only the stack size; the new object is idle.
		Thread(const Thread& thread);

		/// Copies only the stack size and leaves the target idle. A thread the
		/// target was attached to is not waited for: it is detached and runs on.
		Thread& operator=(const Thread& thread);

		/// Waits for an attached thread.
		~Thread();

		/// Runs `cb(args)` on a new thread; its result is the thread's exit value.
		/// A failed creation is not reported and leaves the object idle. The
		/// identifier is recorded before `cb` can run, so `IsCurrent` is already
		/// true inside it.
		void Start(UInt_32 (*cb)(void*), void* args);

		/// Waits, without limit, for the attached thread: `timeout` is accepted for
		/// compatibility and not applied. False when idle or when the wait fails
		/// (which raises a record); the object is idle afterwards in every case.
		bool Join(UInt_32 timeout);

		/// Lets the attached thread run on its own; the object becomes idle. The
		/// detached thread still recognises itself through `IsCurrent`.
		void Detach();

		UInt_64 GetStackSize() const;
		THandle GetHandle() const;
		UInt_64 GetId() const;

		/// True while a thread is attached.
		bool IsValid() const;

		/// True on the thread this object started.
		bool IsCurrent() const;

		/// The low 32 bits of the identifier of the thread that initialised the library's statics.
		static UInt_32 GetMainId();

		/// The calling thread's identifier (its POSIX handle value).
		static UInt_64 GetCurrentId();

		/// One system sleep; an interrupted sleep is not resumed.
		static void SleepFor(UInt_32 miliseconds);

		/// Busy-waits on the timestamp counter, never yielding the processor,
		/// until more than `seconds` have passed; returns the seconds waited. The
		/// first call in a process may first spend ten seconds measuring the
		/// counter's frequency (see `CPU::GetTSC_Freq`).
		static float HardSleepFor(float seconds);
	};
}
