#pragma once

#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

namespace nqs
{
	/// One chunk of a RIFF container: its four-character id as stored (a
	/// trailing blank is part of it, as in "fmt "), the hash of that id, and an
	/// owned little-endian copy of its data with the cursor at 0.
	///
	/// A default chunk has hash 0 and is not valid: lookups that find nothing
	/// return one.
	class RIFF_Chunk
	{
	private:
		Str_8 id;
		UInt_64 hashId;
		Serializer<UInt_64> data;

	public:
		RIFF_Chunk();
		RIFF_Chunk(const Str_8& id, const Serializer<UInt_64>& data);

		/// Takes the data without copying it; the containers that hold chunks move them.
		RIFF_Chunk(Str_8&& id, Serializer<UInt_64>&& data);

		RIFF_Chunk(const RIFF_Chunk& chunk);
		RIFF_Chunk& operator=(const RIFF_Chunk& chunk);

		/// The source is left an invalid chunk.
		RIFF_Chunk(RIFF_Chunk&& chunk) noexcept;
		RIFF_Chunk& operator=(RIFF_Chunk&& chunk) noexcept;

		Str_8 GetId() const;
		UInt_64 GetHashId() const;
		Serializer<UInt_64> GetData() const;

		bool IsValid() const;
	};
}
