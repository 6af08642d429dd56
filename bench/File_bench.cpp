// Reading a whole 256 MiB file into a serializer, against a plain read() loop
// into a freshly allocated buffer of the same size: both pay for the result's
// memory, so the ratio shows what the file layer adds.

#include "nqs/io/File.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace nqs;

namespace
{
	constexpr UInt_64 FILE_SIZE = 256ull << 20;

	// One file for the whole run, in a directory of its own, removed at exit.
	struct SampleFile
	{
		std::string dir;
		std::string path;

		SampleFile()
		{
			char pattern[] = "/tmp/nqs_bench_file_XXXXXX";
			if (!::mkdtemp(pattern))
				std::abort();
			dir = pattern;
			path = dir + "/sample.bin";
			int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			std::unique_ptr<Byte[]> block(new Byte[1 << 20]);
			for (UInt_64 i = 0; i < (1 << 20); ++i)
				block[i] = (Byte)(i * 2654435761u >> 13);
			for (UInt_64 written = 0; written < FILE_SIZE; written += 1 << 20)
				if (::write(fd, block.get(), 1 << 20) != (1 << 20))
					std::abort();
			::close(fd);
		}

		~SampleFile()
		{
			::unlink(path.c_str());
			::rmdir(dir.c_str());
		}
	};

	const SampleFile& Sample()
	{
		static SampleFile sample;
		return sample;
	}

	void BM_ReadSerializer_64(benchmark::State& state)
	{
		Str_8 path(Sample().path.c_str());
		for (auto _ : state)
		{
			File file(path, READ, OPEN);
			Serializer<UInt_64> ser = file.ReadSerializer_64(LE, file.Size());
			if (ser.Size() != FILE_SIZE)
				state.SkipWithError("short read");
			benchmark::DoNotOptimize((Byte*)ser);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * FILE_SIZE));
	}

	// The same read into an array, whose storage is not cleared before the
	// read fills it: the cost of the file layer alone.
	void BM_ReadArray(benchmark::State& state)
	{
		Str_8 path(Sample().path.c_str());
		for (auto _ : state)
		{
			File file(path, READ, OPEN);
			Array<Byte> bytes = file.ReadArray(file.Size());
			if (bytes.Size() != FILE_SIZE)
				state.SkipWithError("short read");
			benchmark::DoNotOptimize((Byte*)bytes);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * FILE_SIZE));
	}

	void BM_PlainRead(benchmark::State& state)
	{
		const char* path = Sample().path.c_str();
		for (auto _ : state)
		{
			int fd = ::open(path, O_RDONLY);
			struct stat info;
			::fstat(fd, &info);
			UInt_64 size = (UInt_64)info.st_size;
			std::unique_ptr<Byte[]> buffer(new Byte[size]);
			UInt_64 total = 0;
			while (total < size)
			{
				ssize_t got = ::read(fd, buffer.get() + total, size - total);
				if (got <= 0)
					break;
				total += (UInt_64)got;
			}
			::close(fd);
			if (total != FILE_SIZE)
				state.SkipWithError("short read");
			benchmark::DoNotOptimize(buffer.get());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * FILE_SIZE));
	}
}

BENCHMARK(BM_ReadSerializer_64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadArray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
