#pragma once

#include "nqs/Endianness.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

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
	class MdlCodec
	{
	private:
		Str_8 id;
		UInt_64 hashExt;
		Str_8 ext;
		Endianness endianness;
		EnocdeMdlCb encoder;
		DecodeMdlCb decoder;

	public:
		/// Empty texts, hash 0, `LE`, no callbacks.
		MdlCodec();

		/// A codec named `id` for files ending in "." `ext`, read in byte order
		/// `end`; either callback may be null.
		MdlCodec(Str_8 id, Str_8 ext, Endianness end, EnocdeMdlCb encoder, DecodeMdlCb decoder);

		/// Takes the texts and callbacks; the source is left as the class comment says.
		///@{
		MdlCodec(MdlCodec&& codec) noexcept;
		MdlCodec& operator=(MdlCodec&& codec) noexcept;
		///@}

		/// Copies the texts, hash, order and callbacks.
		///@{
		MdlCodec(const MdlCodec& codec);
		MdlCodec& operator=(const MdlCodec& codec);
		///@}

		/// The display name, the extension's hash, the extension and the byte order
		/// files are read in.
		///@{
		Str_8 GetId() const;
		UInt_64 GetHashExt() const;
		Str_8 GetExt() const;
		Endianness GetEndianness() const;
		///@}

		/// The encoder's result; without an encoder, a record saying so and false.
		bool Encode(Serializer<UInt_64>& out, const Mdl* in) const;

		/// The decoder's result; without a decoder, a record saying so and false.
		bool Decode(Serializer<UInt_64>& in, Mdl* out) const;
	};
}
