// Takes arbitrary bytes as a wave file on disk. Loading the file, which reads
// a well-formed wave straight from the file, must give exactly what decoding
// the same bytes from memory gives: the same audio, samples and peak.

#include "nqs/Log.h"
#include "nqs/Serializer.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/WAV.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace nqs;
using nqs_fuzz::Check;

namespace
{
	bool Same(const Byte* a, const Byte* b, UInt_64 size)
	{
		return !size || std::memcmp(a, b, size) == 0;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	// One file per process, removed when the run ends.
	static const struct Scratch
	{
		std::string path = "/dev/shm/nqs_fuzz_" + std::to_string(::getpid()) + ".wav";
		~Scratch() { ::unlink(path.c_str()); }
	} scratch;
	const std::string& path = scratch.path;
	static const bool registered = Audio::AddCodec(AudioCodec("Waveform Audio", "wav", LE, nullptr, DecodeWAV));
	(void)registered;

	std::FILE* file = std::fopen(path.c_str(), "wb");
	if (!file)
		return 0;
	std::fwrite(bytes, 1, size, file);
	std::fclose(file);

	Audio loaded{Str_8(path.c_str())};
	Audio decoded;
	decoded.SetId(loaded.GetId());
	Serializer<UInt_64> in(LE, bytes, size, 0);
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
	return 0;
}
