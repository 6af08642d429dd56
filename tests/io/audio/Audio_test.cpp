#include "nqs/DataType.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/File.h"
#include "nqs/io/audio/AudioCodec.h"
#include "nqs/io/audio/WAV.h"

#include "io/audio/AudioSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/resource.h>

using namespace nqs;
using namespace nqs_test;

namespace
{
	using AudioCodecTest = AudioTest;
	using AudioBufferTest = AudioTest;
	using AudioFileTest = AudioTest;

	TEST(DataType, DepthsAndTheTypeOfABitDepth)
	{
		// The values 13 and 255 match none of the types listed and must report a depth of 0.
		// Audio's constructors refuse such a type, as a later test shows with 99.
		static const struct
		{
			DataType type;
			UInt_8 bytes;
		} depths[] = {
			{LDOUBLE, 16}, {DOUBLE, 8}, {SINT_64, 8}, {UINT_64, 8}, {FLOAT, 4}, {SINT_32, 4}, {UINT_32, 4},
			{SINT_24, 3}, {UINT_24, 3}, {SINT_16, 2}, {UINT_16, 2}, {SINT_8, 1}, {UINT_8, 1}, {(DataType)13, 0},
			{(DataType)255, 0},
		};
		for (const auto& d : depths)
		{
			EXPECT_EQ(ToByteDepth(d.type), d.bytes) << (int)d.type;
			EXPECT_EQ(ToBitDepth(d.type), d.bytes * 8) << (int)d.type;
		}

		// The bit depth is rounded down to whole bytes, so 23 bits count as 16 and 31 as 24.
		// Anything below one byte or above four falls back to SINT_8.
		static const struct
		{
			UInt_16 bits;
			DataType type;
		} fromBits[] = {
			{0, SINT_8}, {7, SINT_8}, {8, SINT_8}, {15, SINT_8}, {16, SINT_16}, {23, SINT_16}, {24, SINT_24},
			{31, SINT_24}, {32, SINT_32}, {39, SINT_32}, {40, SINT_8}, {64, SINT_8}, {65535, SINT_8},
		};
		for (const auto& f : fromBits)
			EXPECT_EQ(FromAudioBitDepth(f.bits), f.type) << f.bits << " bits";
	}

	TEST_F(AudioCodecTest, StartUpRegistersWaveThenNqaAndRefusesASecondCodecForAnExtension)
	{
		const AudioCodec* wav = Audio::GetCodec("wav");
		const AudioCodec* nqa = Audio::GetCodec(Str_8::Hash_64("nqa"));
		ASSERT_NE(wav, nullptr);
		ASSERT_NE(nqa, nullptr);
		// The pointer comparison holds only while codecs lie next to each other in the order they
		// were added.
		EXPECT_EQ(nqa, wav + 1) << "registered in this order";
		EXPECT_EQ(Text(wav->GetId()), "Waveform Audio");
		EXPECT_EQ(Text(nqa->GetId()), "Nadir Quell Audio");
		EXPECT_EQ(Text(nqa->GetExt()), "nqa");
		EXPECT_EQ(wav->GetHashExt(), Str_8::Hash_64("wav"));
		EXPECT_EQ(wav->GetEndianness(), LE);
		EXPECT_FALSE(Audio::HasCodec("WAV")) << "extensions match case-sensitively";
		EXPECT_EQ(Audio::GetCodec("mp3"), nullptr);

		// A second codec for a taken extension is turned down through the return value alone; no
		// error record is raised.
		EXPECT_FALSE(Audio::AddCodec(AudioCodec("Other", "wav", BE, nullptr, nullptr)));
		EXPECT_EQ(Text(Audio::GetCodec("wav")->GetId()), "Waveform Audio") << "the first codec stays";
		ExpectNoErrors();
	}

	TEST_F(AudioCodecTest, MissingCallbacksFailWithARecordAndMovesEmptyTheSource)
	{
		// BE is chosen because an emptied codec reports LE, so the check after the move can tell a
		// reset from a value left behind.
		AudioCodec none("Silent", "sil", BE, nullptr, nullptr);
		Serializer<UInt_64> bytes(LE);
		Audio audio;
		EXPECT_FALSE(none.Encode(bytes, &audio));
		ExpectOneError("Encode", 0, "Encoding is not supported for the Silent format.");
		Seen().clear();
		EXPECT_FALSE(none.Decode(bytes, &audio));
		ExpectOneError("Decode", 0, "Decoding is not supported for the Silent format.");

		AudioCodec copy(none);
		EXPECT_EQ(copy.GetEndianness(), BE);
		// The source is read after the move on purpose: it must be back in the state of a default
		// codec, with a hash of 0.
		AudioCodec moved(std::move(copy));
		EXPECT_EQ(Text(moved.GetExt()), "sil");
		EXPECT_EQ(copy.GetHashExt(), 0u);
		EXPECT_EQ(copy.GetEndianness(), LE);
		AudioCodec fresh;
		EXPECT_EQ(fresh.GetHashExt(), 0u);
		EXPECT_EQ(fresh.GetId().Size(), 0u);
	}

	TEST_F(AudioBufferTest, RawSamplesGiveFramesLengthAndAnExactCopy)
	{
		// A frame is 2 channels * 2 bytes = 4 bytes, so 10 bytes hold two frames and the last two
		// bytes are dropped. At 100 frames per second that lasts 0.02 seconds.
		const Byte bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
		Serializer<UInt_64> ser(LE, bytes, 10, 0);
		Vector<Byte> vec(bytes, 10, 5);
		Array<Byte> arr(bytes, 10);
		Audio fromSer(Str_8("s"), 100, SINT_16, 2, ser);
		Audio fromVec(Str_8("v"), 100, SINT_16, 2, vec);
		Audio fromArr(Str_8("a"), 100, SINT_16, 2, arr);
		for (const Audio* a : {&fromSer, &fromVec, &fromArr})
		{
			EXPECT_EQ(a->GetFrameCount(), 2u) << "10 bytes / 2 channels / 2 bytes";
			EXPECT_FLOAT_EQ(a->GetLength(), 0.02f);
			EXPECT_EQ(a->GetSampleCount(), 4u);
			EXPECT_EQ(a->GetFrameSize(), 4u);
			EXPECT_EQ(a->GetBitDepth(), 16u);
			EXPECT_EQ(Bytes(*a, a->GetSize()), Bytes(bytes, 8));
			EXPECT_EQ(a->GetFrame(1), (const Byte*)*a + 4);
		}

		const Byte second100[100] = {};
		Audio second(Str_8("x"), 100, SINT_8, 1, 100, second100);
		EXPECT_EQ(second.GetLength(), 1.0f);
		// A sample rate of 0 must give an infinite length, so code that uses the length cannot
		// assume it is finite.
		Audio noRate(Str_8("x"), 0, SINT_8, 1, 3, bytes);
		EXPECT_EQ(noRate.GetLength(), std::numeric_limits<float>::infinity());
		ExpectNoErrors();
	}

	TEST_F(AudioBufferTest, LayoutsThatHoldNoSamplesGiveAnEmptyAudioWithARecord)
	{
		Array<Byte> bytes(8);
		Audio noChannels(Str_8("n"), 100, SINT_16, 0, bytes);
		ExpectOneError("Audio", 0, "Audio needs at least one channel and a data type with a byte depth.");
		EXPECT_EQ((const Byte*)noChannels, nullptr);
		EXPECT_EQ(noChannels.GetFrameCount(), 0u);
		// The id is kept although the layout was refused, so the empty audio can still be
		// identified.
		EXPECT_EQ(Text(noChannels.GetId()), "n");

		Seen().clear();
		Audio noDepth(Str_8("n"), 100, (DataType)99, 2, 4);
		ExpectOneError("Audio", 0, "Audio needs at least one channel and a data type with a byte depth.");
		EXPECT_EQ(noDepth.GetPeak(), nullptr);

		Seen().clear();
		// The byte size would be this frame count * 255 channels * 8 bytes, far beyond 64 bits.
		// Without the refusal the product would wrap around to a much smaller size.
		Audio huge(Str_8("h"), 100, DOUBLE, 255, std::numeric_limits<UInt_64>::max() / 100);
		ExpectOneError("Audio", 0, "Audio of 184467440737095516 frames is too large.");
		EXPECT_EQ((const Byte*)huge, nullptr);
	}

	TEST_F(AudioBufferTest, CopiesAreDeepMovesAndReleasesEmptyTheSource)
	{
		const Byte bytes[4] = {1, 2, 3, 4};
		// This peak is not taken from the samples, so finding it in a copy proves that it was
		// carried over and not computed again.
		const Byte top[2] = {9, 8};
		Audio audio(Str_8("song"), 48000, SINT_16, 1, 2, bytes);
		audio.SetPeak(2, top);
		EXPECT_TRUE(audio.HasType("Audio"));
		EXPECT_TRUE(audio.HasType("Resource"));

		Audio copy(audio);
		EXPECT_NE((const Byte*)copy, (const Byte*)audio);
		EXPECT_EQ(Bytes(copy, 4), Bytes(bytes, 4));
		EXPECT_EQ(Bytes(copy.GetPeak(), 2), Bytes(top, 2)) << "the peak is copied";
		EXPECT_EQ(Text(copy.GetId()), "song");

		// The caller owns the object Clone returns, so it goes straight into a unique_ptr.
		std::unique_ptr<Resource> clone(audio.Clone());
		Audio* asAudio = dynamic_cast<Audio*>(clone.get());
		ASSERT_NE(asAudio, nullptr) << "the clone of an audio is an audio";
		EXPECT_EQ(Bytes(*asAudio, 4), Bytes(bytes, 4));

		Audio moved(std::move(copy));
		EXPECT_EQ(Bytes(moved, 4), Bytes(bytes, 4));
		EXPECT_EQ((const Byte*)copy, nullptr);
		// A moved-from audio reports the depth of its FLOAT type, while a released or default one
		// reports 0 for the same type.
		EXPECT_EQ(copy.GetByteDepth(), 4u) << "the byte depth of FLOAT";
		EXPECT_EQ(copy.GetDataType(), FLOAT);
		EXPECT_EQ(copy.GetFrameCount(), 0u);
		EXPECT_FALSE(copy.IsValid());

		// An audio without buffers copies and moves without reading them.
		Audio emptyCopy(copy);
		EXPECT_EQ(emptyCopy.GetPeak(), nullptr);
		emptyCopy = moved;
		EXPECT_EQ(Bytes(emptyCopy.GetPeak(), 2), Bytes(top, 2));
		Audio& same = emptyCopy;
		// Moving an audio onto itself must not free the buffers it is about to take; the two
		// frames have to survive.
		emptyCopy = std::move(same);
		EXPECT_EQ(emptyCopy.GetFrameCount(), 2u);

		moved.Release();
		EXPECT_EQ(moved.GetByteDepth(), 0u);
		EXPECT_EQ(moved.GetDataType(), FLOAT);
		EXPECT_EQ(moved.GetSampleRate(), 0u);
		EXPECT_EQ(moved.GetPeak(), nullptr);
		EXPECT_EQ(Text(moved.GetId()), "song") << "the id stays";

		Audio none;
		EXPECT_EQ(none.GetByteDepth(), 0u);
		EXPECT_EQ(none.GetDataType(), FLOAT);
		EXPECT_FALSE(none.IsValid());
		ExpectNoErrors();
	}

	TEST_F(AudioFileTest, MissingCodecsAreReportedByExtension)
	{
		Put("song.WAV", Wave(1, 1, 8000, 16, "ab"));
		Audio upper(Str_8("song.WAV"));
		ExpectOneError("Audio", 0, "Codec not found for file extension, \"WAV\".");
		EXPECT_EQ(Text(upper.GetId()), "song");
		EXPECT_EQ((const Byte*)upper, nullptr);

		Seen().clear();
		Put("noext", "x");
		Audio bare(Str_8("noext"));
		ExpectOneError("Audio", 0, "Codec not found for file extension, \"noext\".");

		Seen().clear();
		EXPECT_FALSE(upper.Export("out.mp3"));
		ExpectOneError("Export", 0, "Codec not found for file extension, \"mp3\".");

		Seen().clear();
		Audio audio(Str_8("a"), 8000, SINT_64, 1, 1);
		EXPECT_FALSE(audio.Export("out.wav"));
		ExpectOneError("EncodeWAV", 0, "Wave cannot hold samples of type SINT_64.");
		EXPECT_FALSE(std::filesystem::exists("out.wav")) << "a refusing encoder touches no file";
	}

	TEST_F(AudioFileTest, MissingFilesAndRejectedFilesLeaveAnAudioWithItsIdOnly)
	{
		Audio missing(Str_8("gone.wav"), SINT_16);
		EXPECT_EQ(Text(missing.GetId()), "gone");
		EXPECT_EQ((const Byte*)missing, nullptr);
		EXPECT_EQ(missing.GetDataType(), FLOAT) << "an audio without buffers converts to nothing";
		// The missing file leaves a record of its own, and the decoder, which still runs, adds the
		// last one. The assertion also keeps back() from being called on an empty list.
		ASSERT_GE(Errors().size(), 2u);
		EXPECT_EQ(Text(Errors().back().GetMsg()), "Data is not in WAVE format.");

		Seen().clear();
		Put("old.nqa", LEBytes(1, 4) + LEBytes(0, 4) + LEBytes(1, 4) + std::string(40, '\0'));
		Audio old(Str_8("old.nqa"));
		ExpectOneError("DecodeNQA", 0, "Incompatible audio file version.");
		EXPECT_EQ(Text(old.GetId()), "old");
		EXPECT_EQ(old.GetPeak(), nullptr);
	}

	TEST_F(AudioFileTest, LoadingWithATypeConvertsTheDecodedSamples)
	{
		// The cast turns -32767 into its 16-bit pattern, 32769, which is stored as the bytes 01
		// 80.
		Put("tone.wav", Wave(1, 1, 8000, 16, LEBytes(16384, 2) + LEBytes((UInt_16)-32767, 2)));
		Audio audio(Str_8("tone.wav"), SINT_8);
		ExpectNoErrors();
		EXPECT_EQ(audio.GetDataType(), SINT_8);
		EXPECT_EQ((SInt_8)audio[0], 63);
		EXPECT_EQ((SInt_8)audio[1], -127);
		// The peak is the largest signed value and not the largest magnitude, so 63 wins over
		// -127.
		EXPECT_EQ(audio.PeakAsSInt_8(), 63);
	}

	TEST_F(AudioFileTest, ExportReplacesALongerFileWhole)
	{
		const Byte bytes[12] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
		const Byte top[2] = {6, 0};
		Audio audio(Str_8("x"), 44100, SINT_16, 2, 3, bytes);
		audio.SetPeak(2, top);
		Put("out.nqa", std::string(1000, 'z'));
		ASSERT_TRUE(audio.Export("out.nqa"));
		// The samples take 12 bytes, the peak 2 and the rest of the format 31, so 45 bytes must
		// remain of the former 1000.
		EXPECT_EQ(Get("out.nqa").size(), 31u + 12u + 2u) << "no old tail";

		Audio back(Str_8("out.nqa"));
		ExpectNoErrors();
		EXPECT_EQ(Text(back.GetId()), "out");
		EXPECT_EQ(back.GetSampleRate(), 44100u);
		EXPECT_EQ(back.GetDataType(), SINT_16);
		EXPECT_EQ(back.GetChannels(), 2u);
		EXPECT_EQ(back.GetFrameCount(), 3u);
		EXPECT_EQ(Bytes(back, back.GetSize()), Bytes(bytes, 12));
		EXPECT_EQ(Bytes(back.GetPeak(), 2), Bytes(top, 2));
	}

	TEST_F(AudioFileTest, ExportFailsWhenTheFileCannotBeOpenedOrWhollyWritten)
	{
		// 1000 frames of 4 bytes are 4000 bytes of samples, well past the 100-byte limit set
		// below.
		Audio audio(Str_8("x"), 44100, SINT_16, 2, 1000);
		Util::Zero(audio, audio.GetSize());
		std::filesystem::create_directory("dir.nqa");
		EXPECT_FALSE(audio.Export("dir.nqa")) << "a directory cannot be opened for writing";
		EXPECT_FALSE(Errors().empty()) << "the file's own record says why";

		// The file may not grow past 100 bytes: the write stops short.
		struct rlimit old;
		// The limit applies to the whole process, so the old one is saved and put back for the
		// tests that follow.
		ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
		struct rlimit small = old;
		// Only the soft limit is lowered, because a process without privileges could not raise a
		// lowered hard limit again. The signal is ignored since its default action ends the
		// process; with it ignored, the write returns an error that Export can report.
		small.rlim_cur = 100;
		::signal(SIGXFSZ, SIG_IGN);
		ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
		Seen().clear();
		// The result is kept until the limit and the signal are restored, so the checks below run
		// under normal conditions.
		bool written = audio.Export("big.nqa");
		::setrlimit(RLIMIT_FSIZE, &old);
		::signal(SIGXFSZ, SIG_DFL);
		EXPECT_FALSE(written);
		EXPECT_FALSE(Errors().empty());
	}
}

namespace
{
	// What the probe codec's callbacks saw, and what its load route does.
	struct Probe
	{
		int loads = 0;
		int decodes = 0;
		int encodes = 0;
		int exports = 0;
		bool routeTakes = false;
		std::string decoded;
	};

	Probe probe;

	bool ProbeLoad(const AudioCodec*, File& in, Audio*)
	{
		++probe.loads;
		// A route that looks at the file moves its position; one that leaves
		// the file must not leave the decoder a part of it.
		Byte first[2];
		in.Read(first, 2);
		return probe.routeTakes;
	}

	bool ProbeDecode(const AudioCodec*, Serializer<UInt_64>& in, Audio*)
	{
		++probe.decodes;
		probe.decoded = Bytes((const Byte*)in + in.GetOffset(), in.Remaining());
		return true;
	}

	bool ProbeEncode(const AudioCodec*, Serializer<UInt_64>& out, const Audio*)
	{
		++probe.encodes;
		out.Write<UInt_32>(7);
		return true;
	}

	// Writes "route" when the audio has frames; refuses an empty one before
	// opening the file.
	bool ProbeExport(const AudioCodec*, internal::ExportFile& out, const Audio* in)
	{
		++probe.exports;
		if (!in->GetFrameCount())
			return false;
		File* file = out.Open();
		if (!file)
			return false;
		file->Write((const Byte*)"route", 5);
		return out.Finish(5);
	}

	TEST_F(AudioFileTest, ACodecsFileRoutesAreTakenByRegistration)
	{
		ASSERT_TRUE(Audio::AddCodec(AudioCodec("Probe", "prb", LE, ProbeEncode, ProbeDecode, ProbeLoad, ProbeExport)));
		ASSERT_TRUE(Audio::AddCodec(AudioCodec("Probe Without Routes", "prn", LE, ProbeEncode, ProbeDecode)));

		static const struct
		{
			const char* path;
			bool routeTakes;
			int loads;
			int decodes;
			const char* why;
		} cases[] = {
			{"a.prb", true, 1, 0, "a route that takes the file is the whole load"},
			{"b.prb", false, 1, 1, "a route that leaves the file hands it to the decoder"},
			{"c.prn", false, 0, 1, "a codec without routes loads by its decoder"},
		};
		for (const auto& c : cases)
		{
			probe = Probe();
			probe.routeTakes = c.routeTakes;
			Put(c.path, "whole file");
			Audio audio{Str_8(c.path)};
			EXPECT_EQ(probe.loads, c.loads) << c.why;
			EXPECT_EQ(probe.decodes, c.decodes) << c.why;
			if (c.decodes)
			{
				EXPECT_EQ(probe.decoded, "whole file") << c.why << ": the decoder gets the file from its start";
			}
		}

		probe = Probe();
		Audio missing(Str_8("gone.prb"));
		EXPECT_EQ(probe.loads, 0) << "a file that did not open is not offered to the route";
		EXPECT_EQ(probe.decodes, 1);
		EXPECT_EQ(probe.decoded, "");
		ExpectOneError("File", 0, "File at filepath, \"gone.prb\" not found.");
	}

	TEST_F(AudioFileTest, ACodecsExportRouteReplacesTheEncoderAndOpensTheFileItself)
	{
		ASSERT_TRUE(Audio::AddCodec(AudioCodec("Export Probe", "xpr", LE, ProbeEncode, nullptr, nullptr, ProbeExport)));
		ASSERT_TRUE(Audio::AddCodec(AudioCodec("Encode Probe", "xpn", LE, ProbeEncode, nullptr)));
		Audio audio(Str_8("x"), 8000, SINT_16, 1, 2);
		Util::Zero(audio, audio.GetSize());

		probe = Probe();
		Put("out.xpr", std::string(100, 'z'));
		EXPECT_TRUE(audio.Export("out.xpr"));
		EXPECT_EQ(Get("out.xpr"), "route") << "written by the route, with no old tail";
		EXPECT_EQ(probe.exports, 1);
		EXPECT_EQ(probe.encodes, 0);

		probe = Probe();
		EXPECT_FALSE(Audio().Export("empty.xpr"));
		EXPECT_EQ(probe.exports, 1);
		EXPECT_FALSE(std::filesystem::exists("empty.xpr")) << "a refusal before opening leaves no file";

		probe = Probe();
		EXPECT_TRUE(audio.Export("out.xpn"));
		EXPECT_EQ(probe.encodes, 1) << "a codec without an export route encodes";
		EXPECT_EQ(Get("out.xpn"), LEBytes(7, 4));
		ExpectNoErrors();
	}

	TEST_F(AudioFileTest, AWaveCodecRegisteredWithoutRoutesLoadsTheSameByItsDecoder)
	{
		std::string samples;
		for (int i = 0; i < 3000; ++i)
			samples += LEBytes((UInt_16)(i * 37 - 20000), 2);
		std::string wave = Wave(1, 2, 22050, 16, samples);
		Put("tone.wav", wave);
		Put("tone.wv2", wave);
		ASSERT_TRUE(Audio::AddCodec(AudioCodec("Waveform Audio Again", "wv2", LE, nullptr, DecodeWAV)));
		EXPECT_EQ(Audio::GetCodec("wv2")->GetLoadFileCb(), nullptr);
		EXPECT_NE(Audio::GetCodec("wav")->GetLoadFileCb(), nullptr) << "start-up gives the wave codec its file route";

		Audio routed(Str_8("tone.wav"));
		Audio decoded(Str_8("tone.wv2"));
		ExpectNoErrors();
		EXPECT_EQ(decoded.GetFrameCount(), 1500u);
		EXPECT_EQ(decoded.GetChannels(), routed.GetChannels());
		EXPECT_EQ(decoded.GetSampleRate(), routed.GetSampleRate());
		EXPECT_EQ(Bytes(decoded, decoded.GetSize()), Bytes(routed, routed.GetSize()));
		EXPECT_EQ(Bytes(decoded.GetPeak(), 2), Bytes(routed.GetPeak(), 2));
	}
}
