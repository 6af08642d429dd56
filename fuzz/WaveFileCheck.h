#pragma once

// The check of the wave file targets: a file loaded from disk, which reads a
// well-formed wave straight from the file, must give exactly what decoding
// the same bytes from memory gives: the same audio, samples and peak.

#include "nqs/Log.h"
#include "nqs/Serializer.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/WAV.h"

#include "../src/io/audio/internal/WaveFile.h"

#include "FuzzCheck.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace nqs_fuzz
{
	using namespace nqs;

	inline bool Same(const Byte* a, const Byte* b, UInt_64 size)
	{
		return !size || std::memcmp(a, b, size) == 0;
	}

	// Writes `bytes` to a scratch file of this process, loads it and decodes
	// `bytes` from memory; both must agree. The decoded audio is left in `decoded`.
	inline void LoadAndDecode(const std::string& bytes, Audio& decoded)
	{
		Log::SetRaisedCallback(nullptr);
		// One file per process, removed when the run ends.
		static const struct Scratch
		{
			std::string path = "/dev/shm/nqs_fuzz_" + std::to_string(::getpid()) + ".wav";
			~Scratch() { ::unlink(path.c_str()); }
		} scratch;
		// Registered as start-up registers it, file route included.
		static const bool registered =
			Audio::AddCodec(AudioCodec("Waveform Audio", "wav", LE, nullptr, DecodeWAV, internal::LoadWaveFile, nullptr));
		(void)registered;

		std::FILE* file = std::fopen(scratch.path.c_str(), "wb");
		if (!file)
			return;
		std::fwrite(bytes.data(), 1, bytes.size(), file);
		std::fclose(file);

		Audio loaded{Str_8(scratch.path.c_str())};
		decoded = Audio();
		decoded.SetId(loaded.GetId());
		Serializer<UInt_64> in(LE, (const Byte*)bytes.data(), bytes.size(), 0);
		DecodeWAV(nullptr, in, &decoded);

		Check(loaded.GetDataType() == decoded.GetDataType());
		Check(loaded.GetSampleRate() == decoded.GetSampleRate());
		Check(loaded.GetChannels() == decoded.GetChannels());
		Check(loaded.GetFrameCount() == decoded.GetFrameCount());
		Check((loaded.GetPeak() == nullptr) == (decoded.GetPeak() == nullptr));
		if (decoded.GetPeak())
		{
			Check(Same(loaded, decoded, decoded.GetSize()));
			Check(Same(loaded.GetPeak(), decoded.GetPeak(), decoded.GetByteDepth()));
		}
		Log::GetLastLog();
	}
}
