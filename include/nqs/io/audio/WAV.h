#pragma once

#include "nqs/Serializer.h"
#include "nqs/Types.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/AudioCodec.h"

namespace nqs
{
	/// The decoder of the "Waveform Audio" codec: reads a RIFF "WAVE"
	/// container of integer PCM (format code 1) or IEEE float (code 3) samples
	/// from `in`'s cursor into `out`, keeping `out`'s id. The extensible tag
	/// (0xFFFE) is read as the plain format its sub-format names, PCM or float
	/// (the standard GUIDs {00000001-0000-0010-8000-00AA00389B71} and
	/// {00000003-...}); its samples keep the container's type whatever their
	/// valid bits, and its channel mask is not kept. The peak is the largest
	/// sample value. 8-bit samples, unsigned in the file, become `SINT_8`; other
	/// depths keep their bytes. `codec` is not used.
	///
	/// A rejected file raises a record (code 0 to 16: the container, a missing
	/// chunk, a compressed format, a short format chunk, a channel count or
	/// frame size the audio cannot hold) and returns false with `out` unchanged;
	/// an unsupported byte depth returns false without a record. An extensible
	/// chunk shorter than its 40 bytes is a short format chunk (code 13); any
	/// other sub-format, or a GUID outside that standard family, is an unknown
	/// compression (code 12) of the GUID's first two bytes.
	bool DecodeWAV(const AudioCodec* codec, Serializer<UInt_64>& in, Audio* out);

	/// The encoder of the "Waveform Audio" codec: replaces `out` by a
	/// little-endian RIFF "WAVE" file of `in`'s samples, cursor at its end.
	/// `SINT_8` is written as 8-bit unsigned PCM, `SINT_16`, `SINT_24` and
	/// `SINT_32` as PCM of their width, `FLOAT` and `DOUBLE` as IEEE float with
	/// a fact chunk: the types a wave gives back as themselves. One or two
	/// channels at 8 or 16 bits take the plain format tag, every other layout
	/// the extensible one (tag 0xFFFE) with the speaker mask of mono, stereo,
	/// 5.1 or 7.1, and none for other counts. `codec` is not used.
	///
	/// Any other sample type, an audio without channels, a sample rate of 0,
	/// a sample rate or byte rate beyond 32 bits, or more samples than the
	/// 4 GiB a RIFF file counts is refused with a record (code 0): false, and
	/// `out` stays as it was.
	bool EncodeWAV(const AudioCodec* codec, Serializer<UInt_64>& out, const Audio* in);
}
