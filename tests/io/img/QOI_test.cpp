#include "nqs/io/img/Img.h"
#include "nqs/io/img/QOI.h"

#include "ImgSupport.h"

#define QOI_IMPLEMENTATION
#include <qoi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace nqs;
using namespace nqs_test;

namespace
{
	// Returns no bytes when the encoder refuses, so a comparison with an expected file fails
	// instead of using partial output.
	Bytes Encode(const Img& img)
	{
		Serializer<UInt_64> out;
		if (!EncodeQOI(nullptr, out, &img))
			return {};
		return Bytes((const Byte*)out, (const Byte*)out + out.Size());
	}

	struct Decoded
	{
		bool ok;
		Img img;
	};

	Decoded Decode(const Bytes& file, Img img = Img())
	{
		Serializer<UInt_64> in(BE, file.data(), file.size(), 0);
		bool ok = DecodeQOI(nullptr, in, &img);
		return {ok, std::move(img)};
	}

	// The colour space is QOI_LINEAR, stored as 1 in the last header byte. The encoder under test
	// has to write the same value for the files to be equal. qoi_encode allocates its result with
	// malloc, hence the free after the copy.
	Bytes Reference(const Bytes& pixels, UInt_32 w, UInt_32 h, Byte channels)
	{
		qoi_desc desc{w, h, channels, QOI_LINEAR};
		int size = 0;
		void* out = qoi_encode(pixels.data(), &desc, &size);
		Bytes bytes((Byte*)out, (Byte*)out + size);
		std::free(out);
		return bytes;
	}

	Bytes ReferencePixels(const Bytes& file)
	{
		qoi_desc desc;
		// The 4 asks for RGBA whatever the header says, because the decoder under test also gives
		// four channels for a three-channel file.
		void* out = qoi_decode(file.data(), (int)file.size(), &desc, 4);
		Bytes bytes((Byte*)out, (Byte*)out + (std::size_t)desc.width * desc.height * 4);
		std::free(out);
		return bytes;
	}

	// Images that reach every operation: smooth gradients (DIFF, LUMA), noise
	// (RGB), flat stretches (RUN, longer than 62), a small palette (INDEX) and
	// changing alpha (RGBA).
	Bytes Picture(UInt_32 w, UInt_32 h, Byte channels, UInt_32 seed)
	{
		Bytes out;
		Byte palette[5][4] = {{9, 9, 9, 255}, {200, 10, 30, 255}, {0, 0, 0, 0}, {5, 250, 5, 128}, {1, 2, 3, 255}};
		for (UInt_32 y = 0; y < h; ++y)
			for (UInt_32 x = 0; x < w; ++x)
			{
				seed = seed * 1103515245u + 12345u;
				Byte px[4];
				// The pattern changes every 3 rows and starts over after 15. The 31 rows of the
				// 257-wide case therefore reach all five, while a one-row image only gets the
				// gradient.
				switch ((y / 3) % 5)
				{
				case 0: px[0] = (Byte)(x * 2), px[1] = (Byte)(x * 2 + y), px[2] = (Byte)(x * 3), px[3] = 255; break;
				case 1: for (Byte& b : px) b = (Byte)(seed >> 13), seed = seed * 69069u + 1; break;
				case 2: px[0] = px[1] = px[2] = 77, px[3] = 255; break;
				case 3: std::memcpy(px, palette[(seed >> 20) % 5], 4); break;
				default: px[0] = (Byte)x, px[1] = (Byte)(x + (seed >> 28)), px[2] = (Byte)(x + 3), px[3] = (Byte)(y * 9); break;
				}
				// With three channels the alpha byte is dropped here.
				out.insert(out.end(), px, px + channels);
			}
		return out;
	}

	// Pixels that walk by small steps from one to the next, wrapping through
	// 0 and 255, so that DIFF and LUMA meet every edge of their ranges and the
	// choice between them changes at random; one in `rare` steps is large
	// (RGB), changes alpha (RGBA), returns to an earlier colour (INDEX) or
	// repeats for a while (RUN).
	Bytes Walk(UInt_32 count, Byte channels, UInt_32 seed, UInt_32 step, UInt_32 rare)
	{
		Bytes out;
		Byte px[4] = {0, 0, 0, 255};
		Bytes seen;
		auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
		while (out.size() < (std::size_t)count * channels)
		{
			UInt_32 pick = next() % rare;
			if (pick == 0)
				for (int c = 0; c < 3; ++c)
					px[c] = (Byte)next();
			else if (pick == 1 && channels == 4)
				px[3] = (Byte)next();
			else if (pick == 2 && !seen.empty())
				std::memcpy(px, &seen[next() % (seen.size() / 4) * 4], 4);
			else if (pick == 3)
				for (UInt_32 n = next() % 130; n-- && out.size() < (std::size_t)count * channels;)
					out.insert(out.end(), px, px + channels);
			else
			{
				// Red and blue follow green within LUMA's reach, closer on small steps.
				int g = (int)(next() % (2 * step + 1)) - (int)step;
				int near = step < 8 ? (int)step : 8;
				px[1] = (Byte)(px[1] + g);
				px[0] = (Byte)(px[0] + g + (int)(next() % (2 * near + 1)) - near);
				px[2] = (Byte)(px[2] + g + (int)(next() % (2 * near + 1)) - near);
			}
			if (out.size() >= (std::size_t)count * channels)
				break;
			out.insert(out.end(), px, px + channels);
			if (channels == 3)
				px[3] = 255;
			if (seen.size() < 64 * 4)
				seen.insert(seen.end(), px, px + 4);
		}
		return out;
	}

	// A stream of `length` operation bytes after a header for `pixels`: random
	// bytes, some tags drawn `runs` times as often as their share, so that
	// runs cross the image's end and the stream ends in the middle of an
	// operation or before the image is full.
	Bytes RandomStream(UInt_32 pixels, Byte channels, UInt_32 length, UInt_32 seed, UInt_32 runs)
	{
		Bytes out = {'q', 'o', 'i', 'f', (Byte)(pixels >> 24), (Byte)(pixels >> 16), (Byte)(pixels >> 8), (Byte)pixels,
			0, 0, 0, 1, channels, 0};
		for (UInt_32 i = 0; i < length; ++i)
		{
			seed = seed * 1103515245u + 12345u;
			Byte b = (Byte)(seed >> 16);
			if ((seed >> 8) % (runs + 1) != 0)
				b = (Byte)(0xC0 | (b & 0x3F)); // a run, 0xFE and 0xFF among them
			out.push_back(b);
		}
		out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
		return out;
	}

	using QoiTest = ImgTestBase;

	// Magic, width 100, height 1, four channels and colour space 1: 14 bytes in total.
	const Bytes header100 = {'q', 'o', 'i', 'f', 0, 0, 0, 100, 0, 0, 0, 1, 4, 1};
	const Bytes endMarker = {0, 0, 0, 0, 0, 0, 0, 1};
}

// The previous pixel starts as opaque black, so even the first pixel belongs to a run. A run byte
// is 0xC0 plus the length minus one, with 62 as the longest: 100 = 62 + 38 gives 0xC0 + 61 = 0xFD
// and 0xC0 + 37 = 0xE5.
TEST_F(QoiTest, AHundredEqualPixelsAreTwoRunsBetweenHeaderAndEndMarker)
{
	Bytes black;
	for (int i = 0; i < 100; ++i)
		black.insert(black.end(), {0, 0, 0, 255});
	Bytes expect = header100;
	expect.insert(expect.end(), {0xFD, 0xE5});
	expect.insert(expect.end(), endMarker.begin(), endMarker.end());
	EXPECT_EQ(Encode(Img("run", 1, 4, Vec2_u64(100, 1), black.data())), expect);
	Decoded got = Decode(expect);
	ASSERT_TRUE(got.ok);
	EXPECT_EQ(Pixels(got.img), black);
}

TEST_F(QoiTest, ARepeatedColourIsOneIndexByteAndAnAlphaChangeIsAnRgbaOperation)
{
	Bytes pixels = {10, 200, 30, 255, 90, 1, 2, 255, 10, 200, 30, 255, 10, 200, 30, 7};
	Bytes got = Encode(Img("p", 1, 4, Vec2_u64(4, 1), pixels.data()));
	// Drops the 14 header bytes and the 8 of the end marker, leaving the operations.
	Bytes ops(got.begin() + 14, got.end() - 8);
	// The slot of the first colour: 30 + 1000 + 210 + 2805 = 4045, and 4045 % 64 = 13. An index
	// operation has 00 as its top bits, so its byte is the slot number itself.
	UInt_32 h = (10 * 3 + 200 * 5 + 30 * 7 + 255 * 11) % 64;
	EXPECT_EQ(ops, (Bytes{0xFE, 10, 200, 30, 0xFE, 90, 1, 2, (Byte)h, 0xFF, 10, 200, 30, 7}));
}

TEST_F(QoiTest, EncodesExactlyAsTheReferenceAndDecodesItsFiles)
{
	struct Case
	{
		UInt_32 w, h;
		Byte channels;
	} cases[] = {{1, 1, 4}, {64, 1, 4}, {257, 31, 4}, {100, 40, 3}, {3, 200, 3}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " x " + std::to_string(c.channels));
		Bytes pixels = Picture(c.w, c.h, c.channels, c.w * 7 + c.h);
		Bytes reference = Reference(pixels, c.w, c.h, c.channels);
		EXPECT_EQ(Encode(Img("p", 1, c.channels, Vec2_u64(c.w, c.h), pixels.data())), reference);
		Decoded got = Decode(reference);
		ASSERT_TRUE(got.ok);
		EXPECT_EQ(got.img.GetChannels(), 4);
		EXPECT_EQ(got.img.GetByteDepth(), 1);
		EXPECT_EQ(got.img.GetResolution(), Vec2_u64(c.w, c.h));
		EXPECT_EQ(Pixels(got.img), ReferencePixels(reference));
	}
}

// The expected file is the reference encoding of the converted pixels. 16-bit samples are
// little-endian, and 0x8000 must become 127: 32768 * 255 / 65535 is about 127.5 and is rounded
// down, where keeping just the high byte would give 128.
TEST_F(QoiTest, OtherFormatsAreEncodedFromAnEightBitColourCopy)
{
	struct Case
	{
		const char* why;
		UInt_8 depth, channels;
		Bytes in, as;
		Byte headerChannels;
	} cases[] = {
		{"grey becomes RGB", 1, 1, {5, 9}, {5, 5, 5, 9, 9, 9}, 3},
		{"grey with alpha becomes RGBA", 1, 2, {5, 60, 9, 70}, {5, 5, 5, 60, 9, 9, 9, 70}, 4},
		{"16-bit RGBA becomes 8-bit", 2, 4, {0, 0x80, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0x80, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF},
			{127, 255, 0, 255, 127, 255, 0, 255}, 4},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.why);
		Img img("p", c.depth, c.channels, Vec2_u64(2, 1), c.in.data());
		Bytes got = Encode(img);
		EXPECT_EQ(got, Reference(c.as, 2, 1, c.headerChannels));
		EXPECT_EQ(img.GetChannels(), c.channels); // the image itself is left alone
	}
}

TEST_F(QoiTest, TheEncoderRefusesImagesWithoutPixelsOrOfAnUnknownFormat)
{
	Serializer<UInt_64> out;
	Img empty;
	EXPECT_FALSE(EncodeQOI(nullptr, out, &empty));
	EXPECT_EQ(LastMsg(), "Image without pixels cannot be encoded.");
	EXPECT_EQ(LastCode(), 0u);
	Img odd("p", 1, 5, Vec2_u64(1, 1), (const Byte*)"abcde");
	EXPECT_FALSE(EncodeQOI(nullptr, out, &odd));
	EXPECT_EQ(LastMsg(), "Image of 1-byte samples and 5 channels cannot be encoded.");
	EXPECT_EQ(LastCode(), 0u);
	EXPECT_EQ(out.Size(), 0u);
}

TEST_F(QoiTest, BadStreamsAreRefusedAndLeaveTheImageAsItWas)
{
	Bytes good = Reference(Picture(4, 4, 4, 1), 4, 4, 4);
	auto withSize = [&](UInt_32 w, UInt_32 h) {
		Bytes out = good;
		for (int i = 0; i < 4; ++i)
			out[4 + i] = (Byte)(w >> (24 - 8 * i)), out[8 + i] = (Byte)(h >> (24 - 8 * i));
		return out;
	};
	Bytes badMagic = good;
	badMagic[0] = 'Q';
	struct Case
	{
		const char* why;
		Bytes file;
		const char* msg;
	} cases[] = {
		{"wrong magic", badMagic, "Given data is not in the qoif format."},
		{"shorter than the magic", Bytes{'q', 'o'}, "Given data is not in the qoif format."},
		{"shorter than header and end marker", Bytes(good.begin(), good.begin() + 21),
			"Given data is shorter than the QOI header and end marker."},
		{"zero width", withSize(0, 4), "Resolution of 0 x 4 is unsupported."},
		{"zero height", withSize(4, 0), "Resolution of 4 x 0 is unsupported."},
		{"above the pixel limit", withSize(30000, 30000), "Resolution of 30000 x 30000 is unsupported."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.why);
		Img before("kept", 1, 1, Vec2_u64(1, 1), (const Byte*)"\x42");
		Decoded got = Decode(c.file, before);
		EXPECT_FALSE(got.ok);
		EXPECT_EQ(LastMsg(), c.msg);
		EXPECT_EQ(LastCode(), 0u);
		EXPECT_EQ(T(Seen().back().GetTags()[2]), "DecodeQOI");
		EXPECT_EQ(Pixels(got.img), Bytes{0x42});
		EXPECT_EQ(T(got.img.GetId()), "kept");
	}
}

TEST_F(QoiTest, AStreamThatRunsOutRepeatsItsLastPixelAndARunStopsAtTheImagesEnd)
{
	// One RGB operation for three pixels. The end marker must not be read as operations: its zeros
	// would be index 0 and give transparent black instead of repeating 1, 2, 3. Alpha stays at its
	// starting value of 255.
	Bytes file = {'q', 'o', 'i', 'f', 0, 0, 0, 3, 0, 0, 0, 1, 3, 0, 0xFE, 1, 2, 3};
	file.insert(file.end(), endMarker.begin(), endMarker.end());
	Decoded got = Decode(file);
	ASSERT_TRUE(got.ok);
	EXPECT_EQ(Pixels(got.img), (Bytes{1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255}));

	// Each 0xFD stands for 62 pixels, 124 in total for an image of two, so the first run already
	// has to be cut at the end of the image.
	Bytes run = {'q', 'o', 'i', 'f', 0, 0, 0, 2, 0, 0, 0, 1, 4, 0, 0xFD, 0xFD};
	run.insert(run.end(), endMarker.begin(), endMarker.end());
	got = Decode(run);
	ASSERT_TRUE(got.ok);
	EXPECT_EQ(Pixels(got.img), (Bytes{0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST_F(QoiTest, EncodesEdgeImagesExactlyAsTheReference)
{
	struct Case
	{
		const char* why;
		UInt_32 w, h;
		Byte channels;
		UInt_32 step, rare;
	} cases[] = {
		{"one RGB pixel: read without the wide load", 1, 1, 3, 1, 10},
		{"two RGB pixels: one wide load, one narrow", 2, 1, 3, 1, 10},
		{"small RGB steps: DIFF and LUMA at random", 997, 3, 3, 2, 50},
		{"small RGBA steps: DIFF and LUMA at random", 997, 3, 4, 2, 50},
		{"RGB steps at LUMA's edge and past it", 640, 5, 3, 33, 20},
		{"RGBA steps at LUMA's edge and past it", 640, 5, 4, 33, 20},
		{"RGB: mostly runs, indexes and jumps", 300, 7, 3, 1, 5},
		{"RGBA: mostly runs, indexes, alpha changes and jumps", 300, 7, 4, 1, 5},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.why);
		Bytes pixels = Walk(c.w * c.h, c.channels, c.w + c.step, c.step, c.rare);
		ASSERT_EQ(pixels.size(), (std::size_t)c.w * c.h * c.channels);
		Bytes reference = Reference(pixels, c.w, c.h, c.channels);
		EXPECT_EQ(Encode(Img("p", 1, c.channels, Vec2_u64(c.w, c.h), pixels.data())), reference);
		Decoded got = Decode(reference);
		ASSERT_TRUE(got.ok);
		EXPECT_EQ(Pixels(got.img), ReferencePixels(reference));
	}
}

TEST_F(QoiTest, RunsOfTheLongestLengthAndOneMoreAreSplitAsTheReferenceSplitsThem)
{
	for (UInt_32 length : {61u, 62u, 63u, 124u, 125u})
		for (Byte channels : {(Byte)3, (Byte)4})
		{
			SCOPED_TRACE(std::to_string(length) + " pixels of " + std::to_string(channels) + " channels");
			// One changed pixel first, then the run, then one more change.
			Bytes pixels = {10, 20, 30, 255};
			pixels.resize(channels);
			for (UInt_32 i = 0; i < length; ++i)
				pixels.insert(pixels.end(), {10, 20, 30, 255}), pixels.resize(pixels.size() - (4 - channels));
			pixels.insert(pixels.end(), {11, 21, 31, 255}), pixels.resize(pixels.size() - (4 - channels));
			UInt_32 w = length + 2;
			EXPECT_EQ(Encode(Img("p", 1, channels, Vec2_u64(w, 1), pixels.data())), Reference(pixels, w, 1, channels));
		}
}

TEST_F(QoiTest, DecodesArbitraryOperationStreamsAsTheReference)
{
	struct Case
	{
		const char* why;
		UInt_32 pixels, length, runs;
	} cases[] = {
		{"every tag at its share; the image fills before the stream ends", 200, 400, 0},
		{"every tag at its share; the stream runs out and the last pixel repeats", 900, 300, 0},
		{"mostly runs (0xFE and 0xFF among them): runs cross the image's end", 150, 500, 3},
		{"one pixel: the first operation decides it", 1, 3, 0},
		{"the stream ends inside an operation", 50, 7, 0},
	};
	for (const Case& c : cases)
		for (UInt_32 seed = 1; seed <= 40; ++seed)
		{
			SCOPED_TRACE(std::string(c.why) + ", seed " + std::to_string(seed));
			Bytes file = RandomStream(c.pixels, 4, c.length, seed * 7919 + c.pixels, c.runs);
			Decoded got = Decode(file);
			ASSERT_TRUE(got.ok);
			ASSERT_EQ(Pixels(got.img), ReferencePixels(file));
		}
}

TEST_F(QoiTest, TheColourIndexStartsClearedAndEveryOperationStoresItsPixel)
{
	// (0, 0, 0, 64) sits at position 0. INDEX 5, an untouched entry, gives
	// (0, 0, 0, 0), which goes back to its own position 0, so INDEX 0 then
	// finds (0, 0, 0, 0) there.
	Bytes file = {'q', 'o', 'i', 'f', 0, 0, 0, 3, 0, 0, 0, 1, 4, 0, 0xFF, 0, 0, 0, 64, 0x05, 0x00};
	file.insert(file.end(), endMarker.begin(), endMarker.end());
	Decoded got = Decode(file);
	ASSERT_TRUE(got.ok);
	EXPECT_EQ(Pixels(got.img), (Bytes{0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0}));
	EXPECT_EQ(Pixels(got.img), ReferencePixels(file));

	// A run as the first operation stores the starting pixel (0, 0, 0, 255)
	// at its position 53, where INDEX 53 then finds it.
	Bytes first = {'q', 'o', 'i', 'f', 0, 0, 0, 2, 0, 0, 0, 1, 4, 0, 0xC0, 0x35};
	first.insert(first.end(), endMarker.begin(), endMarker.end());
	got = Decode(first);
	ASSERT_TRUE(got.ok);
	EXPECT_EQ(Pixels(got.img), (Bytes{0, 0, 0, 255, 0, 0, 0, 255}));
	EXPECT_EQ(Pixels(got.img), ReferencePixels(first));
}
