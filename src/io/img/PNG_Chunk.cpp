/*
 * Holds one PNG chunk type's name, its hash for lookups, its data and its four CRC bytes, which
 * are stored as given and not checked here.
 */
#include "nqs/io/img/PNG_Chunk.h"

#include "nqs/Util.h"

#include <utility>

namespace nqs
{
	PNG_Chunk::PNG_Chunk()
		: hashId(0), data(BE), crc{}
	{
	}

	// `crc` must point to at least four bytes; they are copied, so the source may go away
	// afterwards.
	PNG_Chunk::PNG_Chunk(const Str_8& id, const Serializer<UInt_64>& data, const Byte* crc)
		: id(id), hashId(id.Hash_64()), data(data), crc{crc[0], crc[1], crc[2], crc[3]}
	{
	}

	PNG_Chunk::PNG_Chunk(const Str_8& id, Serializer<UInt_64>&& data, const Byte* crc)
		: id(id), hashId(id.Hash_64()), data(std::move(data)), crc{crc[0], crc[1], crc[2], crc[3]}
	{
	}

	PNG_Chunk::PNG_Chunk(const PNG_Chunk& chunk) = default;
	PNG_Chunk::PNG_Chunk(PNG_Chunk&& chunk) noexcept = default;
	PNG_Chunk& PNG_Chunk::operator=(const PNG_Chunk& chunk) = default;
	PNG_Chunk& PNG_Chunk::operator=(PNG_Chunk&& chunk) noexcept = default;

	Str_8 PNG_Chunk::GetId() const { return id; }
	UInt_64 PNG_Chunk::GetHashId() const { return hashId; }
	// The chunk keeps ownership, and PNG::Parse fills the data through this pointer.
	Serializer<UInt_64>* PNG_Chunk::GetData() { return &data; }
	const Serializer<UInt_64>* PNG_Chunk::GetData() const { return &data; }
	const Byte* PNG_Chunk::GetCRC() const { return crc; }
}
