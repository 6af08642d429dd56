// Loading a 60-second 48 kHz stereo 16-bit wave file, against libsndfile
// reading the same file into memory; decoding 16-bit and float waves from
// memory, against libsndfile reading the same bytes through its virtual I/O
// and against the floor of copying the data chunk into a fresh buffer; and
// the sample type and channel conversions, against copying their output's
// size. Every side pays for the fresh memory of its result.

#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/NQA.h"
#include "nqs/io/audio/WAV.h"

#include "../src/io/audio/internal/WaveFile.h"

#include "WaveSample.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

using namespace nqs;

namespace
{
	constexpr UInt_64 FRAMES = nqs_bench::WAVE_FRAMES;
	constexpr UInt_64 DATA_SIZE = FRAMES * 2 * 2;
	constexpr UInt_64 FLOAT_DATA_SIZE = FRAMES * 2 * 4;
	using nqs_bench::MakeWave;

	const std::string& FloatWave()
	{
		static const std::string bytes = MakeWave(true);
		return bytes;
	}

	// One file for the whole run, in a directory of its own, removed at exit.
	struct SampleFile
	{
		std::string dir;
		std::string path;
		std::string bytes;

		SampleFile()
		{
			char pattern[] = "/tmp/nqs_bench_audio_XXXXXX";
			if (!::mkdtemp(pattern))
				std::abort();
			dir = pattern;
			path = dir + "/sample.wav";
			bytes = MakeWave();
			int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
				std::abort();
			::close(fd);
			// As start-up registers it, with its file route.
			Audio::AddCodec(AudioCodec("Waveform Audio", "wav", LE, nullptr, DecodeWAV, internal::LoadWaveFile, nullptr));
		}

		~SampleFile()
		{
			::unlink(path.c_str());
			::rmdir(dir.c_str());
		}
	};

	const SampleFile& Sample()
	{
		static SampleFile file;
		return file;
	}

	const Audio& Stereo16()
	{
		static Audio audio(Str_8(Sample().path.c_str()));
		return audio;
	}

	const Audio& StereoFloat()
	{
		static Audio audio = Stereo16().GetAsDataType(FLOAT);
		return audio;
	}

	// The floor: a fresh buffer of `size` bytes filled from `src`.
	void CopyFresh(benchmark::State& state, const Byte* src, UInt_64 size)
	{
		for (auto _ : state)
		{
			std::unique_ptr<Byte[]> out(new Byte[size]);
			std::memcpy(out.get(), src, size);
			benchmark::DoNotOptimize(out.get());
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * size));
	}

	// Both loads are timed by the wall clock, and their CPU time is the whole
	// process's: a load may spread its reads over several threads, and the
	// calling thread's CPU time would hide theirs.
	void BM_Audio_LoadWave(benchmark::State& state)
	{
		const std::string& path = Sample().path;
		Str_8 filePath(path.c_str());
		for (auto _ : state)
		{
			Audio audio(filePath);
			benchmark::DoNotOptimize((const Byte*)audio);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * DATA_SIZE));
	}
	BENCHMARK(BM_Audio_LoadWave)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

	void BM_Sndfile_LoadWave(benchmark::State& state)
	{
		const std::string& path = Sample().path;
		for (auto _ : state)
		{
			SF_INFO info = {};
			SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
			std::unique_ptr<short[]> samples(new short[info.frames * info.channels]);
			sf_count_t got = sf_readf_short(file, samples.get(), info.frames);
			sf_close(file);
			if (got != (sf_count_t)FRAMES)
				state.SkipWithError("libsndfile read short");
			benchmark::DoNotOptimize(samples.get());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * DATA_SIZE));
	}
	BENCHMARK(BM_Sndfile_LoadWave)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

	// Decodes the wave `bytes` from memory into a fresh audio, `size` being
	// its data chunk's.
	void DecodeFromMemory(benchmark::State& state, const std::string& bytes, UInt_64 size)
	{
		Serializer<UInt_64> in(LE, (const Byte*)bytes.data(), bytes.size(), 0);
		for (auto _ : state)
		{
			in.SetOffset(0);
			Audio audio;
			DecodeWAV(nullptr, in, &audio);
			benchmark::DoNotOptimize((const Byte*)audio);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * size));
	}

	void BM_Audio_DecodeWaveFromMemory(benchmark::State& state)
	{
		DecodeFromMemory(state, Sample().bytes, DATA_SIZE);
	}
	BENCHMARK(BM_Audio_DecodeWaveFromMemory)->Unit(benchmark::kMillisecond);

	// libsndfile reading a wave that lies in memory, through its virtual I/O.
	struct MemoryFile
	{
		const std::string* bytes;
		sf_count_t at = 0;

		static sf_count_t Size(void* self)
		{
			return (sf_count_t)((MemoryFile*)self)->bytes->size();
		}

		static sf_count_t Seek(sf_count_t offset, int whence, void* self)
		{
			MemoryFile& file = *(MemoryFile*)self;
			sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.at : Size(self);
			file.at = base + offset;
			return file.at;
		}

		static sf_count_t Read(void* into, sf_count_t count, void* self)
		{
			MemoryFile& file = *(MemoryFile*)self;
			sf_count_t left = Size(self) - file.at;
			count = count < left ? count : left;
			std::memcpy(into, file.bytes->data() + file.at, (std::size_t)count);
			file.at += count;
			return count;
		}

		static sf_count_t Write(const void*, sf_count_t, void*)
		{
			return 0;
		}

		static sf_count_t Tell(void* self)
		{
			return ((MemoryFile*)self)->at;
		}
	};

	// Opens `bytes` with libsndfile and reads every frame with `read` into a
	// fresh buffer of `T`.
	template<typename T, sf_count_t (*READ)(SNDFILE*, T*, sf_count_t)>
	void SndfileFromMemory(benchmark::State& state, const std::string& bytes, UInt_64 size)
	{
		SF_VIRTUAL_IO io = {MemoryFile::Size, MemoryFile::Seek, MemoryFile::Read, MemoryFile::Write, MemoryFile::Tell};
		for (auto _ : state)
		{
			MemoryFile memory{&bytes};
			SF_INFO info = {};
			SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
			std::unique_ptr<T[]> samples(new T[info.frames * info.channels]);
			sf_count_t got = READ(file, samples.get(), info.frames);
			sf_close(file);
			if (got != (sf_count_t)FRAMES)
				state.SkipWithError("libsndfile read short");
			benchmark::DoNotOptimize(samples.get());
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * size));
	}

	void BM_Sndfile_DecodeWaveFromMemory(benchmark::State& state)
	{
		SndfileFromMemory<short, sf_readf_short>(state, Sample().bytes, DATA_SIZE);
	}
	BENCHMARK(BM_Sndfile_DecodeWaveFromMemory)->Unit(benchmark::kMillisecond);

	void BM_Audio_DecodeFloatWaveFromMemory(benchmark::State& state)
	{
		DecodeFromMemory(state, FloatWave(), FLOAT_DATA_SIZE);
	}
	BENCHMARK(BM_Audio_DecodeFloatWaveFromMemory)->Unit(benchmark::kMillisecond);

	void BM_Sndfile_DecodeFloatWaveFromMemory(benchmark::State& state)
	{
		SndfileFromMemory<float, sf_readf_float>(state, FloatWave(), FLOAT_DATA_SIZE);
	}
	BENCHMARK(BM_Sndfile_DecodeFloatWaveFromMemory)->Unit(benchmark::kMillisecond);

	void BM_Floor_CopyFloatDataChunk(benchmark::State& state)
	{
		CopyFresh(state, (const Byte*)FloatWave().data() + 44, FLOAT_DATA_SIZE);
	}
	BENCHMARK(BM_Floor_CopyFloatDataChunk)->Unit(benchmark::kMillisecond);

	void BM_Floor_CopyDataChunk(benchmark::State& state)
	{
		CopyFresh(state, (const Byte*)Sample().bytes.data() + 44, DATA_SIZE);
	}
	BENCHMARK(BM_Floor_CopyDataChunk)->Unit(benchmark::kMillisecond);

	void BM_Audio_SInt16ToFloat(benchmark::State& state)
	{
		const Audio& audio = Stereo16();
		for (auto _ : state)
		{
			Audio converted = audio.GetAsDataType(FLOAT);
			benchmark::DoNotOptimize((const Byte*)converted);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * FRAMES * 2 * 4));
	}
	BENCHMARK(BM_Audio_SInt16ToFloat)->Unit(benchmark::kMillisecond);

	void BM_Floor_CopyFloatSize(benchmark::State& state)
	{
		CopyFresh(state, StereoFloat(), FRAMES * 2 * 4);
	}
	BENCHMARK(BM_Floor_CopyFloatSize)->Unit(benchmark::kMillisecond);

	void BM_Audio_FloatToSInt16(benchmark::State& state)
	{
		const Audio& audio = StereoFloat();
		for (auto _ : state)
		{
			Audio converted = audio.GetAsDataType(SINT_16);
			benchmark::DoNotOptimize((const Byte*)converted);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * FRAMES * 2 * 2));
	}
	BENCHMARK(BM_Audio_FloatToSInt16)->Unit(benchmark::kMillisecond);

	void BM_Floor_CopySInt16Size(benchmark::State& state)
	{
		CopyFresh(state, Stereo16(), FRAMES * 2 * 2);
	}
	BENCHMARK(BM_Floor_CopySInt16Size)->Unit(benchmark::kMillisecond);

	// The floor of any float to 16-bit conversion: reading every float and
	// writing two bytes of it to a fresh buffer, with no arithmetic.
	void BM_Floor_ReadFloatWriteSInt16(benchmark::State& state)
	{
		const Byte* src = StereoFloat();
		const UInt_64 count = FRAMES * 2;
		for (auto _ : state)
		{
			std::unique_ptr<Byte[]> out(new Byte[count * 2]);
			for (UInt_64 i = 0; i < count; ++i)
				std::memcpy(out.get() + i * 2, src + i * 4 + 2, 2);
			benchmark::DoNotOptimize(out.get());
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * count * 2));
	}
	BENCHMARK(BM_Floor_ReadFloatWriteSInt16)->Unit(benchmark::kMillisecond);

	void BM_Audio_StereoToFiveOne(benchmark::State& state)
	{
		const Audio& audio = Stereo16();
		for (auto _ : state)
		{
			Audio converted = audio.GetAsChannels(6);
			benchmark::DoNotOptimize((const Byte*)converted);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * FRAMES * 6 * 2));
	}
	BENCHMARK(BM_Audio_StereoToFiveOne)->Unit(benchmark::kMillisecond);

	void BM_Floor_CopyFiveOneSize(benchmark::State& state)
	{
		// Three copies of the stereo samples make the 5.1 output's size.
		static std::unique_ptr<Byte[]> source = [] {
			std::unique_ptr<Byte[]> bytes(new Byte[FRAMES * 6 * 2]);
			for (int i = 0; i < 3; ++i)
				std::memcpy(bytes.get() + i * DATA_SIZE, (const Byte*)Stereo16(), DATA_SIZE);
			return bytes;
		}();
		CopyFresh(state, source.get(), FRAMES * 6 * 2);
	}
	BENCHMARK(BM_Floor_CopyFiveOneSize)->Unit(benchmark::kMillisecond);
}
