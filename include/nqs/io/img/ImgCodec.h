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

		/// Moves leave the source as the class comment says; copies copy
		/// everything.
		///@{
		ImgCodec(ImgCodec&& codec) noexcept = default;
		ImgCodec(const ImgCodec& codec) = default;
		ImgCodec& operator=(ImgCodec&& codec) noexcept = default;
		ImgCodec& operator=(const ImgCodec& codec) = default;
		///@}

		/// The display name, the extension's hash, the extension (without the
		/// dot) and the byte order files are read in.
		///@{
		Str_8 GetId() const { return CodecRecord::GetId(); }
		UInt_64 GetHashExt() const { return CodecRecord::GetHashExt(); }
		Str_8 GetExt() const { return CodecRecord::GetExt(); }
		Endianness GetEndianness() const { return CodecRecord::GetEndianness(); }
		///@}

		/// The encoder's result; without an encoder, a record and false.
		bool Encode(Serializer<UInt_64>& out, const Img* in) const { return CodecRecord::Encode(out, in); }

		/// The decoder's result; without a decoder, a record and false.
		bool Decode(Serializer<UInt_64>& in, Img* out) const { return CodecRecord::Decode(in, out); }
	};

	extern template class internal::CodecRecord<ImgCodec, Img>;
}
