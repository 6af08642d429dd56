/*
 * Checks the NQA codec in both directions, comparing encoded bytes with a header assembled by hand
 * and decoding them back into an Audio. Encoded turns an Audio into a byte string, Header builds
 * the leading 31 bytes, and Over wraps a string as input for DecodeNQA. A file is the header, the
 * samples, then one peak value, so its size is 31 + sample bytes + byte depth. Failed decodes are
 * judged by the record they raise and by the target audio keeping its old state.
 */
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/NQA.h"

#include "io/audio/AudioSupport.h"

#include <gtest/gtest.h>

using namespace nqs;
using namespace nqs_test;

namespace
{
	using NQATest = AudioTest;

	const AudioCodec* Codec()
	{
		return Audio::GetCodec("nqa");
	}

	std::string Encoded(const Audio& audio)
	{
		// The stream starts big-endian so that the check below means something: EncodeNQA itself
		// has to switch it, and a stream already little-endian would hide a missing switch.
		Serializer<UInt_64> out(BE);
		EXPECT_TRUE(EncodeNQA(Codec(), out, &audio));
		EXPECT_EQ(out.GetEndianness(), LE) << "the codec's byte order";
		return Bytes(out, out.Size());
	}

	// The widths put the rate at byte 12, type at 20, depth at 21, channels at 22 and frame count
	// at 23. Nothing is validated, so callers can announce contradictory values.
	std::string Header(UInt_32 major, UInt_32 minor, UInt_32 patch, UInt_64 rate, UInt_8 type, UInt_8 depth,
		UInt_8 channels, UInt_64 frames)
	{
		return LEBytes(major, 4) + LEBytes(minor, 4) + LEBytes(patch, 4) + LEBytes(rate, 8) + LEBytes(type, 1) +
			LEBytes(depth, 1) + LEBytes(channels, 1) + LEBytes(frames, 8);
	}

	TEST_F(NQATest, EveryDataTypeComesBackUnchanged)
	{
		const DataType types[] = {LDOUBLE, DOUBLE, SINT_64, UINT_64, FLOAT, SINT_32, UINT_32, SINT_24, UINT_24,
			SINT_16, UINT_16, SINT_8, UINT_8};
		for (DataType type : types)
		{
			SCOPED_TRACE((int)type);
			UInt_8 depth = ToByteDepth(type);
			Audio audio(Str_8("x"), 44100 + type, type, 3, 5);
			for (UInt_64 i = 0; i < audio.GetSize(); ++i)
				((Byte*)audio)[i] = (Byte)(i * 7 + type);
			// These bytes are unrelated to the samples, so a decoder that worked out the peak
			// itself would fail the comparison below.
			std::vector<Byte> top(depth);
			for (UInt_8 i = 0; i < depth; ++i)
				top[i] = (Byte)(0xA0 + i);
			audio.SetPeak(depth, top.data());

			std::string bytes = Encoded(audio);
			ASSERT_EQ(bytes.size(), NQA_HEADER_SIZE + audio.GetSize() + depth);
			EXPECT_EQ(bytes.substr(0, NQA_HEADER_SIZE), Header(1, 0, 0, 44100 + type, type, depth, 3, 5));

			Audio back(Str_8("kept"), 1, SINT_8, 1, 1);
			Serializer<UInt_64> in = Over(bytes);
			ASSERT_TRUE(DecodeNQA(Codec(), in, &back));
			EXPECT_EQ(Text(back.GetId()), "kept");
			EXPECT_EQ(back.GetDataType(), type);
			EXPECT_EQ(back.GetByteDepth(), depth);
			EXPECT_EQ(back.GetSampleRate(), 44100u + type);
			EXPECT_EQ(back.GetChannels(), 3u);
			EXPECT_EQ(back.GetFrameCount(), 5u);
			EXPECT_EQ(Bytes(back, back.GetSize()), Bytes(audio, audio.GetSize()));
			EXPECT_EQ(Bytes(back.GetPeak(), depth), Bytes(top.data(), depth)) << "the peak is read, not recomputed";
		}
		ExpectNoErrors();
	}

	TEST_F(NQATest, AudioWithoutFramesOrBuffersEncodesAHeaderAndAPeak)
	{
		Audio noFrames(Str_8("x"), 8000, SINT_16, 2, 0);
		const Byte top[2] = {3, 4};
		noFrames.SetPeak(2, top);
		std::string bytes = Encoded(noFrames);
		EXPECT_EQ(bytes.size(), 31u + 2u);
		Audio back;
		Serializer<UInt_64> in = Over(bytes);
		ASSERT_TRUE(DecodeNQA(Codec(), in, &back));
		EXPECT_EQ(back.GetFrameCount(), 0u);
		EXPECT_EQ(Bytes(back.GetPeak(), 2), Bytes(top, 2));

		// No buffers to read: a released audio has byte depth 0, a moved-from one
		// that of FLOAT, stored as a zero peak.
		Audio released(noFrames);
		released.Release();
		EXPECT_EQ(Encoded(released).size(), 31u);
		// Moves out of a copy, which leaves `noFrames` intact.
		Audio from(noFrames);
		Audio taken(std::move(from));
		EXPECT_EQ(Encoded(from), Header(1, 0, 0, 0, FLOAT, 4, 0, 0) + std::string(4, '\0'));
		ExpectNoErrors();
	}

	TEST_F(NQATest, RefusedFilesRaiseARecordAndLeaveTheAudioAsItWas)
	{
		// 2 bytes × 2 channels × 3 frames = 12 bytes. "pk" then stands for the 2-byte peak, so the
		// row ending in "p" is one byte short.
		std::string samples(2 * 2 * 3, 's');
		// Empty input gets the version message, so the version is judged before the length. In the
		// last row 8 bytes × 2^61 frames is 2^64, which wraps to 0 in 64 bits: an unguarded
		// product would accept the 12 bytes present.
		static const struct
		{
			std::string bytes;
			std::string msg;
		} cases[] = {
			{Header(1, 0, 1, 8000, SINT_16, 2, 2, 3) + samples + "pk", "Incompatible audio file version."},
			{Header(2, 0, 0, 8000, SINT_16, 2, 2, 3) + samples + "pk", "Incompatible audio file version."},
			{"", "Incompatible audio file version."},
			{Header(1, 0, 0, 8000, SINT_16, 2, 2, 3).substr(0, 30), "Audio file is shorter than its header."},
			{Header(1, 0, 0, 8000, SINT_16, 4, 2, 3) + samples + "pk",
				"Audio file has a byte depth of 4, which does not match its data type 9."},
			{Header(1, 0, 0, 8000, 13, 0, 2, 3) + samples + "pk",
				"Audio file has a byte depth of 0, which does not match its data type 13."},
			{Header(1, 0, 0, 8000, SINT_16, 2, 0, 3) + samples + "pk", "Audio file has no channels."},
			{Header(1, 0, 0, 8000, SINT_16, 2, 2, 3) + samples + "p",
				"Audio file is shorter than the samples and the peak it announces."},
			{Header(1, 0, 0, 8000, SINT_16, 2, 2, 3) + "s",
				"Audio file is shorter than the samples and the peak it announces."},
			{Header(1, 0, 0, 8000, SINT_64, 8, 255, 0x2000000000000000ull) + samples,
				"Audio file is shorter than the samples and the peak it announces."},
		};
		for (const auto& c : cases)
		{
			Seen().clear();
			Audio out(Str_8("before"), 11025, SINT_8, 1, 4);
			Serializer<UInt_64> in = Over(c.bytes);
			EXPECT_FALSE(DecodeNQA(Codec(), in, &out)) << c.msg;
			ExpectOneError("DecodeNQA", 0, c.msg);
			EXPECT_EQ(out.GetSampleRate(), 11025u);
			EXPECT_EQ(out.GetFrameCount(), 4u);
			EXPECT_EQ(out.GetDataType(), SINT_8);
		}
	}
}
