#pragma once

// The benchmark documents: 20 MB of user records, the same bytes for the same
// seed, which the parse benchmarks and the memory measurement read.

#include <cstddef>
#include <random>
#include <string>

namespace nqs_bench
{
	constexpr std::size_t JSON_DOCUMENT_BYTES = 20u << 20;

	/// One record: nested objects and arrays, strings without escapes, plain
	/// decimals, booleans and a null.
	inline std::string JsonRecord(std::mt19937& rng, unsigned id)
	{
		static const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
		auto word = [&] { return std::string(words[rng() % 8]); };
		auto decimal = [&](int whole) { return std::to_string((int)(rng() % whole)) + "." + std::to_string(rng() % 100); };
		std::string r = "{\"id\": " + std::to_string(id);
		r += ", \"name\": \"user_" + std::to_string(id) + "\"";
		r += ", \"email\": \"" + word() + "." + word() + "@example.com\"";
		r += ", \"active\": " + std::string(rng() % 2 ? "true" : "false");
		r += ", \"score\": " + decimal(100);
		r += ", \"balance\": -" + decimal(100000);
		r += ", \"tags\": [\"" + word() + "\", \"" + word() + "\", \"" + word() + "\"]";
		r += ", \"address\": {\"street\": \"" + std::to_string(rng() % 9999) + " " + word() + " Street\", \"city\": \"" + word() +
			"ville\", \"zip\": \"" + std::to_string(10000 + rng() % 89999) + "\", \"geo\": {\"lat\": " + decimal(90) + ", \"lng\": -" + decimal(180) + "}}";
		r += ", \"manager\": null";
		r += ", \"history\": [";
		for (int i = 0; i < 3; ++i)
			r += std::string(i ? ", " : "") + "{\"date\": \"2024-0" + std::to_string(1 + i) + "-1" + std::to_string(i) + "\", \"amount\": " + decimal(1000) +
				", \"ok\": " + (rng() % 2 ? "true" : "false") + "}";
		r += "]}";
		return r;
	}

	/// A whole document: an array of the records `record` makes, one a line,
	/// from `seed`, to at least `JSON_DOCUMENT_BYTES`.
	template<typename MakeRecord>
	std::string JsonDocument(unsigned seed, MakeRecord record)
	{
		std::mt19937 rng(seed);
		std::string t = "[\n";
		for (unsigned id = 0; t.size() < JSON_DOCUMENT_BYTES; ++id)
			t += (id ? ",\n" : "") + record(rng, id);
		t += "\n]\n";
		return t;
	}
}
