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
	using EnocdeMdlCb = bool (*)(const MdlCodec* codec, Serializer<UInt_64>& out, const Mdl* in);
	using EncodeMdlCb = EnocdeMdlCb;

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
		MdlCodec(Str_8 id, Str_8 ext, Endianness end, EnocdeMdlCb encoder, DecodeMdlCb decoder);

		MdlCodec(MdlCodec&& codec) noexcept;
		MdlCodec& operator=(MdlCodec&& codec) noexcept;
		MdlCodec(const MdlCodec& codec);
		MdlCodec& operator=(const MdlCodec& codec);

		Str_8 GetId() const;
		UInt_64 GetHashExt() const;
		Str_8 GetExt() const;
		Endianness GetEndianness() const;

		/// The encoder's result; without an encoder, a record saying so and false.
		bool Encode(Serializer<UInt_64>& out, const Mdl* in) const;

		/// The decoder's result; without a decoder, a record saying so and false.
		bool Decode(Serializer<UInt_64>& in, Mdl* out) const;
	};
}
