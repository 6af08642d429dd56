#pragma once

#include "nqs/Endianness.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/internal/CodecRecord.h"

#include <utility>

namespace nqs
{
	class Img;
	class ImgCodec;

	/// Writes `in` into `out`; false (with a record raised) when it cannot.
	using EncodeImgCb = bool (*)(const ImgCodec* codec, Serializer<UInt_64>& out, const Img* in);

	/// Fills `out` from `in`, read from its cursor; false (with a record raised) when it cannot.
	using DecodeImgCb = bool (*)(const ImgCodec* codec, Serializer<UInt_64>& in, Img* out);

	/// One image format: its display name, the file extension that selects it
	/// (compared by hash, so case-sensitively), the byte order its files are
	/// read in, and an optional encoder and decoder. A moved-from codec has
	/// moved-from texts, hash 0, `LE` and no callbacks.
	///
	/// `GetId()`, `GetHashExt()`, `GetExt()` and `GetEndianness()` give the
	/// display name, the extension's hash, the extension (without the dot) and
	/// the byte order. `Encode(out, in)` and `Decode(in, out)` give the
	/// callback's result; without the callback, a record and false.
	class ImgCodec : public internal::CodecRecord<ImgCodec, Img>
	{
	public:
		/// Empty texts, hash 0, `LE`, no callbacks.
		ImgCodec() = default;

		/// `hashExt` is computed from `ext`.
		ImgCodec(Str_8 id, Str_8 ext, Endianness end, EncodeImgCb encoder, DecodeImgCb decoder)
			: CodecRecord(std::move(id), std::move(ext), end, encoder, decoder)
		{
		}

		/// As above, with the format's own routes between a file and an image,
		/// which `Img(filePath)` and `Img::Export` take instead of the encoder
		/// and decoder; either may be null.
		ImgCodec(Str_8 id, Str_8 ext, Endianness end, EncodeImgCb encoder, DecodeImgCb decoder, LoadFileCb loadFileCb,
			ExportFileCb exportFileCb)
			: CodecRecord(std::move(id), std::move(ext), end, encoder, decoder, loadFileCb, exportFileCb)
		{
		}

		/// Moves leave the source as the class comment says; copies copy
		/// everything.
		///@{
		ImgCodec(ImgCodec&& codec) noexcept = default;
		ImgCodec(const ImgCodec& codec) = default;
		ImgCodec& operator=(ImgCodec&& codec) noexcept = default;
		ImgCodec& operator=(const ImgCodec& codec) = default;
		///@}
	};

	extern template class internal::CodecRecord<ImgCodec, Img>;
	extern template class internal::CodecRegistry<ImgCodec, Img>;
}
