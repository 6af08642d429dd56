#include "nqs/system/Mutex.h"

#include "nqs/Util.h"

namespace nqs
{
	namespace
	{
		UInt_64 Self()
		{
			return (UInt_64)::pthread_self();
		}
	}

	Mutex::Mutex()
		: holder(0)
	{
		Util::Zero(&hdl, sizeof(hdl));
	}

	Mutex::Mutex(const Mutex& mutex)
		: BaseMutex(mutex), holder(0)
	{
		Util::Zero(&hdl, sizeof(hdl));
	}

	Mutex& Mutex::operator=(const Mutex& mutex)
	{
		if (this == &mutex)
			return *this;
		UnInitialize();
		BaseMutex::operator=(mutex);
		Util::Zero(&hdl, sizeof(hdl));
		holder.store(0, std::memory_order_relaxed);
		// The flag says the handle is usable, so make it so.
		if (initialized && ::pthread_mutex_init(&hdl, nullptr) != 0)
			initialized = false;
		return *this;
	}

	Mutex::~Mutex()
	{
		Mutex::UnInitialize();
	}

	void Mutex::Initialize()
	{
		if (initialized)
			return;
		if (::pthread_mutex_init(&hdl, nullptr) == 0)
			initialized = true;
	}

	void Mutex::UnInitialize()
	{
		if (!initialized)
			return;
		// Destroying a held mutex is undefined; the holder may let go of its own.
		if (holder.load(std::memory_order_relaxed) == Self())
			Unlock();
		::pthread_mutex_destroy(&hdl);
		initialized = false;
	}

	void Mutex::Lock()
	{
		UInt_64 self = Self();
		if (holder.load(std::memory_order_relaxed) == self)
			return;
		// A handle that cannot be taken (destroyed, say) is not claimed either.
		if (::pthread_mutex_lock(&hdl) != 0)
			return;
		holder.store(self, std::memory_order_relaxed);
		locked.store(true, std::memory_order_relaxed);
	}

	void Mutex::Unlock()
	{
		// Only this thread ever stores its own identifier, and it clears it before
		// releasing, so seeing it here means this thread holds the mutex.
		if (holder.load(std::memory_order_relaxed) == Self())
		{
			holder.store(0, std::memory_order_relaxed);
			locked.store(false, std::memory_order_relaxed);
			::pthread_mutex_unlock(&hdl);
			return;
		}

		// Not the holder. A locked flag copied by assignment names no holder of
		// this handle; clear it, but only once the handle is seen to be free, so a
		// real holder's flag is never touched.
		if (locked.load(std::memory_order_relaxed) && ::pthread_mutex_trylock(&hdl) == 0)
		{
			locked.store(false, std::memory_order_relaxed);
			::pthread_mutex_unlock(&hdl);
		}
	}
}
