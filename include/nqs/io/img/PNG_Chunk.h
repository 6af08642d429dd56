#pragma once

#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

namespace nqs
{
	/// One chunk of a PNG stream: its four-character type with the type's hash,
	/// an owned big-endian copy of its data, and the four CRC bytes stored after
	/// it (kept, never checked). Copies are deep.
	class PNG_Chunk
	{
	private:
		Str_8 id;
		UInt_64 hashId;
		Serializer<UInt_64> data;
		Byte crc[4];

	public:
		/// Empty type, hash 0, empty data, CRC bytes 0.
		PNG_Chunk();

		/// Copies the type, the serializer (bytes, order and cursor) and four CRC bytes.
		PNG_Chunk(const Str_8& id, const Serializer<UInt_64>& data, const Byte* crc);

		/// Takes the serializer as it is.
		PNG_Chunk(const Str_8& id, Serializer<UInt_64>&& data, const Byte* crc);

		PNG_Chunk(const PNG_Chunk& chunk);
		PNG_Chunk(PNG_Chunk&& chunk) noexcept;
		PNG_Chunk& operator=(const PNG_Chunk& chunk);
		PNG_Chunk& operator=(PNG_Chunk&& chunk) noexcept;

		Str_8 GetId() const;
		UInt_64 GetHashId() const;

		/// The chunk's own serializer; reading through it moves its cursor.
		Serializer<UInt_64>* GetData();
		const Serializer<UInt_64>* GetData() const;

		/// The four CRC bytes.
		const Byte* GetCRC() const;
	};
}
