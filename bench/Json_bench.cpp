// Parsing a 20 MB document with Json(text, extra), destruction included,
// against RapidJSON's DOM and nlohmann::json on the same text, and small
// documents one after another against RapidJSON's DOM (a message of about 250
// bytes, and arrays of one, two and two hundred short records: about 100
// bytes, 200 bytes and 20 KB); and writing the
// parsed tree compact, ToStr(true), against RapidJSON's Writer. Read the bytes
// per second and the ratio of each pair.
//
// The forgiving document holds what the forgiving reader reads: nested
// objects and arrays, strings without escapes, plain decimals, booleans and
// nulls. The standard document, for the standard reader and writer, holds
// escapes, exponents and text that is not ASCII as well; simdjson's DOM
// parses it too, where it is installed.

#include "nqs/json/Json.h"

#include "JsonDocument.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#ifdef NQS_BENCH_SIMDJSON
#include <simdjson.h>
#endif

#include <random>
#include <string>

using namespace nqs;

namespace
{
	// Given as the third argument wherever a Json is built here, so the large, small and write
	// runs all parse under the same setting.
	constexpr UInt_64 EXTRA = 5;

	const std::string& Text()
	{
		static const std::string text = nqs_bench::JsonDocument(2024, nqs_bench::JsonRecord);
		return text;
	}

	// A record of the standard document: the forgiving record's shape with
	// escaped quotes, backslashes and control bytes, \u escapes (a surrogate
	// pair among them), raw UTF-8 and numbers with exponents.
	std::string StandardRecord(std::mt19937& rng, unsigned id)
	{
		static const char* const words[] = {"alpha", "b\\u00e9ta", "\\\"gamma\\\"", "d\xC3\xA9lta", "\xE6\x97\xA5\xE6\x9C\xAC",
			"eps\\nilon", "\\ud83d\\ude00 zeta", "th\\\\eta"};
		auto word = [&] { return std::string(words[rng() % 8]); };
		auto decimal = [&](int whole) { return std::to_string((int)(rng() % whole)) + "." + std::to_string(rng() % 100); };
		auto exponent = [&] { return std::to_string(1 + rng() % 9) + "." + std::to_string(rng() % 100000) + "e" + (rng() % 2 ? "-" : "+") + std::to_string(rng() % 30); };
		std::string r = "{\"id\": " + std::to_string(id);
		r += ", \"name\": \"user_" + std::to_string(id) + " " + word() + "\"";
		r += ", \"email\": \"" + word() + "." + word() + "@example.com\"";
		r += ", \"active\": " + std::string(rng() % 2 ? "true" : "false");
		r += ", \"score\": " + exponent();
		r += ", \"balance\": -" + decimal(100000);
		r += ", \"tags\": [\"" + word() + "\", \"" + word() + "\", \"" + word() + "\"]";
		r += ", \"address\": {\"street\": \"" + std::to_string(rng() % 9999) + " " + word() + " Stra\xC3\x9F" "e\", \"city\": \"" + word() +
			"ville\\t\", \"zip\": \"" + std::to_string(10000 + rng() % 89999) + "\", \"geo\": {\"lat\": " + decimal(90) + ", \"lng\": -" + exponent() + "}}";
		r += ", \"manager\": null";
		r += ", \"history\": [";
		for (int i = 0; i < 3; ++i)
			r += std::string(i ? ", " : "") + "{\"date\": \"2024-0" + std::to_string(1 + i) + "-1" + std::to_string(i) + "\", \"amount\": " + exponent() +
				", \"ok\": " + (rng() % 2 ? "true" : "false") + "}";
		r += "]}";
		return r;
	}

	const std::string& StandardText()
	{
		static const std::string text = nqs_bench::JsonDocument(2025, StandardRecord);
		return text;
	}

	void NqsParseStandard(benchmark::State& state)
	{
		const std::string& text = StandardText();
		for (auto _ : state)
		{
			Json doc(text.data(), text.size(), EXTRA, JsonSyntax::STANDARD);
			if (!doc.GetValue())
				state.SkipWithError("the standard document was refused");
			benchmark::DoNotOptimize(doc.GetValue());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * text.size()));
	}

	void RapidJsonParseStandard(benchmark::State& state)
	{
		const std::string& text = StandardText();
		for (auto _ : state)
		{
			rapidjson::Document doc;
			doc.Parse(text.data(), text.size());
			if (doc.HasParseError())
				state.SkipWithError("RapidJSON refused the standard document");
			benchmark::DoNotOptimize(doc.IsArray());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * text.size()));
	}

#ifdef NQS_BENCH_SIMDJSON
	// simdjson reuses one parser, as its documentation advises; its padded
	// copy of the text is made once, outside the loop.
	void SimdjsonParseStandard(benchmark::State& state)
	{
		const std::string& text = StandardText();
		simdjson::padded_string padded(text);
		simdjson::dom::parser parser;
		for (auto _ : state)
		{
			simdjson::dom::element doc;
			if (parser.parse(padded).get(doc))
				state.SkipWithError("simdjson refused the standard document");
			benchmark::DoNotOptimize(doc.is_array());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * text.size()));
	}
#endif

	void NqsParse(benchmark::State& state)
	{
		const std::string& text = Text();
		for (auto _ : state)
		{
			Json doc(text.data(), text.size(), EXTRA);
			benchmark::DoNotOptimize(doc.GetValue());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * text.size()));
	}

	void RapidJsonParse(benchmark::State& state)
	{
		const std::string& text = Text();
		for (auto _ : state)
		{
			rapidjson::Document doc;
			// This overload leaves the source text unchanged, which the next pass needs;
			// RapidJSON's in-situ parse would overwrite it.
			doc.Parse(text.data(), text.size());
			benchmark::DoNotOptimize(doc.IsArray());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * text.size()));
	}

	void NlohmannParse(benchmark::State& state)
	{
		const std::string& text = Text();
		for (auto _ : state)
		{
			// Malformed text makes parse throw, so a pass that reaches the next line has built a
			// whole tree.
			nlohmann::json doc = nlohmann::json::parse(text);
			benchmark::DoNotOptimize(doc.is_array());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * text.size()));
	}

	// Small documents, parsed one after another: what a program reading many
	// short messages pays per document. The argument is the number of records
	// (about 100 bytes each) in the root array.
	std::string SmallText(int64_t records)
	{
		// A raw string, so the quotes need no escapes. It nests four levels deep at "deep" and has
		// a key with a hyphen and an underscore.
		const char* record = R"({"a": {"b": [10, 20, 30, {"c": "deep"}]}, "x-y_z": true, "n": null, "arr": [[1, 2], [3]], "k2": 5})";
		std::string text = "[";
		// The comma goes before every record but the first; 0 records would give "[]".
		for (int64_t i = 0; i < records; ++i)
			text += std::string(i ? "," : "") + record;
		return text + "]";
	}

	// A message of about 250 bytes, such as a service receives, in what both
	// syntaxes read: no escapes, no exponents.
	const std::string MESSAGE = R"({"id": 48213, "type": "order", "user": {"name": "Ada Lovelace", "email": "ada@example.com", )"
		R"("verified": true}, "items": [{"sku": "A-1042", "qty": 2, "price": 19.99}, {"sku": "B-77", "qty": 1, "price": 5.5}], )"
		R"("note": null, "express": false})";

	void NqsParseRepeatedly(benchmark::State& state, const std::string& text, JsonSyntax syntax)
	{
		for (auto _ : state)
		{
			Json doc(text.data(), text.size(), EXTRA, syntax);
			benchmark::DoNotOptimize(doc.GetValue());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * text.size()));
	}

	void RapidJsonParseRepeatedly(benchmark::State& state, const std::string& text)
	{
		for (auto _ : state)
		{
			rapidjson::Document doc;
			doc.Parse(text.data(), text.size());
			benchmark::DoNotOptimize(doc.IsArray());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * text.size()));
	}

	void NqsParseSmall(benchmark::State& state)
	{
		NqsParseRepeatedly(state, SmallText(state.range(0)), JsonSyntax::FORGIVING);
	}

	void NqsParseSmallStandard(benchmark::State& state)
	{
		NqsParseRepeatedly(state, SmallText(state.range(0)), JsonSyntax::STANDARD);
	}

	void RapidJsonParseSmall(benchmark::State& state)
	{
		RapidJsonParseRepeatedly(state, SmallText(state.range(0)));
	}

	void NqsParseMessage(benchmark::State& state)
	{
		NqsParseRepeatedly(state, MESSAGE, JsonSyntax::FORGIVING);
	}

	void NqsParseMessageStandard(benchmark::State& state)
	{
		NqsParseRepeatedly(state, MESSAGE, JsonSyntax::STANDARD);
	}

	void RapidJsonParseMessage(benchmark::State& state)
	{
		RapidJsonParseRepeatedly(state, MESSAGE);
	}

	// Writing the tree parsed from `text` compact, in `syntax`, again and again.
	void NqsWriteOf(benchmark::State& state, const std::string& text, JsonSyntax syntax)
	{
		Json doc(text.data(), text.size(), EXTRA, syntax);
		UInt_64 bytes = 0;
		for (auto _ : state)
		{
			Str_8 out = doc.ToStr(true, syntax);
			bytes = out.Size();
			benchmark::DoNotOptimize((const Char_8*)out);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
	}

	void RapidJsonWriteOf(benchmark::State& state, const std::string& text)
	{
		rapidjson::Document doc;
		doc.Parse(text.data(), text.size());
		std::size_t bytes = 0;
		for (auto _ : state)
		{
			rapidjson::StringBuffer buffer;
			rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
			doc.Accept(writer);
			bytes = buffer.GetSize();
			benchmark::DoNotOptimize(buffer.GetString());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
	}

	void NqsWrite(benchmark::State& state)
	{
		NqsWriteOf(state, Text(), JsonSyntax::FORGIVING);
	}

	void RapidJsonWrite(benchmark::State& state)
	{
		RapidJsonWriteOf(state, Text());
	}

	void NqsWriteStandard(benchmark::State& state)
	{
		NqsWriteOf(state, StandardText(), JsonSyntax::STANDARD);
	}

	void RapidJsonWriteStandard(benchmark::State& state)
	{
		RapidJsonWriteOf(state, StandardText());
	}
}

BENCHMARK(NqsParse)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(NqsParseSmall)->Arg(1)->Arg(2)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(NqsParseSmallStandard)->Arg(1)->Arg(2)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(RapidJsonParseSmall)->Arg(1)->Arg(2)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(NqsParseMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(NqsParseMessageStandard)->Unit(benchmark::kMicrosecond);
BENCHMARK(RapidJsonParseMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(NqsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(NqsParseStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonParseStandard)->Unit(benchmark::kMillisecond);
#ifdef NQS_BENCH_SIMDJSON
BENCHMARK(SimdjsonParseStandard)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(NqsWriteStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonWriteStandard)->Unit(benchmark::kMillisecond);
