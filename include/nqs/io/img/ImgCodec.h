#pragma once

#include "nqs/internal/CodecRecord.h"

namespace nqs
{
	class Img;
	class ImgCodec;

	/// Writes `in` into `out`; false (with a record raised) when it cannot.
	using EncodeImgCb = bool (*)(const ImgCodec* codec, Serializer<UInt_64>& out, const Img* in);

	/// Fills `out` from `in`, read from its cursor; false (with a record raised) when it cannot.
	using DecodeImgCb = bool (*)(const ImgCodec* codec, Serializer<UInt_64>& in, Img* out);

	/// One image format, a codec record as `AudioCodec` tells it, with `Img`
	/// in place of `Audio`; the extension selects it by hash, so case-sensitively.
	class ImgCodec : public internal::CodecRecord<ImgCodec, Img>
	{
	public:
		/// The forms of the class comment.
		using CodecRecord::CodecRecord;
	};

	extern template class internal::CodecRecord<ImgCodec, Img>;
	extern template class internal::CodecRegistry<ImgCodec, Img>;
}
