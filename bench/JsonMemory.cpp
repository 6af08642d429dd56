// What parsing a large document costs in memory, as a user's process pays
// it: each reader runs in a fresh process, which reads the text into one
// buffer of its size, parses it, lets the tree go and reports its peak
// resident set (getrusage's ru_maxrss). Reading the text alone gives the
// floor; each reader's figure is its peak above that floor, and beside it
// the ratio to RapidJSON's DOM (default flags) on the same text.
//
//   nqs_json_memory [FILE]        measures every reader on FILE, or on the
//                                 benchmark's 20 MB document written to a
//                                 temporary file
//   nqs_json_memory write FILE    writes the benchmark's document to FILE
//   nqs_json_memory one MODE FILE one measurement in this process (MODE:
//                                 read, rapidjson, nqs, nqs-standard: the
//                                 forgiving and the standard reader); prints
//                                 the peak in KiB

#include "nqs/json/Json.h"

#include "FreshProcess.h"
#include "JsonDocument.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace nqs;

namespace
{
	constexpr UInt_64 EXTRA = 5; // as the parse benchmark passes

	bool Write(const char* path)
	{
		// The parse benchmark's document, the same bytes.
		std::string t = nqs_bench::JsonDocument(2024, nqs_bench::JsonRecord);
		FILE* file = std::fopen(path, "wb");
		if (!file)
			return false;
		bool written = std::fwrite(t.data(), 1, t.size(), file) == t.size();
		return std::fclose(file) == 0 && written;
	}

	// The whole file in one buffer of its size, with a zero after it.
	char* Read(const char* path, std::size_t& size)
	{
		FILE* file = std::fopen(path, "rb");
		if (!file)
			return nullptr;
		std::fseek(file, 0, SEEK_END);
		size = (std::size_t)std::ftell(file);
		std::fseek(file, 0, SEEK_SET);
		char* text = (char*)std::malloc(size + 1);
		if (text && std::fread(text, 1, size, file) != size)
		{
			std::free(text);
			text = nullptr;
		}
		std::fclose(file);
		if (text)
			text[size] = 0;
		return text;
	}

	long PeakKiB()
	{
		rusage usage{};
		getrusage(RUSAGE_SELF, &usage);
		return usage.ru_maxrss;
	}

	int One(const std::string& mode, const char* path)
	{
		std::size_t size = 0;
		char* text = Read(path, size);
		if (!text)
		{
			std::fprintf(stderr, "cannot read %s\n", path);
			return 1;
		}
		bool held = true;
		if (mode == "nqs" || mode == "nqs-standard")
		{
			Json doc(text, size, EXTRA, mode == "nqs" ? JsonSyntax::FORGIVING : JsonSyntax::STANDARD);
			held = doc.GetValue() != nullptr;
		}
		else if (mode == "rapidjson")
		{
			rapidjson::Document doc;
			doc.Parse(text, size);
			held = !doc.HasParseError();
		}
		else if (mode != "read")
		{
			std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
			return 1;
		}
		std::free(text);
		if (!held)
		{
			std::fprintf(stderr, "%s: the text did not parse\n", mode.c_str());
			return 1;
		}
		std::printf("%ld\n", PeakKiB());
		return 0;
	}

	// The peak of a fresh process measuring `mode`, in KiB; -1 on failure.
	long Measure(const char* mode, const char* path)
	{
		std::string out;
		if (!nqs_bench::RunFresh({"one", mode, path}, out))
			return -1;
		return std::atol(out.c_str());
	}
}

int main(int argc, char** argv)
{
	if (argc == 4 && std::string(argv[1]) == "one")
		return One(argv[2], argv[3]);
	if (argc == 3 && std::string(argv[1]) == "write")
		return Write(argv[2]) ? 0 : 1;
	std::string path;
	bool temporary = argc < 2;
	if (temporary)
	{
		char name[] = "/tmp/nqs_json_memory_XXXXXX";
		int fd = mkstemp(name);
		if (fd < 0 || close(fd) || !Write(name))
			return 1;
		path = name;
	}
	else
	{
		path = argv[1];
	}
	// Each measured a few times: the peak of one run is what it is, but a
	// run may meet a system that reclaims lazily freed pages, or not.
	constexpr int RUNS = 3;
	const char* modes[] = {"read", "rapidjson", "nqs", "nqs-standard"};
	constexpr int MODES = sizeof(modes) / sizeof(modes[0]);
	long best[MODES];
	for (int m = 0; m < MODES; ++m)
	{
		best[m] = -1;
		for (int r = 0; r < RUNS; ++r)
		{
			long peak = Measure(modes[m], path.c_str());
			if (peak < 0)
			{
				std::fprintf(stderr, "%s failed\n", modes[m]);
				return 1;
			}
			if (best[m] < 0 || peak < best[m])
				best[m] = peak;
		}
	}
	if (temporary)
		unlink(path.c_str());
	std::printf("%-12s %12s %14s %10s\n", "reader", "peak MiB", "above text MiB", "vs rapidjson");
	double floor = best[0] / 1024.0;
	double rapid = best[1] / 1024.0 - floor;
	for (int m = 0; m < MODES; ++m)
	{
		double peak = best[m] / 1024.0;
		double above = peak - floor;
		if (m)
			std::printf("%-12s %12.1f %14.1f %9.2fx\n", modes[m], peak, above, above / rapid);
		else
			std::printf("%-12s %12.1f %14s %10s\n", modes[m], peak, "-", "-");
	}
	return 0;
}
