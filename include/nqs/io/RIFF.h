#pragma once

#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/Vector.h"
#include "nqs/io/RIFF_Chunk.h"

namespace nqs
{
	/// A Resource Interchange File Format container read into memory: its form
	/// type ("WAVE" for a wave file) and a copy of every chunk in file order.
	///
	/// Chunks are found by the hash of their exact four-character id; duplicate
	/// ids all stay, and lookups return the first. The declared container size
	/// is ignored: chunks are read to the end of the data. A rejected container
	/// has an empty type and no chunks; one that ends inside a chunk keeps the
	/// whole chunks before it. Both raise an error record.
	class RIFF
	{
	private:
		Str_8 type;
		Vector<RIFF_Chunk> chunks;

		// Parses the bytes from `data`'s cursor on, which it advances past them.
		// False when they are not a RIFF container; `whole` is false when the
		// data ends inside a chunk. The constructors raise what these say.
		bool Parse(Serializer<UInt_64>& data, bool& whole);

	public:
		RIFF();

		/// Reads the whole file little-endian and parses it; a missing file
		/// raises the file's own record and gives an empty container.
		explicit RIFF(const Str_8& filePath);

		/// Parses `data` from its cursor, which advances past the bytes consumed.
		explicit RIFF(Serializer<UInt_64>& data);

		RIFF(const RIFF& riff);

		/// The first chunk; null when there is none.
		operator const RIFF_Chunk*() const;

		Str_8 GetType() const;

		bool HasChunk(UInt_64 hashId) const;
		bool HasChunk(const Str_8& id) const;

		/// A copy of the first chunk with the id's hash; an invalid chunk when none has it.
		RIFF_Chunk GetChunk(UInt_64 hashId) const;
		RIFF_Chunk GetChunk(const Str_8& id) const;
	};
}
