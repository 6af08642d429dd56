// The collector takes its mutex for every call while it runs, so an
// uncontended Lock/Unlock pair should cost about what the standard mutex does;
// the holder bookkeeping adds two relaxed atomic stores and a thread-id read.
#include "nqs/system/Mutex.h"

#include <benchmark/benchmark.h>

#include <mutex>

static void NQS_Mutex_LockUnlock(benchmark::State& state)
{
	nqs::Mutex mutex;
	mutex.Initialize();
	for (auto _ : state)
	{
		mutex.Lock();
		benchmark::ClobberMemory();
		mutex.Unlock();
	}
}
BENCHMARK(NQS_Mutex_LockUnlock);

static void Std_Mutex_LockUnlock(benchmark::State& state)
{
	std::mutex mutex;
	for (auto _ : state)
	{
		mutex.lock();
		benchmark::ClobberMemory();
		mutex.unlock();
	}
}
BENCHMARK(Std_Mutex_LockUnlock);

// Re-entry by the holder is the fast path: one load and a compare.
static void NQS_Mutex_ReLock(benchmark::State& state)
{
	nqs::Mutex mutex;
	mutex.Initialize();
	mutex.Lock();
	for (auto _ : state)
	{
		mutex.Lock();
		benchmark::ClobberMemory();
	}
	mutex.Unlock();
}
BENCHMARK(NQS_Mutex_ReLock);

static void Std_RecursiveMutex_ReLock(benchmark::State& state)
{
	std::recursive_mutex mutex;
	mutex.lock();
	for (auto _ : state)
	{
		mutex.lock();
		benchmark::ClobberMemory();
		mutex.unlock();
	}
	mutex.unlock();
}
BENCHMARK(Std_RecursiveMutex_ReLock);
