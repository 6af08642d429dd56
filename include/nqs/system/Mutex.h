#pragma once

#include "nqs/Types.h"
#include "nqs/system/BaseMutex.h"

#include <atomic>
#include <pthread.h>

namespace nqs
{
	/// A POSIX mutex that knows which thread holds it.
	///
	/// `Lock` by the holder returns at once, so nested Lock calls on one thread
	/// never deadlock; it does not count them: one `Unlock` releases the mutex
	/// however many times the holder locked it. `Unlock` from a thread that does
	/// not hold the mutex releases nothing. Copies share nothing with their
	/// source: each has its own handle. Nothing is reported.
	class Mutex : public BaseMutex
	{
	private:
		pthread_mutex_t hdl;

		// Identifier of the holding thread (Thread::GetCurrentId), 0 when free.
		// It is written only by the holder and read by every caller of Lock and Unlock.
		std::atomic<UInt_64> holder;

	public:
		/// Uninitialised and free, with a zero-filled handle.
		Mutex();

		/// As `Mutex()`: nothing is taken from the source.
		Mutex(const Mutex& mutex);

		/// Copies the source's flags onto a fresh handle of its own (prepared when
		/// the copied flags say it is initialised); the target's own mutex is
		/// destroyed first. A copied locked flag names no holder of the fresh
		/// handle; the next Unlock from any thread clears it.
		Mutex& operator=(const Mutex& mutex);

		~Mutex() override;

		/// Prepares the mutex with default attributes; a second call does nothing.
		void Initialize() override;

		/// Destroys the mutex, releasing it first when the calling thread holds it.
		void UnInitialize() override;

		/// Waits until the mutex is free and takes it; returns at once when the
		/// calling thread already holds it.
		void Lock() override;

		/// Releases the mutex when the calling thread holds it.
		void Unlock() override;
	};
}
