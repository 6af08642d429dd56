// Takes arbitrary bytes as a wave file. Where they decode, a wave of their
// format whose samples reach the size from which a load spreads over
// threads, drawn from the same bytes to a length past it that need not hold
// whole frames, must load from disk as it decodes from memory. Each run moves
// a few MiB, so this target is slow and kept apart from the small files'.

#include "../src/io/audio/internal/WaveFile.h"
#include "WaveFileCheck.h"

#include <cstdint>

using namespace nqs;

namespace
{
	void Put(std::string& out, UInt_64 value, int bytes)
	{
		for (int i = 0; i < bytes; ++i)
			out += (char)(value >> (8 * i));
	}

	// A plain wave of the format of `audio` holding `samples`.
	std::string WaveLike(const Audio& audio, const std::string& samples)
	{
		bool isFloat = audio.GetDataType() == FLOAT || audio.GetDataType() == DOUBLE;
		std::string out = "RIFF";
		Put(out, 36 + samples.size() + samples.size() % 2, 4);
		out += "WAVEfmt ";
		Put(out, 16, 4);
		Put(out, isFloat ? 3 : 1, 2);
		Put(out, audio.GetChannels(), 2);
		Put(out, audio.GetSampleRate(), 4);
		Put(out, audio.GetSampleRate() * audio.GetFrameSize(), 4);
		Put(out, audio.GetFrameSize(), 2);
		Put(out, audio.GetByteDepth() * 8, 2);
		out += "data";
		Put(out, samples.size(), 4);
		out += samples;
		if (samples.size() % 2)
			out += '\0';
		return out;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	std::string input((const char*)bytes, size);
	Serializer<UInt_64> in(LE, bytes, size, 0);
	Audio format;
	Log::SetRaisedCallback(nullptr);
	bool decodes = DecodeWAV(nullptr, in, &format);
	Log::GetLastLog();
	if (!decodes || !size)
		return 0;
	std::string samples = input;
	std::size_t want = internal::WAVE_SPLIT_SIZE + (bytes[0] * 131 + size) % 1024;
	while (samples.size() < want)
		samples += samples;
	samples.resize(want);
	Audio large;
	nqs_fuzz::LoadAndDecode(WaveLike(format, samples), large);
	nqs_fuzz::Check(large.GetPeak() != nullptr);
	return 0;
}
