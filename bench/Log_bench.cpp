// Raising N error records into the log's archive, against pushing the same
// records into a std::vector<Log> and into an exact-size Array<Log>. The time
// per record ("s_per_record") must stay flat as N grows for Log::Raise and the
// vector; the exact-size array regrows for every record and shows the
// quadratic cost the archive must not have.

#include "nqs/Array.h"
#include "nqs/Log.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace nqs;

namespace
{
	// What a failing platform call raises: four tags, code 0, an errno message.
	Log MakeRecord()
	{
		return Log(ERR, {"NQS", "src/io/socket/ICMP_LNX.cpp", "Receive", "120"}, 0,
			"Failed to receive a datagram with error #11.");
	}

	void PerRecord(benchmark::State& state)
	{
		state.SetItemsProcessed(state.iterations() * state.range(0));
		state.counters["s_per_record"] = benchmark::Counter((double)state.range(0),
			benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	// The archive is never cleared, so every pass adds N records for good; the
	// iteration counts keep the whole run near a million records a benchmark.
	void LogRaise(benchmark::State& state)
	{
		Log::SetRaisedCallback(nullptr);
		Log::SetOutputCallback(nullptr);
		Log::EnableImmediateMode(false);
		const SInt_64 n = state.range(0);
		for (auto _ : state)
			for (SInt_64 i = 0; i < n; ++i)
				Log::Raise(MakeRecord());
		PerRecord(state);
	}

	// The rival keeps its records too, as the archive does, so neither side
	// pays for freeing them inside the timed loop.
	void VectorPush(benchmark::State& state)
	{
		std::vector<std::vector<Log>> kept;
		const SInt_64 n = state.range(0);
		for (auto _ : state)
		{
			std::vector<Log> logs;
			for (SInt_64 i = 0; i < n; ++i)
				logs.push_back(MakeRecord());
			benchmark::DoNotOptimize(logs.data());
			state.PauseTiming();
			kept.push_back(std::move(logs));
			state.ResumeTiming();
		}
		PerRecord(state);
	}

	void ArrayPushEach(benchmark::State& state)
	{
		const SInt_64 n = state.range(0);
		for (auto _ : state)
		{
			Array<Log> logs;
			for (SInt_64 i = 0; i < n; ++i)
				logs.Push(MakeRecord());
			benchmark::DoNotOptimize((Log*)logs);
			state.PauseTiming();
			logs.Clear();
			state.ResumeTiming();
		}
		PerRecord(state);
	}
}

BENCHMARK(LogRaise)->Arg(1000)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorPush)->Arg(1000)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayPushEach)->Arg(1000)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(LogRaise)->Arg(10000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorPush)->Arg(10000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayPushEach)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LogRaise)->Arg(100000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorPush)->Arg(100000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LogRaise)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorPush)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
