#include "nqs/io/img/Img.h"
#include "nqs/io/img/PNG.h"
#include "nqs/io/img/QOI.h"

#include "ImgSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace nqs;
using namespace nqs_test;

namespace
{
	// The constructor gets a bare pointer without a length, so the byte count is compared with the
	// dimensions first. A mismatch is reported but does not stop the test.
	Img Make(UInt_8 depth, UInt_8 channels, UInt_64 w, UInt_64 h, const Bytes& bytes)
	{
		EXPECT_EQ(bytes.size(), (std::size_t)depth * channels * w * h);
		return Img("pic", depth, channels, Vec2_u64(w, h), bytes.data());
	}

	// The codecs as start-up registers them, in its order.
	void RegisterCodecs()
	{
		// The null encoder makes PNG a format that can be read but not exported, which the export
		// refusal test relies on. The results of AddCodec are ignored, as it merely returns false
		// when an extension is already taken.
		Img::AddCodec(ImgCodec("Portable Network Graphic", "png", BE, nullptr, DecodePNG));
		Img::AddCodec(ImgCodec("Quite OK Image", "qoi", BE, EncodeQOI, DecodeQOI));
	}

	class ImgTest : public ImgTestBase
	{
	protected:
		void SetUp() override
		{
			ImgTestBase::SetUp();
			RegisterCodecs();
		}
	};

	using GetAs = Img (Img::*)() const;
	using To = void (Img::*)();
}

TEST_F(ImgTest, RegistryKeepsTheFirstCodecOfAnExtensionAndMatchesCaseSensitively)
{
	// This rival differs in name, byte order and encoder, so the checks below show that the first
	// registration survived whole.
	EXPECT_FALSE(Img::AddCodec(ImgCodec("Other", "png", LE, EncodeQOI, nullptr)));
	const ImgCodec* png = Img::GetCodec("png");
	ASSERT_NE(png, nullptr);
	EXPECT_EQ(T(png->GetId()), "Portable Network Graphic");
	EXPECT_EQ(png->GetEndianness(), BE);
	EXPECT_TRUE(Img::HasCodec(Str_8("qoi").Hash_64()));
	EXPECT_FALSE(Img::HasCodec("PNG"));
	EXPECT_EQ(Img::GetCodec("PNG"), nullptr);

	ImgCodec moved("Name", "ext", BE, EncodeQOI, DecodeQOI);
	ImgCodec taken(std::move(moved));
	// A moved-from codec falls back to hash 0 and little-endian, although it was built big-endian.
	EXPECT_EQ(moved.GetHashExt(), 0u);
	EXPECT_EQ(moved.GetEndianness(), LE);
	EXPECT_EQ(taken.GetHashExt(), Str_8("ext").Hash_64());

	Serializer<UInt_64> none;
	Img img;
	// A default codec has neither decoder nor name, hence the two spaces in the message.
	EXPECT_FALSE(ImgCodec().Decode(none, &img));
	EXPECT_EQ(LastMsg(), "Decoding is not supported for the  format.");
}

TEST_F(ImgTest, LoadingAnUnknownExtensionLeavesAnEmptyImageNamedAfterTheFile)
{
	Put("photo.PNG", "\x89PNG");
	Img img(Str_8("photo.PNG"));
	EXPECT_EQ(LastMsg(), "Codec not found for file extension, \"PNG\".");
	EXPECT_EQ(T(img.GetId()), "photo");
	EXPECT_EQ(img.GetHashId(), Str_8("photo").Hash_64());
	EXPECT_FALSE(img.IsValid());
	EXPECT_EQ(img.GetChannels(), 0);
	EXPECT_TRUE(img.HasType("Img"));
}

TEST_F(ImgTest, AMissingFileIsReportedOnceBeforeTheDecodersRefusal)
{
	// The decoder still runs after the file could not be read, so two records are expected: one
	// naming the file, one from the decoder.
	Seen().clear();
	Img img(Str_8("missing.png"));
	EXPECT_FALSE(img.IsValid());
	ASSERT_EQ(Seen().size(), 2u) << "the file's own record, then the decoder's";
	EXPECT_NE(T(Seen()[0].GetMsg()).find("missing.png"), std::string::npos);
	EXPECT_EQ(T(Seen()[1].GetMsg()), LastMsg());
	// A missing file must not be reported a second time through a complaint about its size.
	for (const Log& log : Seen())
		EXPECT_EQ(T(log.GetMsg()).find("size"), std::string::npos) << T(log.GetMsg());
}

TEST_F(ImgTest, ExportRefusesWithoutCodecOrEncoderAndCreatesNoFile)
{
	// PNG has a codec without an encoder and bmp has no codec at all. Both must be refused before
	// the output is opened, or an empty file would be left behind.
	Img img = Make(1, 3, 1, 1, {1, 2, 3});
	EXPECT_FALSE(img.Export("out.png"));
	EXPECT_EQ(LastMsg(), "Encoding is not supported for the Portable Network Graphic format.");
	EXPECT_FALSE(img.Export("out.bmp"));
	EXPECT_EQ(LastMsg(), "Codec not found for file extension, \"bmp\".");
	EXPECT_FALSE(std::filesystem::exists("out.png"));
	EXPECT_FALSE(std::filesystem::exists("out.bmp"));
}

TEST_F(ImgTest, ExportOverALongerFileLeavesNoOldTailAndLoadsBack)
{
	// The new file is only 28 bytes long, so without truncation most of these 100000 bytes would
	// remain after it.
	Put("pic.qoi", std::string(100000, 'x'));
	// From the initial black, the first pixel changes by 10, 20, 30: red differs from green by
	// -10, too much for a LUMA operation, so it is stored as RGB. The second adds 30 to each
	// channel and fits LUMA's two bytes.
	Img img = Make(1, 3, 2, 1, {10, 20, 30, 40, 50, 60});
	ASSERT_TRUE(img.Export("pic.qoi"));
	std::string file = Get("pic.qoi");
	ASSERT_EQ(file.size(), 14u + 4u + 2u + 8u); // an RGB and a LUMA operation between header and end marker
	EXPECT_EQ(file[12], 3);  // the channel count written
	EXPECT_EQ(file[13], 1);  // colour space
	Img back(Str_8("pic.qoi"));
	// The decoder delivers four channels even though the header says 3, filling alpha with 255.
	EXPECT_EQ(back.GetChannels(), 4);
	EXPECT_EQ(Pixels(back), (Bytes{10, 20, 30, 255, 40, 50, 60, 255}));
	EXPECT_EQ(T(back.GetId()), "pic");
}

TEST_F(ImgTest, ExportFailsWhenTheFileCannotBeOpened)
{
	Img img = Make(1, 4, 1, 1, {1, 2, 3, 4});
	EXPECT_FALSE(img.Export("missing/dir/pic.qoi"));
}

namespace
{
	// A format of the test's own whose files are little-endian: the width as one 32-bit value.
	bool EncodeWidth(const ImgCodec*, Serializer<UInt_64>& out, const Img* in)
	{
		out.Write((UInt_32)in->GetResolution().x);
		return true;
	}

	bool DecodeWidth(const ImgCodec*, Serializer<UInt_64>& in, Img* out)
	{
		*out = Img("width", 1, 1, Vec2_u64(in.Read<UInt_32>(), 1));
		return true;
	}
}

// Loading reads a file in its codec's byte order, so writing it in any other
// would give a file the same codec cannot read back.
TEST_F(ImgTest, ExportWritesInTheCodecsByteOrderSoTheFileLoadsBack)
{
	ASSERT_TRUE(Img::AddCodec(ImgCodec("Widths", "lew", LE, EncodeWidth, DecodeWidth)));
	Img img = Make(1, 1, 3, 1, {1, 2, 3});
	ASSERT_TRUE(img.Export("three.lew"));
	EXPECT_EQ(Get("three.lew"), std::string("\x03\x00\x00\x00", 4));
	EXPECT_EQ(Img(Str_8("three.lew")).GetResolution().x, 3u);
}

TEST_F(ImgTest, CopiesAreDeepAndAssignmentKeepsTheDestinationsId)
{
	Img a = Make(1, 1, 2, 1, {7, 8});
	Img copy(a);
	EXPECT_EQ(T(copy.GetId()), "pic");
	// Different addresses with equal bytes prove that the copy owns its own pixels.
	EXPECT_NE((const Byte*)copy, (const Byte*)a);
	EXPECT_EQ(Pixels(copy), Pixels(a));

	// Depth and channel count differ from `a`, so assignment has to replace the format as well as
	// the pixels, but not the id.
	Img b("other", 2, 3, Vec2_u64(1, 1));
	b = a;
	EXPECT_EQ(T(b.GetId()), "other");
	EXPECT_EQ(b.GetHashId(), Str_8("other").Hash_64());
	EXPECT_EQ(b.GetByteDepth(), 1);
	EXPECT_EQ(Pixels(b), Pixels(a));

	Img c;
	c.SetId("third");
	// The move hands over the pixels and leaves `b` empty with a 0 × 0 resolution, while `c` keeps
	// its own id.
	c = std::move(b);
	EXPECT_EQ(T(c.GetId()), "third");
	EXPECT_EQ(Pixels(c), (Bytes{7, 8}));
	EXPECT_FALSE(b.IsValid());
	EXPECT_EQ(b.GetResolution(), Vec2_u64(0, 0));

	c.Release();
	EXPECT_FALSE(c.IsValid());
	EXPECT_EQ(c.GetSize(), 0u);
	EXPECT_EQ(c.GetChannels(), 0);
	EXPECT_EQ(T(c.GetId()), "third");
}

TEST_F(ImgTest, PixelAccessByIndexAndPositionAgreesAndIgnoresPositionsOutside)
{
	Bytes bytes(2 * 3 * 3 * 2);
	for (std::size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = (Byte)i;
	Img img = Make(2, 3, 3, 2, bytes); // 3 × 2 pixels of 6 bytes
	Byte a[6], b[6];
	img.GetPixel(2, 1, a);
	// Index 1 × 3 + 2 = 5, and at 6 bytes a pixel that is byte offset 30, the value expected in
	// a[0].
	img.GetPixel(1 * 3 + 2, b);
	EXPECT_EQ(Bytes(a, a + 6), Bytes(b, b + 6));
	EXPECT_EQ(a[0], 30);

	Byte untouched[6] = {9, 9, 9, 9, 9, 9};
	// x = 3 equals the width. Checking only the combined index would let it through as index 3,
	// which is pixel (0, 1).
	img.GetPixel(3, 0, untouched);
	img.GetPixel(0, 2, untouched);
	img.GetPixel(6, untouched);
	EXPECT_EQ(untouched[0], 9);

	Byte pixel[6] = {1, 2, 3, 4, 5, 6};
	img.SetPixel(3, 0, pixel);
	// With the largest index, the offset index × 6 wraps to 6 bytes before the buffer, so the
	// index must be checked before it is multiplied.
	img.SetPixel(~(UInt_64)0, pixel);
	EXPECT_EQ(Pixels(img), bytes);
	img.SetPixel(0, 1, pixel);
	img.GetPixel(3, a);
	EXPECT_EQ(Bytes(a, a + 6), Bytes(pixel, pixel + 6));
}

TEST_F(ImgTest, ChannelConversionsFollowTheirTable)
{
	struct Case
	{
		const char* why;
		UInt_8 depth, from, to;
		// Samples of several bytes are little-endian. Grey is the sum of the three colours divided
		// by 3, ignoring alpha: 3, 4, 6 gives 13 / 3 = 4. Three 32-bit maxima need 34 bits, so the
		// sum has to be wider than the sample.
		Bytes in, out;
	} cases[] = {
		{"RGB to grey averages, rounding down", 1, 3, 1, {10, 20, 30, 255, 255, 255, 1, 1, 0}, {20, 255, 0}},
		{"grey to RGBA repeats grey, alpha max", 1, 1, 4, {0x80}, {0x80, 0x80, 0x80, 0xFF}},
		{"16-bit alpha max is 0xFFFF", 2, 1, 4, {0x34, 0x12}, {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF}},
		{"RGB to RGBA adds alpha", 1, 3, 4, {1, 2, 3}, {1, 2, 3, 255}},
		{"grey alpha to RGBA keeps alpha", 1, 2, 4, {5, 6}, {5, 5, 5, 6}},
		{"RGBA to RGB drops alpha", 1, 4, 3, {1, 2, 3, 4}, {1, 2, 3}},
		{"grey alpha to RGB", 1, 2, 3, {5, 6}, {5, 5, 5}},
		{"grey to RGB", 1, 1, 3, {5}, {5, 5, 5}},
		{"RGBA to grey alpha", 1, 4, 2, {3, 4, 5, 6}, {4, 6}},
		{"RGB to grey alpha", 1, 3, 2, {3, 4, 5}, {4, 255}},
		{"grey to grey alpha", 1, 1, 2, {3}, {3, 255}},
		{"RGBA to grey", 1, 4, 1, {3, 4, 6, 9}, {4}},
		{"grey alpha to grey", 1, 2, 1, {3, 9}, {3}},
		{"24-bit samples sum without overflow", 3, 3, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF},
			{0xFE, 0xFF, 0xFF}},
		{"32-bit samples sum without overflow", 4, 3, 1,
			{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.why);
		Img img = Make(c.depth, c.from, c.in.size() / (c.depth * c.from), 1, c.in);
		// Both tables are ordered by channel count, so `to` - 1 selects the conversion: 4 picks
		// the RGBA pair.
		const GetAs getAs[] = {&Img::GetAsMono, &Img::GetAsMonoA, &Img::GetAsRGB, &Img::GetAsRGBA};
		const To to[] = {&Img::ToMono, &Img::ToMonoA, &Img::ToRGB, &Img::ToRGBA};
		Img got = (img.*getAs[c.to - 1])();
		EXPECT_EQ(got.GetChannels(), c.to);
		EXPECT_EQ(got.GetSize(), c.out.size());
		EXPECT_EQ(Pixels(got), c.out);
		EXPECT_EQ(Pixels(img), c.in); // the GetAs form leaves the image alone
		(img.*to[c.to - 1])();
		EXPECT_EQ(Pixels(img), c.out);
		EXPECT_EQ(T(img.GetId()), "pic");
	}
}

TEST_F(ImgTest, ConversionsToTheSameOrAnUnknownFormatChangeNothing)
{
	// An unchanged address shows that converting to the current format does not reallocate,
	// whereas GetAsRGBA still returns a separate copy.
	Img rgba = Make(1, 4, 1, 1, {1, 2, 3, 4});
	const Byte* before = rgba;
	rgba.ToRGBA();
	rgba.To8();
	EXPECT_EQ((const Byte*)rgba, before);
	Img copy = rgba.GetAsRGBA();
	EXPECT_EQ(Pixels(copy), Pixels(rgba));
	EXPECT_NE((const Byte*)copy, before);

	// For an unknown channel count or depth the in-place form leaves the image as it was, and the
	// returning form yields an invalid image.
	Img odd = Make(1, 5, 1, 1, {1, 2, 3, 4, 5});
	odd.ToRGB();
	EXPECT_EQ(odd.GetChannels(), 5);
	EXPECT_FALSE(odd.GetAsRGB().IsValid());
	Img deep = Make(5, 1, 1, 1, {1, 2, 3, 4, 5});
	deep.To8();
	EXPECT_EQ(deep.GetByteDepth(), 5);
	EXPECT_FALSE(deep.GetAs8().IsValid());

	Img empty;
	empty.ToRGBA();
	empty.To16();
	EXPECT_FALSE(empty.IsValid());
	EXPECT_FALSE(empty.GetAsMono().IsValid());
	EXPECT_FALSE(empty.GetResized(Resampling::NEAREST_NEIGHBOR, Vec2_u64(4, 4)).IsValid());
	empty.Resize(Resampling::NEAREST_NEIGHBOR, Vec2_u64(4, 4));
	EXPECT_FALSE(empty.IsValid());
}

TEST_F(ImgTest, DepthConversionsScaleInSinglePrecisionAndTruncate)
{
	struct Case
	{
		const char* why;
		UInt_8 from, to;
		// Values scale by the ratio of the two maxima: 1 × 65535 / 255 = 257, or 01 01, and 32768
		// × 255 / 65535 = 127.5, cut to 127. The 32-bit maximum rounds to 2^32 in single
		// precision, one too many for the type, hence the clamp.
		Bytes in, out;
	} cases[] = {
		{"8-bit 1 to 16-bit 257", 1, 2, {1}, {0x01, 0x01}},
		{"8-bit 1 to 24-bit 65793", 1, 3, {1}, {0x01, 0x01, 0x01}},
		{"8-bit 255 to 16-bit 65535", 1, 2, {255}, {0xFF, 0xFF}},
		{"8-bit 255 to 24-bit max", 1, 3, {255}, {0xFF, 0xFF, 0xFF}},
		{"8-bit 255 to 32-bit max, clamped from 2^32", 1, 4, {255}, {0xFF, 0xFF, 0xFF, 0xFF}},
		{"32-bit max to 8-bit 255", 4, 1, {0xFF, 0xFF, 0xFF, 0xFF}, {255}},
		{"16-bit 32768 to 8-bit 127", 2, 1, {0x00, 0x80}, {127}},
		{"24-bit max to 16-bit max", 3, 2, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}},
		{"16-bit 0 stays 0 at 32 bits", 2, 4, {0, 0}, {0, 0, 0, 0}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.why);
		Img img = Make(c.from, 1, 1, 1, c.in);
		const GetAs getAs[] = {&Img::GetAs8, &Img::GetAs16, &Img::GetAs24, &Img::GetAs32};
		const To to[] = {&Img::To8, &Img::To16, &Img::To24, &Img::To32};
		// The returning form has to run first, because the in-place call below replaces the source
		// pixels.
		Img got = (img.*getAs[c.to - 1])();
		EXPECT_EQ(got.GetByteDepth(), c.to);
		EXPECT_EQ(Pixels(got), c.out);
		(img.*to[c.to - 1])();
		EXPECT_EQ(Pixels(img), c.out);
		EXPECT_EQ(img.GetBitDepth(), c.to * 8);
	}
}

TEST_F(ImgTest, NearestNeighbourKeepsTheSourcePixelsItFallsOn)
{
	// Each pixel of a w × h grey image holds x + 10 × y.
	auto grid = [](UInt_64 w, UInt_64 h) {
		Bytes bytes;
		for (UInt_64 y = 0; y < h; ++y)
			for (UInt_64 x = 0; x < w; ++x)
				bytes.push_back((Byte)(x + 10 * y));
		return Make(1, 1, w, h, bytes);
	};
	struct Case
	{
		const char* why;
		UInt_64 w, h, W, H;
		// Source positions are scaled and rounded down. From 3 pixels to 2 the step is 1.5, so the
		// columns are 0 and 1; from 2 to 4 it is 0.5, giving 0, 0, 1, 1.
		Bytes out;
	} cases[] = {
		{"4 x 4 to 2 x 2 keeps every other pixel", 4, 4, 2, 2, {0, 2, 20, 22}},
		{"2 x 2 to 4 x 4 repeats each pixel in a block", 2, 2, 4, 4, {0, 0, 1, 1, 0, 0, 1, 1, 10, 10, 11, 11, 10, 10, 11, 11}},
		{"4 x 2 to 2 x 2", 4, 2, 2, 2, {0, 2, 10, 12}},
		{"3 x 1 to 2 x 1 never reads past the row", 3, 1, 2, 1, {0, 1}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.why);
		Img img = grid(c.w, c.h);
		Img got = img.GetResized(Resampling::NEAREST_NEIGHBOR, Vec2_u64(c.W, c.H));
		EXPECT_EQ(Pixels(got), c.out);
		EXPECT_EQ(got.GetResolution(), Vec2_u64(c.W, c.H));
		img.Resize(Resampling::NEAREST_NEIGHBOR, Vec2_u64(c.W, c.H));
		EXPECT_EQ(Pixels(img), c.out);
		EXPECT_EQ(img.GetSize(), c.out.size());
	}
	// NONE selects no filter: the returning form gives an invalid image and the in-place form
	// keeps both resolution and pixels.
	Img img = grid(2, 2);
	EXPECT_FALSE(img.GetResized(Resampling::NONE, Vec2_u64(4, 4)).IsValid());
	img.Resize(Resampling::NONE, Vec2_u64(4, 4));
	EXPECT_EQ(img.GetResolution(), Vec2_u64(2, 2));
	EXPECT_EQ(Pixels(img), (Bytes{0, 1, 10, 11}));
}
