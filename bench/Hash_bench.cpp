// Str_8::Hash_64, the library's identifier hash (FNV-1a), in bytes per second.
// FNV-1a is byte-serial: each step multiplies the previous state, so its speed
// is bounded by the multiply latency. The rival is the same loop over a plain
// byte buffer, which shows what the string type itself costs.

#include "nqs/Str.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace nqs;

namespace
{
	Str_8 MakeText(UInt_64 length)
	{
		Str_8 text(length);
		for (UInt_64 i = 0; i < length; ++i)
			((Char_8*)text)[i] = (Char_8)('a' + i % 26);
		return text;
	}

	void BM_StrHash64(benchmark::State& state)
	{
		Str_8 text = MakeText((UInt_64)state.range(0));
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(text);
			UInt_64 h = text.Hash_64();
			benchmark::DoNotOptimize(h);
		}
		state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
	}

	void BM_PlainFnv1a64(benchmark::State& state)
	{
		std::vector<Byte> bytes((size_t)state.range(0));
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = (Byte)('a' + i % 26);
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(bytes.data());
			UInt_64 h = 0xCBF29CE484222325ull;
			for (Byte b : bytes)
				h = (h ^ b) * 0x100000001B3ull;
			benchmark::DoNotOptimize(h);
		}
		state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
	}
}

BENCHMARK(BM_StrHash64)->RangeMultiplier(8)->Range(8, 1 << 16);
BENCHMARK(BM_PlainFnv1a64)->RangeMultiplier(8)->Range(8, 1 << 16);
