#pragma once

#include <atomic>

namespace nqs
{
	/// The platform-neutral mutex interface and its two state flags. Every
	/// operation here does nothing; `Mutex` is the working implementation.
	///
	/// `locked` is written only by the thread that holds the mutex, but may be
	/// read from any thread, so it is atomic.
	class BaseMutex
	{
	protected:
		bool initialized;         ///< The platform mutex is prepared for use.
		std::atomic<bool> locked; ///< Some thread holds the mutex.

	public:
		/// Both flags false.
		BaseMutex();

		/// Both flags false: nothing is shared with the source.
		BaseMutex(const BaseMutex& mutex);

		/// Copies both flags.
		BaseMutex& operator=(const BaseMutex& mutex);

		virtual ~BaseMutex();

		///@{
		/// Prepare, destroy, take and release the mutex; here they do nothing.
		virtual void Initialize();
		virtual void UnInitialize();
		virtual void Lock();
		virtual void Unlock();
		///@}

		///@{
		/// The two flags. Read from a thread that does not hold the mutex,
		/// `IsLocked` is only a snapshot that may change at once.
		bool IsInitialized() const;
		bool IsLocked() const;
		///@}
	};
}
