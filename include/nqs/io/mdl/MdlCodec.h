#pragma once

#include "nqs/Endianness.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/internal/CodecRecord.h"

#include <utility>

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

	/// A model file format: its display name, its file extension (without the
	/// dot) with the extension's hash, the byte order its files are read in, and
	/// an encoder and a decoder, either of which may be null.
	///
	/// A moved-from codec keeps moved-from texts, hash 0, `LE` and no callbacks.
	///
	/// The record's getters give the display name (`GetId()`), the extension's
	/// hash (`GetHashExt()`), the extension (`GetExt()`) and the byte order
	/// files are read in (`GetEndianness()`). `Encode(out, in)` and
	/// `Decode(in, out)` give the callback's result; without the callback, a
	/// record saying so and false.
	class MdlCodec : public internal::CodecRecord<MdlCodec, Mdl>
	{
	public:
		/// Empty texts, hash 0, `LE`, no callbacks.
		MdlCodec() = default;

		/// A codec named `id` for files ending in "." `ext`, read in byte order
		/// `end`; either callback may be null.
		MdlCodec(Str_8 id, Str_8 ext, Endianness end, EnocdeMdlCb encoder, DecodeMdlCb decoder)
			: CodecRecord(std::move(id), std::move(ext), end, encoder, decoder)
		{
		}

		/// The same codec with the format's own routes between a file and a
		/// model, which `Mdl(filePath)` and `Mdl::Export` take in place of the
		/// encoder and decoder; either route may be null.
		MdlCodec(Str_8 id, Str_8 ext, Endianness end, EnocdeMdlCb encoder, DecodeMdlCb decoder, LoadFileCb loadFileCb,
			ExportFileCb exportFileCb)
			: CodecRecord(std::move(id), std::move(ext), end, encoder, decoder, loadFileCb, exportFileCb)
		{
		}

		/// Takes the texts and callbacks; the source is left as the class comment says.
		///@{
		MdlCodec(MdlCodec&& codec) noexcept = default;
		MdlCodec& operator=(MdlCodec&& codec) noexcept = default;
		///@}

		/// Copies the texts, hash, order and callbacks.
		///@{
		MdlCodec(const MdlCodec& codec) = default;
		MdlCodec& operator=(const MdlCodec& codec) = default;
		///@}

		/// The callbacks; null when the format cannot be written or read.
		///@{
		EnocdeMdlCb GetEncodeCb() const { return CodecRecord::GetEncodeCb(); }
		DecodeMdlCb GetDecodeCb() const { return CodecRecord::GetDecodeCb(); }
		///@}
	};

	extern template class internal::CodecRecord<MdlCodec, Mdl>;
	extern template class internal::CodecRegistry<MdlCodec, Mdl>;
}
