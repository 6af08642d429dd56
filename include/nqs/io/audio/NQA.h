#pragma once

#include "nqs/Serializer.h"
#include "nqs/Types.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/AudioCodec.h"

namespace nqs
{
	/// The library's own audio file, version 1.0.0, in the codec's byte order:
	///
	///     offset  size  field
	///     0       12    version: major, minor, patch, each UInt_32 (1, 0, 0)
	///     12      8     sample rate, UInt_64
	///     20      1     data type, the `DataType` value
	///     21      1     byte depth, UInt_8
	///     22      1     channel count, UInt_8
	///     23      8     frame count, UInt_64
	///     31      S     the samples as they lie in memory (host order),
	///                   S = frames x channels x byte depth
	///     31 + S  depth the peak value
	///
	/// Every sample type is stored, also those no conversion handles.
	constexpr UInt_64 NQA_HEADER_SIZE = 31;

	/// Replaces `out` by the encoding of `in`, in `codec`'s byte order, with the
	/// cursor after the samples. Never fails; an audio without buffers is
	/// stored with no samples and a zero peak.
	bool EncodeNQA(const AudioCodec* codec, Serializer<UInt_64>& out, const Audio* in);

	/// Reads an audio from `in`'s cursor into `out`, keeping `out`'s id. A file of
	/// another version, a byte depth other than its data type's, no channels,
	/// or fewer bytes than the header, samples and peak it announces is refused
	/// with a record, and `out` stays as it was.
	bool DecodeNQA(const AudioCodec* codec, Serializer<UInt_64>& in, Audio* out);
}
