#pragma once

#include "nqs/Serializer.h"
#include "nqs/Types.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/AudioCodec.h"

namespace nqs
{
	/// The decoder of the "Waveform Audio" codec: reads a RIFF "WAVE"
	/// container of integer PCM (format code 1) or IEEE float (code 3) samples
	/// from `in`'s cursor into `out`, keeping `out`'s id. The peak is the largest
	/// sample value. 8-bit samples, unsigned in the file, become `SINT_8`; other
	/// depths keep their bytes. `codec` is not used.
	///
	/// A rejected file raises a record (code 0 to 16: the container, a missing
	/// chunk, a compressed format, a short format chunk, a channel count or
	/// frame size the audio cannot hold) and returns false with `out` unchanged;
	/// an unsupported byte depth returns false without a record.
	bool DecodeWAV(const AudioCodec* codec, Serializer<UInt_64>& in, Audio* out);
}
