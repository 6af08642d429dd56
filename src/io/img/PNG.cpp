#include "nqs/io/img/PNG.h"

#include "internal/PngChunks.h"
#include "internal/PngFilters.h"

#include "nqs/Raise.h"
#include "nqs/Util.h"
#include "nqs/io/File.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace nqs
{
	const Array<Byte> pngSeq(internal::pngSignature, 8);

	namespace
	{
		// The code of the container's one record, a file that is not PNG.
		constexpr UInt_64 PNG_FILE_CODE = 0;

		Str_8 TypeText(UInt_32 type)
		{
			// The first letter sits in the highest byte: 0x49484452 gives "IHDR".
			Char_8 text[4] = {(Char_8)(type >> 24), (Char_8)(type >> 16), (Char_8)(type >> 8), (Char_8)type};
			return Str_8(text, 4);
		}

		// Copies `in` into `out` reversing the bytes of each `n`-byte sample: the
		// big-endian samples of the file become little-endian ones.
		void CopySamples(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_32 scanline)
		{
			UInt_8 n = (UInt_8)(bitDepth / 8);
			Util::Copy(out, in, scanline);
			internal::SwapSamples(out, scanline, n);
		}

		UInt_8 PixelBytes(UInt_8 bitDepth, UInt_8 channels)
		{
			// This is the distance from a byte to the same byte of the pixel on its left, which
			// the filters look back by: 16-bit RGBA gives 2 * 4 = 8.
			return (UInt_8)(bitDepth / 8 * channels);
		}
	}

	PNG::PNG()
		: hashId(0)
	{
	}

	PNG::PNG(const Str_8& filePath)
		: id(File::ParseName_8(filePath)), hashId(id.Hash_64())
	{
		File file(filePath, Mode::READ, Disposition::OPEN);
		Serializer<UInt_64> data = file.ReadSerializer_64(BE, file.Size());
		file.Release();
		if (!internal::HasPngSignature(data, data.Size(), 0))
		{
			NQS_RAISE(ERR, PNG_FILE_CODE, "File at file path, \"" + filePath + "\", is not a valid PNG file.");
			return;
		}
		Parse(data);
	}

	// Reads from the current offset of `data`. Without a signature there it raises no error and
	// leaves no chunks; in both cases the offset ends up behind the last byte.
	PNG::PNG(const Str_8& id, Serializer<UInt_64>& data)
		: id(id), hashId(id.Hash_64())
	{
		if (internal::HasPngSignature(data, data.Size(), data.GetOffset()))
			Parse(data);
		data.SetOffset(data.Size());
	}

	PNG::PNG(const PNG& png) = default;
	PNG& PNG::operator=(const PNG& png) = default;

	void PNG::Parse(const Serializer<UInt_64>& data)
	{
		// Two walks: the first measures each type's joined length, so that every
		// chunk's data is allocated once and each byte copied once.
		std::unordered_map<UInt_32, UInt_64> slot;
		std::vector<UInt_64> lengths;
		internal::PngChunkView chunk;
		// The 8 bytes skipped are the signature.
		internal::PngChunkWalk measure(data, data.Size(), data.GetOffset() + 8);
		while (measure.Next(chunk))
		{
			// A new type takes the next free index, and `lengths` grows with it so that the two
			// stay in step.
			auto found = slot.try_emplace(chunk.type, lengths.size());
			if (found.second)
				lengths.push_back(0);
			lengths[found.first->second] += chunk.length;
		}
		chunks = Array<PNG_Chunk>(lengths.size());
		std::vector<UInt_64> filled(lengths.size(), 0);
		// A separate flag is needed because a first chunk without data leaves `filled` at 0, as if
		// the type had not been seen.
		std::vector<bool> made(lengths.size(), false);
		// This walk must visit the same chunks as the first, since the blocks are sized by the
		// lengths measured there.
		internal::PngChunkWalk copy(data, data.Size(), data.GetOffset() + 8);
		while (copy.Next(chunk))
		{
			UInt_64 i = slot[chunk.type];
			if (!made[i])
			{
				// The first chunk of a type gives the CRC that is kept.
				chunks[i] = PNG_Chunk(TypeText(chunk.type), Serializer<UInt_64>(BE, lengths[i]), chunk.crc);
				made[i] = true;
			}
			// Chunks of one type are joined end to end: with two IDAT chunks of 100 and 50 bytes,
			// the second lands at byte 100 of 150.
			Util::Copy((Byte*)*chunks[i].GetData() + filled[i], chunk.data, chunk.length);
			filled[i] += chunk.length;
		}
	}

	bool PNG::HasChunk(UInt_64 hashId) const
	{
		for (UInt_64 i = 0; i < chunks.Size(); ++i)
			if (chunks[i].GetHashId() == hashId)
				return true;
		return false;
	}

	bool PNG::HasChunk(const Str_8& id) const
	{
		return HasChunk(id.Hash_64());
	}

	// The pointer leads into this object's own chunk, so changes through it stay; null means that
	// there is no such type.
	PNG_Chunk* PNG::GetChunk(UInt_64 hashId)
	{
		for (UInt_64 i = 0; i < chunks.Size(); ++i)
			if (chunks[i].GetHashId() == hashId)
				return &chunks[i];
		return nullptr;
	}

	PNG_Chunk* PNG::GetChunk(const Str_8& id)
	{
		return GetChunk(id.Hash_64());
	}

	bool PNG::IsPNG(Serializer<UInt_32>& data)
	{
		UInt_32 was = data.GetOffset();
		data.SetOffset(0);
		Byte head[8];
		for (Byte& b : head)
			b = data.Read<Byte>();
		if (data.Size() < 8 || !Util::Compare(head, internal::pngSignature, 8))
			return false;
		data.SetOffset(was);
		return true;
	}

	Byte PNG::PaethPredictor(Byte a, Byte b, Byte c)
	{
		return internal::PaethPredict(a, b, c);
	}

	void PNG::FilterNone(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8, UInt_32 scanline)
	{
		CopySamples(in, out, bitDepth, scanline);
	}

	void PNG::FilterSub(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8 channels, UInt_32 scanline)
	{
		// Swapping before unfiltering is possible because PNG filters work on single bytes: within
		// each pixel the bytes change places alike, so each still meets its own neighbour.
		CopySamples(in, out, bitDepth, scanline);
		internal::Unfilter(internal::PNG_FILTER_SUB, out, out, nullptr, scanline, PixelBytes(bitDepth, channels));
	}

	// `out` holds the finished row above, in little-endian order, and the new row is written right
	// after it, so the buffer needs two scanlines. PNG counts the row above the first one as
	// zeros.
	void PNG::FilterUp(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8 channels, UInt_32 scanline)
	{
		CopySamples(in, out + scanline, bitDepth, scanline);
		internal::Unfilter(internal::PNG_FILTER_UP, out + scanline, out + scanline, out, scanline, PixelBytes(bitDepth, channels));
	}

	void PNG::FilterAverage(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8 channels, UInt_32 scanline)
	{
		CopySamples(in, out + scanline, bitDepth, scanline);
		internal::Unfilter(internal::PNG_FILTER_AVERAGE, out + scanline, out + scanline, out, scanline, PixelBytes(bitDepth, channels));
	}

	void PNG::FilterPaeth(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8 channels, UInt_32 scanline)
	{
		CopySamples(in, out + scanline, bitDepth, scanline);
		internal::Unfilter(internal::PNG_FILTER_PAETH, out + scanline, out + scanline, out, scanline, PixelBytes(bitDepth, channels));
	}
}
