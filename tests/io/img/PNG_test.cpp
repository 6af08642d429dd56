#include "nqs/io/img/Img.h"
#include "nqs/io/img/PNG.h"

#include "ImgSupport.h"

// The filters behind the public ones, vector and byte-loop forms, and the
// decoder with its choice of inflater.
#include "../../../src/io/img/internal/Inflater.h"
#include "../../../src/io/img/internal/PngFilters.h"
// After the library's own headers: png.h defines macros that would shadow their names.
#include "Libpng.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace nqs;
using namespace nqs_test;

namespace
{
	// Appends the most significant byte first, the order PNG uses for lengths, sizes and CRCs: 10
	// becomes 00 00 00 0A.
	void PutBE32(Bytes& out, UInt_32 value)
	{
		for (int shift = 24; shift >= 0; shift -= 8)
			out.push_back((Byte)(value >> shift));
	}

	// Writes length, type, data and CRC, 12 bytes more than the data. The length counts only the
	// data, while the CRC covers type and data, which is why those two are first gathered in one
	// buffer.
	void PutChunk(Bytes& out, const char* type, const Bytes& data)
	{
		PutBE32(out, (UInt_32)data.size());
		Bytes body(type, type + 4);
		body.insert(body.end(), data.begin(), data.end());
		out.insert(out.end(), body.begin(), body.end());
		PutBE32(out, (UInt_32)crc32(0, body.data(), (uInt)body.size()));
	}

	// Gives the 13 data bytes of an IHDR chunk without checking them, so that tests can also ask
	// for values the format forbids. The three method bytes default to 0, the only combination the
	// decoder is expected to accept.
	Bytes Header(UInt_32 w, UInt_32 h, Byte depth, Byte colour, Byte compression = 0, Byte filter = 0, Byte interlace = 0)
	{
		Bytes ihdr;
		PutBE32(ihdr, w);
		PutBE32(ihdr, h);
		ihdr.insert(ihdr.end(), {depth, colour, compression, filter, interlace});
		return ihdr;
	}

	// Makes a complete zlib stream. The buffer starts at the worst-case size and is cut to what
	// compress2 reports; without the cut, stray zero bytes would end up in the IDAT data.
	Bytes Deflate(const Bytes& raw)
	{
		uLongf size = compressBound((uLong)raw.size());
		Bytes out(size);
		EXPECT_EQ(compress2(out.data(), &size, raw.data(), (uLong)raw.size(), 6), Z_OK);
		out.resize(size);
		return out;
	}

	// A PNG stream: signature, IHDR, the zlib stream in IDAT chunks of at most
	// `piece` bytes (with a tEXt chunk after the first), IEND.
	Bytes Stream(const Bytes& ihdr, const Bytes& zlib, std::size_t piece = 1 << 20)
	{
		Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
		PutChunk(out, "IHDR", ihdr);
		for (std::size_t at = 0; at < zlib.size(); at += piece)
		{
			// The last piece may be shorter than the others, hence the min.
			PutChunk(out, "IDAT", Bytes(zlib.begin() + at, zlib.begin() + std::min(zlib.size(), at + piece)));
			// The text chunk makes the IDAT chunks that follow non-adjacent, so a reader has to
			// join them across a chunk of another type.
			if (!at)
				PutChunk(out, "tEXt", Bytes{'k', 0, 'v'});
		}
		PutChunk(out, "IEND", {});
		return out;
	}

	// The forward filters of the standard, on big-endian rows as the file holds them.
	Byte Paeth(int a, int b, int c)
	{
		int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
		return (Byte)(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
	}

	// Turns raw rows into filtered ones, each a filter type byte followed by `scanline` bytes, so
	// the result grows by one byte a row. The types are used in turn and start over when there are
	// more rows than types. Predictions come from the raw bytes, since those are what a decoder
	// has rebuilt by the time it needs them.
	Bytes Filter(const Bytes& raw, std::size_t scanline, std::size_t bpp, const std::vector<Byte>& types)
	{
		Bytes out;
		// The row above the first one counts as zeros, as do the bytes left of the first pixel.
		Bytes zero(scanline, 0);
		for (std::size_t y = 0; y * scanline < raw.size(); ++y)
		{
			const Byte* row = raw.data() + y * scanline;
			const Byte* prior = y ? row - scanline : zero.data();
			Byte type = types[y % types.size()];
			out.push_back(type);
			for (std::size_t k = 0; k < scanline; ++k)
			{
				// The neighbour to the left is the same byte of the previous pixel, bpp bytes
				// back, and not simply the previous byte.
				int a = k >= bpp ? row[k - bpp] : 0, b = prior[k], c = k >= bpp ? prior[k - bpp] : 0;
				int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? Paeth(a, b, c) : 0;
				// The cast wraps modulo 256, which the decoder's addition undoes: 0x05 - 0x10 is
				// stored as 0xF5, and 0xF5 + 0x10 gives 0x05 again.
				out.push_back((Byte)(row[k] - pred));
			}
		}
		return out;
	}

	// Samples of the file's big-endian rows as the image lays them out: little-endian.
	Bytes LittleEndian(Bytes raw, std::size_t n)
	{
		// `n` is the number of bytes in a sample; with 1 the loop never runs and the bytes come
		// back unchanged.
		for (std::size_t i = 0; n == 2 && i + 1 < raw.size(); i += 2)
			std::swap(raw[i], raw[i + 1]);
		return raw;
	}

	// Repeatable pseudo-random bytes. The same size and seed give the same bytes, and some tests
	// rely on this by calling it a second time to get the expected pixels.
	Bytes Noise(std::size_t size, UInt_32 seed)
	{
		Bytes out(size);
		for (Byte& b : out)
		{
			// The byte is taken from bits 16 to 23 because the low bits of such a generator repeat
			// after short periods.
			seed = seed * 1103515245u + 12345u;
			b = (Byte)(seed >> 16);
		}
		return out;
	}

	// Holds the image next to the result, since a failed decode is also judged by the state it
	// leaves the image in.
	struct Decoded
	{
		bool ok;
		Img img;
	};

	// An empty image named "target", built without touching any file.
	Img Target()
	{
		Img img;
		img.SetId("target");
		return img;
	}

	// The image is taken by value, so the caller's own stays as it was and can serve for the next
	// case. The serializer is big-endian, the byte order of PNG's integers.
	Decoded Decode(const Bytes& file, Img img = Target())
	{
		Serializer<UInt_64> in(BE, file.data(), file.size(), 0);
		bool ok = DecodePNG(nullptr, in, &img);
		return {ok, std::move(img)};
	}

	// libpng as the oracle: the pixels of `file`, 16-bit samples swapped to
	// little-endian; false when libpng refuses it. CRC errors are ignored, as
	// the decoder under test ignores them.
	bool Libpng(const std::string& file, Bytes& pixels)
	{
		LibpngImage read = ReadWithLibpng((const Byte*)file.data(), file.size(), false);
		pixels = std::move(read.pixels);
		return read.ok;
	}

	using PngTest = ImgTestBase;

	// What one decode gave: its result, the record it raised, its pixels.
	struct Outcome
	{
		bool ok;
		UInt_64 code;
		std::string msg;
		Bytes pixels;
		Vec2_u64 resolution;
	};

	Outcome DecodeBy(internal::PngInflate how, const Bytes& file, std::vector<Log>& seen)
	{
		seen.clear();
		Img img = Target();
		Serializer<UInt_64> in(BE, file.data(), file.size(), 0);
		bool ok = internal::DecodePNGBy(how, in, &img);
		Outcome out{ok, seen.empty() ? 0 : seen.back().GetCode(), seen.empty() ? "" : T(seen.back().GetMsg()),
			Pixels(img), img.GetResolution()};
		EXPECT_LE(seen.size(), 1u);
		return out;
	}

	// The fast inflater is held to zlib's path: the same result, record and pixels.
	void ExpectSameByBothInflaters(const Bytes& file, std::vector<Log>& seen)
	{
		Outcome stream = DecodeBy(internal::PngInflate::STREAM, file, seen);
		Outcome whole = DecodeBy(internal::PngInflate::WHOLE, file, seen);
		EXPECT_EQ(whole.ok, stream.ok);
		EXPECT_EQ(whole.code, stream.code);
		EXPECT_EQ(whole.msg, stream.msg);
		EXPECT_EQ(whole.resolution, stream.resolution);
		EXPECT_TRUE(whole.pixels == stream.pixels);
	}

	// A zlib stream of `raw` at `level` with a window of 2^`windowBits` bytes.
	Bytes DeflateWith(const Bytes& raw, int level, int windowBits)
	{
		z_stream z{};
		EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
		Bytes out(deflateBound(&z, (uLong)raw.size()));
		z.next_in = const_cast<Byte*>(raw.data());
		z.avail_in = (uInt)raw.size();
		z.next_out = out.data();
		z.avail_out = (uInt)out.size();
		EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
		out.resize(z.total_out);
		deflateEnd(&z);
		return out;
	}
}

// Rows of 13 pixels and 7 rows let the mixed filter lists start over within the image. The pixels
// are compared with the raw bytes and with libpng, so a mistake shared by Filter and the decoder
// would still show.
TEST_F(PngTest, EveryFilterTypeAtEveryDepthAndLayoutDecodesToTheRawPixels)
{
	const std::vector<std::vector<Byte>> filterings = {{0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}, {2, 0, 3, 4, 1}};
	for (Byte depth : {8, 16})
		for (Byte colour : {0, 2, 4, 6})
			for (const auto& types : filterings)
			{
				SCOPED_TRACE("depth " + std::to_string(depth) + ", colour " + std::to_string(colour) + ", first filter " +
					std::to_string(types[0]));
				std::size_t channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : 4;
				// Bytes per pixel, from 1 for 8-bit grey to 8 for 16-bit RGBA.
				std::size_t bpp = channels * depth / 8, w = 13, h = 7;
				Bytes raw = Noise(w * h * bpp, depth * 31 + colour * 7 + types[0]);
				Bytes file = Stream(Header(w, h, depth, colour), Deflate(Filter(raw, w * bpp, bpp, types)));
				Decoded got = Decode(file);
				ASSERT_TRUE(got.ok) << LastMsg();
				EXPECT_EQ(got.img.GetByteDepth(), depth / 8);
				EXPECT_EQ(got.img.GetChannels(), channels);
				EXPECT_EQ(got.img.GetResolution(), Vec2_u64(w, h));
				EXPECT_EQ(Pixels(got.img), LittleEndian(raw, depth / 8));
				EXPECT_EQ(T(got.img.GetId()), "target");
				Bytes oracle;
				ASSERT_TRUE(Libpng(std::string(file.begin(), file.end()), oracle));
				EXPECT_EQ(Pixels(got.img), oracle);
			}
}

TEST_F(PngTest, SixteenBitSamplesComeOutLittleEndian)
{
	// The single row is filter type 0 followed by the sample 0x1234.
	Bytes file = Stream(Header(1, 1, 16, 0), Deflate({0, 0x12, 0x34}));
	Decoded got = Decode(file);
	ASSERT_TRUE(got.ok);
	EXPECT_EQ(Pixels(got.img), (Bytes{0x34, 0x12}));
}

TEST_F(PngTest, ImageDataSplitOverManyChunksDecodesAsOne)
{
	Bytes raw = Noise(40 * 9 * 3, 5);
	Bytes zlib = Deflate(Filter(raw, 40 * 3, 3, {4, 1, 3}));
	Bytes whole = Pixels(Decode(Stream(Header(40, 9, 8, 2), zlib)).img);
	// With pieces of one byte even the two-byte zlib header is spread over two chunks, with the
	// text chunk between them.
	for (std::size_t piece : {1, 2, 7, 100})
	{
		SCOPED_TRACE(piece);
		Decoded got = Decode(Stream(Header(40, 9, 8, 2), zlib, piece));
		ASSERT_TRUE(got.ok);
		EXPECT_EQ(Pixels(got.img), whole);
		EXPECT_EQ(Pixels(got.img), raw);
	}
}

TEST_F(PngTest, ARowWithAnUnknownFilterIsZeroAndTheRowsAfterItDecode)
{
	std::size_t w = 5, h = 3;
	Bytes raw = Noise(w * h, 9);
	Bytes filtered = Filter(raw, w, 1, {0});
	// Each filtered row takes w + 1 = 6 bytes, so index 6 is the type byte of the second row. The
	// rows use filter 0, so the third does not depend on the lost one.
	filtered[1 * (w + 1)] = 7;
	Decoded got = Decode(Stream(Header(w, h, 8, 0), Deflate(filtered)));
	ASSERT_TRUE(got.ok);
	// The unknown filter must not raise a record either: the decode counts as a success.
	EXPECT_TRUE(Seen().empty()) << LastMsg();
	Bytes expect = raw;
	std::fill(expect.begin() + w, expect.begin() + 2 * w, 0);
	EXPECT_EQ(Pixels(got.img), expect);
}

TEST_F(PngTest, DataPastTheLastRowIsIgnored)
{
	Bytes filtered = Filter(Noise(6, 1), 3, 3, {0});
	// Two rows of 1 + 3 bytes fill the image; these 50 bytes inflate correctly but have no row to
	// go to.
	filtered.insert(filtered.end(), 50, 0xAB);
	Decoded got = Decode(Stream(Header(1, 2, 8, 2), Deflate(filtered)));
	ASSERT_TRUE(got.ok);
	EXPECT_EQ(Pixels(got.img), Noise(6, 1));
}

// Gives DecodePNG one fault at a time and checks the result, the single record raised and what is
// left in the image. An image must either keep its old content or hold the new format with zeroed
// pixels.
TEST_F(PngTest, FaultyStreamsFailWithTheirRecordAndNeverShowHeapContents)
{
	Bytes good = Stream(Header(4, 4, 8, 2), Deflate(Filter(Noise(48, 3), 12, 3, {1})));
	Bytes zlib = Deflate(Filter(Noise(48, 3), 12, 3, {1}));
	// Copies the signature and then each chunk whose type differs. A step is 12 + len bytes:
	// length, type and CRC take 12.
	auto without = [&](const char* type) {
		Bytes out(good.begin(), good.begin() + 8);
		for (std::size_t at = 8; at < good.size();)
		{
			std::size_t len = (std::size_t)good[at] << 24 | good[at + 1] << 16 | good[at + 2] << 8 | good[at + 3];
			if (std::memcmp(&good[at + 4], type, 4))
				out.insert(out.end(), good.begin() + at, good.begin() + at + 12 + len);
			at += 12 + len;
		}
		return out;
	};
	Bytes overrun = good;
	overrun[8 + 3] = 0x40; // IHDR says 64 bytes; the stream's chunks no longer fit
	Bytes cutShort = good;
	// Removes half of the CRC that closes IEND, the last chunk.
	cutShort.resize(cutShort.size() - 2);
	Bytes shortHeader = Header(4, 4, 8, 2);
	// The chunk is well formed with a matching length of 12; only the interlace byte is gone.
	shortHeader = Stream(Bytes(shortHeader.begin(), shortHeader.begin() + 12), zlib);
	Bytes badZlib = zlib;
	// The first zlib byte is 0x78 for deflate with a 32 KiB window. 0x79 names another method and
	// also breaks the header's check, which wants the first two bytes to be a multiple of 31.
	badZlib[0] = 0x79;

	// Code 14 appears with both values of formatSet. For 8000 x 8000 RGBA, 256,000,000 bytes from
	// a tiny stream, the refusal must come before the image is changed. The 4 x 5 image is
	// plausible, and only inflating shows that 48 of its 60 pixel bytes exist.
	struct Case
	{
		const char* why;
		Bytes file;
		UInt_64 code;
		bool formatSet; // the image took the stream's format before failing
	} cases[] = {
		{"no signature", Bytes(good.begin() + 1, good.end()), 8, false},
		{"a chunk runs past the data", overrun, 9, false},
		{"the stream is cut inside a chunk", cutShort, 9, false},
		{"no IHDR", without("IHDR"), 10, false},
		{"IHDR shorter than 13 bytes", shortHeader, 10, false},
		{"palette", Stream(Header(4, 4, 8, 3), zlib), 1, false},
		{"unknown colour type", Stream(Header(4, 4, 8, 5), zlib), 1, false},
		{"1-bit samples", Stream(Header(4, 4, 1, 0), zlib), 11, false},
		{"4-bit samples", Stream(Header(4, 4, 4, 0), zlib), 11, false},
		{"zero width", Stream(Header(0, 4, 8, 2), zlib), 12, false},
		{"zero height", Stream(Header(4, 0, 8, 2), zlib), 12, false},
		{"beyond the pixel limit", Stream(Header(1 << 16, 1 << 16, 8, 6), zlib), 12, false},
		{"no IDAT", without("IDAT"), 13, false},
		{"far more pixels than the data could inflate to", Stream(Header(8000, 8000, 8, 6), zlib), 14, false},
		{"compression method 1", Stream(Header(4, 4, 8, 2, 1), zlib), 2, true},
		{"filter method 1", Stream(Header(4, 4, 8, 2, 0, 1), zlib), 3, true},
		{"interlaced", Stream(Header(4, 4, 8, 2, 0, 0, 1), zlib), 4, true},
		{"zlib stream ends before the image is full", Stream(Header(4, 5, 8, 2), zlib), 14, true},
		{"image data cut short", Stream(Header(4, 4, 8, 2), Bytes(zlib.begin(), zlib.end() - 12)), 14, true},
		{"corrupt zlib header", Stream(Header(4, 4, 8, 2), badZlib), 6, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.why);
		Seen().clear();
		// Format and pixels differ from those in the streams, so an image that was touched can be
		// told from one that was not.
		Img before("target", 1, 1, Vec2_u64(2, 1), (const Byte*)"\x11\x22");
		Decoded got = Decode(c.file, before);
		EXPECT_FALSE(got.ok);
		ASSERT_EQ(Seen().size(), 1u);
		EXPECT_EQ(LastCode(), c.code) << LastMsg();
		EXPECT_EQ(T(Seen().back().GetTags()[2]), "DecodePNG");
		EXPECT_EQ(T(got.img.GetId()), "target");
		if (c.formatSet)
		{
			EXPECT_EQ(got.img.GetChannels(), 3);
			// The height is left out because one of these cases has 5 rows, not 4.
			EXPECT_EQ(got.img.GetResolution().x, 4u);
			// Rows decoded before the fault must not remain either: the whole buffer is zero.
			EXPECT_EQ(Pixels(got.img), Bytes(got.img.GetSize(), 0));
		}
		else
			EXPECT_EQ(Pixels(got.img), (Bytes{0x11, 0x22}));
	}
}

TEST_F(PngTest, RefusalsNameTheValueAsTheFormatGivesIt)
{
	// One filter byte and one sample, enough for a 1 x 1 grey image. The results of the calls are
	// dropped since only the messages matter here.
	Bytes zlib = Deflate({0, 0});
	Decode(Stream(Header(1, 1, 8, 3), zlib));
	EXPECT_EQ(LastMsg(), "Color type of 3 is unsupported.");
	Decode(Stream(Header(1, 1, 8, 0, 0, 0, 1), zlib));
	EXPECT_EQ(LastMsg(), "Interlacing method of 1 is unsupported.");
	Decode(Stream(Header(1, 1, 8, 0, 2), zlib));
	EXPECT_EQ(LastMsg(), "Compression method of 2 is unsupported.");
	Decode(Stream(Header(1, 1, 8, 0, 0, 3), zlib));
	EXPECT_EQ(LastMsg(), "Filter method of 3 is unsupported.");
}

// Looks at the PNG container itself, without decoding pixels. Pieces of 5 bytes spread the image
// data over several IDAT chunks, which must come back as one.
TEST_F(PngTest, ChunksOfOneTypeAreJoinedInOrderOfFirstAppearance)
{
	Bytes zlib = Deflate(Filter(Noise(30, 2), 10, 1, {0}));
	Bytes file = Stream(Header(10, 3, 8, 0), zlib, 5);
	Serializer<UInt_64> in(BE, file.data(), file.size(), 0);
	PNG png("stream", in);
	ASSERT_TRUE(png.HasChunk("IDAT"));
	PNG_Chunk* idat = png.GetChunk("IDAT");
	ASSERT_EQ(idat->GetData()->Size(), zlib.size());
	EXPECT_EQ(Bytes((const Byte*)*idat->GetData(), (const Byte*)*idat->GetData() + zlib.size()), zlib);
	// The joined data must be ready to read from its start and in big-endian order, as the width
	// read from IHDR below also needs.
	EXPECT_EQ(idat->GetData()->GetOffset(), 0u);
	EXPECT_EQ(idat->GetData()->GetEndianness(), BE);
	// The CRC kept is the one after the first IDAT chunk, just past its 5 bytes.
	std::size_t firstIdat = 8 + 25;
	// The signature and IHDR's 12 + 13 bytes put the first IDAT at 33. Its length and type fill 33
	// to 40, its data 41 to 45 and its CRC 46 to 49.
	EXPECT_EQ(Bytes(idat->GetCRC(), idat->GetCRC() + 4), Bytes(file.begin() + firstIdat + 13, file.begin() + firstIdat + 17));
	EXPECT_EQ(png.GetChunk("tEXt")->GetData()->Size(), 3u);
	EXPECT_EQ(png.GetChunk("IHDR")->GetData()->Read<UInt_32>(), 10u);
	EXPECT_TRUE(png.HasChunk("IEND"));
	EXPECT_EQ(png.GetChunk("PLTE"), nullptr);

	PNG copy(png);
	EXPECT_EQ(copy.GetChunk("IDAT")->GetData()->Size(), zlib.size());

	// Eight bytes, as long as the signature, so the content has to give it away and not the size.
	// From memory this yields no chunks and no record, while the constructor taking a path raises
	// one.
	Serializer<UInt_64> notPng(BE, (const Byte*)"GIF89a..", 8, 0);
	EXPECT_FALSE(PNG("x", notPng).HasChunk("IHDR"));
	EXPECT_TRUE(Seen().empty());
	PNG missing(Str_8("nothere.txt"));
	EXPECT_EQ(LastMsg(), "File at file path, \"nothere.txt\", is not a valid PNG file.");
}

// The check reads from the start of the data wherever the cursor stands. On a match the cursor
// returns to 5; on a mismatch it stays at 8, behind the signature. Callers that go on reading
// after a failed check have to set it themselves.
TEST_F(PngTest, IsPngKeepsTheCursorOnlyForTheSignature)
{
	Bytes file = Stream(Header(1, 1, 8, 0), Deflate({0, 0}));
	Serializer<UInt_32> in(BE, file.data(), (UInt_32)file.size(), 5);
	EXPECT_TRUE(PNG::IsPNG(in));
	EXPECT_EQ(in.GetOffset(), 5u);
	file[3] = 'X';
	Serializer<UInt_32> bad(BE, file.data(), (UInt_32)file.size(), 5);
	EXPECT_FALSE(PNG::IsPNG(bad));
	EXPECT_EQ(bad.GetOffset(), 8u);
	Serializer<UInt_32> tiny(BE, file.data(), 3, 0);
	EXPECT_FALSE(PNG::IsPNG(tiny));
}

// Filters that use the row above get a pointer to that row and write the new one a scanline
// further on, while the others write right at the pointer. At 16 bits the output is also
// little-endian. Sums stay within a byte without carry: for up, 0x10 + 0x02 and 0x00 + 0x01 give
// 12 01.
TEST_F(PngTest, PublicFiltersReverseSamplesAndReadThePreviousRowBeforeOut)
{
	// Two 16-bit grey pixels a row; `rows` holds the previous row, then room for the current one.
	Byte prior[4] = {0x02, 0x01, 0x04, 0x03}; // little-endian 0x0102, 0x0304
	Byte in[4] = {0x00, 0x10, 0x00, 0x20};    // big-endian 0x0010, 0x0020
	struct Case
	{
		const char* why;
		void (*filter)(const Byte*, Byte*, UInt_8, UInt_8, UInt_32);
		bool readsPrior;
		Bytes out;
	} cases[] = {
		{"none", PNG::FilterNone, false, {0x10, 0x00, 0x20, 0x00}},
		{"sub adds the pixel before", PNG::FilterSub, false, {0x10, 0x00, 0x30, 0x00}},
		{"up adds the pixel above", PNG::FilterUp, true, {0x12, 0x01, 0x24, 0x03}},
		// Byte by byte: 0x10 + 0x02 / 2, 0x00 + 0x01 / 2, then 0x20 + (0x11 + 0x04) / 2, 0x00 + (0x00 + 0x03) / 2.
		{"average adds half of left plus up", PNG::FilterAverage, true, {0x11, 0x00, 0x2A, 0x01}},
		// The first pixel adds up; then the low bytes predict left (0x12), the high bytes up (0x03).
		{"paeth adds up, then its predictor", PNG::FilterPaeth, true, {0x12, 0x01, 0x32, 0x03}},
	};
	// Samples below a byte are not reversed, and their pixels count as one byte.
	Byte sub[8] = {0};
	// A depth of 4 bits with one channel makes the left neighbour the byte before: 00, 10 + 00, 00
	// + 10, 20 + 10.
	PNG::FilterSub(in, sub, 4, 1, 4);
	EXPECT_EQ(Bytes(sub, sub + 4), (Bytes{0x00, 0x10, 0x10, 0x30}));
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.why);
		Byte rows[8] = {prior[0], prior[1], prior[2], prior[3], 0, 0, 0, 0};
		c.filter(in, c.readsPrior ? rows : rows + 4, 16, 1, 4);
		EXPECT_EQ(Bytes(rows + 4, rows + 8), c.out);
		// The previous row is input only; a filter that wrote at the pointer itself would damage
		// it.
		EXPECT_EQ(Bytes(rows, rows + 4), Bytes(prior, prior + 4));
	}
}

// Goes through a file on disk and the codec table rather than calling DecodePNG directly. The
// image takes its id from the file name without the extension.
TEST_F(PngTest, LoadsThroughTheRegistryByExtension)
{
	Img::AddCodec(ImgCodec("Portable Network Graphic", "png", BE, nullptr, DecodePNG));
	Bytes raw = Noise(8 * 2 * 4, 11);
	Bytes file = Stream(Header(8, 2, 8, 6), Deflate(Filter(raw, 32, 4, {3})));
	Put("small.png", std::string(file.begin(), file.end()));
	Img img(Str_8("small.png"));
	EXPECT_EQ(T(img.GetId()), "small");
	EXPECT_EQ(Pixels(img), raw);
}

TEST_F(PngTest, PngSuiteDecodesExactlyAsLibpngOrIsRefusedWithItsRecord)
{
	std::filesystem::path dir = TestData() / "pngsuite";
	if (!std::filesystem::is_directory(dir))
		GTEST_SKIP() << "PngSuite not found at " << dir;
	// Code 0: decodes as libpng does. The corrupt files start with x.
	const std::vector<std::pair<std::string, UInt_64>> expected = {
		{"basi0g08", 4}, {"basi6a16", 4}, {"basn0g01", 11}, {"basn0g04", 11}, {"basn0g08", 0}, {"basn0g16", 0},
		{"basn2c08", 0}, {"basn2c16", 0}, {"basn3p08", 1}, {"basn4a08", 0}, {"basn4a16", 0}, {"basn6a08", 0},
		{"basn6a16", 0}, {"f00n0g08", 0}, {"f00n2c08", 0}, {"f01n2c08", 0}, {"f02n2c08", 0}, {"f03n2c08", 0},
		{"f04n0g08", 0}, {"f04n2c08", 0}, {"z00n2c08", 0}, {"z03n2c08", 0}, {"z06n2c08", 0}, {"z09n2c08", 0},
		{"xcrn0g04", 8}, // line endings mangled in the signature
		{"xd0n2c08", 11}, // bit depth 0
		{"xhdn0g08", 0}, // only its IHDR CRC is wrong, and CRCs are not checked
		{"xs1n0g01", 8}, // signature byte 1 wrong
	};
	int checked = 0;
	for (const auto& [name, code] : expected)
	{
		std::filesystem::path path = dir / (name + ".png");
		if (!std::filesystem::exists(path))
			continue;
		SCOPED_TRACE(name);
		Seen().clear();
		std::string file = Get(path.string());
		Decoded got = Decode(Bytes(file.begin(), file.end()));
		++checked;
		if (code)
		{
			EXPECT_FALSE(got.ok);
			EXPECT_EQ(LastCode(), code) << LastMsg();
			continue;
		}
		ASSERT_TRUE(got.ok) << LastMsg();
		Bytes oracle;
		ASSERT_TRUE(Libpng(file, oracle));
		EXPECT_EQ(Pixels(got.img), oracle);
	}
	EXPECT_GT(checked, 0);
}

TEST_F(PngTest, VectorFiltersAgreeWithTheByteLoopsForEveryPixelWidth)
{
	// The widths that one to four channels of one or two bytes can have.
	for (UInt_8 bpp : {1, 2, 3, 4, 6, 8})
		for (Byte type = 0; type <= 4; ++type)
		{
			SCOPED_TRACE("bpp " + std::to_string(bpp) + ", filter " + std::to_string(type));
			// 37 pixels give rows of 37 to 296 bytes, none a multiple of 16, so a loop over
			// 16-byte blocks has a remainder to handle.
			std::size_t scanline = (std::size_t)bpp * 37;
			Bytes in = Noise(scanline, bpp * 5 + type), prior = Noise(scanline, 99 + type);
			Bytes fast(scanline), slow(scanline);
			internal::Unfilter(type, in.data(), fast.data(), prior.data(), scanline, bpp);
			internal::UnfilterScalar(type, in.data(), slow.data(), prior.data(), scanline, bpp);
			EXPECT_EQ(fast, slow);
			// Source and destination may be the same buffer, so a vector loop must not overwrite
			// input it still has to read.
			Bytes inPlace = in;
			internal::Unfilter(type, inPlace.data(), inPlace.data(), prior.data(), scanline, bpp);
			EXPECT_EQ(inPlace, slow);
		}
}

TEST_F(PngTest, FiltersMayWriteTheRawRowBeforeTheFilteredOne)
{
	// Rows unfiltered where they were inflated: raw row y lies y + 1 bytes
	// before filtered row y, and the row above is the raw row just before.
	struct Lag
	{
		std::size_t bytes;
		const char* why;
	};
	const std::vector<Lag> lags = {
		{1, "the first row: the raw bytes one behind the filtered ones"},
		{3, "less than most pixels"},
		{8, "one pixel of the widest layout"},
		{15, "one byte less than a vector register"},
		{16, "a vector register"},
		{33, "a little more than two registers"},
		{300, "past the whole row: no byte is shared"},
	};
	for (UInt_8 bpp : {1, 2, 3, 4, 6, 8})
		for (Byte type = 0; type <= 4; ++type)
			for (const Lag& lag : lags)
			{
				SCOPED_TRACE("bpp " + std::to_string(bpp) + ", filter " + std::to_string(type) + ", " + lag.why);
				std::size_t scanline = (std::size_t)bpp * 37;
				Bytes in = Noise(scanline, bpp * 7 + type), prior = Noise(scanline, 51 + type);
				Bytes slow(scanline);
				internal::UnfilterScalar(type, in.data(), slow.data(), prior.data(), scanline, bpp);
				// The row above, then the raw row's room, then the filtered row `lag` bytes on.
				Bytes block(prior);
				block.resize(scanline + lag.bytes);
				block.insert(block.end(), in.begin(), in.end());
				Byte* out = block.data() + scanline;
				internal::Unfilter(type, out + lag.bytes, out, block.data(), scanline, bpp);
				EXPECT_TRUE(std::equal(slow.begin(), slow.end(), out));
				EXPECT_TRUE(std::equal(prior.begin(), prior.end(), block.begin())) << "the row above was written";
			}
}

TEST_F(PngTest, BothInflatersGiveTheSameImageForEveryLayoutWidthAndFilter)
{
	// The whole-image path unfilters in place, so every pixel width, every
	// filter and every width (odd ones leave rows off any alignment), in one
	// row and in several.
	const std::vector<std::vector<Byte>> filterings = {{0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}, {2, 5, 1}};
	int files = 0;
	for (Byte depth : {8, 16})
		for (Byte colour : {0, 2, 4, 6})
			for (UInt_32 w = 1; w <= 70; ++w)
				for (UInt_32 h : {1u, 4u})
					for (const auto& types : filterings)
					{
						SCOPED_TRACE("depth " + std::to_string(depth) + ", colour " + std::to_string(colour) + ", " +
							std::to_string(w) + " x " + std::to_string(h) + ", first filter " + std::to_string(types[0]));
						std::size_t channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : 4;
						std::size_t bpp = channels * depth / 8, scanline = w * bpp;
						Bytes raw = Noise(scanline * h, w * 131 + h * 17 + depth + colour + types[0]);
						Bytes file = Stream(Header(w, h, depth, colour), Deflate(Filter(raw, scanline, bpp, types)));
						ExpectSameByBothInflaters(file, Seen());
						Outcome whole = DecodeBy(internal::PngInflate::WHOLE, file, Seen());
						ASSERT_TRUE(whole.ok);
						// Rows of the unknown filter 5 are zero; all others give the raw pixels.
						Bytes expected = LittleEndian(raw, depth / 8);
						for (UInt_32 y = 0; y < h; ++y)
							if (types[y % types.size()] > 4)
								std::fill_n(expected.begin() + (std::ptrdiff_t)(y * scanline), scanline, 0);
						EXPECT_TRUE(whole.pixels == expected);
						++files;
					}
	EXPECT_GT(files, 0);
}

TEST_F(PngTest, TheWholeInflaterTakesOnlyStreamsThatEndWithTheImage)
{
	if (!internal::CanInflateWhole())
		GTEST_SKIP() << "built without libdeflate";
	Bytes raw = Noise(5000, 4);
	Bytes zlib = Deflate(raw);
	Bytes out(raw.size());
	struct Case
	{
		const char* why;
		Bytes stream;
		std::size_t size;
		bool taken;
	};
	Bytes badSum = zlib;
	badSum.back() ^= 1;
	Bytes noSum(zlib.begin(), zlib.end() - 4);
	Bytes dictionary = zlib;
	// The flag set, and the header's check bits made right again.
	Byte flags = (Byte)((dictionary[1] | 0x20) & 0xE0);
	dictionary[1] = (Byte)(flags | (31 - (dictionary[0] * 256 + flags) % 31) % 31);
	Bytes padded = zlib;
	padded.insert(padded.end(), {1, 2, 3});
	const std::vector<Case> cases = {
		{"exactly the image", zlib, raw.size(), true},
		{"bytes after the stream are not read", padded, raw.size(), true},
		{"the stream ends early", zlib, raw.size() + 1, false},
		{"the stream runs past the image", zlib, raw.size() - 1, false},
		{"the sum is wrong", badSum, raw.size(), false},
		{"the sum is missing", noSum, raw.size(), false},
		{"a preset dictionary is named", dictionary, raw.size(), false},
		{"a window of 512 bytes, smaller than the image", DeflateWith(raw, 6, 9), raw.size(), false},
		{"a window of 512 bytes, holding the whole image", DeflateWith(Bytes(raw.begin(), raw.begin() + 512), 6, 9), 512, true},
		{"no header", Bytes{0x78}, raw.size(), false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.why);
		out.assign(c.size, 0);
		EXPECT_EQ(internal::InflateWhole(c.stream.data(), c.stream.size(), out.data(), out.size()), c.taken);
		if (c.taken)
		{
			EXPECT_TRUE(std::equal(out.begin(), out.end(), raw.begin()));
		}
	}
}

TEST_F(PngTest, BothInflatersGiveTheSameResultRecordAndPixels)
{
	struct Layout
	{
		UInt_32 w, h;
		Byte depth, colour;
		std::size_t channels;
	};
	const std::vector<Layout> layouts = {{1, 1, 8, 0, 1}, {13, 7, 16, 2, 3}, {300, 40, 8, 6, 4}, {64, 600, 16, 4, 2}};
	int files = 0;
	for (const Layout& l : layouts)
	{
		std::size_t bpp = l.channels * l.depth / 8, scanline = l.w * bpp;
		Bytes filtered = Filter(Noise(scanline * l.h, l.w + l.h), scanline, bpp, {4, 3, 2, 1, 0});
		// Level 0 stores the rows, level 1 and 9 code them; a small window makes zlib check distances against it.
		for (auto [level, windowBits] : std::vector<std::pair<int, int>>{{0, 15}, {1, 15}, {9, 15}, {6, 9}, {6, 12}})
		{
			Bytes zlib = DeflateWith(filtered, level, windowBits);
			std::vector<Bytes> streams = {zlib};
			// Cut anywhere: in the header, the data, the sum.
			for (std::size_t cut : {std::size_t(1), zlib.size() / 3, zlib.size() - 5, zlib.size() - 2})
				streams.emplace_back(zlib.begin(), zlib.begin() + (std::ptrdiff_t)cut);
			// Bytes flipped in the header, the data and the sum.
			for (std::size_t at : {std::size_t(0), std::size_t(1), zlib.size() / 2, zlib.size() - 1})
			{
				Bytes flipped = zlib;
				flipped[at] ^= 0x5A;
				streams.push_back(flipped);
			}
			// Rows past the image: a second image's worth of data.
			Bytes longer = filtered;
			longer.insert(longer.end(), filtered.begin(), filtered.end());
			streams.push_back(DeflateWith(longer, level, windowBits));
			for (std::size_t s = 0; s < streams.size(); ++s)
				for (std::size_t piece : {std::size_t(1) << 20, std::size_t(97)})
				{
					SCOPED_TRACE("layout " + std::to_string(l.w) + " x " + std::to_string(l.h) + ", level " +
						std::to_string(level) + ", window " + std::to_string(windowBits) + ", stream " + std::to_string(s) +
						", piece " + std::to_string(piece));
					ExpectSameByBothInflaters(Stream(Header(l.w, l.h, l.depth, l.colour), streams[s], piece), Seen());
					++files;
				}
		}
	}
	EXPECT_GT(files, 0);
}

TEST_F(PngTest, BothInflatersGiveTheSameResultOnPngSuite)
{
	std::filesystem::path dir = TestData() / "pngsuite";
	if (!std::filesystem::is_directory(dir))
		GTEST_SKIP() << "PngSuite not found at " << dir;
	int checked = 0;
	for (const auto& entry : std::filesystem::directory_iterator(dir))
	{
		if (entry.path().extension() != ".png")
			continue;
		SCOPED_TRACE(entry.path().filename().string());
		std::string file = Get(entry.path().string());
		Bytes bytes(file.begin(), file.end());
		ExpectSameByBothInflaters(bytes, Seen());
		// The same file cut short inside its image data.
		ExpectSameByBothInflaters(Bytes(bytes.begin(), bytes.begin() + (std::ptrdiff_t)(bytes.size() * 2 / 3)), Seen());
		++checked;
	}
	EXPECT_GT(checked, 0);
}

TEST_F(PngTest, EveryBitFlipOfAStreamDecodesByBothInflatersAlikeOrToTheImageItWasMadeFrom)
{
	// Fixed and dynamic codes, each bit of the stream flipped in turn. Where
	// zlib decodes, both agree; where zlib refuses, the fast inflater refuses
	// alike or, taking a code zlib calls invalid, still gives the image the
	// sum vouches for.
	std::size_t w = 64, h = 8, bpp = 3;
	Bytes raw = Noise(w * h * bpp / 2, 21);
	raw.resize(w * h * bpp, 0x40);
	Bytes filtered = Filter(raw, w * bpp, bpp, {1, 2, 0, 4, 3});
	int lenient = 0, flips = 0;
	for (int strategy : {Z_FIXED, Z_DEFAULT_STRATEGY})
	{
		z_stream z{};
		ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 8, strategy), Z_OK);
		Bytes zlib(deflateBound(&z, (uLong)filtered.size()));
		z.next_in = filtered.data();
		z.avail_in = (uInt)filtered.size();
		z.next_out = zlib.data();
		z.avail_out = (uInt)zlib.size();
		ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
		zlib.resize(z.total_out);
		deflateEnd(&z);
		for (std::size_t bit = 0; bit < zlib.size() * 8; ++bit, ++flips)
		{
			SCOPED_TRACE("strategy " + std::to_string(strategy) + ", bit " + std::to_string(bit));
			Bytes flipped = zlib;
			flipped[bit / 8] ^= (Byte)(1 << (bit % 8));
			Bytes file = Stream(Header((UInt_32)w, (UInt_32)h, 8, 2), flipped);
			Outcome stream = DecodeBy(internal::PngInflate::STREAM, file, Seen());
			Outcome whole = DecodeBy(internal::PngInflate::WHOLE, file, Seen());
			if (stream.ok || !whole.ok)
			{
				EXPECT_EQ(whole.ok, stream.ok);
				EXPECT_EQ(whole.code, stream.code);
				EXPECT_EQ(whole.msg, stream.msg);
				EXPECT_TRUE(whole.pixels == stream.pixels);
				continue;
			}
			++lenient;
			EXPECT_TRUE(whole.pixels == raw);
		}
	}
	EXPECT_GT(flips, 0);
	// How often the fast inflater took what zlib refused, for whoever reads the log.
	RecordProperty("lenient", lenient);
}
