#include "nqs/NQS.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/img/ImgCodec.h"
#include "nqs/io/img/PNG.h"

#include "ImgSupport.h"

// The forward filters behind the encoder, fast and byte-loop forms, and its deflate wrapper.
#include "../../../src/io/img/internal/Deflater.h"
#include "../../../src/io/img/internal/PngForward.h"
// After the library's own headers: png.h defines macros that would shadow their names.
#include "Libpng.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace nqs;
using namespace nqs_test;

namespace
{
	UInt_32 BE32(const Byte* at)
	{
		return (UInt_32)at[0] << 24 | (UInt_32)at[1] << 16 | (UInt_32)at[2] << 8 | at[3];
	}

	Bytes Noise(std::size_t size, UInt_32 seed)
	{
		Bytes out(size);
		for (Byte& b : out)
		{
			seed = seed * 1103515245u + 12345u;
			b = (Byte)(seed >> 16);
		}
		return out;
	}

	// Gradients with a little noise and flat stretches, so that rows differ in
	// which filter suits them; samples little-endian at `depth` bytes.
	Img Picture(UInt_8 depth, UInt_8 channels, UInt_64 w, UInt_64 h, UInt_32 seed = 1)
	{
		Img img("picture", depth, channels, Vec2_u64(w, h));
		Byte* p = img;
		double max = std::pow(256.0, depth) - 1;
		for (UInt_64 y = 0; y < h; ++y)
			for (UInt_64 x = 0; x < w; ++x)
				for (UInt_8 c = 0; c < channels; ++c)
				{
					seed = seed * 1103515245u + 12345u;
					double v = 0.5 + 0.3 * std::sin(x * 0.05 * (c + 1) + y * 0.07) + 0.1 * std::cos(y * 0.11 - x * 0.03 * c);
					if (y % 7 == 3)
						v = 0.25; // a flat row
					UInt_64 value = (UInt_64)(v * max) ^ ((seed >> 16) & 3);
					for (UInt_8 b = 0; b < depth; ++b)
						*p++ = (Byte)(value >> (8 * b));
				}
		return img;
	}

	struct Encoded
	{
		bool ok;
		Bytes file;
	};

	Encoded Encode(const Img& img)
	{
		Serializer<UInt_64> out(BE);
		bool ok = EncodePNG(nullptr, out, &img);
		const Byte* bytes = out;
		return {ok, bytes ? Bytes(bytes, bytes + out.Size()) : Bytes()};
	}

	struct Chunk
	{
		std::string type;
		Bytes data;
		bool crcRight;
	};

	// The file's chunks after the signature, each CRC checked against zlib's.
	std::vector<Chunk> Chunks(const Bytes& file)
	{
		std::vector<Chunk> chunks;
		std::size_t at = 8;
		while (at + 12 <= file.size())
		{
			UInt_32 length = BE32(&file[at]);
			if (length > file.size() - at - 12)
				break;
			Chunk chunk{std::string((const char*)&file[at + 4], 4), Bytes(&file[at + 8], &file[at + 8] + length), false};
			chunk.crcRight = BE32(&file[at + 8 + length]) == (UInt_32)crc32(0, &file[at + 4], length + 4);
			chunks.push_back(chunk);
			at += 12 + (std::size_t)length;
		}
		EXPECT_EQ(at, file.size()) << "the chunks fill the file exactly";
		return chunks;
	}

	// The image data inflated: each row led by its filter type.
	Bytes Inflated(const std::vector<Chunk>& chunks, std::size_t size)
	{
		Bytes zlib;
		for (const Chunk& c : chunks)
			if (c.type == "IDAT")
				zlib.insert(zlib.end(), c.data.begin(), c.data.end());
		Bytes out(size + 1);
		uLongf got = (uLongf)out.size();
		EXPECT_EQ(uncompress(out.data(), &got, zlib.data(), (uLong)zlib.size()), Z_OK);
		EXPECT_EQ(got, size) << "the stream holds exactly the filtered rows";
		out.resize(got);
		return out;
	}

	using Oracle = LibpngImage;

	// libpng reads the file strictly: any CRC or zlib error stops it, a warning is counted.
	Oracle Libpng(const Bytes& file)
	{
		return ReadWithLibpng(file.data(), file.size(), true);
	}

	Img OurDecode(const Bytes& file)
	{
		Serializer<UInt_64> in(BE, file.data(), file.size(), 0);
		Img img("decoded");
		EXPECT_TRUE(DecodePNG(nullptr, in, &img));
		return img;
	}

	// Written, then read back by libpng and by DecodePNG: both give `expect`,
	// and the file is a sound PNG of the stated header.
	void ExpectRoundTrip(const Img& img, const Img& expect, int colourType)
	{
		Encoded e = Encode(img);
		ASSERT_TRUE(e.ok) << "seen: " << Seen().size();
		ASSERT_GE(e.file.size(), 8u);
		EXPECT_EQ(Bytes(e.file.begin(), e.file.begin() + 8), Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
		std::vector<Chunk> chunks = Chunks(e.file);
		ASSERT_GE(chunks.size(), 3u);
		EXPECT_EQ(chunks.front().type, "IHDR");
		EXPECT_EQ(chunks.back().type, "IEND");
		EXPECT_TRUE(chunks.back().data.empty());
		for (std::size_t i = 1; i + 1 < chunks.size(); ++i)
			EXPECT_EQ(chunks[i].type, "IDAT") << "nothing but image data between the header and the end";
		for (const Chunk& c : chunks)
			EXPECT_TRUE(c.crcRight) << c.type;

		Oracle o = Libpng(e.file);
		ASSERT_TRUE(o.ok);
		EXPECT_EQ(o.warnings, 0);
		EXPECT_EQ(o.width, expect.GetResolution().x);
		EXPECT_EQ(o.height, expect.GetResolution().y);
		EXPECT_EQ(o.bitDepth, expect.GetBitDepth());
		EXPECT_EQ(o.colourType, colourType);
		EXPECT_EQ(o.interlace, PNG_INTERLACE_NONE);
		EXPECT_EQ(o.pixels, Pixels(expect));

		Img ours = OurDecode(e.file);
		EXPECT_EQ(ours.GetByteDepth(), expect.GetByteDepth());
		EXPECT_EQ(ours.GetChannels(), expect.GetChannels());
		EXPECT_EQ(Pixels(ours), Pixels(expect));
	}

	const int colourOf[5] = {-1, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};

	using PngEncodeTest = ImgTestBase;
}

TEST_F(PngEncodeTest, EveryLayoutAndDepthReadsBackExactlyInLibpngAndDecodePNG)
{
	const struct
	{
		UInt_64 w, h;
		const char* why;
	} sizes[] = {
		{1, 1, "one pixel: every filter sees only zeros beside it"},
		{3, 2, "odd width, two rows: the second row has a prior"},
		{17, 9, "odd width, rows flat and rough"},
		{1, 40, "one column: Sub and Paeth reach no left neighbour"},
		{257, 3, "a row longer than the vector loops' blocks, with a tail"},
	};
	for (UInt_8 depth : {1, 2})
		for (UInt_8 channels : {1, 2, 3, 4})
			for (const auto& s : sizes)
			{
				SCOPED_TRACE(std::to_string(depth) + " byte(s), " + std::to_string(channels) + " channel(s), " +
					std::to_string(s.w) + "x" + std::to_string(s.h) + ": " + s.why);
				Img img = Picture(depth, channels, s.w, s.h, (UInt_32)(depth * 5 + channels + s.w));
				ExpectRoundTrip(img, img, colourOf[channels]);
			}
}

TEST_F(PngEncodeTest, WiderSamplesAreWrittenAtSixteenBits)
{
	for (UInt_8 depth : {3, 4})
		for (UInt_8 channels : {1, 2, 3, 4})
		{
			SCOPED_TRACE(std::to_string(depth) + " bytes, " + std::to_string(channels) + " channels");
			Img img = Picture(depth, channels, 13, 6);
			Img expect = img.GetAs16();
			ASSERT_EQ(expect.GetByteDepth(), 2);
			ExpectRoundTrip(img, expect, colourOf[channels]);
		}
}

TEST_F(PngEncodeTest, ImageDataLongerThanOneChunkIsSplitOverSeveralIdats)
{
	// Noise does not compress, so two rows of 560,000 bytes fill more than one chunk.
	Img img("wide", 2, 4, Vec2_u64(70000, 2), Noise(70000 * 2 * 8, 3).data());
	ExpectRoundTrip(img, img, PNG_COLOR_TYPE_RGBA);
	std::vector<Chunk> chunks = Chunks(Encode(img).file);
	std::vector<std::size_t> idats;
	for (const Chunk& c : chunks)
		if (c.type == "IDAT")
			idats.push_back(c.data.size());
	ASSERT_GE(idats.size(), 4u);
	for (std::size_t i = 0; i + 1 < idats.size(); ++i)
		EXPECT_EQ(idats[i], 256u * 1024) << "every chunk but the last is full";
	EXPECT_GT(idats.back(), 0u);
	EXPECT_LE(idats.back(), 256u * 1024);
}

TEST_F(PngEncodeTest, HeaderStatesTheSizeDepthAndLayout)
{
	Img img = Picture(2, 3, 300, 2);
	std::vector<Chunk> chunks = Chunks(Encode(img).file);
	ASSERT_FALSE(chunks.empty());
	Bytes ihdr = chunks[0].data;
	ASSERT_EQ(ihdr.size(), 13u);
	EXPECT_EQ(BE32(&ihdr[0]), 300u);
	EXPECT_EQ(BE32(&ihdr[4]), 2u);
	EXPECT_EQ(Bytes(ihdr.begin() + 8, ihdr.end()), Bytes({16, 2, 0, 0, 0})) << "16 bits, RGB, deflate, adaptive, not interlaced";
}

TEST_F(PngEncodeTest, EachRowTakesTheFilterOfTheSmallestSum)
{
	// Row 0 is a ramp (Sub leaves all 7s), row 1 repeats it (Up leaves zeros),
	// row 2 is all zeros (None is the first of the filters that leave zeros).
	const UInt_64 w = 64;
	Bytes raw(w * 3, 0);
	for (UInt_64 x = 0; x < w; ++x)
		raw[x] = raw[w + x] = (Byte)(x * 7);
	Img img("rows", 1, 1, Vec2_u64(w, 3), raw.data());
	std::vector<Chunk> chunks = Chunks(Encode(img).file);
	Bytes rows = Inflated(chunks, (w + 1) * 3);
	ASSERT_EQ(rows.size(), (w + 1) * 3);
	EXPECT_EQ(rows[0], 1) << "Sub";
	EXPECT_EQ(rows[w + 1], 2) << "Up";
	EXPECT_EQ(rows[2 * (w + 1)], 0) << "None";
}

TEST_F(PngEncodeTest, FastFiltersMatchTheByteLoopsAndTheChoiceIsTheSmallest)
{
	for (UInt_8 bpp : {1, 2, 3, 4, 6, 8, 5})
		for (UInt_64 scanline : {UInt_64(bpp), UInt_64(bpp) * 7, UInt_64(bpp) * 33 + 0})
		{
			SCOPED_TRACE("bpp " + std::to_string(bpp) + ", scanline " + std::to_string(scanline));
			Bytes row = Noise(scanline, bpp * 7 + (UInt_32)scanline);
			Bytes prior = Noise(scanline, bpp * 3 + (UInt_32)scanline);
			// Smooth the row against its prior, so that no single filter always wins.
			for (UInt_64 k = 0; k < scanline; k += 3)
				row[k] = (Byte)(prior[k] + (row[k] & 3));
			UInt_64 sums[5];
			for (Byte type = 0; type < 5; ++type)
			{
				Bytes fast(scanline), slow(scanline);
				UInt_64 fastSum = internal::Filter(type, row.data(), prior.data(), fast.data(), scanline, bpp);
				sums[type] = internal::FilterScalar(type, row.data(), prior.data(), slow.data(), scanline, bpp);
				EXPECT_EQ(fast, slow) << "type " << (int)type;
				EXPECT_EQ(fastSum, sums[type]) << "type " << (int)type;
			}
			Bytes out(scanline), trial(scanline), expect(scanline);
			UInt_64 total = 5;
			Byte chosen = internal::FilterBest(row.data(), prior.data(), out.data(), trial.data(), scanline, bpp, total);
			ASSERT_LE(chosen, 4);
			EXPECT_EQ(total, 5 + sums[chosen]) << "the chosen row's sum is added";
			for (Byte type = 0; type < 5; ++type)
				EXPECT_TRUE(sums[chosen] < sums[type] || (sums[chosen] == sums[type] && chosen <= type))
					<< "chose " << (int)chosen << " over " << (int)type;
			internal::FilterScalar(chosen, row.data(), prior.data(), expect.data(), scanline, bpp);
			EXPECT_EQ(out, expect) << "the chosen filter's row is the one written";
		}
}

TEST_F(PngEncodeTest, RefusesWithOneRecordAndWritesNothing)
{
	// Images beyond the limit are held at one byte a pixel; their pixels are never touched.
	const struct
	{
		UInt_8 depth, channels;
		UInt_64 w, h;
		UInt_64 code;
		std::string msg;
		const char* why;
	} cases[] = {
		{0, 0, 0, 0, 1, "Image without pixels cannot be encoded.", "an empty image"},
		{1, 3, 0, 5, 1, "Image without pixels cannot be encoded.", "no columns"},
		{1, 1, pngMaxPixels + 1, 1, 2, "Image of 268435457 x 1 pixels is above the PNG limit.", "one pixel too wide"},
		{1, 1, 1, pngMaxPixels + 1, 2, "Image of 1 x 268435457 pixels is above the PNG limit.", "one pixel too tall"},
		{1, 1, 16385, 16385, 2, "Image of 16385 x 16385 pixels is above the PNG limit.", "both sides within, the product beyond"},
		{1, 5, 2, 2, 3, "Image of 1-byte samples and 5 channels cannot be encoded.", "five channels"},
		{5, 1, 2, 2, 3, "Image of 5-byte samples and 1 channels cannot be encoded.", "a depth no conversion knows"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.why);
		Seen().clear();
		Img img = c.depth ? Img("refused", c.depth, c.channels, Vec2_u64(c.w, c.h)) : Img();
		Serializer<UInt_64> out(BE);
		out.Write<UInt_32>(0xC0FFEE);
		EXPECT_FALSE(EncodePNG(nullptr, out, &img));
		ASSERT_EQ(Seen().size(), 1u);
		EXPECT_EQ(Seen()[0].GetType(), ERR);
		EXPECT_EQ(LastCode(), c.code);
		EXPECT_EQ(LastMsg(), c.msg);
		EXPECT_EQ(out.Size(), 4u) << "what was there stays, nothing is added";
		EXPECT_EQ(out.GetOffset(), 4u);
	}
}

TEST_F(PngEncodeTest, AppendsAfterWhatTheSerializerHolds)
{
	Img img = Picture(1, 3, 5, 4);
	Bytes alone = Encode(img).file;
	Serializer<UInt_64> out(BE);
	out.Write<UInt_32>(0x01020304);
	ASSERT_TRUE(EncodePNG(nullptr, out, &img));
	ASSERT_EQ(out.Size(), 4 + alone.size());
	EXPECT_EQ(out.GetOffset(), out.Size());
	const Byte* bytes = out;
	EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes({1, 2, 3, 4}));
	EXPECT_EQ(Bytes(bytes + 4, bytes + out.Size()), alone);
}

TEST_F(PngEncodeTest, StartUpRegistersTheEncoderSoExportWritesAFile)
{
	Initialize("PngEncode", "Test", Version(1, 0, 0));
	Img img = Picture(2, 4, 9, 7);
	bool exported = img.Export("a.png");
	Uninitialize();
	ASSERT_TRUE(exported);
	std::string file = Get("a.png");
	Oracle o = Libpng(Bytes(file.begin(), file.end()));
	ASSERT_TRUE(o.ok);
	EXPECT_EQ(o.pixels, Pixels(img));
	EXPECT_FALSE(Img().Export("b.png"));
	EXPECT_FALSE(std::filesystem::exists("b.png")) << "a refused image leaves no file";
}

TEST_F(PngEncodeTest, FlatImagesAreRunLengthCodedAndStillReadBackExactly)
{
	const struct
	{
		UInt_8 depth, channels;
		UInt_64 w, h;
		const char* why;
	} cases[] = {
		// Large enough that the first pixel, the only bytes not filtered to
		// zero, weigh less than one in 1024 of the filtered data.
		{1, 3, 1000, 400, "one colour: every row after the first filters to zeros"},
		{2, 4, 300, 600, "16-bit RGBA of one colour"},
		{1, 1, 70000, 16, "grey, wide and short"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.why);
		Img img("flat", c.depth, c.channels, Vec2_u64(c.w, c.h));
		Byte* p = img;
		for (UInt_64 i = 0; i < img.GetSize(); ++i)
			p[i] = 0x5A;
		ExpectRoundTrip(img, img, colourOf[c.channels]);
		EXPECT_LT(Encode(img).file.size(), img.GetSize() / 100) << "runs pack to a sliver of the pixels";
	}
}

TEST_F(PngEncodeTest, BothDeflatePathsInflateBackAndRefuseTooLittleRoom)
{
	Bytes data = Noise(5000, 9);
	data.resize(60000, 0); // a noisy start, then a long run
	internal::Deflater deflater;
	ASSERT_TRUE(deflater.IsReady());
	UInt_64 bound = deflater.Bound(data.size());
	for (bool runs : {false, true})
	{
		SCOPED_TRACE(runs ? "run-length coding" : internal::Deflater::Backend());
		auto compress = [&](Byte* out, UInt_64 room) {
			return runs ? internal::Deflater::CompressRuns(data.data(), data.size(), out, room)
			            : deflater.Compress(data.data(), data.size(), out, room);
		};
		Bytes packed(bound);
		UInt_64 size = compress(packed.data(), bound);
		ASSERT_GT(size, 0u);
		ASSERT_LE(size, bound);
		Bytes back(data.size());
		uLongf got = (uLongf)back.size();
		ASSERT_EQ(uncompress(back.data(), &got, packed.data(), (uLong)size), Z_OK);
		EXPECT_EQ(back, data);
		Bytes small(size - 1);
		EXPECT_EQ(compress(small.data(), small.size()), 0u) << "one byte short of the stream";
	}
}

TEST_F(PngEncodeTest, PngSuiteImagesWrittenAgainReadBackAsTheyWere)
{
	std::filesystem::path dir = TestData() / "pngsuite";
	if (!std::filesystem::is_directory(dir))
		GTEST_SKIP() << "PngSuite not found at " << dir;
	// Those DecodePNG reads: every layout at 8 and 16 bits, and each filter type.
	const char* names[] = {"basn0g08", "basn0g16", "basn2c08", "basn2c16", "basn4a08", "basn4a16", "basn6a08",
		"basn6a16", "f00n2c08", "f01n2c08", "f02n2c08", "f03n2c08", "f04n2c08", "z09n2c08"};
	int checked = 0;
	for (const char* name : names)
	{
		std::filesystem::path path = dir / (std::string(name) + ".png");
		if (!std::filesystem::exists(path))
			continue;
		SCOPED_TRACE(name);
		std::string file = Get(path.string());
		Img img = OurDecode(Bytes(file.begin(), file.end()));
		ASSERT_TRUE(img.IsValid());
		ExpectRoundTrip(img, img, colourOf[img.GetChannels()]);
		++checked;
	}
	EXPECT_GT(checked, 0);
}
