// Handing N objects to the collector with GC::Add, from 1,000 to 1,000,000
// objects, against pushing the same pointers into a std::vector (the floor: an
// append and nothing else). The time per added object ("s_per_object") must
// stay flat as N grows: the check for an object listed twice may not search
// the list. Only the adds are timed; the objects are made before and deleted
// after, with the collector stopped throughout.

#include "nqs/BaseObj.h"
#include "nqs/GC.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

using namespace nqs;

namespace
{
	using Clock = std::chrono::steady_clock;

	class Object : public BaseObj
	{
	};

	std::vector<BaseObj*> MakeObjects(SInt_64 n)
	{
		std::vector<BaseObj*> objects((size_t)n);
		for (BaseObj*& obj : objects)
			obj = new Object;
		return objects;
	}

	void PerObject(benchmark::State& state)
	{
		state.SetItemsProcessed(state.iterations() * state.range(0));
		state.counters["s_per_object"] = benchmark::Counter((double)state.range(0),
			benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	void GcAdd(benchmark::State& state)
	{
		GC::Stop();
		GC::Dump();
		for (auto _ : state)
		{
			std::vector<BaseObj*> objects = MakeObjects(state.range(0));
			Clock::time_point start = Clock::now();
			for (BaseObj* obj : objects)
				GC::Add(obj);
			state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
			if (GC::Size() != objects.size())
				state.SkipWithError("an object was not listed");
			GC::Dump();
		}
		PerObject(state);
	}

	void VectorPush(benchmark::State& state)
	{
		for (auto _ : state)
		{
			std::vector<BaseObj*> objects = MakeObjects(state.range(0));
			Clock::time_point start = Clock::now();
			std::vector<BaseObj*> listed;
			for (BaseObj* obj : objects)
				listed.push_back(obj);
			benchmark::DoNotOptimize(listed.data());
			state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
			for (BaseObj* obj : objects)
				delete obj;
		}
		PerObject(state);
	}
}

BENCHMARK(GcAdd)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VectorPush)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
