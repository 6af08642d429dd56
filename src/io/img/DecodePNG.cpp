#include "nqs/io/img/PNG.h"

#include "internal/ImgAdopt.h"
#include "internal/Inflater.h"
#include "internal/PngChunks.h"
#include "internal/PngFilters.h"

#include "nqs/Raise.h"
#include "nqs/Util.h"
#include "nqs/internal/Refusal.h"
#include "nqs/io/img/Img.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace nqs
{
	namespace
	{
		using internal::LoadBE32;
		using internal::PngChunkView;
		using internal::PngChunkWalk;
		using internal::PngType;
		using internal::Refusal;

		// zlib's deflate never expands one compressed byte to more than 1032
		// bytes (a 258-byte match coded in two bits); image data that would need
		// more than this cannot fill the image.
		constexpr UInt_64 maxInflateRatio = 1032;

		// The codes of the decoder's records. Data that ends before the image is
		// full has one code however the end is found: by its length up front, by
		// the chunks running out, or by the stream ending early.
		enum PngCode : UInt_64
		{
			COLOUR_TYPE = 1,
			COMPRESSION_METHOD = 2,
			FILTER_METHOD = 3,
			INTERLACE_METHOD = 4,
			INFLATE_BEGIN = 5,
			INFLATE_FAILED = 6,
			INFLATE_END = 7,
			NOT_PNG = 8,
			CHUNK_OVERRUN = 9,
			NO_HEADER = 10,
			BIT_DEPTH = 11,
			RESOLUTION = 12,
			NO_DATA = 13,
			DATA_ENDS_EARLY = 14
		};

		const Char_8* const DATA_ENDS_EARLY_MSG = "Image data ends before the image is full.";

		struct Header
		{
			UInt_32 width;
			UInt_32 height;
			Byte bitDepth;
			Byte colourType;
			Byte compression;
			Byte filter;
			Byte interlace;
		};

		// What the walk over all chunks finds: the first image header and the
		// image data's total length.
		struct Survey
		{
			const Byte* header = nullptr;
			UInt_32 headerLength = 0;
			UInt_64 dataLength = 0;
		};

		UInt_8 ChannelsOf(Byte colourType)
		{
			switch (colourType)
			{
			case 0: return 1;
			case 2: return 3;
			case 4: return 2;
			case 6: return 4;
			default: return 0;
			}
		}

		// The bytes of all the filtered rows, each its filter type and its
		// samples; taken once the pixel count is known to be bounded.
		UInt_64 FilteredSize(const Header& header)
		{
			return ((UInt_64)header.width * (header.bitDepth / 8) * ChannelsOf(header.colourType) + 1) * header.height;
		}

		Refusal SurveyChunks(const Byte* bytes, UInt_64 size, UInt_64 at, Survey& survey)
		{
			if (!internal::HasPngSignature(bytes, size, at))
				return Refusal(NOT_PNG, "Given data is not in the PNG format.");
			PngChunkWalk walk(bytes, size, at + 8);
			PngChunkView chunk;
			while (walk.Next(chunk))
			{
				if (chunk.type == PngType("IHDR") && !survey.header)
				{
					survey.header = chunk.data;
					survey.headerLength = chunk.length;
				}
				else if (chunk.type == PngType("IDAT"))
					survey.dataLength += chunk.length;
			}
			if (walk.Overrun())
				return Refusal(CHUNK_OVERRUN, "Chunk at byte " + Str_8::FromNum(walk.Offset()) + " runs past the end of the data.");
			if (!survey.header || survey.headerLength < 13)
				return Refusal(NO_HEADER, "Image header chunk is missing or shorter than 13 bytes.");
			return {};
		}

		Header ReadHeader(const Byte* at)
		{
			return {LoadBE32(at), LoadBE32(at + 4), at[8], at[9], at[10], at[11], at[12]};
		}

		// The checks that leave the target image untouched.
		Refusal CheckFormat(const Header& header, const Survey& survey)
		{
			if (!ChannelsOf(header.colourType))
				return Refusal(COLOUR_TYPE, "Color type of " + Str_8::FromNum(header.colourType) + " is unsupported.");
			if (header.bitDepth != 8 && header.bitDepth != 16)
				return Refusal(BIT_DEPTH, "Bit depth of " + Str_8::FromNum(header.bitDepth) + " is unsupported.");
			UInt_64 pixels = (UInt_64)header.width * header.height;
			if (!pixels || pixels > pngMaxPixels)
				return Refusal(RESOLUTION, "Resolution of " + Str_8::FromNum(header.width) + " x " +
					Str_8::FromNum(header.height) + " is unsupported.");
			if (!survey.dataLength)
				return Refusal(NO_DATA, "Image data chunk is missing.");
			UInt_64 filtered = FilteredSize(header);
			if (filtered > survey.dataLength * maxInflateRatio + maxInflateRatio)
				return Refusal(DATA_ENDS_EARLY, DATA_ENDS_EARLY_MSG);
			return {};
		}

		Refusal CheckMethods(const Header& header)
		{
			if (header.compression)
				return Refusal(COMPRESSION_METHOD, "Compression method of " + Str_8::FromNum(header.compression) + " is unsupported.");
			if (header.filter)
				return Refusal(FILTER_METHOD, "Filter method of " + Str_8::FromNum(header.filter) + " is unsupported.");
			if (header.interlace)
				return Refusal(INTERLACE_METHOD, "Interlacing method of " + Str_8::FromNum(header.interlace) + " is unsupported.");
			return {};
		}

		// Feeds the image data chunks to zlib one after another, in place, as the
		// inflater asks for more: the same stream as the chunks joined, without
		// the copy.
		class DataFeed
		{
		private:
			PngChunkWalk walk;

		public:
			DataFeed(const Byte* bytes, UInt_64 size, UInt_64 at)
				: walk(bytes, size, at + 8)
			{
			}

			bool Next(internal::Inflater& inflater)
			{
				PngChunkView chunk;
				while (walk.Next(chunk))
					if (chunk.type == PngType("IDAT") && chunk.length)
					{
						inflater.Feed(chunk.data, chunk.length);
						return true;
					}
				return false;
			}
		};

		// Inflates exactly `size` bytes into `out`; refused when the stream fails
		// or ends first.
		Refusal Take(internal::Inflater& inflater, DataFeed& feed, Byte* out, UInt_32 size)
		{
			while (size)
			{
				if (inflater.Starved() && !feed.Next(inflater))
					return Refusal(DATA_ENDS_EARLY, DATA_ENDS_EARLY_MSG);
				UInt_32 written = 0;
				SInt_32 result = inflater.Fill(out, size, written);
				out += written;
				size -= written;
				if (result == Z_STREAM_END && size)
					return Refusal(DATA_ENDS_EARLY, DATA_ENDS_EARLY_MSG);
				if (result != Z_OK && result != Z_STREAM_END)
					return Refusal(INFLATE_FAILED, "Failed to zlib inflate with error #" + Str_8::FromNum(result) + ".");
			}
			return {};
		}

		// Undoes the filters of rows one after another, straight into the image.
		class RowSink
		{
		private:
			UInt_8 n;
			UInt_8 bpp;
			UInt_64 scanline;
			Byte* row;
			const Byte* prior = nullptr;
			// The row before the first is all zeros, as the standard defines.
			std::vector<Byte> zeros;

		public:
			/// Raw rows go to `out`, one after another without gaps.
			RowSink(const Header& header, Byte* out)
				: n((UInt_8)(header.bitDepth / 8)), bpp((UInt_8)(n * ChannelsOf(header.colourType))),
				  scanline((UInt_64)header.width * bpp), row(out)
			{
			}

			UInt_64 Filtered() const { return scanline + 1; }

			/// Takes `rows` filtered rows at `in`, each its filter type and then
			/// its bytes; their samples are put in the image's order in place.
			/// The rows may be the ones the raw rows go to, filtered row y at y ×
			/// (scanline + 1) and raw row y at y × scanline: every raw byte then
			/// lies before the filtered byte it comes from, so it is written only
			/// over bytes already read, and the row above is raw where it is read.
			void Put(Byte* in, UInt_64 rows)
			{
				for (UInt_64 r = 0; r < rows; ++r, prior = row, row += scanline, in += scanline + 1)
				{
					Byte type = in[0];
					if (type > internal::PNG_FILTER_PAETH)
					{
						// An unknown filter leaves its row zero; the rows after it still decode.
						Util::Zero(row, scanline);
						continue;
					}
					internal::SwapSamples(in + 1, scanline, n);
					if (!prior && type >= internal::PNG_FILTER_UP)
					{
						zeros.assign(scanline, 0);
						prior = zeros.data();
					}
					internal::Unfilter(type, in + 1, row, prior, scanline, bpp);
				}
			}
		};

		// Rows are inflated a batch of about this many bytes at a time: zlib's
		// fast loop stops 258 bytes short of the end of its output, so a batch
		// per row would send a large part of every row through its slow path,
		// while a batch that fits the cache is unfiltered before it leaves it.
		constexpr UInt_64 batchBytes = 64 * 1024;

		// Inflates a batch of rows through zlib, then unfilters it straight into
		// the image. Compressed data past the last row is ignored.
		Refusal InflateStream(const Byte* bytes, UInt_64 size, UInt_64 at, const Header& header, Img& img)
		{
			RowSink sink(header, img);
			UInt_64 filtered = sink.Filtered();
			UInt_64 batchRows = filtered < batchBytes ? batchBytes / filtered : 1;
			batchRows = batchRows < header.height ? batchRows : header.height;
			internal::Inflater inflater;
			SInt_32 begun = inflater.Begin();
			if (begun != Z_OK)
				return Refusal(INFLATE_BEGIN, "Failed to initialize zlib inflate with error #" + Str_8::FromNum(begun) + ".");
			DataFeed feed(bytes, size, at);
			std::vector<Byte> batch(batchRows * filtered);
			for (UInt_64 y = 0; y < header.height;)
			{
				UInt_64 rows = header.height - y < batchRows ? header.height - y : batchRows;
				if (Refusal refused = Take(inflater, feed, batch.data(), (UInt_32)(rows * filtered)))
					return refused;
				sink.Put(batch.data(), rows);
				y += rows;
			}
			SInt_32 ended = inflater.End();
			if (ended != Z_OK)
				return Refusal(INFLATE_END, "Failed to uninitialize zlib inflate with error #" + Str_8::FromNum(ended) + ".");
			return {};
		}

		// The whole image is inflated in one call only up to this many filtered
		// bytes: past this, zlib's slower pace costs less than holding the whole
		// image's data at once.
		constexpr UInt_64 wholeMaxBytes = (UInt_64)1 << 30;

		// Inflates all the image data in one call where the fast inflater takes
		// it, into one block the size of the filtered rows, and unfilters the
		// rows there in place; the block then becomes the image's pixels, its
		// last `height` bytes unused. False where the fast inflater declines,
		// with `img` untouched, so that zlib decodes it as though this was never
		// tried.
		bool InflateWhole(const Byte* bytes, UInt_64 size, UInt_64 at, const Header& header, const Survey& survey, Img& img)
		{
			UInt_64 filtered = FilteredSize(header);
			if (!internal::CanInflateWhole() || filtered > wholeMaxBytes)
				return false;
			// The data of one chunk is read in place; that of several is joined.
			PngChunkWalk walk(bytes, size, at + 8);
			PngChunkView chunk;
			const Byte* data = nullptr;
			std::unique_ptr<Byte[]> joined;
			UInt_64 joinedSize = 0;
			while (walk.Next(chunk))
			{
				if (chunk.type != PngType("IDAT") || !chunk.length)
					continue;
				if (!data)
				{
					data = chunk.data;
					joinedSize = chunk.length;
					continue;
				}
				if (!joined)
				{
					joined.reset(new (std::nothrow) Byte[survey.dataLength]);
					if (!joined)
						return false;
					Util::Copy(joined.get(), data, joinedSize);
					data = joined.get();
				}
				Util::Copy(joined.get() + joinedSize, chunk.data, chunk.length);
				joinedSize += chunk.length;
			}
			std::unique_ptr<Byte[]> block(new (std::nothrow) Byte[filtered]);
			if (!data || !block || !internal::InflateWhole(data, joinedSize, block.get(), filtered))
				return false;
			RowSink(header, block.get()).Put(block.get(), header.height);
			img = internal::ImgAdopt::Make(img.GetId(), (UInt_8)(header.bitDepth / 8), ChannelsOf(header.colourType),
				Vec2_u64(header.width, header.height), block.release());
			return true;
		}

		Refusal Decode(internal::PngInflate how, Serializer<UInt_64>& in, Img& out)
		{
			const Byte* bytes = in;
			UInt_64 size = in.Size();
			UInt_64 at = in.GetOffset();
			Survey survey;
			if (Refusal refused = SurveyChunks(bytes, size, at, survey))
				return refused;
			Header header = ReadHeader(survey.header);
			if (Refusal refused = CheckFormat(header, survey))
				return refused;
			Refusal refused = CheckMethods(header);
			bool whole = !refused && how == internal::PngInflate::WHOLE &&
				InflateWhole(bytes, size, at, header, survey, out);
			if (!whole)
			{
				out = Img(out.GetId(), (UInt_8)(header.bitDepth / 8), ChannelsOf(header.colourType),
					Vec2_u64(header.width, header.height));
				if (!refused)
					refused = InflateStream(bytes, size, at, header, out);
			}
			if (refused)
			{
				// The format is set by now; what was not decoded must not show heap contents.
				Util::Zero(out, out.GetSize());
				return refused;
			}
			in.SetOffset(size);
			return {};
		}
	}

	bool internal::DecodePNGBy(PngInflate how, Serializer<UInt_64>& in, Img* out)
	{
		// The record names the entry point, whichever inflater the caller chose.
		Refusal refused = Decode(how, in, *out);
		if (!refused.HasRecord())
			return !refused;
		NQS_RAISE_AS("DecodePNG", ERR, refused.GetCode(), refused.GetMsg());
		return false;
	}

	bool DecodePNG(const ImgCodec*, Serializer<UInt_64>& in, Img* out)
	{
		return internal::DecodePNGBy(internal::PngInflate::WHOLE, in, out);
	}
}
