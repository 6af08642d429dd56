// Util::Copy and Util::Compare against the C library's memcpy and memcmp on
// the same buffers, from 64 B to 1 MiB. Read the ratio of each pair.

#include "nqs/Util.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace nqs;

namespace
{
	// Two buffers of `size` bytes with equal contents. The second starts one
	// cache line into its allocation: large allocations are page-aligned, and a
	// copy between addresses a whole number of pages apart hits a slow path of
	// the processor's string copy that would dominate both contenders alike.
	struct Buffers
	{
		std::vector<Byte> a, bStore;
		Byte* b;
		size_t size;

		explicit Buffers(size_t size)
			: a(size), bStore(size + 64), b(bStore.data() + 64), size(size)
		{
			for (size_t i = 0; i < size; ++i)
				a[i] = b[i] = (Byte)(i * 131 + 7);
		}
	};

	void BM_UtilCopy(benchmark::State& state)
	{
		Buffers buf((size_t)state.range(0));
		for (auto _ : state)
		{
			Util::Copy(buf.b, buf.a.data(), buf.size);
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
	}

	void BM_memcpy(benchmark::State& state)
	{
		Buffers buf((size_t)state.range(0));
		for (auto _ : state)
		{
			// Through a volatile pointer so the call is not folded away for small sizes.
			void* (*volatile copy)(void*, const void*, size_t) = std::memcpy;
			copy(buf.b, buf.a.data(), buf.size);
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
	}

	// Equal buffers: both routines must read every byte.
	void BM_UtilCompare(benchmark::State& state)
	{
		Buffers buf((size_t)state.range(0));
		for (auto _ : state)
		{
			bool equal = Util::Compare(buf.a.data(), buf.b, buf.size);
			benchmark::DoNotOptimize(equal);
		}
		state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
	}

	void BM_memcmp(benchmark::State& state)
	{
		Buffers buf((size_t)state.range(0));
		for (auto _ : state)
		{
			int (*volatile compare)(const void*, const void*, size_t) = std::memcmp;
			int result = compare(buf.a.data(), buf.b, buf.size);
			benchmark::DoNotOptimize(result);
		}
		state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
	}
}

BENCHMARK(BM_UtilCopy)->RangeMultiplier(4)->Range(64, 1 << 20);
BENCHMARK(BM_memcpy)->RangeMultiplier(4)->Range(64, 1 << 20);
BENCHMARK(BM_UtilCompare)->RangeMultiplier(4)->Range(64, 1 << 20);
BENCHMARK(BM_memcmp)->RangeMultiplier(4)->Range(64, 1 << 20);
