#pragma once

// The chunk layout of a PNG stream (ISO/IEC 15948, section 5.3), walked in
// place over the bytes that hold it.

#include "nqs/Types.h"

namespace nqs::internal
{
	/// The first eight bytes of every PNG stream.
	inline constexpr Byte pngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

	inline UInt_32 LoadBE32(const Byte* at)
	{
		return (UInt_32)at[0] << 24 | (UInt_32)at[1] << 16 | (UInt_32)at[2] << 8 | (UInt_32)at[3];
	}

	/// One chunk as it lies in the stream: `type` is its four bytes as a
	/// big-endian number, `data` points at its `length` bytes, `crc` at the four after them.
	struct PngChunkView
	{
		UInt_32 type;
		UInt_32 length;
		const Byte* data;
		const Byte* crc;
	};

	inline constexpr UInt_32 PngType(const char (&name)[5])
	{
		return (UInt_32)(Byte)name[0] << 24 | (UInt_32)(Byte)name[1] << 16 | (UInt_32)(Byte)name[2] << 8 |
			(UInt_32)(Byte)name[3];
	}

	/// Steps through the chunks from `at` to `size`. Every chunk handed out lies
	/// wholly inside the bytes, its length, type and CRC included.
	class PngChunkWalk
	{
	private:
		const Byte* bytes;
		UInt_64 size;
		UInt_64 at;
		bool overrun;

	public:
		PngChunkWalk(const Byte* bytes, UInt_64 size, UInt_64 at)
			: bytes(bytes), size(size), at(at), overrun(false)
		{
		}

		/// The next chunk; false at the end of the bytes, and false with
		/// `Overrun()` set at a chunk that does not fit in what remains.
		bool Next(PngChunkView& chunk)
		{
			if (overrun || at >= size)
				return false;
			UInt_64 left = size - at;
			if (left < 12 || LoadBE32(bytes + at) > left - 12)
			{
				overrun = true;
				return false;
			}
			chunk.length = LoadBE32(bytes + at);
			chunk.type = LoadBE32(bytes + at + 4);
			chunk.data = bytes + at + 8;
			chunk.crc = chunk.data + chunk.length;
			at += 12 + (UInt_64)chunk.length;
			return true;
		}

		bool Overrun() const { return overrun; }

		/// Where the chunk that did not fit starts.
		UInt_64 Offset() const { return at; }
	};

	/// True when the eight bytes at `at` are the signature.
	inline bool HasPngSignature(const Byte* bytes, UInt_64 size, UInt_64 at)
	{
		if (at > size || size - at < 8)
			return false;
		for (UInt_64 i = 0; i < 8; ++i)
			if (bytes[at + i] != pngSignature[i])
				return false;
		return true;
	}
}
