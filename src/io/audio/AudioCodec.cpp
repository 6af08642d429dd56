/*
 * Ties a format's id, file extension and byte order to the two callbacks that do its work.
 * `Encode` and `Decode` only forward to them, passing the codec itself so that a callback can read
 * settings such as the byte order. A null callback marks a direction the format lacks, and asking
 * for it raises an error and gives false.
 */
#include "nqs/io/audio/AudioCodec.h"

#include "nqs/Raise.h"

#include <utility>

namespace nqs
{
	AudioCodec::AudioCodec()
		: hashExt(0), endianness(LE), encodeCb(nullptr), decodeCb(nullptr)
	{
	}

	// The hash must be taken before `ext` is moved from. Members are initialised in the order the
	// class declares them, so `hashExt` has to be declared ahead of `ext`.
	AudioCodec::AudioCodec(Str_8 id, Str_8 ext, Endianness end, AudioEncodeCb encodeCb, AudioDecodeCb decodeCb)
		: id(std::move(id)), hashExt(Str_8::Hash_64(ext)), ext(std::move(ext)), endianness(end), encodeCb(encodeCb),
		  decodeCb(decodeCb)
	{
	}

	AudioCodec::AudioCodec(AudioCodec&& codec) noexcept
		: id(std::move(codec.id)), hashExt(codec.hashExt), ext(std::move(codec.ext)), endianness(codec.endianness),
		  encodeCb(codec.encodeCb), decodeCb(codec.decodeCb)
	{
		// Leaves the source without callbacks, like a default-constructed codec.
		codec.hashExt = 0;
		codec.endianness = LE;
		codec.encodeCb = nullptr;
		codec.decodeCb = nullptr;
	}

	AudioCodec& AudioCodec::operator=(AudioCodec&& codec) noexcept
	{
		// Without this test a self-move would clear the codec's own hash and callbacks below.
		if (this == &codec)
			return *this;
		id = std::move(codec.id);
		hashExt = codec.hashExt;
		ext = std::move(codec.ext);
		endianness = codec.endianness;
		encodeCb = codec.encodeCb;
		decodeCb = codec.decodeCb;
		codec.hashExt = 0;
		codec.endianness = LE;
		codec.encodeCb = nullptr;
		codec.decodeCb = nullptr;
		return *this;
	}

	AudioCodec::AudioCodec(const AudioCodec& codec) = default;

	AudioCodec& AudioCodec::operator=(const AudioCodec& codec)
	{
		if (this == &codec)
			return *this;
		id = codec.id;
		hashExt = codec.hashExt;
		ext = codec.ext;
		endianness = codec.endianness;
		encodeCb = codec.encodeCb;
		decodeCb = codec.decodeCb;
		return *this;
	}

	Str_8 AudioCodec::GetId() const
	{
		return id;
	}

	Str_8 AudioCodec::GetExt() const
	{
		return ext;
	}

	UInt_64 AudioCodec::GetHashExt() const
	{
		return hashExt;
	}

	Endianness AudioCodec::GetEndianness() const
	{
		return endianness;
	}

	AudioEncodeCb AudioCodec::GetEncodeCb() const
	{
		return encodeCb;
	}

	AudioDecodeCb AudioCodec::GetDecodeCb() const
	{
		return decodeCb;
	}

	bool AudioCodec::Encode(Serializer<UInt_64>& out, const Audio* in) const
	{
		if (!encodeCb)
		{
			NQS_RAISE(ERR, 0, "Encoding is not supported for the " + id + " format.");
			return false;
		}
		return encodeCb(this, out, in);
	}

	bool AudioCodec::Decode(Serializer<UInt_64>& in, Audio* out) const
	{
		if (!decodeCb)
		{
			NQS_RAISE(ERR, 0, "Decoding is not supported for the " + id + " format.");
			return false;
		}
		return decodeCb(this, in, out);
	}
}
