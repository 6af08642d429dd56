#pragma once

#include "nqs/Endianness.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/internal/CodecRecord.h"

#include <utility>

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
	class AudioCodec : public internal::CodecRecord<AudioCodec, Audio>
	{
	public:
		/// Empty texts, hash 0, `LE`, no callbacks.
		AudioCodec() = default;

		/// `ext` is the extension without the dot; its `Str_8::Hash_64` is the
		/// registry key. Either callback may be null.
		AudioCodec(Str_8 id, Str_8 ext, Endianness end, AudioEncodeCb encodeCb, AudioDecodeCb decodeCb)
			: CodecRecord(std::move(id), std::move(ext), end, encodeCb, decodeCb)
		{
		}

		/// The source is left with hash 0, `LE` and no callbacks.
		/// Its texts are left empty.
		///@{
		AudioCodec(AudioCodec&& codec) noexcept = default;
		AudioCodec& operator=(AudioCodec&& codec) noexcept = default;
		///@}

		/// Copies the texts, the hash, the byte order and the callbacks.
		///@{
		AudioCodec(const AudioCodec& codec) = default;
		AudioCodec& operator=(const AudioCodec& codec) = default;
		///@}

		/// Copies of the display name and the extension, the extension's
		/// `Str_8::Hash_64`, and the byte order that files of the format are read
		/// and written in.
		///@{
		Str_8 GetId() const { return CodecRecord::GetId(); }
		Str_8 GetExt() const { return CodecRecord::GetExt(); }
		UInt_64 GetHashExt() const { return CodecRecord::GetHashExt(); }
		Endianness GetEndianness() const { return CodecRecord::GetEndianness(); }
		///@}

		/// The callbacks; null when the format cannot be written or read.
		///@{
		AudioEncodeCb GetEncodeCb() const { return CodecRecord::GetEncodeCb(); }
		AudioDecodeCb GetDecodeCb() const { return CodecRecord::GetDecodeCb(); }
		///@}

		/// The encoder's result; false with a record when there is no encoder.
		bool Encode(Serializer<UInt_64>& out, const Audio* in) const { return CodecRecord::Encode(out, in); }

		/// The decoder's result; false with a record when there is no decoder.
		bool Decode(Serializer<UInt_64>& in, Audio* out) const { return CodecRecord::Decode(in, out); }
	};

	extern template class internal::CodecRecord<AudioCodec, Audio>;
}
