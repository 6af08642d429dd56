#pragma once

#include "nqs/Endianness.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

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
	class ImgCodec
	{
	private:
		Str_8 id;
		UInt_64 hashExt;
		Str_8 ext;
		Endianness endianness;
		EncodeImgCb encoder;
		DecodeImgCb decoder;

	public:
		/// Empty texts, hash 0, `LE`, no callbacks.
		ImgCodec();

		/// `hashExt` is computed from `ext`.
		ImgCodec(Str_8 id, Str_8 ext, Endianness end, EncodeImgCb encoder, DecodeImgCb decoder);

		ImgCodec(ImgCodec&& codec) noexcept;
		ImgCodec(const ImgCodec& codec);
		ImgCodec& operator=(ImgCodec&& codec) noexcept;
		ImgCodec& operator=(const ImgCodec& codec);

		Str_8 GetId() const;
		UInt_64 GetHashExt() const;
		Str_8 GetExt() const;
		Endianness GetEndianness() const;

		/// The encoder's result; without an encoder, a record and false.
		bool Encode(Serializer<UInt_64>& out, const Img* in) const;

		/// The decoder's result; without a decoder, a record and false.
		bool Decode(Serializer<UInt_64>& in, Img* out) const;
	};
}
