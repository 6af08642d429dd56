/*
 * Pairs a chunk's id and its hash with the chunk's data; a hash of 0 marks an invalid chunk, such
 * as a default or moved-from one.
 */
#include "nqs/io/RIFF_Chunk.h"

#include <utility>

namespace nqs
{
	RIFF_Chunk::RIFF_Chunk()
		: hashId(0)
	{
	}

	RIFF_Chunk::RIFF_Chunk(const Str_8& id, const Serializer<UInt_64>& data)
		: id(id), hashId(Str_8::Hash_64(id)), data(data)
	{
	}

	// The hash reads the member because the parameter is already moved from; this needs id
	// declared before hashId.
	RIFF_Chunk::RIFF_Chunk(Str_8&& id, Serializer<UInt_64>&& data)
		: id(std::move(id)), hashId(Str_8::Hash_64(this->id)), data(std::move(data))
	{
	}

	RIFF_Chunk::RIFF_Chunk(const RIFF_Chunk& chunk) = default;

	RIFF_Chunk& RIFF_Chunk::operator=(const RIFF_Chunk& chunk)
	{
		if (this == &chunk)
			return *this;
		id = chunk.id;
		hashId = chunk.hashId;
		data = chunk.data;
		return *this;
	}

	RIFF_Chunk::RIFF_Chunk(RIFF_Chunk&& chunk) noexcept
		: id(std::move(chunk.id)), hashId(chunk.hashId), data(std::move(chunk.data))
	{
		// Moving a number leaves it unchanged, so without this the emptied source would still pass
		// IsValid.
		chunk.hashId = 0;
	}

	RIFF_Chunk& RIFF_Chunk::operator=(RIFF_Chunk&& chunk) noexcept
	{
		if (this == &chunk)
			return *this;
		id = std::move(chunk.id);
		hashId = chunk.hashId;
		data = std::move(chunk.data);
		chunk.hashId = 0;
		return *this;
	}

	Str_8 RIFF_Chunk::GetId() const
	{
		return id;
	}

	UInt_64 RIFF_Chunk::GetHashId() const
	{
		return hashId;
	}

	Serializer<UInt_64> RIFF_Chunk::GetData() const
	{
		return data;
	}

	bool RIFF_Chunk::IsValid() const
	{
		return hashId != 0;
	}
}
