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
	///
	/// `GetId()` and `GetExt()` give copies of the two texts, `GetHashExt()`
	/// the extension's `Str_8::Hash_64` and `GetEndianness()` the byte order
	/// files of the format are read and written in. `Encode(out, in)` and
	/// `Decode(in, out)` give the callback's result, or false with a record
	/// ("Encoding is not supported for the " id " format.", and the same for
	/// decoding) when there is none.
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

		/// As above, with the format's own routes between a file and an audio,
		/// which `Audio(filePath)` and `Audio::Export` take instead of the
		/// serializer callbacks; either may be null.
		AudioCodec(Str_8 id, Str_8 ext, Endianness end, AudioEncodeCb encodeCb, AudioDecodeCb decodeCb,
			LoadFileCb loadFileCb, ExportFileCb exportFileCb)
			: CodecRecord(std::move(id), std::move(ext), end, encodeCb, decodeCb, loadFileCb, exportFileCb)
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

		/// The callbacks; null when the format cannot be written or read.
		///@{
		AudioEncodeCb GetEncodeCb() const { return CodecRecord::GetEncodeCb(); }
		AudioDecodeCb GetDecodeCb() const { return CodecRecord::GetDecodeCb(); }
		///@}
	};

	extern template class internal::CodecRecord<AudioCodec, Audio>;
	extern template class internal::CodecRegistry<AudioCodec, Audio>;
}
