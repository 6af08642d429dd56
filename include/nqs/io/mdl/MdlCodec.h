#pragma once

#include "nqs/internal/CodecRecord.h"

namespace nqs
{
	class Mdl;
	class MdlCodec;

	/// Writes `in` into `out`; false (with a record raised) when it cannot.
	/// Both spellings name the same type.
	///@{
	using EnocdeMdlCb = bool (*)(const MdlCodec* codec, Serializer<UInt_64>& out, const Mdl* in);
	using EncodeMdlCb = EnocdeMdlCb;
	///@}

	/// Fills `out` from `in`; false (with a record raised) when the data is refused.
	using DecodeMdlCb = bool (*)(const MdlCodec* codec, Serializer<UInt_64>& in, Mdl* out);

	/// A model file format, a codec record as `AudioCodec` tells it, with
	/// `Mdl` in place of `Audio` and `EnocdeMdlCb` and `DecodeMdlCb` for its callbacks.
	class MdlCodec : public internal::CodecRecord<MdlCodec, Mdl>
	{
	public:
		/// The forms of the class comment.
		using CodecRecord::CodecRecord;

		/// The callbacks; null when the format cannot be written or read.
		///@{
		EnocdeMdlCb GetEncodeCb() const { return CodecRecord::GetEncodeCb(); }
		DecodeMdlCb GetDecodeCb() const { return CodecRecord::GetDecodeCb(); }
		///@}
	};

	extern template class internal::CodecRecord<MdlCodec, Mdl>;
	extern template class internal::CodecRegistry<MdlCodec, Mdl>;
}
