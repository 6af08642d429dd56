// Split, RemoveAll and ReplaceAll on 1, 10 and 100 MB of text, each beside a
// std::string rival doing the same work (std::string::find in a loop, pieces
// into a std::vector, results appended to one std::string). Read the time per
// MB across the three sizes (it must stay flat: the work is linear) and the
// ratio of each pair.

#include "nqs/Str.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

using namespace nqs;

namespace
{
	constexpr UInt_64 MB = 1000000;

	// Words of varying length with ", " between them, cut to `size` bytes.
	const std::string& Text(UInt_64 size)
	{
		static std::map<UInt_64, std::string> texts;
		std::string& text = texts[size];
		if (text.empty())
		{
			static const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
			text.reserve(size + 16);
			for (UInt_64 i = 0; text.size() < size; ++i)
			{
				text += words[(i * 7 + i / 3) % 8];
				text += ", ";
			}
			text.resize(size);
		}
		return text;
	}

	const Str_8& NqsText(UInt_64 size)
	{
		static std::map<UInt_64, Str_8> texts;
		Str_8& text = texts[size];
		if (!text.Size())
			text = Str_8(Text(size).data(), size);
		return text;
	}

	void Report(benchmark::State& state, UInt_64 size)
	{
		state.SetBytesProcessed((int64_t)(state.iterations() * size));
		state.counters["MB"] = (double)(size / MB);
		// Seconds per MB, shown by the library in its own time unit scaling.
		state.counters["s_per_MB"] = benchmark::Counter((double)(size / MB),
			benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	void BM_Split(benchmark::State& state)
	{
		UInt_64 size = (UInt_64)state.range(0) * MB;
		const Str_8& text = NqsText(size);
		const Str_8 ide(", ");
		for (auto _ : state)
		{
			Vector<Str_8, UInt_64> pieces = text.Split(ide);
			benchmark::DoNotOptimize(pieces.Size());
		}
		Report(state, size);
	}

	void BM_SplitRival(benchmark::State& state)
	{
		UInt_64 size = (UInt_64)state.range(0) * MB;
		const std::string& text = Text(size);
		for (auto _ : state)
		{
			std::vector<std::string> pieces;
			std::size_t b = 0;
			for (std::size_t at; (at = text.find(", ", b)) != std::string::npos; b = at + 2)
				pieces.emplace_back(text, b, at - b);
			if (b < text.size())
				pieces.emplace_back(text, b);
			benchmark::DoNotOptimize(pieces.size());
		}
		Report(state, size);
	}

	void BM_RemoveAll(benchmark::State& state)
	{
		UInt_64 size = (UInt_64)state.range(0) * MB;
		const Str_8& text = NqsText(size);
		const Str_8 ide(", ");
		for (auto _ : state)
		{
			Str_8 result = text.RemoveAll(ide);
			benchmark::DoNotOptimize(result.Size());
		}
		Report(state, size);
	}

	std::string ReplaceRival(const std::string& text, const std::string& ide, const std::string& replacer)
	{
		std::string result;
		std::size_t b = 0;
		for (std::size_t at; (at = text.find(ide, b)) != std::string::npos; b = at + ide.size())
		{
			result.append(text, b, at - b);
			result += replacer;
		}
		result.append(text, b);
		result.shrink_to_fit(); // exact memory, as the library keeps it
		return result;
	}

	void BM_RemoveAllRival(benchmark::State& state)
	{
		UInt_64 size = (UInt_64)state.range(0) * MB;
		const std::string& text = Text(size);
		for (auto _ : state)
		{
			std::string result = ReplaceRival(text, ", ", "");
			benchmark::DoNotOptimize(result.size());
		}
		Report(state, size);
	}

	void BM_ReplaceAll(benchmark::State& state)
	{
		UInt_64 size = (UInt_64)state.range(0) * MB;
		const Str_8& text = NqsText(size);
		const Str_8 ide(", ");
		const Str_8 replacer(" | ");
		for (auto _ : state)
		{
			Str_8 result = text.ReplaceAll(ide, replacer);
			benchmark::DoNotOptimize(result.Size());
		}
		Report(state, size);
	}

	void BM_ReplaceAllRival(benchmark::State& state)
	{
		UInt_64 size = (UInt_64)state.range(0) * MB;
		const std::string& text = Text(size);
		for (auto _ : state)
		{
			std::string result = ReplaceRival(text, ", ", " | ");
			benchmark::DoNotOptimize(result.size());
		}
		Report(state, size);
	}
}

BENCHMARK(BM_Split)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitRival)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveAll)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveAllRival)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAllRival)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
