/*
 * Ties a file extension and a byte order to a pair of callbacks that encode and decode one image
 * format. Img finds a codec by its extension hash, reads the file in the codec's byte order and
 * calls Encode or Decode, which hand over to the callback. Either callback may be null, and the
 * matching call then raises an error and returns false.
 */
#include "nqs/io/img/ImgCodec.h"

#include "nqs/Raise.h"

#include <utility>

namespace nqs
{
	ImgCodec::ImgCodec()
		: hashExt(0), endianness(LE), encoder(nullptr), decoder(nullptr)
	{
	}

	// `ext` is hashed with the same function Img uses for its lookups, and before it is moved
	// from.
	ImgCodec::ImgCodec(Str_8 id, Str_8 ext, Endianness end, EncodeImgCb encoder, DecodeImgCb decoder)
		: id(std::move(id)), hashExt(ext.Hash_64()), ext(std::move(ext)), endianness(end), encoder(encoder),
		  decoder(decoder)
	{
	}

	ImgCodec::ImgCodec(ImgCodec&& codec) noexcept
		: id(std::move(codec.id)), hashExt(codec.hashExt), ext(std::move(codec.ext)), endianness(codec.endianness),
		  encoder(codec.encoder), decoder(codec.decoder)
	{
		codec.hashExt = 0;
		codec.endianness = LE;
		codec.encoder = nullptr;
		codec.decoder = nullptr;
	}

	ImgCodec::ImgCodec(const ImgCodec& codec) = default;

	ImgCodec& ImgCodec::operator=(ImgCodec&& codec) noexcept
	{
		// Without this test a self-move would clear the codec's own callbacks and hash below.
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

	ImgCodec& ImgCodec::operator=(const ImgCodec& codec) = default;

	Str_8 ImgCodec::GetId() const { return id; }
	UInt_64 ImgCodec::GetHashExt() const { return hashExt; }
	Str_8 ImgCodec::GetExt() const { return ext; }
	Endianness ImgCodec::GetEndianness() const { return endianness; }

	bool ImgCodec::Encode(Serializer<UInt_64>& out, const Img* in) const
	{
		// The callback also receives this codec, so one function can serve several codecs.
		if (encoder)
			return encoder(this, out, in);
		NQS_RAISE(ERR, 0, "Encoding is not supported for the " + id + " format.");
		return false;
	}

	bool ImgCodec::Decode(Serializer<UInt_64>& in, Img* out) const
	{
		if (decoder)
			return decoder(this, in, out);
		NQS_RAISE(ERR, 0, "Decoding is not supported for the " + id + " format.");
		return false;
	}
}
