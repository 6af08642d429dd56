#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/WAV.h"

#include "io/audio/AudioSupport.h"
// The size from which a copy streams, and the size from which a load spreads
// over threads, so that the tests reach them.
#include "../../../src/io/audio/internal/SampleCopy.h"
#include "../../../src/io/audio/internal/WaveFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace nqs;
using namespace nqs_test;

namespace
{
	using WAVTest = AudioTest;

	bool HaveSox()
	{
		return std::system("sox --version >/dev/null 2>&1") == 0;
	}

	// The largest sample of `raw`, read as `depth`-byte little-endian values by
	// the sample type's own order: signed integers (8-bit ones flipped from the
	// file's unsigned form) or, with `isFloat`, single-precision values.
	double LargestOf(const std::string& raw, int depth, bool isFloat)
	{
		double top = -std::numeric_limits<double>::infinity();
		for (std::size_t i = 0; i + depth <= raw.size(); i += depth)
		{
			const unsigned char* s = (const unsigned char*)raw.data() + i;
			double v;
			if (isFloat)
			{
				float f;
				std::memcpy(&f, s, 4);
				v = f;
			}
			else if (depth == 1)
				v = (double)(s[0]) - 128.0;
			else
			{
				SInt_64 n = 0;
				for (int b = 0; b < depth; ++b)
					n |= (SInt_64)s[b] << (8 * b);
				int shift = 64 - 8 * depth;
				v = (double)((SInt_64)((UInt_64)n << shift) >> shift);
			}
			top = v > top ? v : top;
		}
		return top;
	}

	// The peak of `audio` as a number in its own type.
	double PeakOf(const Audio& audio)
	{
		const Byte* p = audio.GetPeak();
		switch (audio.GetDataType())
		{
			case FLOAT:
			{
				float f;
				std::memcpy(&f, p, 4);
				return f;
			}
			case SINT_8:
				return (SInt_8)p[0];
			default:
			{
				int depth = audio.GetByteDepth();
				SInt_64 n = 0;
				for (int b = 0; b < depth; ++b)
					n |= (SInt_64)p[b] << (8 * b);
				int shift = 64 - 8 * depth;
				return (double)((SInt_64)((UInt_64)n << shift) >> shift);
			}
		}
	}

	// Splices `chunk` into a wave file just before its "data" chunk.
	std::string WithChunkBeforeData(std::string wave, const std::string& chunk)
	{
		std::size_t at = wave.find("data");
		wave.insert(at, chunk);
		wave.replace(4, 4, LEBytes(wave.size() - 8, 4));
		return wave;
	}

	// The standard tail of the sub-format GUIDs of the plain formats.
	const std::string GUID_TAIL("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);

	// The 40 bytes of an extensible format chunk's data: the plain fields under
	// tag 0xFFFE, then the extension (its size, valid bits, channel mask) and
	// the sub-format GUID, `code` and then `tail`.
	std::string Extensible(UInt_16 code, UInt_16 channels, UInt_32 rate, UInt_16 bits, UInt_16 validBits = 0,
		UInt_32 mask = 0, const std::string& tail = GUID_TAIL, UInt_16 extensionSize = 22)
	{
		return Format(0xFFFE, channels, rate, bits) + LEBytes(extensionSize, 2) + LEBytes(validBits ? validBits : bits, 2) +
			LEBytes(mask, 4) + LEBytes(code, 2) + tail;
	}

	// A whole wave of the format chunk data `format` and the samples.
	std::string WaveOf(const std::string& format, const std::string& samples)
	{
		return Riff("WAVE", Chunk("fmt ", format) + Chunk("data", samples));
	}

	// Decodes `bytes` into an audio that first held `before`.
	bool Decode(const std::string& bytes, Audio& out)
	{
		Serializer<UInt_64> in = Over(bytes);
		return DecodeWAV(Audio::GetCodec("wav"), in, &out);
	}

	TEST_F(WAVTest, FilesWrittenBySoxLoadWithTheirSamplesRateChannelsAndPeak)
	{
		if (!HaveSox())
			GTEST_SKIP() << "sox is not installed";
		static const struct
		{
			const char* name;
			const char* encoding;
			int channels;
			int rate;
			const char* length;
			int depth;
			bool isFloat;
			DataType type;
			bool listChunk;
			// sox writes the extensible tag for "wav" of more than two channels,
			// or integers of more than 16 bits (float keeps tag 3); "wavpcm"
			// keeps the plain tag.
			bool extensible = false;
		} cases[] = {
			{"u8_mono_odd", "-b 8 -e unsigned-integer", 1, 8000, "1001s", 1, false, SINT_8, false},
			{"s16_stereo", "-b 16 -e signed-integer", 2, 44100, "0.05", 2, false, SINT_16, false},
			{"s16_stereo_list", "-b 16 -e signed-integer", 2, 44100, "0.02", 2, false, SINT_16, true},
			{"s24_five_one", "-b 24 -e signed-integer", 6, 48000, "0.03", 3, false, SINT_24, false},
			{"s24_mono_odd", "-b 24 -e signed-integer", 1, 48000, "333s", 3, false, SINT_24, true},
			{"s32_stereo", "-b 32 -e signed-integer", 2, 96000, "0.02", 4, false, SINT_32, false},
			{"f32_five_one", "-b 32 -e floating-point", 6, 22050, "0.04", 4, true, FLOAT, false},
			{"f32_mono", "-b 32 -e floating-point", 1, 16000, "0.04", 4, true, FLOAT, true},
			{"x16_quad", "-b 16 -e signed-integer", 4, 44100, "0.02", 2, false, SINT_16, false, true},
			{"x24_five_one_odd", "-b 24 -e signed-integer", 6, 48000, "333s", 3, false, SINT_24, true, true},
			{"x32_stereo", "-b 32 -e signed-integer", 2, 96000, "0.02", 4, false, SINT_32, false, true},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			std::string wav = std::string(c.name) + ".wav";
			std::string raw = std::string(c.name) + ".raw";
			// A different tone on each channel, with a fade so that the channels' peaks differ.
			std::string command = "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " +
				c.encoding + (c.extensible ? " -t wav " : " -t wavpcm ") + wav + " synth " + c.length +
				" sine 300 sine 450 sine 600 sine 750 sine 900 sine 1050 fade 0 -0 0.01 vol 0.8 >/dev/null 2>&1" +
				" && sox " + wav + " -t raw " + raw + " >/dev/null 2>&1";
			ASSERT_EQ(std::system(command.c_str()), 0) << command;
			if (c.listChunk)
				Put(wav, WithChunkBeforeData(Get(wav), Chunk("LIST", std::string("INFOISFT\x05\0\0\0sox!\0", 17))));
			// The format chunk comes first: its tag is the file's bytes 20 and 21.
			ASSERT_EQ(Get(wav).substr(20, 2) == "\xFE\xFF", c.extensible) << "the format tag sox wrote";

			std::string samples = Get(raw);
			ASSERT_FALSE(samples.empty());
			Seen().clear();
			Audio audio(Str_8(wav.c_str()));
			ExpectNoErrors();
			EXPECT_EQ(Text(audio.GetId()), c.name);
			EXPECT_EQ(audio.GetDataType(), c.type);
			EXPECT_EQ(audio.GetSampleRate(), (UInt_64)c.rate);
			EXPECT_EQ(audio.GetChannels(), c.channels);
			EXPECT_EQ(audio.GetByteDepth(), c.depth);
			EXPECT_EQ(audio.GetFrameCount(), samples.size() / c.depth / c.channels);
			EXPECT_FLOAT_EQ(audio.GetLength(), (float)audio.GetFrameCount() / (float)c.rate);

			// The file's unsigned 8-bit samples are stored signed: the top bit flipped.
			std::string expected = samples;
			if (c.depth == 1)
				for (char& b : expected)
					b = (char)(b ^ 0x80);
			ASSERT_EQ(audio.GetSize(), expected.size());
			EXPECT_TRUE(Bytes(audio, audio.GetSize()) == expected) << "the samples, byte for byte";
			EXPECT_EQ(PeakOf(audio), LargestOf(samples, c.depth, c.isFloat));
			EXPECT_GT(PeakOf(audio), 0.0);
		}
	}

	TEST_F(WAVTest, SampleTypesFollowTheByteDepthAndFormatCode)
	{
		static const struct
		{
			UInt_16 code;
			UInt_16 bits;
			DataType type;
			UInt_8 depth;
		} cases[] = {
			{1, 8, SINT_8, 1},
			{1, 12, SINT_8, 1},
			{3, 8, SINT_8, 1},
			{1, 16, SINT_16, 2},
			{1, 20, SINT_16, 2},
			{1, 24, SINT_24, 3},
			{1, 32, SINT_32, 4},
			{3, 32, FLOAT, 4},
			{1, 64, SINT_64, 8},
			{3, 64, DOUBLE, 8},
		};
		for (const auto& c : cases)
		{
			Audio out(Str_8("keep"), 1, SINT_8, 1, 0);
			ASSERT_TRUE(Decode(Wave(c.code, 2, 44100, c.bits, std::string(c.depth * 2 * 3, '\x01')), out));
			EXPECT_EQ(out.GetDataType(), c.type) << c.bits << " bits, code " << c.code;
			EXPECT_EQ(out.GetByteDepth(), c.depth);
			EXPECT_EQ(out.GetFrameCount(), 3u);
			EXPECT_EQ(Text(out.GetId()), "keep") << "the audio being loaded keeps its id";
		}
		ExpectNoErrors();
	}

	TEST_F(WAVTest, ThePeakIsTheLargestSampleValueInTheTypesOwnOrder)
	{
		Audio out;
		// 8-bit: 128 is silence.
		ASSERT_TRUE(Decode(Wave(1, 1, 8000, 8, std::string("\x80\xff\x00", 3)), out));
		EXPECT_EQ((SInt_8)out[0], 0);
		EXPECT_EQ((SInt_8)out[1], 127);
		EXPECT_EQ((SInt_8)out[2], -128);
		EXPECT_EQ((SInt_8)out.GetPeak()[0], 127);

		// 24-bit: 0x800201 is negative and loses to 5.
		ASSERT_TRUE(Decode(Wave(1, 1, 8000, 24, std::string("\x01\x02\x80\x05\x00\x00", 6)), out));
		EXPECT_EQ(Bytes(out.GetPeak(), 3), std::string("\x05\x00\x00", 3));

		// Negative everywhere: the peak is the largest value, negative too.
		ASSERT_TRUE(Decode(Wave(1, 1, 8000, 24, std::string("\x01\x02\x80\x00\x00\xff", 6)), out));
		EXPECT_EQ(Bytes(out.GetPeak(), 3), std::string("\x00\x00\xff", 3)) << "-65536";
		ASSERT_TRUE(Decode(Wave(1, 2, 8000, 16, LEBytes((UInt_16)-300, 2) + LEBytes((UInt_16)-20000, 2)), out));
		EXPECT_EQ(out.PeakAsSInt_16(), -300);

		// A NaN never becomes the peak.
		float nan = std::numeric_limits<float>::quiet_NaN(), half = -0.5f, low = -0.75f;
		std::string floats((const char*)&low, 4);
		floats += std::string((const char*)&nan, 4) + std::string((const char*)&half, 4);
		ASSERT_TRUE(Decode(Wave(3, 1, 8000, 32, floats), out));
		EXPECT_EQ(out.PeakAsFloat(), -0.5f);

		// No frames at all: the peak is the type's lowest value.
		ASSERT_TRUE(Decode(Wave(1, 2, 8000, 16, ""), out));
		EXPECT_EQ(out.GetFrameCount(), 0u);
		EXPECT_EQ(out.PeakAsSInt_16(), -32768);
		ExpectNoErrors();
	}

	TEST_F(WAVTest, ChunksAreFoundByIdAndPartialFramesAreIgnored)
	{
		Audio out;
		// 7 bytes of 16-bit stereo: one whole frame; the odd size has its pad byte.
		ASSERT_TRUE(Decode(Wave(1, 2, 44100, 16, std::string("\x01\x00\x02\x00\x03\x00\x04", 7)), out));
		EXPECT_EQ(out.GetFrameCount(), 1u);
		EXPECT_EQ(Bytes(out, out.GetSize()), std::string("\x01\x00\x02\x00", 4));

		// "data" before "fmt ", with an unknown chunk and an extended format chunk.
		std::string bytes = Riff("WAVE", Chunk("data", std::string("\x10\x00\x20\x00", 4)) + Chunk("junk", "xyz") +
				Chunk("fmt ", Format(1, 1, 22050, 16) + std::string("\x00\x00", 2)));
		ASSERT_TRUE(Decode(bytes, out));
		EXPECT_EQ(out.GetSampleRate(), 22050u);
		EXPECT_EQ(out.GetFrameCount(), 2u);
		EXPECT_EQ(out.PeakAsSInt_16(), 32);
		ExpectNoErrors();
	}

	TEST_F(WAVTest, RejectedFilesRaiseOneRecordAndLeaveTheAudioAsItWas)
	{
		std::string fmt = Chunk("fmt ", Format(1, 2, 44100, 16));
		std::string data = Chunk("data", std::string("\x01\x00\x02\x00", 4));
		static const struct
		{
			std::string bytes;
			UInt_64 code;
			std::string msg;
		} cases[] = {
			{Riff("AVI ", fmt + data), 0, "Data is not in WAVE format."},
			{Riff("WAVE", data), 1, "Wave does not have a format chunk."},
			{Riff("WAVE", fmt), 2, "Wave does not have a data chunk."},
			{Wave(2, 2, 44100, 16, "xx"), 3, "Microsoft ADPCM compression unsupported."},
			{Wave(6, 2, 44100, 16, "xx"), 4, "ITU G.711 a-law compression unsupported."},
			{Wave(7, 2, 44100, 16, "xx"), 5, "ITU G.711 \xC3\x82\xC2\xB5-law compression unsupported."},
			{Wave(17, 2, 44100, 16, "xx"), 6, "IMA ADPCM compression unsupported."},
			{Wave(22, 2, 44100, 16, "xx"), 7, "TU G.723 ADPCM (Yamaha) compression unsupported."},
			{Wave(49, 2, 44100, 16, "xx"), 8, "GSM 6.10 compression unsupported."},
			{Wave(64, 2, 44100, 16, "xx"), 9, "ITU G.721 ADPCM compression unsupported."},
			{Wave(80, 2, 44100, 16, "xx"), 10, "MPEG compression unsupported."},
			{Wave(0xFFFF, 2, 44100, 16, "xx"), 11, "Experimental compression unsupported."},
			{Wave(0xFFFE, 2, 44100, 16, "xx"), 13, "Wave format chunk of 16 bytes is shorter than 40 bytes."},
			// The extensible header's own refusals: too short for its fields, or
			// a sub-format other than PCM and float, named by its code.
			{WaveOf(Extensible(1, 2, 44100, 16).substr(0, 39), "xxxx"), 13,
				"Wave format chunk of 39 bytes is shorter than 40 bytes."},
			{WaveOf(Extensible(1, 2, 44100, 16).substr(0, 18), "xxxx"), 13,
				"Wave format chunk of 18 bytes is shorter than 40 bytes."},
			{WaveOf(Extensible(2, 2, 44100, 16), "xxxx"), 12, "Wave has unknown compression of 2."},
			{WaveOf(Extensible(6, 2, 44100, 16), "xxxx"), 12, "Wave has unknown compression of 6."},
			{WaveOf(Extensible(0, 2, 44100, 16), "xxxx"), 12, "Wave has unknown compression of 0."},
			{WaveOf(Extensible(0xFFFE, 2, 44100, 16), "xxxx"), 12, "Wave has unknown compression of 65534."},
			// PCM's code, but Ambisonic B-format's GUID
			// {00000001-0721-11D3-8644-C8C1CA000000}: not plain PCM.
			{WaveOf(Extensible(1, 4, 44100, 16, 16, 0, std::string("\0\0\x21\x07\xD3\x11\x86\x44\xC8\xC1\xCA\0\0\0", 14)),
				 "xxxxxxxx"),
				12, "Wave has unknown compression of 1."},
			// One byte off the standard tail, at its end.
			{WaveOf(Extensible(3, 1, 44100, 32, 32, 4, GUID_TAIL.substr(0, 13) + "\x72"), "xxxx"), 12,
				"Wave has unknown compression of 3."},
			// An accepted sub-format goes on to the checks of the plain chunk.
			{WaveOf(Extensible(1, 0, 44100, 16), "xxxx"), 14, "Wave has no channels."},
			{WaveOf(Extensible(3, 32, 44100, 64), "xxxx"), 16, "Wave frame of 256 bytes is larger than 255 bytes."},
			{Wave(0, 2, 44100, 16, "xx"), 12, "Wave has unknown compression of 0."},
			{Riff("WAVE", Chunk("fmt ", Format(1, 2, 44100, 16).substr(0, 14)) + data), 13,
				"Wave format chunk of 14 bytes is shorter than 16 bytes."},
			{Wave(1, 0, 44100, 16, "xxxx"), 14, "Wave has no channels."},
			{Wave(1, 256, 44100, 8, "xxxx"), 15, "Wave has 256 channels, more than 255."},
			{Wave(1, 128, 44100, 16, "xxxx"), 16, "Wave frame of 256 bytes is larger than 255 bytes."},
			{Wave(1, 32, 44100, 64, "xxxx"), 16, "Wave frame of 256 bytes is larger than 255 bytes."},
		};
		for (const auto& c : cases)
		{
			Seen().clear();
			Audio out(Str_8("before"), 8000, SINT_16, 1, 2);
			Util::Zero(out, out.GetSize());
			EXPECT_FALSE(Decode(c.bytes, out)) << c.msg;
			ExpectOneError("DecodeWAV", c.code, c.msg);
			EXPECT_EQ(out.GetSampleRate(), 8000u) << c.msg;
			EXPECT_EQ(out.GetFrameCount(), 2u) << c.msg;
			EXPECT_EQ(Text(out.GetId()), "before");
		}
	}

	// An extensible chunk of the PCM or float sub-format holds what the plain
	// chunk of that code holds: the same samples, type, rate and peak.
	TEST_F(WAVTest, ExtensibleWavesReadAsThePlainFormatOfTheirSubFormat)
	{
		std::string samples;
		for (int i = 0; i < 48 * 8; ++i)
			samples.push_back((char)(i * 2654435761u >> 11));
		static const struct
		{
			std::string format;
			std::string plain;
			DataType type;
			const char* why;
		} cases[] = {
			{Extensible(1, 1, 8000, 8), Format(1, 1, 8000, 8), SINT_8, "8-bit: unsigned in the file, flipped"},
			{Extensible(1, 2, 44100, 16, 16, 0x3), Format(1, 2, 44100, 16), SINT_16, "16-bit stereo"},
			{Extensible(1, 6, 48000, 24, 24, 0x3F), Format(1, 6, 48000, 24), SINT_24, "24-bit 5.1"},
			{Extensible(1, 3, 48000, 24, 20), Format(1, 3, 48000, 24), SINT_24,
				"20 valid bits in 24: the container's type, the bytes as they are"},
			{Extensible(1, 8, 96000, 32, 32, 0x63F), Format(1, 8, 96000, 32), SINT_32, "32-bit 7.1"},
			{Extensible(1, 1, 8000, 32, 0xFFFF), Format(1, 1, 8000, 32), SINT_32, "valid bits beyond the container are ignored"},
			{Extensible(1, 1, 8000, 12), Format(1, 1, 8000, 12), SINT_8, "a 12-bit container is read as the plain tag reads it"},
			{Extensible(3, 2, 44100, 32, 32, 0x3), Format(3, 2, 44100, 32), FLOAT, "float"},
			{Extensible(3, 1, 8000, 64), Format(3, 1, 8000, 64), DOUBLE, "double"},
			{Extensible(1, 1, 8000, 64), Format(1, 1, 8000, 64), SINT_64, "64-bit PCM"},
			{Extensible(1, 2, 8000, 16, 16, 0x3, GUID_TAIL, 0), Format(1, 2, 8000, 16), SINT_16,
				"an extension size of 0: the chunk's own size says the fields are there"},
			{Extensible(1, 2, 8000, 16) + std::string("\x01\x02", 2), Format(1, 2, 8000, 16), SINT_16,
				"bytes after the extension are ignored"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Audio plain, extensible(Str_8("keep"), 1, SINT_8, 1, 0);
			ASSERT_TRUE(Decode(WaveOf(c.plain, samples), plain));
			ASSERT_TRUE(Decode(WaveOf(c.format, samples), extensible));
			EXPECT_EQ(extensible.GetDataType(), c.type);
			EXPECT_EQ(extensible.GetDataType(), plain.GetDataType());
			EXPECT_EQ(extensible.GetChannels(), plain.GetChannels());
			EXPECT_EQ(extensible.GetSampleRate(), plain.GetSampleRate());
			EXPECT_EQ(extensible.GetFrameCount(), plain.GetFrameCount());
			EXPECT_EQ(Bytes(extensible, extensible.GetSize()), Bytes(plain, plain.GetSize()));
			EXPECT_EQ(Bytes(extensible.GetPeak(), extensible.GetByteDepth()), Bytes(plain.GetPeak(), plain.GetByteDepth()));
			EXPECT_EQ(Text(extensible.GetId()), "keep");
		}
		ExpectNoErrors();
	}

	// The file route reads an extensible wave itself rather than leaving it to
	// the decoder, and leaves one it refuses without touching the audio.
	TEST_F(WAVTest, TheFileRouteReadsExtensibleWavesItself)
	{
		std::string samples(internal::WAVE_SPLIT_SIZE + 36, '\x11');
		static const struct
		{
			std::string bytes;
			bool taken;
			const char* why;
		} cases[] = {
			{WaveOf(Extensible(1, 6, 48000, 24, 24, 0x3F), samples), true, "24-bit 5.1, by several threads"},
			{WaveOf(Extensible(3, 2, 44100, 32), samples.substr(0, 800)), true, "float"},
			{WaveOf(Extensible(1, 2, 44100, 16).substr(0, 39), samples.substr(0, 8)), false, "one byte short"},
			{WaveOf(Extensible(2, 2, 44100, 16), samples.substr(0, 8)), false, "a compression"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Put("route.wav", c.bytes);
			File file(Str_8("route.wav"), READ, OPEN);
			Audio audio(Str_8("kept"), 8000, SINT_16, 1, 2);
			ASSERT_EQ(internal::LoadWave(file, audio), c.taken);
			EXPECT_EQ(Text(audio.GetId()), "kept");
			EXPECT_EQ(audio.GetDataType(), c.taken ? (c.why[0] == 'f' ? FLOAT : SINT_24) : SINT_16);
		}
		ExpectNoErrors();
	}

	TEST_F(WAVTest, UnsupportedDepthsFailWithoutARecord)
	{
		for (UInt_16 bits : {0, 7, 40, 48, 56, 72, 2064})
		{
			Audio out(Str_8("before"), 8000, SINT_16, 1, 2);
			EXPECT_FALSE(Decode(Wave(1, 1, 8000, bits, "xxxxxxxxxx"), out)) << bits << " bits";
			EXPECT_EQ(out.GetDataType(), SINT_16);
			EXPECT_EQ(out.GetFrameCount(), 2u);
		}
		ExpectNoErrors();
	}

	TEST_F(WAVTest, ContainerFailuresComeWithTheReadersOwnRecordFirst)
	{
		Audio out;
		EXPECT_FALSE(Decode("not a wave file", out));
		EXPECT_EQ(Messages(), (std::vector<std::string>{"Data is not in RIFF format.", "Data is not in WAVE format."}));
		EXPECT_EQ(Text(Errors()[0].GetTags()[2]), "RIFF");

		// A data chunk cut short is dropped, so the wave has none.
		Seen().clear();
		std::string bytes = Riff("WAVE", Chunk("fmt ", Format(1, 1, 8000, 16))) + "data" + LEBytes(1000, 4) + "abc";
		EXPECT_FALSE(Decode(bytes, out));
		EXPECT_EQ(Messages(),
			(std::vector<std::string>{"RIFF chunk runs past the end of the data.", "Wave does not have a data chunk."}));

		// Whole chunks before a cut-off one still decode.
		Seen().clear();
		bytes = Wave(1, 1, 8000, 16, std::string("\x07\x00", 2)) + "LIST" + LEBytes(50, 4);
		EXPECT_TRUE(Decode(bytes, out));
		EXPECT_EQ(out.PeakAsSInt_16(), 7);
		EXPECT_EQ(Messages(), (std::vector<std::string>{"RIFF chunk runs past the end of the data."}));
	}

	// Loading a file reads a well-formed wave straight from the file and leaves
	// every other one to the decoder: either way the audio and the records must
	// be those of decoding the file's bytes.
	TEST_F(WAVTest, LoadingAFileGivesWhatDecodingItsBytesGives)
	{
		std::string many;
		for (int i = 0; i < 100; ++i)
			many += Chunk("junk", "");
		std::string s24("\x01\x02\x80\x05\x00\x00\xff\xff\x7f", 9);
		// Varied samples, their largest value at neither end.
		std::string varied(70001, '\0');
		for (std::size_t i = 0; i < varied.size(); ++i)
			varied[i] = (char)(i * 2654435761u >> 13);
		varied[40001] = '\x7f';
		// Samples from the size on that several threads read, and one more
		// than whole 24-bit 5.1 frames, whose frames are 18 bytes. One byte
		// near the end is the top byte of the largest sample of every type
		// read from it, so that the peak is that of a block far from the first.
		std::string large(internal::WAVE_SPLIT_SIZE + 17, '\0');
		for (std::size_t i = 0; i < large.size(); ++i)
			large[i] = (char)(i * 2654435761u >> 17 & 0x3f);
		large[(large.size() - 40) / 12 * 12 + 11] = '\x7f';
		// Float samples of the size whose copy from memory streams past the
		// caches, while the file route reads them in blocks: the largest near the end.
		std::string streamed(internal::STREAMING_COPY_SIZE + 8, '\0');
		for (std::size_t i = 0; i < streamed.size(); ++i)
			streamed[i] = (char)(i * 2654435761u >> 17 & 0x3f);
		streamed[streamed.size() - 41] = '\x7f';
		// Negative floats but for a -0 and, later, a +0: the peak is the zero
		// seen first, whatever order a faster path takes them in.
		std::string zeros;
		for (int i = 0; i < 64; ++i)
		{
			float v = i == 5 ? -0.0f : i == 16 ? 0.0f : -1.0f;
			zeros.append((const char*)&v, 4);
		}
		static const struct
		{
			std::string bytes;
			const char* why;
		} cases[] = {
			{Wave(1, 1, 8000, 8, std::string("\x80\xff\x00\x10\x7f", 5)), "8-bit, odd data size"},
			{Wave(1, 3, 48000, 24, s24), "24-bit"},
			{Wave(3, 1, 8000, 32, std::string(12, '\x40')), "float"},
			{Wave(1, 2, 8000, 16, varied), "16-bit over more than one block, a partial frame"},
			{Wave(3, 1, 8000, 32, varied), "float over more than one block"},
			{Wave(1, 1, 8000, 8, varied), "8-bit over more than one block"},
			{Wave(1, 6, 48000, 24, large), "24-bit 5.1 read by several threads, a partial frame"},
			{Wave(1, 2, 44100, 8, large.substr(0, internal::WAVE_SPLIT_SIZE)), "8-bit stereo at the size read by threads"},
			{Wave(3, 1, 8000, 32, large), "float read by several threads"},
			{Wave(3, 2, 48000, 32, streamed), "stereo float whose copy from memory streams"},
			{Wave(3, 1, 8000, 32, zeros), "float, -0 before +0"},
			{Wave(3, 1, 8000, 32, std::string(internal::WAVE_SPLIT_SIZE, '\0') + zeros),
				"float read by several threads, +0 first, then -0 in the last block"},
			{Riff("WAVE", Chunk("data", std::string("\x10\x00\x20\x00", 4)) + Chunk("fmt ", Format(1, 1, 100, 16))),
				"format after data"},
			{Riff("WAVE", Chunk("fmt ", Format(1, 1, 100, 16)) + many + Chunk("data", std::string(4, '\x02'))),
				"very many chunks"},
			{Wave(1, 1, 8000, 16, std::string(6, '\x03')) + "LI", "a cut-off chunk header"},
			{Riff("WAVE", Chunk("fmt ", Format(1, 1, 100, 16))) + "data" + LEBytes(99, 4) + "ab", "a cut-off data chunk"},
			{Wave(2, 1, 8000, 16, "xx"), "a compression"},
			{WaveOf(Extensible(1, 6, 48000, 24, 24, 0x3F), large), "extensible 24-bit 5.1 read by several threads"},
			{WaveOf(Extensible(3, 2, 44100, 32, 32, 0x3), varied), "extensible float over more than one block"},
			{WaveOf(Extensible(1, 1, 8000, 8), std::string("\x80\xff\x00", 3)), "extensible 8-bit"},
			{WaveOf(Extensible(1, 2, 8000, 16) + "xyz", std::string(8, '\x05')), "extensible with bytes after its fields"},
			{WaveOf(Extensible(1, 2, 8000, 16).substr(0, 39), "xxxx"), "an extensible chunk one byte short"},
			{WaveOf(Extensible(2, 2, 8000, 16), "xxxx"), "an extensible compression"},
			{WaveOf(Extensible(1, 2, 8000, 16, 16, 0, GUID_TAIL.substr(0, 13) + "\x00"), "xxxx"), "another GUID family"},
			{Wave(1, 1, 8000, 40, "xxxxx"), "an unsupported depth"},
			{Riff("WAVX", ""), "another form"},
			{"RIFF", "not even a header"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Seen().clear();
			Audio decoded;
			decoded.SetId("file");
			Serializer<UInt_64> in = Over(c.bytes);
			DecodeWAV(nullptr, in, &decoded);
			std::vector<std::string> decodeRecords = Messages();

			Put("file.wav", c.bytes);
			Seen().clear();
			Audio loaded(Str_8("file.wav"));
			EXPECT_EQ(Messages(), decodeRecords);
			EXPECT_EQ(Text(loaded.GetId()), "file");
			EXPECT_EQ(loaded.GetDataType(), decoded.GetDataType());
			EXPECT_EQ(loaded.GetSampleRate(), decoded.GetSampleRate());
			EXPECT_EQ(loaded.GetChannels(), decoded.GetChannels());
			EXPECT_EQ(loaded.GetFrameCount(), decoded.GetFrameCount());
			ASSERT_EQ(loaded.GetPeak() == nullptr, decoded.GetPeak() == nullptr);
			if (decoded.GetPeak())
			{
				EXPECT_EQ(Bytes(loaded, loaded.GetSize()), Bytes(decoded, decoded.GetSize()));
				EXPECT_EQ(Bytes(loaded.GetPeak(), loaded.GetByteDepth()), Bytes(decoded.GetPeak(), decoded.GetByteDepth()));
			}
		}
	}
}
