// The wave encoder, held to libsndfile and sox as readers of what it writes,
// and to the library's own decoder for the layouts it reads.

#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/WAV.h"

#include "io/audio/AudioSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace nqs;
using namespace nqs_test;

namespace
{
	using WAVEncodeTest = AudioTest;

	bool HaveSox()
	{
		return std::system("sox --version >/dev/null 2>&1") == 0;
	}

	const char* Name(DataType type)
	{
		switch (type)
		{
			case SINT_8:
				return "SINT_8";
			case SINT_16:
				return "SINT_16";
			case SINT_24:
				return "SINT_24";
			case SINT_32:
				return "SINT_32";
			case FLOAT:
				return "FLOAT";
			case DOUBLE:
				return "DOUBLE";
			default:
				return "other";
		}
	}

	// Samples that reach both ends of each integer type and, for float, values
	// past full scale, a negative zero and the smallest subnormal: a reader
	// that gives them back bit for bit was handed the samples as they are.
	Audio MakeAudio(DataType type, UInt_8 channels, UInt_64 frames, UInt_64 rate = 44100)
	{
		Audio audio(Str_8("tone"), rate, type, channels, frames);
		Byte* at = audio;
		UInt_64 count = audio.GetSampleCount();
		UInt_32 noise = 2463534242u + channels * 7919u + (UInt_32)type;
		for (UInt_64 i = 0; i < count; ++i)
		{
			noise ^= noise << 13;
			noise ^= noise >> 17;
			noise ^= noise << 5;
			switch (type)
			{
				case FLOAT:
				{
					static const float special[] = {-1.0f, 1.0f, -0.0f, 1.5f, std::numeric_limits<float>::denorm_min()};
					float v = i < 5 ? special[i] : ((float)(SInt_32)noise / 2147483648.0f);
					std::memcpy(at + i * 4, &v, 4);
					break;
				}
				case DOUBLE:
				{
					static const double special[] = {-1.0, 1.0, -0.0, -3.25, std::numeric_limits<double>::denorm_min()};
					double v = i < 5 ? special[i] : ((double)(SInt_32)noise / 2147483648.0 + 1e-12 * (double)i);
					std::memcpy(at + i * 8, &v, 8);
					break;
				}
				default:
				{
					UInt_8 depth = audio.GetByteDepth();
					// The lowest and highest values first, then noise.
					UInt_64 v = i == 0 ? (UInt_64)1 << (8 * depth - 1) : i == 1 ? ((UInt_64)1 << (8 * depth - 1)) - 1 : noise;
					for (UInt_8 b = 0; b < depth; ++b)
						at[i * depth + b] = (Byte)(v >> (8 * b));
					break;
				}
			}
		}
		return audio;
	}

	std::string Encode(const Audio& audio)
	{
		Serializer<UInt_64> out(LE);
		EXPECT_TRUE(EncodeWAV(Audio::GetCodec("wav"), out, &audio));
		return Bytes(out, out.Size());
	}

	UInt_64 Field(const std::string& bytes, std::size_t at, int size)
	{
		UInt_64 v = 0;
		for (int i = 0; i < size; ++i)
			v |= (UInt_64)(unsigned char)bytes.at(at + i) << (8 * i);
		return v;
	}

	// A wave's chunks as the test reads them: each id with where its data
	// starts and its size, after checking that every chunk and its pad byte
	// lie inside the declared container and that the container fills the file.
	struct Chunks
	{
		std::map<std::string, std::pair<std::size_t, std::size_t>> at;
		std::vector<std::string> order;
	};

	Chunks Walk(const std::string& file)
	{
		Chunks chunks;
		EXPECT_EQ(file.substr(0, 4), "RIFF");
		EXPECT_EQ(file.substr(8, 4), "WAVE");
		EXPECT_EQ(Field(file, 4, 4), file.size() - 8) << "the RIFF size counts every byte after it";
		EXPECT_EQ(file.size() % 2, 0u) << "a RIFF file ends on a word boundary";
		std::size_t at = 12;
		while (at + 8 <= file.size())
		{
			std::string id = file.substr(at, 4);
			std::size_t size = Field(file, at + 4, 4);
			chunks.at[id] = {at + 8, size};
			chunks.order.push_back(id);
			at += 8 + size;
			if (size % 2)
			{
				EXPECT_LT(at, file.size()) << id << ": an odd chunk is followed by its pad byte";
				if (at < file.size())
				{
					EXPECT_EQ(file[at], '\0') << id << ": the pad byte is zero";
				}
				++at;
			}
		}
		EXPECT_EQ(at, file.size()) << "the chunks fill the container exactly";
		return chunks;
	}

	// libsndfile reading from the encoded bytes in memory.
	struct Memory
	{
		const std::string* bytes;
		sf_count_t at;
	};

	sf_count_t MemoryLength(void* user)
	{
		return (sf_count_t)((Memory*)user)->bytes->size();
	}

	sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
	{
		Memory& m = *(Memory*)user;
		sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : (sf_count_t)m.bytes->size();
		m.at = base + offset;
		return m.at;
	}

	sf_count_t MemoryRead(void* ptr, sf_count_t count, void* user)
	{
		Memory& m = *(Memory*)user;
		sf_count_t size = (sf_count_t)m.bytes->size();
		sf_count_t left = m.at < size ? size - m.at : 0;
		sf_count_t n = count < left ? count : left;
		if (n > 0)
			std::memcpy(ptr, m.bytes->data() + m.at, (std::size_t)n);
		m.at += n;
		return n;
	}

	sf_count_t MemoryWrite(const void*, sf_count_t, void*)
	{
		return 0;
	}

	sf_count_t MemoryTell(void* user)
	{
		return ((Memory*)user)->at;
	}

	// What libsndfile made of a file: its header, and every sample as the raw
	// value of the source type (8-bit read as short and shifted back, 24-bit as
	// int shifted back), so that equality means bit for bit.
	struct SndRead
	{
		bool opened = false;
		SF_INFO info{};
		std::string samples;
		std::string error;
	};

	SndRead ReadWithSndfile(const std::string& file, DataType type)
	{
		SndRead read;
		SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
		Memory memory{&file, 0};
		SNDFILE* snd = sf_open_virtual(&io, SFM_READ, &read.info, &memory);
		if (!snd)
		{
			read.error = sf_strerror(nullptr);
			return read;
		}
		read.opened = true;
		sf_count_t count = read.info.frames * read.info.channels;
		if (count > 0)
			switch (type)
			{
				case SINT_8:
				case SINT_16:
				{
					std::vector<short> v((std::size_t)count);
					EXPECT_EQ(sf_read_short(snd, v.data(), count), count);
					for (short s : v)
					{
						if (type == SINT_8)
							read.samples.push_back((char)(s >> 8));
						else
							read.samples.append((const char*)&s, 2);
					}
					break;
				}
				case SINT_24:
				case SINT_32:
				{
					std::vector<int> v((std::size_t)count);
					EXPECT_EQ(sf_read_int(snd, v.data(), count), count);
					for (int s : v)
					{
						if (type == SINT_24)
							read.samples.append(LEBytes((UInt_64)(s >> 8), 3));
						else
							read.samples.append((const char*)&s, 4);
					}
					break;
				}
				case FLOAT:
				{
					std::vector<float> v((std::size_t)count);
					EXPECT_EQ(sf_read_float(snd, v.data(), count), count);
					read.samples.append((const char*)v.data(), v.size() * 4);
					break;
				}
				case DOUBLE:
				{
					std::vector<double> v((std::size_t)count);
					EXPECT_EQ(sf_read_double(snd, v.data(), count), count);
					read.samples.append((const char*)v.data(), v.size() * 8);
					break;
				}
				default:
					break;
			}
		sf_close(snd);
		return read;
	}

	int SndSubtype(DataType type)
	{
		switch (type)
		{
			case SINT_8:
				return SF_FORMAT_PCM_U8;
			case SINT_16:
				return SF_FORMAT_PCM_16;
			case SINT_24:
				return SF_FORMAT_PCM_24;
			case SINT_32:
				return SF_FORMAT_PCM_32;
			case FLOAT:
				return SF_FORMAT_FLOAT;
			default:
				return SF_FORMAT_DOUBLE;
		}
	}

	// The axes of the layout table; every combination is written and read back.
	const DataType TYPES[] = {SINT_8, SINT_16, SINT_24, SINT_32, FLOAT, DOUBLE};
	const struct
	{
		UInt_8 channels;
		UInt_32 mask;
		const char* why;
	} CHANNELS[] = {
		{1, 0x4, "mono: front centre"},
		{2, 0x3, "stereo: front left and right"},
		{3, 0, "no standard layout: no speakers named"},
		{6, 0x3F, "5.1"},
		{8, 0x63F, "7.1: the side pair instead of the back"},
	};
	const struct
	{
		UInt_64 frames;
		const char* why;
	} FRAMES[] = {
		{0, "an empty data chunk"},
		{1, "one frame"},
		{7, "odd: 8- and 24-bit samples of odd channel counts need a pad byte"},
		{1001, "odd and longer than any header"},
	};

	bool IsPlain(DataType type, UInt_8 channels)
	{
		return channels <= 2 && (type == SINT_8 || type == SINT_16);
	}

	TEST_F(WAVEncodeTest, EveryLayoutHasTheHeaderItsSamplesNeed)
	{
		for (DataType type : TYPES)
			for (const auto& ch : CHANNELS)
				for (const auto& fr : FRAMES)
				{
					SCOPED_TRACE(std::string(Name(type)) + ", " + std::to_string(ch.channels) + " channels (" + ch.why +
						"), " + std::to_string(fr.frames) + " frames (" + fr.why + ")");
					Audio audio = MakeAudio(type, ch.channels, fr.frames, 48000);
					std::string file = Encode(audio);
					Chunks chunks = Walk(file);
					bool isFloat = type == FLOAT || type == DOUBLE;
					std::vector<std::string> order = {"fmt ", "data"};
					if (isFloat)
						order.insert(order.begin() + 1, "fact");
					ASSERT_EQ(chunks.order, order);

					auto [fmt, fmtSize] = chunks.at["fmt "];
					UInt_64 bits = ToBitDepth(type);
					UInt_64 blockAlign = ch.channels * bits / 8;
					bool plain = IsPlain(type, ch.channels);
					EXPECT_EQ(fmtSize, plain ? 16u : 40u);
					EXPECT_EQ(Field(file, fmt, 2), plain ? 1u : 0xFFFEu) << "the format tag";
					EXPECT_EQ(Field(file, fmt + 2, 2), ch.channels);
					EXPECT_EQ(Field(file, fmt + 4, 4), 48000u);
					EXPECT_EQ(Field(file, fmt + 8, 4), 48000u * blockAlign) << "bytes per second";
					EXPECT_EQ(Field(file, fmt + 12, 2), blockAlign);
					EXPECT_EQ(Field(file, fmt + 14, 2), bits);
					if (!plain)
					{
						EXPECT_EQ(Field(file, fmt + 16, 2), 22u) << "the extension's size";
						EXPECT_EQ(Field(file, fmt + 18, 2), bits) << "every bit is valid";
						EXPECT_EQ(Field(file, fmt + 20, 4), ch.mask) << "the speaker mask";
						std::string guid = LEBytes(isFloat ? 3 : 1, 2) +
							std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);
						EXPECT_EQ(file.substr(fmt + 24, 16), guid) << "the PCM or IEEE-float sub-format";
					}
					if (isFloat)
					{
						auto [fact, factSize] = chunks.at["fact"];
						EXPECT_EQ(factSize, 4u);
						EXPECT_EQ(Field(file, fact, 4), fr.frames) << "the fact chunk counts frames";
					}

					auto [data, dataSize] = chunks.at["data"];
					ASSERT_EQ(dataSize, audio.GetSize());
					std::string expected = Bytes(audio, audio.GetSize());
					if (type == SINT_8)
						for (char& c : expected)
							c = (char)(c ^ 0x80);
					EXPECT_EQ(file.substr(data, dataSize), expected) << "the samples as they lie, 8-bit ones unsigned";
				}
	}

	TEST_F(WAVEncodeTest, LibsndfileReadsEveryLayoutBackToTheSourceSamples)
	{
		for (DataType type : TYPES)
			for (const auto& ch : CHANNELS)
				for (const auto& fr : FRAMES)
				{
					SCOPED_TRACE(std::string(Name(type)) + ", " + std::to_string(ch.channels) + " channels (" + ch.why +
						"), " + std::to_string(fr.frames) + " frames (" + fr.why + ")");
					Audio audio = MakeAudio(type, ch.channels, fr.frames);
					SndRead read = ReadWithSndfile(Encode(audio), type);
					ASSERT_TRUE(read.opened) << read.error;
					EXPECT_EQ(read.info.format & SF_FORMAT_TYPEMASK,
						IsPlain(type, ch.channels) ? SF_FORMAT_WAV : SF_FORMAT_WAVEX);
					EXPECT_EQ(read.info.format & SF_FORMAT_SUBMASK, SndSubtype(type));
					EXPECT_EQ(read.info.channels, ch.channels);
					EXPECT_EQ(read.info.samplerate, 44100);
					EXPECT_EQ((UInt_64)read.info.frames, fr.frames);
					EXPECT_TRUE(read.samples == Bytes(audio, audio.GetSize())) << "samples differ";
				}
	}

	// Plain and extensible alike: every layout the encoder writes, the decoder
	// and the file route read back to the same audio.
	TEST_F(WAVEncodeTest, TheDecoderReadsEveryLayoutBackToTheSameAudio)
	{
		for (DataType type : TYPES)
			for (const auto& ch : CHANNELS)
				for (const auto& fr : FRAMES)
				{
					SCOPED_TRACE(std::string(Name(type)) + ", " + std::to_string(ch.channels) + " channels (" + ch.why +
						"), " + std::to_string(fr.frames) + " frames (" + fr.why + ")");
					Audio audio = MakeAudio(type, ch.channels, fr.frames, 22050);
					std::string file = Encode(audio);
					Serializer<UInt_64> in = Over(file);
					Audio back;
					ASSERT_TRUE(DecodeWAV(Audio::GetCodec("wav"), in, &back));
					EXPECT_EQ(back.GetDataType(), type);
					EXPECT_EQ(back.GetChannels(), ch.channels);
					EXPECT_EQ(back.GetSampleRate(), 22050u);
					EXPECT_EQ(back.GetFrameCount(), fr.frames);
					EXPECT_EQ(Bytes(back, back.GetSize()), Bytes(audio, audio.GetSize()));

					Put("back.wav", file);
					Audio loaded(Str_8("back.wav"));
					EXPECT_EQ(loaded.GetDataType(), type);
					EXPECT_EQ(loaded.GetChannels(), ch.channels);
					EXPECT_EQ(loaded.GetFrameCount(), fr.frames);
					EXPECT_EQ(Bytes(loaded, loaded.GetSize()), Bytes(audio, audio.GetSize()));
				}
		ExpectNoErrors();
	}

	TEST_F(WAVEncodeTest, SoxReadsTheHeaderAndTheSamples)
	{
		if (!HaveSox())
			GTEST_SKIP() << "sox is not installed";
		static const struct
		{
			DataType type;
			UInt_8 channels;
			UInt_64 frames;
			const char* bits;
			const char* encoding;
			const char* why;
		} cases[] = {
			{SINT_8, 1, 7, "8", "Unsigned Integer PCM", "plain tag, odd data chunk with its pad byte"},
			{SINT_16, 2, 1000, "16", "Signed Integer PCM", "plain tag"},
			{SINT_16, 3, 11, "16", "Signed Integer PCM", "extensible for three channels, no speaker mask"},
			{SINT_24, 6, 101, "24", "Signed Integer PCM", "extensible 5.1, odd data chunk"},
			{SINT_32, 8, 64, "32", "Signed Integer PCM", "extensible 7.1"},
			{FLOAT, 2, 500, "32", "Floating Point PCM", "extensible float with a fact chunk"},
			{DOUBLE, 1, 9, "64", "Floating Point PCM", "extensible double"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Audio audio = MakeAudio(c.type, c.channels, c.frames, 96000);
			Put("sox.wav", Encode(audio));
			// One field per call: sox --i prints only the last it is asked for. Its
			// warning on extensible float files ("missing extended part of fmt
			// chunk": it looks for a second extension after the first) is not ours.
			std::string info;
			for (const char* field : {"-c", "-r", "-b", "-s", "-e"})
			{
				std::string command = std::string("sox --i ") + field + " sox.wav > info.txt 2>/dev/null";
				ASSERT_EQ(std::system(command.c_str()), 0) << field;
				info += Get("info.txt");
			}
			std::string expected = std::to_string(c.channels) + "\n96000\n" + c.bits + "\n" + std::to_string(c.frames) +
				"\n" + c.encoding + "\n";
			EXPECT_EQ(info, expected);

			// sox gives integer samples back in their own width and encoding.
			if (c.type == FLOAT || c.type == DOUBLE)
				continue;
			ASSERT_EQ(std::system("sox sox.wav -t raw out.raw 2>/dev/null"), 0);
			std::string expectedRaw = Bytes(audio, audio.GetSize());
			if (c.type == SINT_8)
				for (char& s : expectedRaw)
					s = (char)(s ^ 0x80);
			EXPECT_TRUE(Get("out.raw") == expectedRaw) << "samples differ";
		}
	}

	TEST_F(WAVEncodeTest, ExportWritesAWaveThatLoadsBack)
	{
		Audio audio = MakeAudio(SINT_16, 2, 333, 8000);
		ASSERT_TRUE(audio.Export("out.wav"));
		ExpectNoErrors();
		EXPECT_EQ(Get("out.wav"), Encode(audio));
		Audio back(Str_8("out.wav"));
		EXPECT_EQ(Text(back.GetId()), "out");
		EXPECT_EQ(back.GetDataType(), SINT_16);
		EXPECT_EQ(back.GetFrameCount(), 333u);
		EXPECT_EQ(Bytes(back, back.GetSize()), Bytes(audio, audio.GetSize()));
	}

	TEST_F(WAVEncodeTest, WhatAWaveCannotHoldIsRefusedAndNothingIsWritten)
	{
		static const struct
		{
			DataType type;
			UInt_8 channels;
			UInt_64 rate;
			const char* msg;
			const char* why;
		} cases[] = {
			{SINT_64, 1, 8000, "Wave cannot hold samples of type SINT_64.", "no reader takes 64-bit PCM"},
			{UINT_64, 1, 8000, "Wave cannot hold samples of type UINT_64.", "too wide, and unsigned"},
			{LDOUBLE, 2, 8000, "Wave cannot hold samples of type LDOUBLE.", "no 128-bit float in a wave"},
			{UINT_32, 2, 8000, "Wave cannot hold samples of type UINT_32.", "would come back signed"},
			{UINT_24, 2, 8000, "Wave cannot hold samples of type UINT_24.", "would come back signed"},
			{UINT_16, 2, 8000, "Wave cannot hold samples of type UINT_16.", "would come back signed"},
			{UINT_8, 1, 8000, "Wave cannot hold samples of type UINT_8.", "would come back as SINT_8"},
			{SINT_16, 2, 0, "Wave cannot hold a sample rate of 0 Hz with 4-byte frames.",
				"libsndfile and sox open no wave without a rate"},
			{SINT_16, 1, 0x100000000, "Wave cannot hold a sample rate of 4294967296 Hz with 2-byte frames.",
				"the rate field has 32 bits"},
			{SINT_8, 1, 0x100000000, "Wave cannot hold a sample rate of 4294967296 Hz with 1-byte frames.",
				"even where the byte rate fits"},
			{SINT_16, 2, 1073741824, "Wave cannot hold a sample rate of 1073741824 Hz with 4-byte frames.",
				"the byte rate, 2^32, has 32 bits"},
			{DOUBLE, 255, 2105377, "Wave cannot hold a sample rate of 2105377 Hz with 2040-byte frames.",
				"one past the largest byte rate of the widest frame"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Seen().clear();
			Audio audio(Str_8("a"), c.rate, c.type, c.channels, 3);
			std::memset((Byte*)audio, 0, audio.GetSize());
			Serializer<UInt_64> out(BE, (const Byte*)"keep", 4, 1);
			EXPECT_FALSE(EncodeWAV(Audio::GetCodec("wav"), out, &audio));
			ExpectOneError("EncodeWAV", 0, c.msg);
			EXPECT_EQ(Bytes(out, out.Size()), "keep") << "the output stays as it was";
			EXPECT_EQ(out.GetOffset(), 1u);
			EXPECT_EQ(out.GetEndianness(), BE);

			Seen().clear();
			EXPECT_FALSE(audio.Export("refused.wav"));
			EXPECT_EQ(Errors().size(), 1u);
			EXPECT_FALSE(std::filesystem::exists("refused.wav")) << "no file is touched";
		}

		// The largest byte rate of the widest frame is still written.
		Audio widest(Str_8("a"), 2105376, DOUBLE, 255, 1);
		std::memset((Byte*)widest, 0, widest.GetSize());
		Seen().clear();
		EXPECT_EQ(Field(Encode(widest), 28, 4), 2105376u * 2040u);
		ExpectNoErrors();
	}

	TEST_F(WAVEncodeTest, AnAudioWithoutChannelsIsRefused)
	{
		const struct
		{
			Audio audio;
			const char* why;
		} cases[] = {
			{Audio(), "a default audio"},
			{Audio(Str_8("a"), 8000, SINT_16, 0, 10), "built without channels: the constructor leaves it empty"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Seen().clear();
			Serializer<UInt_64> out(LE);
			EXPECT_FALSE(EncodeWAV(nullptr, out, &c.audio));
			ExpectOneError("EncodeWAV", 0, "Audio without channels cannot be encoded as a wave.");
			EXPECT_EQ(out.Size(), 0u);
		}
	}

	TEST_F(WAVEncodeTest, SamplesBeyondTheFourGibibytesARiffFileCountsAreRefused)
	{
		// The largest data chunk: the RIFF size, 2^32 - 1, less the 36 other
		// bytes it counts in a plain 8-bit file, and less the pad byte an odd
		// size needs. The audio's samples are never touched, so it costs its
		// address space, not memory (under AddressSanitizer, about half a
		// gigabyte of shadow while one is freed).
		const UInt_64 largest = 0xFFFFFFFFull - 36 - 1;
		static const struct
		{
			DataType type;
			UInt_8 channels;
			UInt_64 frames;
			const char* msg;
			const char* why;
		} cases[] = {
			{SINT_8, 1, largest + 1, "Audio of 4294967259 1-byte frames is larger than a wave holds.",
				"one byte past the largest data chunk"},
			{SINT_8, 1, 0x100000000, "Audio of 4294967296 1-byte frames is larger than a wave holds.",
				"the data chunk's own size field overflows"},
			{FLOAT, 1, 0x3FFFFFF0, "Audio of 1073741808 4-byte frames is larger than a wave holds.",
				"the float header and fact chunk leave fewer bytes for samples"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Seen().clear();
			Audio audio(Str_8("a"), 8000, c.type, c.channels, c.frames);
			ASSERT_NE((const Byte*)audio, nullptr);
			Serializer<UInt_64> out(LE);
			EXPECT_FALSE(EncodeWAV(nullptr, out, &audio));
			ExpectOneError("EncodeWAV", 0, c.msg);
			EXPECT_EQ(out.Size(), 0u);
		}
	}
}
