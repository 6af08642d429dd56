// Typed writes into and reads from a presized Serializer<UInt_64>, in both byte
// orders, against a plain memcpy loop over a byte buffer of the same size.

#include "nqs/Serializer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace nqs;

namespace
{
	constexpr UInt_64 COUNT = 4096; // values per pass: 32 KiB of UInt_64, inside L1/L2

	template<typename T>
	void BM_SerializerWrite(benchmark::State& state)
	{
		// Sized for a whole pass up front, so the loop measures writing and not growth.
		Serializer<UInt_64> ser((Endianness)state.range(0), COUNT * sizeof(T));
		for (auto _ : state)
		{
			// Back to the start, so each pass overwrites the same bytes instead of running past
			// the presized room.
			ser.SetOffset(0);
			for (UInt_64 i = 0; i < COUNT; ++i)
				ser.Write<T>((T)i);
			// Makes the compiler treat the written memory as read, so the stores cannot be
			// dropped.
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * COUNT * sizeof(T)));
	}

	template<typename T>
	void BM_MemcpyWrite(benchmark::State& state)
	{
		std::vector<Byte> buf(COUNT * sizeof(T));
		for (auto _ : state)
		{
			Byte* out = buf.data();
			for (UInt_64 i = 0; i < COUNT; ++i)
			{
				T value = (T)i;
				// A copy of fixed small size normally compiles to a single store, which makes this
				// the baseline for one typed write.
				std::memcpy(out + i * sizeof(T), &value, sizeof(T));
			}
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * COUNT * sizeof(T)));
	}

	template<typename T>
	void BM_SerializerRead(benchmark::State& state)
	{
		Serializer<UInt_64> ser((Endianness)state.range(0), COUNT * sizeof(T));
		// Filled through the same serializer, so the values are stored in the byte order in which
		// they are read back.
		for (UInt_64 i = 0; i < COUNT; ++i)
			ser.Write<T>((T)i);
		for (auto _ : state)
		{
			ser.SetOffset(0);
			// The sum depends on each value read, so no read can be left out. It may wrap in
			// narrow types, which is harmless as only its use counts.
			T sum = 0;
			for (UInt_64 i = 0; i < COUNT; ++i)
				sum += ser.Read<T>();
			benchmark::DoNotOptimize(sum);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * COUNT * sizeof(T)));
	}

	template<typename T>
	void BM_MemcpyRead(benchmark::State& state)
	{
		std::vector<Byte> buf(COUNT * sizeof(T));
		for (UInt_64 i = 0; i < COUNT; ++i)
		{
			T value = (T)i;
			std::memcpy(buf.data() + i * sizeof(T), &value, sizeof(T));
		}
		for (auto _ : state)
		{
			// Exposes the buffer to the optimiser's barrier, so that the sum is not worked out
			// once and reused for later passes.
			benchmark::DoNotOptimize(buf.data());
			const Byte* in = buf.data();
			T sum = 0;
			for (UInt_64 i = 0; i < COUNT; ++i)
			{
				T value;
				std::memcpy(&value, in + i * sizeof(T), sizeof(T));
				sum += value;
			}
			benchmark::DoNotOptimize(sum);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * COUNT * sizeof(T)));
	}
}

// The argument is the serializer's byte order: 0 LE (the processor's), 1 BE (reversed).
BENCHMARK(BM_SerializerWrite<UInt_64>)->Arg(LE)->Arg(BE);
// No argument here: a plain copy has only the processor's own byte order.
BENCHMARK(BM_MemcpyWrite<UInt_64>);
BENCHMARK(BM_SerializerWrite<UInt_32>)->Arg(LE)->Arg(BE);
BENCHMARK(BM_MemcpyWrite<UInt_32>);
// A single byte has no order to reverse, so LE and BE differ here only in what the serializer
// itself costs.
BENCHMARK(BM_SerializerWrite<UInt_8>)->Arg(LE)->Arg(BE);
BENCHMARK(BM_MemcpyWrite<UInt_8>);
BENCHMARK(BM_SerializerRead<UInt_64>)->Arg(LE)->Arg(BE);
BENCHMARK(BM_MemcpyRead<UInt_64>);
BENCHMARK(BM_SerializerRead<UInt_32>)->Arg(LE)->Arg(BE);
BENCHMARK(BM_MemcpyRead<UInt_32>);
BENCHMARK(BM_SerializerRead<UInt_8>)->Arg(LE)->Arg(BE);
BENCHMARK(BM_MemcpyRead<UInt_8>);
