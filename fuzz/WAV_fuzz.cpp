// Takes arbitrary bytes as a wave file. Nothing may be read past them
// (AddressSanitizer); an accepted wave must hold exactly the whole frames its
// data can fill, in a layout the audio can describe, with a peak.

#include "nqs/Log.h"
#include "nqs/Serializer.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/WAV.h"

#include "FuzzCheck.h"

#include <cstdint>

using namespace nqs;
using nqs_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	Serializer<UInt_64> in(LE, bytes, size, 0);
	Audio audio(Str_8("before"), 1, SINT_8, 1, 1);
	if (DecodeWAV(nullptr, in, &audio))
	{
		Check(audio.GetChannels() >= 1);
		Check(audio.GetByteDepth() >= 1);
		Check((UInt_64)audio.GetChannels() * audio.GetByteDepth() <= 255);
		Check(audio.GetSize() <= size);
		Check(audio.GetPeak() != nullptr);
		Check(audio.GetId() == "before");
		// The conversions must accept whatever a file gives.
		audio.ToChannels(2);
		audio.ToDataType(FLOAT);
		audio.ToChannels(1);
	}
	else
		Check(audio.GetSampleRate() == 1 && audio.GetFrameCount() == 1);
	Log::GetLastLog();
	return 0;
}
