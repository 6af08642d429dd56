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
		// Whole buffers of floats convert with vector code; each sample must
		// still be what the one-sample reader gives. Types without a converter
		// (DOUBLE, SINT_24) stay as they were.
		if (audio.GetDataType() == FLOAT)
		{
			Audio narrow = audio.GetAsDataType(SINT_16);
			Audio bytes = audio.GetAsDataType(SINT_8);
			Audio wide = audio.GetAsDataType(SINT_32);
			for (UInt_64 i = 0; i < audio.GetSampleCount(); ++i)
			{
				Check(narrow.SampleAsSInt_16(i) == audio.SampleAsSInt_16(i));
				Check(bytes.SampleAsSInt_8(i) == audio.SampleAsSInt_8(i));
				Check(wide.SampleAsSInt_32(i) == audio.SampleAsSInt_32(i));
			}
		}
		audio.ToChannels(1);
	}
	else
		Check(audio.GetSampleRate() == 1 && audio.GetFrameCount() == 1);
	Log::GetLastLog();
	return 0;
}
