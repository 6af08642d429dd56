#include "nqs/io/img/PNG.h"

#include "internal/Deflater.h"
#include "internal/PngChunks.h"
#include "internal/PngForward.h"

#include "nqs/Raise.h"
#include "nqs/Util.h"
#include "nqs/io/img/Img.h"

#include <memory>
#include <new>

namespace nqs
{
	namespace
	{
		using internal::PngType;

		// The codes of the encoder's records.
		constexpr UInt_64 ENCODE_NO_PIXELS = 1;
		constexpr UInt_64 ENCODE_TOO_LARGE = 2;
		constexpr UInt_64 ENCODE_FORMAT = 3;
		constexpr UInt_64 ENCODE_NO_MEMORY = 4;
		constexpr UInt_64 ENCODE_DEFLATE = 5;

		// The image data is cut into chunks of this size: small enough that a
		// reader holding one chunk at a time needs little room, large enough
		// that the 12 bytes of framing each costs are nothing.
		constexpr UInt_64 idatBytes = 256 * 1024;

		// Filtered data whose magnitudes sum to less than one in this many bytes
		// is nearly all zeros: at most that share of its bytes is anything else.
		constexpr UInt_64 runsShare = 1024;

		// Signature, then the IHDR chunk with its 13 bytes of data.
		constexpr UInt_64 headBytes = 8 + 12 + 13;
		constexpr UInt_64 chunkFraming = 12;

		// PNG's colour types by channel count: grey, grey and alpha, RGB, RGBA.
		constexpr Byte colourTypes[5] = {0, 0, 4, 2, 6};

		inline void StoreBE32(Byte* at, UInt_32 value)
		{
			at[0] = (Byte)(value >> 24);
			at[1] = (Byte)(value >> 16);
			at[2] = (Byte)(value >> 8);
			at[3] = (Byte)value;
		}

		// Frames the `length` data bytes already at `at + 8` as a chunk of
		// `type`: length before, CRC of type and data after. The bytes written.
		UInt_64 FrameChunk(Byte* at, UInt_32 type, UInt_64 length)
		{
			StoreBE32(at, (UInt_32)length);
			StoreBE32(at + 4, type);
			StoreBE32(at + 8 + length, internal::Crc32(0, at + 4, 4 + length));
			return chunkFraming + length;
		}

		// `in` in a form PNG holds: 8- and 16-bit samples are written as they
		// are, wider ones at 16 bits, the nearest depth that keeps the most.
		const Img* WritableForm(const Img* in, Img& scratch)
		{
			if (in->GetByteDepth() <= 2)
				return in;
			scratch = in->GetAs16();
			return &scratch;
		}

		// The filtered rows, each led by its filter type, as the standard's
		// zlib stream holds them. 16-bit samples are turned big-endian first.
		// `total` is the sum of the chosen rows' sums.
		bool FilterRows(const Img& img, Byte* filtered, UInt_64& total)
		{
			UInt_8 n = img.GetByteDepth();
			UInt_8 bpp = (UInt_8)(n * img.GetChannels());
			Vec2_u64 res = img.GetResolution();
			UInt_64 scanline = res.x * bpp;
			// Room for the trial row, and for 16-bit images the two big-endian
			// rows being filtered; the row before the first is all zeros.
			UInt_64 rows = n == 1 ? 2 : 4;
			std::unique_ptr<Byte[]> room(new (std::nothrow) Byte[scanline * rows]);
			if (!room)
				return false;
			Byte* trial = room.get();
			Byte* zeros = trial + scanline;
			Util::Zero(zeros, scanline);
			Byte* current = zeros + scanline;
			const Byte* source = img;
			const Byte* prior = zeros;
			for (UInt_64 y = 0; y < res.y; ++y, source += scanline, filtered += scanline + 1)
			{
				const Byte* row = source;
				if (n == 2)
				{
					for (UInt_64 k = 0; k < scanline; k += 2)
					{
						current[k] = source[k + 1];
						current[k + 1] = source[k];
					}
					row = current;
					// The row just made is the next one's prior; the other
					// buffer takes the next row.
					current = y ? (Byte*)prior : zeros + 2 * scanline;
				}
				filtered[0] = internal::FilterBest(row, prior, filtered + 1, trial, scanline, bpp, total);
				prior = row;
			}
			return true;
		}
	}

	bool EncodePNG(const ImgCodec*, Serializer<UInt_64>& out, const Img* in)
	{
		Vec2_u64 res = in->GetResolution();
		if (!in->IsValid())
		{
			NQS_RAISE(ERR, ENCODE_NO_PIXELS, "Image without pixels cannot be encoded.");
			return false;
		}
		// Each side is checked alone first, so the product cannot wrap.
		if (res.x > pngMaxPixels || res.y > pngMaxPixels || res.x * res.y > pngMaxPixels)
		{
			NQS_RAISE(ERR, ENCODE_TOO_LARGE, "Image of " + Str_8::FromNum(res.x) + " x " + Str_8::FromNum(res.y) +
				" pixels is above the PNG limit.");
			return false;
		}
		UInt_8 depth = in->GetByteDepth();
		UInt_8 channels = in->GetChannels();
		if (!depth || depth > 4 || !channels || channels > 4)
		{
			NQS_RAISE(ERR, ENCODE_FORMAT, "Image of " + Str_8::FromNum(depth) + "-byte samples and " +
				Str_8::FromNum(channels) + " channels cannot be encoded.");
			return false;
		}
		Img scratch;
		const Img* img = WritableForm(in, scratch);
		UInt_8 n = img->GetByteDepth();
		UInt_64 filteredSize = (res.x * n * channels + 1) * res.y;
		internal::Deflater deflater;
		UInt_64 bound = deflater.IsReady() ? deflater.Bound(filteredSize) : 0;
		std::unique_ptr<Byte[]> filtered(new (std::nothrow) Byte[filteredSize]);
		std::unique_ptr<Byte[]> packed(bound ? new (std::nothrow) Byte[bound] : nullptr);
		UInt_64 total = 0;
		if (!deflater.IsReady() || !filtered || !packed || !FilterRows(*img, filtered.get(), total))
		{
			NQS_RAISE(ERR, ENCODE_NO_MEMORY, "Failed to allocate memory for encoding an image of " + Str_8::FromNum(res.x) +
				" x " + Str_8::FromNum(res.y) + " pixels.");
			return false;
		}
		// Rows that filter to (almost) nothing but zeros, as flat images do, are
		// runs that zlib's run-length coding packs tighter and as fast.
		bool runs = total < filteredSize / runsShare;
		UInt_64 packedSize = runs ? internal::Deflater::CompressRuns(filtered.get(), filteredSize, packed.get(), bound)
		                          : deflater.Compress(filtered.get(), filteredSize, packed.get(), bound);
		filtered.reset();
		if (!packedSize)
		{
			NQS_RAISE(ERR, ENCODE_DEFLATE, Str_8("Failed to deflate the image data with ") +
				(runs ? "zlib" : internal::Deflater::Backend()) + ".");
			return false;
		}

		UInt_64 pieces = (packedSize + idatBytes - 1) / idatBytes;
		UInt_64 length = headBytes + pieces * chunkFraming + packedSize + chunkFraming;
		Serializer<UInt_64> stream(out.GetEndianness(), length);
		Byte* bytes = stream;
		Util::Copy(bytes, internal::pngSignature, 8);
		Byte* at = bytes + 8;
		StoreBE32(at + 8, (UInt_32)res.x);
		StoreBE32(at + 12, (UInt_32)res.y);
		at[16] = (Byte)(n * 8);
		at[17] = colourTypes[channels];
		// Deflate compression, the standard's adaptive filtering, no interlace.
		at[18] = 0;
		at[19] = 0;
		at[20] = 0;
		at += FrameChunk(at, PngType("IHDR"), 13);
		for (UInt_64 done = 0; done < packedSize; done += idatBytes)
		{
			UInt_64 piece = packedSize - done < idatBytes ? packedSize - done : idatBytes;
			Util::Copy(at + 8, packed.get() + done, piece);
			at += FrameChunk(at, PngType("IDAT"), piece);
		}
		at += FrameChunk(at, PngType("IEND"), 0);
		stream.SetOffset(length);
		if (!out.Size())
			out = std::move(stream);
		else
			out.WriteSer(stream);
		return true;
	}
}
