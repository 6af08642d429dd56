/*
 * Ties a model format's id, file extension, extension hash and byte order to the callbacks that
 * write and read it. Encode and Decode pass the codec itself and their arguments to the matching
 * callback and return its result. A null callback marks a direction the format does not support,
 * which raises an error naming the id.
 */
#include "nqs/io/mdl/MdlCodec.h"

#include "nqs/Raise.h"

#include <utility>

namespace nqs
{
	MdlCodec::MdlCodec()
		: hashExt(0), endianness(LE), encoder(nullptr), decoder(nullptr)
	{
	}

	// Members initialise in declaration order, so hashExt has to stay declared ahead of ext: the
	// hash is taken from the parameter before the move takes its contents.
	MdlCodec::MdlCodec(Str_8 id, Str_8 ext, Endianness end, EnocdeMdlCb encoder, DecodeMdlCb decoder)
		: id(std::move(id)), hashExt(ext.Hash_64()), ext(std::move(ext)), endianness(end), encoder(encoder),
		  decoder(decoder)
	{
	}

	MdlCodec::MdlCodec(MdlCodec&& codec) noexcept
		: id(std::move(codec.id)), hashExt(codec.hashExt), ext(std::move(codec.ext)), endianness(codec.endianness),
		  encoder(codec.encoder), decoder(codec.decoder)
	{
		codec.hashExt = 0;
		codec.endianness = LE;
		codec.encoder = nullptr;
		codec.decoder = nullptr;
	}

	MdlCodec& MdlCodec::operator=(MdlCodec&& codec) noexcept
	{
		// Without this check, a self-move would wipe the codec's own hash and callbacks in the
		// resets below.
		if (this == &codec)
			return *this;
		id = std::move(codec.id);
		hashExt = codec.hashExt;
		ext = std::move(codec.ext);
		endianness = codec.endianness;
		encoder = codec.encoder;
		decoder = codec.decoder;
		codec.hashExt = 0;
		codec.endianness = LE;
		codec.encoder = nullptr;
		codec.decoder = nullptr;
		return *this;
	}

	MdlCodec::MdlCodec(const MdlCodec& codec) = default;
	MdlCodec& MdlCodec::operator=(const MdlCodec& codec) = default;

	Str_8 MdlCodec::GetId() const
	{
		return id;
	}

	UInt_64 MdlCodec::GetHashExt() const
	{
		return hashExt;
	}

	Str_8 MdlCodec::GetExt() const
	{
		return ext;
	}

	Endianness MdlCodec::GetEndianness() const
	{
		return endianness;
	}

	bool MdlCodec::Encode(Serializer<UInt_64>& out, const Mdl* in) const
	{
		if (encoder)
			return encoder(this, out, in);
		NQS_RAISE(ERR, 0, "Encoding is not supported for the " + id + " format.");
		return false;
	}

	bool MdlCodec::Decode(Serializer<UInt_64>& in, Mdl* out) const
	{
		if (decoder)
			return decoder(this, in, out);
		NQS_RAISE(ERR, 0, "Decoding is not supported for the " + id + " format.");
		return false;
	}
}
