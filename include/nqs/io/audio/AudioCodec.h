#pragma once

#include "nqs/internal/CodecRecord.h"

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
	/// `ImgCodec` and `MdlCodec` are the same record for images and models.
	///
	/// `AudioCodec()` has empty texts, hash 0, `LE` and no callbacks.
	/// `AudioCodec(id, ext, end, encodeCb, decodeCb)` takes `ext` without the
	/// dot, its `Str_8::Hash_64` as the registry key; either callback may be
	/// null. Two more arguments may follow, the format's own routes between a
	/// file and an audio (`LoadFileCb`, `ExportFileCb`), which `Audio(filePath)`
	/// and `Audio::Export` take instead of the serializer callbacks; either may
	/// be null. A move leaves the source with empty texts, hash 0, `LE` and no
	/// callbacks; a copy copies everything.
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
		/// The forms of the class comment.
		using CodecRecord::CodecRecord;

		/// The callbacks; null when the format cannot be written or read.
		///@{
		AudioEncodeCb GetEncodeCb() const { return CodecRecord::GetEncodeCb(); }
		AudioDecodeCb GetDecodeCb() const { return CodecRecord::GetDecodeCb(); }
		///@}
	};

	extern template class internal::CodecRecord<AudioCodec, Audio>;
	extern template class internal::CodecRegistry<AudioCodec, Audio>;
}
