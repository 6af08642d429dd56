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
		bool initialized;
		std::atomic<bool> locked;

	public:
		BaseMutex();

		/// Both flags false: nothing is shared with the source.
		BaseMutex(const BaseMutex& mutex);

		/// Copies both flags.
		BaseMutex& operator=(const BaseMutex& mutex);

		virtual ~BaseMutex();

		virtual void Initialize();
		virtual void UnInitialize();
		virtual void Lock();
		virtual void Unlock();

		bool IsInitialized() const;
		bool IsLocked() const;
	};
}
