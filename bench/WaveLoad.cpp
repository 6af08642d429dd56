// What the first load of a wave file costs a user's process: each load runs
// in a fresh process, whose audio buffer's pages are all new, as they are for
// a program that opens one file. The benchmark's loop, by contrast, gets the
// same buffer back from the heap every time. Each side loads the benchmarks'
// 60-second 48 kHz stereo 16-bit wave, already in the page cache: `Audio` from
// its path, libsndfile with `sf_readf_short` into a fresh buffer. Printed:
// the medians of the load itself (wall and CPU of every thread, allocation
// included) and of the whole child process as the kernel counted it, and the
// ratios to libsndfile.
//
//   nqs_wave_load [RUNS]          runs each side RUNS times (default 21),
//                                 alternating, on a temporary file
//   nqs_wave_load one MODE FILE   one load in this process (MODE: nqs,
//                                 sndfile); prints wall and CPU in ns

#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/WAV.h"

#include "../src/io/audio/internal/WaveFile.h"

#include "FreshProcess.h"
#include "WaveSample.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace nqs;

namespace
{
	long long Nanoseconds(const timeval& t)
	{
		return (long long)t.tv_sec * 1000000000 + (long long)t.tv_usec * 1000;
	}

	long long CpuNow()
	{
		rusage usage{};
		getrusage(RUSAGE_SELF, &usage);
		return Nanoseconds(usage.ru_utime) + Nanoseconds(usage.ru_stime);
	}

	long long WallNow()
	{
		timespec t{};
		clock_gettime(CLOCK_MONOTONIC, &t);
		return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
	}

	int One(const std::string& mode, const char* path)
	{
		// As start-up registers it, with its file route.
		Audio::AddCodec(AudioCodec("Waveform Audio", "wav", LE, nullptr, DecodeWAV, internal::LoadWaveFile, nullptr));
		long long wall = WallNow(), cpu = CpuNow();
		bool loaded = false;
		if (mode == "nqs")
		{
			Audio audio{Str_8(path)};
			loaded = audio.GetFrameCount() == nqs_bench::WAVE_FRAMES;
			wall = WallNow() - wall;
			cpu = CpuNow() - cpu;
		}
		else if (mode == "sndfile")
		{
			SF_INFO info = {};
			SNDFILE* file = sf_open(path, SFM_READ, &info);
			if (file)
			{
				std::unique_ptr<short[]> samples(new short[info.frames * info.channels]);
				loaded = sf_readf_short(file, samples.get(), info.frames) == (sf_count_t)nqs_bench::WAVE_FRAMES;
				sf_close(file);
				wall = WallNow() - wall;
				cpu = CpuNow() - cpu;
			}
		}
		else
		{
			std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
			return 1;
		}
		if (!loaded)
		{
			std::fprintf(stderr, "%s: the wave did not load\n", mode.c_str());
			return 1;
		}
		std::printf("%lld %lld\n", wall, cpu);
		return 0;
	}

	struct Figures
	{
		std::vector<double> wall, cpu, process;
	};

	double Median(std::vector<double> values)
	{
		std::sort(values.begin(), values.end());
		return values[values.size() / 2];
	}
}

int main(int argc, char** argv)
{
	if (argc == 4 && std::string(argv[1]) == "one")
		return One(argv[2], argv[3]);
	int runs = argc > 1 ? std::atoi(argv[1]) : 21;
	if (runs < 1)
		return 1;

	char pattern[] = "/tmp/nqs_wave_load_XXXXXX";
	if (!mkdtemp(pattern))
		return 1;
	std::string dir = pattern, path = dir + "/sample.wav";
	std::string bytes = nqs_bench::MakeWave();
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
	if (fd >= 0)
		close(fd);

	const char* modes[] = {"sndfile", "nqs"};
	Figures figures[2];
	bool failed = !written;
	for (int r = 0; r < runs && !failed; ++r)
		for (int m = 0; m < 2 && !failed; ++m)
		{
			std::string out;
			rusage usage{};
			long long wall = 0, cpu = 0;
			if (!nqs_bench::RunFresh({"one", modes[m], path}, out, &usage) || std::sscanf(out.c_str(), "%lld %lld", &wall, &cpu) != 2)
			{
				std::fprintf(stderr, "%s failed\n", modes[m]);
				failed = true;
				break;
			}
			figures[m].wall.push_back(wall / 1e6);
			figures[m].cpu.push_back(cpu / 1e6);
			figures[m].process.push_back((Nanoseconds(usage.ru_utime) + Nanoseconds(usage.ru_stime)) / 1e6);
		}
	unlink(path.c_str());
	rmdir(dir.c_str());
	if (failed)
		return 1;

	std::printf("first load of a %.1f MB wave, medians of %d fresh processes each\n", bytes.size() / 1e6, runs);
	std::printf("%-8s %10s %10s %16s %10s %10s %10s\n", "loader", "wall ms", "CPU ms", "process CPU ms", "wall", "CPU", "process");
	double rival[3] = {Median(figures[0].wall), Median(figures[0].cpu), Median(figures[0].process)};
	for (int m = 0; m < 2; ++m)
	{
		double mine[3] = {Median(figures[m].wall), Median(figures[m].cpu), Median(figures[m].process)};
		std::printf("%-8s %10.2f %10.2f %16.2f %9.2fx %9.2fx %9.2fx\n", modes[m], mine[0], mine[1], mine[2], mine[0] / rival[0], mine[1] / rival[1],
			mine[2] / rival[2]);
	}
	return 0;
}
