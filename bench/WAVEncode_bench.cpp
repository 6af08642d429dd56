// Encoding 60 seconds of 48 kHz stereo audio, 16-bit and float, as a wave in
// memory, against libsndfile writing the same samples through its virtual
// I/O into a growing memory buffer, and against the floor of copying the
// samples into a fresh buffer. Every side pays for the fresh memory of its
// result. Wall and CPU time are both reported: no side uses other threads.

#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/WAV.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace nqs;

namespace
{
	constexpr UInt_64 RATE = 48000;
	constexpr UInt_64 FRAMES = 60 * RATE;

	// A noisy signal over the whole 16-bit range.
	const Audio& Stereo16()
	{
		static Audio audio = [] {
			Audio made(Str_8("noise"), RATE, SINT_16, 2, FRAMES);
			Byte* at = made;
			UInt_32 noise = 12345;
			for (UInt_64 i = 0; i < FRAMES * 2; ++i)
			{
				noise = noise * 1103515245u + 12345u;
				SInt_16 v = (SInt_16)((SInt_32)(noise >> 16) - 32768);
				std::memcpy(at + i * 2, &v, 2);
			}
			return made;
		}();
		return audio;
	}

	const Audio& StereoFloat()
	{
		static Audio audio = Stereo16().GetAsDataType(FLOAT);
		return audio;
	}

	void EncodeWave(benchmark::State& state, const Audio& audio)
	{
		for (auto _ : state)
		{
			Serializer<UInt_64> out(LE);
			if (!EncodeWAV(nullptr, out, &audio))
				state.SkipWithError("EncodeWAV refused");
			benchmark::DoNotOptimize((const Byte*)out);
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * audio.GetSize()));
	}

	void BM_Audio_EncodeWaveSInt16(benchmark::State& state)
	{
		EncodeWave(state, Stereo16());
	}
	BENCHMARK(BM_Audio_EncodeWaveSInt16)->Unit(benchmark::kMillisecond);

	void BM_Audio_EncodeWaveFloat(benchmark::State& state)
	{
		EncodeWave(state, StereoFloat());
	}
	BENCHMARK(BM_Audio_EncodeWaveFloat)->Unit(benchmark::kMillisecond);

	// A growing memory file for libsndfile: it writes its header, the samples
	// in blocks, then seeks back to finish the header.
	struct MemoryFile
	{
		std::vector<unsigned char> bytes;
		sf_count_t at = 0;
	};

	sf_count_t Length(void* user)
	{
		return (sf_count_t)((MemoryFile*)user)->bytes.size();
	}

	sf_count_t Seek(sf_count_t offset, int whence, void* user)
	{
		MemoryFile& m = *(MemoryFile*)user;
		sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : (sf_count_t)m.bytes.size();
		m.at = base + offset;
		return m.at;
	}

	sf_count_t Read(void* ptr, sf_count_t count, void* user)
	{
		MemoryFile& m = *(MemoryFile*)user;
		sf_count_t size = (sf_count_t)m.bytes.size();
		sf_count_t n = m.at < size ? (count < size - m.at ? count : size - m.at) : 0;
		if (n > 0)
			std::memcpy(ptr, m.bytes.data() + m.at, (std::size_t)n);
		m.at += n;
		return n;
	}

	sf_count_t Write(const void* ptr, sf_count_t count, void* user)
	{
		MemoryFile& m = *(MemoryFile*)user;
		if ((std::size_t)(m.at + count) > m.bytes.size())
			m.bytes.resize((std::size_t)(m.at + count));
		std::memcpy(m.bytes.data() + m.at, ptr, (std::size_t)count);
		m.at += count;
		return count;
	}

	sf_count_t Tell(void* user)
	{
		return ((MemoryFile*)user)->at;
	}

	template<typename T>
	void SndfileWrite(benchmark::State& state, const Audio& audio, int format,
		sf_count_t (*write)(SNDFILE*, const T*, sf_count_t))
	{
		SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
		for (auto _ : state)
		{
			MemoryFile memory;
			SF_INFO info{};
			info.samplerate = (int)audio.GetSampleRate();
			info.channels = audio.GetChannels();
			info.format = format;
			SNDFILE* snd = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
			if (!snd || write(snd, (const T*)(const Byte*)audio, (sf_count_t)FRAMES) != (sf_count_t)FRAMES)
				state.SkipWithError("libsndfile did not write");
			if (snd)
				sf_close(snd);
			benchmark::DoNotOptimize(memory.bytes.data());
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * audio.GetSize()));
	}

	// The same header as ours: the plain tag for 16-bit stereo.
	void BM_Sndfile_WriteWaveSInt16(benchmark::State& state)
	{
		SndfileWrite<short>(state, Stereo16(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, sf_writef_short);
	}
	BENCHMARK(BM_Sndfile_WriteWaveSInt16)->Unit(benchmark::kMillisecond);

	// The extensible header, as ours for float.
	void BM_Sndfile_WriteWaveFloat(benchmark::State& state)
	{
		SndfileWrite<float>(state, StereoFloat(), SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, sf_writef_float);
	}
	BENCHMARK(BM_Sndfile_WriteWaveFloat)->Unit(benchmark::kMillisecond);

	// The floor: a fresh buffer of the samples' size filled from them.
	void CopyFresh(benchmark::State& state, const Audio& audio)
	{
		UInt_64 size = audio.GetSize();
		for (auto _ : state)
		{
			std::unique_ptr<Byte[]> out(new Byte[size]);
			std::memcpy(out.get(), (const Byte*)audio, size);
			benchmark::DoNotOptimize(out.get());
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * size));
	}

	void BM_Floor_CopySInt16Samples(benchmark::State& state)
	{
		CopyFresh(state, Stereo16());
	}
	BENCHMARK(BM_Floor_CopySInt16Samples)->Unit(benchmark::kMillisecond);

	void BM_Floor_CopyFloatSamples(benchmark::State& state)
	{
		CopyFresh(state, StereoFloat());
	}
	BENCHMARK(BM_Floor_CopyFloatSamples)->Unit(benchmark::kMillisecond);
}
