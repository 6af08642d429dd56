#pragma once

#include "nqs/Array.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/io/img/PNG_Chunk.h"

namespace nqs
{
	class Img;
	class ImgCodec;

	/// The eight-byte signature every PNG stream starts with.
	extern const Array<Byte> pngSeq;

	/// The most pixels `DecodePNG` accepts: 2^28, which keeps the largest image
	/// (16-bit RGBA, 8 bytes a pixel) at 2 GiB and every row within 32 bits.
	constexpr UInt_64 pngMaxPixels = (UInt_64)1 << 28;

	/// A PNG stream split into its chunks, in order of first appearance, with
	/// the data of repeated chunks of one type joined into one chunk (so all
	/// IDAT chunks form one zlib stream). CRCs are kept, never checked; the
	/// parse runs to the end of the data, IEND included. A chunk whose stated
	/// length runs past the data ends the parse, keeping the chunks before it.
	///
	/// The static filters undo one scanline of the PNG standard's filters
	/// (ISO/IEC 15948, section 9) for 8- and 16-bit samples. They take
	/// `in` as the filtered row (without its filter-type byte) and write the
	/// current row; `FilterNone` and `FilterSub` write it at `out`, while
	/// `FilterUp`, `FilterAverage` and `FilterPaeth` take `out` as the previous
	/// row and write the current one at `out + scanline`. Each sample's bytes are
	/// reversed on the way, so the big-endian samples of the file become the
	/// little-endian samples of `Img`.
	class PNG
	{
	private:
		Str_8 id;
		UInt_64 hashId;
		Array<PNG_Chunk> chunks;

		void Parse(const Serializer<UInt_64>& data);

		static Byte PaethPredictor(Byte a, Byte b, Byte c);

	public:
		/// Empty id, hash 0, no chunks.
		PNG();

		/// Reads the file whole; its name is the id. A file that is not PNG raises
		/// a record and leaves no chunks.
		PNG(const Str_8& filePath);

		/// Parses `data` from its cursor; without the signature there are no chunks, and no record.
		PNG(const Str_8& id, Serializer<UInt_64>& data);

		/// Deep copies of the id and every chunk.
		///@{
		PNG(const PNG& png);
		PNG& operator=(const PNG& png);
		///@}

		/// True when a chunk has the type, given as text ("IHDR") or as its
		/// `Str_8::Hash_64`.
		///@{
		bool HasChunk(UInt_64 hashId) const;
		bool HasChunk(const Str_8& id) const;
		///@}

		/// The chunk of that type, or null; it belongs to the PNG and lives as
		/// long as it.
		///@{
		PNG_Chunk* GetChunk(UInt_64 hashId);
		PNG_Chunk* GetChunk(const Str_8& id);
		///@}

		/// True when the data starts with the signature; the cursor is then left
		/// where it was, and otherwise after the bytes compared.
		static bool IsPNG(Serializer<UInt_32>& data);

		/// The five filters, as the class comment describes. `scanline` is the
		/// row's length in bytes; `out` holds one row for `FilterNone` and
		/// `FilterSub`, two for the others.
		///@{
		static void FilterNone(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8 channels, UInt_32 scanline);
		static void FilterSub(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8 channels, UInt_32 scanline);
		static void FilterUp(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8 channels, UInt_32 scanline);
		static void FilterAverage(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8 channels, UInt_32 scanline);
		static void FilterPaeth(const Byte* in, Byte* out, UInt_8 bitDepth, UInt_8 channels, UInt_32 scanline);
		///@}
	};

	/// The decoder of the codec "Portable Network Graphic": non-interlaced grey,
	/// grey with alpha, RGB and RGBA images of 8 or 16 bits per sample, from
	/// `in`'s cursor. `codec` is not used. A failure raises a numbered record and
	/// returns false. A stream that is not a sound PNG, a palette or unknown
	/// colour type, an unsupported depth or resolution, and image data too short
	/// to ever fill the image (zlib inflates at most 1032 bytes from each
	/// compressed byte, so a small file cannot make it allocate much) leave
	/// `*out` as it was; a failure once the format is known leaves `*out` with
	/// that format and zeroed pixels. `*out` keeps its id.
	bool DecodePNG(const ImgCodec* codec, Serializer<UInt_64>& in, Img* out);

	/// The encoder of the codec "Portable Network Graphic": appends to `out` a
	/// non-interlaced PNG stream of `in` (signature, IHDR, the image data in
	/// IDAT chunks of at most 256 KiB, IEND, every chunk with its CRC-32).
	/// Grey, grey with alpha, RGB and RGBA images of 1- or 2-byte samples are
	/// written as they are, at 8 or 16 bits; 3- and 4-byte samples are written
	/// at 16 bits. Each row takes the filter whose output has the smallest sum
	/// of magnitudes; the data is deflated at level 6 by libdeflate (by zlib
	/// in a build without it), and by zlib's run-length coding when the rows
	/// filter to almost nothing but zeros, as flat images do. `codec` is not used.
	/// A failure raises one record, leaves `out` as it was and returns false:
	/// code 1 for an image without pixels, 2 for more than `pngMaxPixels`
	/// pixels, 3 for a byte depth or channel count outside 1 to 4, 4 when
	/// memory for the work cannot be had, 5 when deflating fails.
	bool EncodePNG(const ImgCodec* codec, Serializer<UInt_64>& out, const Img* in);
}
