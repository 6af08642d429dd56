#pragma once

#include "nqs/Endianness.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

namespace nqs
{
	class Audio;
	class AudioCodec;

	/// Writes `in` into `out`; false when it cannot.
	using AudioEncodeCb = bool (*)(const AudioCodec* codec, Serializer<UInt_64>& out, const Audio* in);

	/// Fills `out` from the whole file in `in`; false when it cannot.
	using AudioDecodeCb = bool (*)(const AudioCodec* codec, Serializer<UInt_64>& in, Audio* out);

	/// An audio file format: its display name ("Waveform Audio"), its file
	/// extension without the dot ("wav") with the extension's hash as the
	/// registry key, the byte order of its files, and an optional encoder and
	/// decoder. A missing callback makes the operation fail with a record.
	class AudioCodec
	{
	private:
		Str_8 id;
		UInt_64 hashExt;
		Str_8 ext;
		Endianness endianness;
		AudioEncodeCb encodeCb;
		AudioDecodeCb decodeCb;

	public:
		/// Empty texts, hash 0, `LE`, no callbacks.
		AudioCodec();
		AudioCodec(Str_8 id, Str_8 ext, Endianness end, AudioEncodeCb encodeCb, AudioDecodeCb decodeCb);

		/// The source is left with hash 0, `LE` and no callbacks.
		AudioCodec(AudioCodec&& codec) noexcept;
		AudioCodec& operator=(AudioCodec&& codec) noexcept;
		AudioCodec(const AudioCodec& codec);
		AudioCodec& operator=(const AudioCodec& codec);

		Str_8 GetId() const;
		Str_8 GetExt() const;
		UInt_64 GetHashExt() const;
		Endianness GetEndianness() const;

		/// The callbacks; null when the format cannot be written or read.
		AudioEncodeCb GetEncodeCb() const;
		AudioDecodeCb GetDecodeCb() const;

		/// The encoder's result; false with a record when there is no encoder.
		bool Encode(Serializer<UInt_64>& out, const Audio* in) const;

		/// The decoder's result; false with a record when there is no decoder.
		bool Decode(Serializer<UInt_64>& in, Audio* out) const;
	};
}
