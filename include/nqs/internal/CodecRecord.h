#pragma once

#include "nqs/Endianness.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

#include <utility>

namespace nqs::internal
{
	/// What every media codec holds: a display name, the extension (without the
	/// dot) with its `Str_8::Hash_64` as the registry key, the byte order of its
	/// files, and an optional encoder and decoder of `Resource`. `Self` is the
	/// public codec class, so the callbacks receive the codec they were
	/// registered with. A moved-from record has moved-from texts, hash 0, `LE`
	/// and no callbacks.
	///
	/// `Encode` and `Decode` are defined in one library source file and
	/// instantiated there for each codec, so the record they raise names that
	/// file rather than a header.
	template<typename Self, typename Resource>
	class CodecRecord
	{
	public:
		using EncodeCb = bool (*)(const Self* codec, Serializer<UInt_64>& out, const Resource* in);
		using DecodeCb = bool (*)(const Self* codec, Serializer<UInt_64>& in, Resource* out);

	private:
		Str_8 id;
		UInt_64 hashExt;
		Str_8 ext;
		Endianness endianness;
		EncodeCb encodeCb;
		DecodeCb decodeCb;

	public:
		CodecRecord()
			: hashExt(0), endianness(LE), encodeCb(nullptr), decodeCb(nullptr)
		{
		}

		CodecRecord(Str_8 id, Str_8 ext, Endianness end, EncodeCb encodeCb, DecodeCb decodeCb)
			: id(std::move(id)), hashExt(Str_8::Hash_64(ext)), ext(std::move(ext)), endianness(end),
			  encodeCb(encodeCb), decodeCb(decodeCb)
		{
		}

		CodecRecord(CodecRecord&& codec) noexcept
			: id(std::move(codec.id)), hashExt(codec.hashExt), ext(std::move(codec.ext)),
			  endianness(codec.endianness), encodeCb(codec.encodeCb), decodeCb(codec.decodeCb)
		{
			codec.Forget();
		}

		CodecRecord& operator=(CodecRecord&& codec) noexcept
		{
			// Moving into itself would otherwise end by forgetting what it just took.
			if (this == &codec)
				return *this;
			id = std::move(codec.id);
			hashExt = codec.hashExt;
			ext = std::move(codec.ext);
			endianness = codec.endianness;
			encodeCb = codec.encodeCb;
			decodeCb = codec.decodeCb;
			codec.Forget();
			return *this;
		}

		CodecRecord(const CodecRecord& codec) = default;
		CodecRecord& operator=(const CodecRecord& codec) = default;

	protected:
		// The public codecs forward to these under their own documented names.
		Str_8 GetId() const
		{
			return id;
		}

		UInt_64 GetHashExt() const
		{
			return hashExt;
		}

		Str_8 GetExt() const
		{
			return ext;
		}

		Endianness GetEndianness() const
		{
			return endianness;
		}

		bool Encode(Serializer<UInt_64>& out, const Resource* in) const;
		bool Decode(Serializer<UInt_64>& in, Resource* out) const;

		EncodeCb GetEncodeCb() const
		{
			return encodeCb;
		}

		DecodeCb GetDecodeCb() const
		{
			return decodeCb;
		}

	private:
		// The texts are left to their own moves; the rest returns to the default state.
		void Forget()
		{
			hashExt = 0;
			endianness = LE;
			encodeCb = nullptr;
			decodeCb = nullptr;
		}
	};
}
