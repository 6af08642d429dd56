/*
 * Holds the two state flags that a derived mutex maintains; the locking and set-up methods here
 * are empty and change neither flag.
 */
#include "nqs/system/BaseMutex.h"

namespace nqs
{
	BaseMutex::BaseMutex()
		: initialized(false), locked(false)
	{
	}

	// Ignores the source's flags and starts cleared, whereas assignment copies both.
	BaseMutex::BaseMutex(const BaseMutex&)
		: initialized(false), locked(false)
	{
	}

	BaseMutex& BaseMutex::operator=(const BaseMutex& mutex)
	{
		if (this == &mutex)
			return *this;
		initialized = mutex.initialized;
		locked.store(mutex.locked.load(std::memory_order_relaxed), std::memory_order_relaxed);
		return *this;
	}

	BaseMutex::~BaseMutex() = default;

	void BaseMutex::Initialize()
	{
	}

	void BaseMutex::UnInitialize()
	{
	}

	void BaseMutex::Lock()
	{
	}

	void BaseMutex::Unlock()
	{
	}

	bool BaseMutex::IsInitialized() const
	{
		return initialized;
	}

	bool BaseMutex::IsLocked() const
	{
		return locked.load(std::memory_order_relaxed);
	}
}
