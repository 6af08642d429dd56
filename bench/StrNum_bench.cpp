// FromNum(double, 5) against std::to_chars (fixed, 5 decimals) and ToDouble
// against std::from_chars, on the same 4096 values and texts. Read items per
// second and the ratio of each pair.
//
// The two writers do not produce identical text (FromNum truncates and drops
// an all-zero fraction, to_chars rounds), but they do the same amount of work
// per value: an integer part and five decimals.

#include "nqs/Str.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

using namespace nqs;

namespace
{
	constexpr std::size_t COUNT = 4096;

	const std::vector<double>& Values()
	{
		static std::vector<double> values = [] {
			std::mt19937_64 rng(12345);
			std::uniform_real_distribution<double> dist(-1e6, 1e6);
			std::vector<double> v(COUNT);
			for (double& x : v)
				x = dist(rng);
			return v;
		}();
		return values;
	}

	// The texts both readers parse: each value with five decimals.
	const std::vector<std::string>& Texts()
	{
		static std::vector<std::string> texts = [] {
			std::vector<std::string> t;
			for (double v : Values())
			{
				Str_8 s = Str_8::FromNum(v, 5);
				t.emplace_back((const Char_8*)s, s.Size());
			}
			return t;
		}();
		return texts;
	}

	const std::vector<Str_8>& NqsTexts()
	{
		static std::vector<Str_8> texts = [] {
			std::vector<Str_8> t;
			for (const std::string& s : Texts())
				t.emplace_back(s.c_str());
			return t;
		}();
		return texts;
	}

	void BM_FromNum(benchmark::State& state)
	{
		const std::vector<double>& values = Values();
		for (auto _ : state)
			for (double v : values)
			{
				Str_8 text = Str_8::FromNum(v, 5);
				benchmark::DoNotOptimize((const Char_8*)text);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_FromNumRival(benchmark::State& state)
	{
		const std::vector<double>& values = Values();
		for (auto _ : state)
			for (double v : values)
			{
				// The rival also ends with an owned exact-size string, as FromNum does.
				char buffer[64];
				std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, 5);
				std::string text(buffer, r.ptr);
				benchmark::DoNotOptimize(text.data());
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_ToDouble(benchmark::State& state)
	{
		const std::vector<Str_8>& texts = NqsTexts();
		for (auto _ : state)
			for (const Str_8& text : texts)
				benchmark::DoNotOptimize(text.ToDouble());
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_ToDoubleRival(benchmark::State& state)
	{
		const std::vector<std::string>& texts = Texts();
		for (auto _ : state)
			for (const std::string& text : texts)
			{
				double v = 0;
				std::from_chars(text.data(), text.data() + text.size(), v);
				benchmark::DoNotOptimize(v);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}
}

BENCHMARK(BM_FromNum);
BENCHMARK(BM_FromNumRival);
BENCHMARK(BM_ToDouble);
BENCHMARK(BM_ToDoubleRival);
