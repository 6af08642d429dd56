/*
 * Holds Audio's sample type and channel conversions to exact results. Most tests build an audio
 * with Make, which also sets its peak, convert it in place or into a copy, and read it back with
 * SamplesOf and PeakOf to compare with constants or a formula. FloatRule is that formula for float
 * input, and it judges both the public conversion and FloatToInt called directly with a chosen
 * vector set. Error records gather in Seen(), so a test that expects a second record clears it
 * first.
 */
#include "nqs/io/audio/Audio.h"

#include "io/audio/AudioSupport.h"
// The vector paths themselves, so that a path this processor does not take is tested too.
#include "../../../src/io/audio/internal/FloatToInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace nqs;
using namespace nqs_test;

namespace
{
	using AudioConvertTest = AudioTest;
	using AudioChannelTest = AudioTest;

	// An audio of `samples` of type `T` as `type`, with the largest one as its peak.
	template<typename T>
	Audio Make(DataType type, UInt_8 channels, const std::vector<T>& samples)
	{
		// The frame count is a whole division, so samples should hold complete frames and channels
		// must not be 0. Six samples in 2 channels give 3 frames.
		Audio audio(Str_8("src"), 48000, type, channels, samples.size() / channels, (const Byte*)samples.data());
		// The search starts from the first sample and not from 0, so a list of negative values
		// keeps a negative peak: {-0.5, -0.25} gives -0.25. The float mix test depends on this.
		T top = samples.empty() ? T() : samples[0];
		for (T s : samples)
			top = s > top ? s : top;
		audio.SetPeak(sizeof(T), (const Byte*)&top);
		return audio;
	}

	// Copies the raw bytes without converting, so T must be the type the audio holds at that
	// moment. An audio without samples gives an empty vector and its buffer is not read.
	template<typename T>
	std::vector<T> SamplesOf(const Audio& audio)
	{
		std::vector<T> out(audio.GetSampleCount());
		if (!out.empty())
			std::memcpy(out.data(), (const Byte*)audio, out.size() * sizeof(T));
		return out;
	}

	// The audio must have a peak of at least sizeof(T) bytes, because the pointer is read without
	// a null check.
	template<typename T>
	T PeakOf(const Audio& audio)
	{
		T value;
		std::memcpy(&value, audio.GetPeak(), sizeof(T));
		return value;
	}

	// Converts the single sample `x` of type `from` to `to`, samples and peak alike.
	template<typename F, typename T>
	T Converted(DataType from, DataType to, F x)
	{
		// With one sample the peak equals that sample, so after the conversion both must still
		// hold the same value.
		Audio audio = Make<F>(from, 1, {x});
		audio.ToDataType(to);
		EXPECT_EQ(audio.GetDataType(), to);
		EXPECT_EQ(audio.GetByteDepth(), sizeof(T));
		T sample = SamplesOf<T>(audio)[0];
		EXPECT_EQ(PeakOf<T>(audio), sample) << "the peak converts by the same rule";
		return sample;
	}

	// Each value is multiplied by the largest target value over the largest source value, and the
	// fraction is then dropped. For 16384 that is 16384 * 127 / 32767 = 63.50, which becomes 63.
	// The negative cases show that truncation goes toward zero and not downward.
	TEST_F(AudioConvertTest, FullScaleMapsOntoFullScaleTruncatedTowardZero)
	{
		EXPECT_EQ((Converted<SInt_16, SInt_8>(SINT_16, SINT_8, 16384)), 63) << "63.50 truncated";
		EXPECT_EQ((Converted<SInt_16, SInt_8>(SINT_16, SINT_8, 32767)), 127);
		EXPECT_EQ((Converted<SInt_16, SInt_8>(SINT_16, SINT_8, -32767)), -127);
		EXPECT_EQ((Converted<SInt_16, SInt_32>(SINT_16, SINT_32, 32767)), 2147483647);
		EXPECT_EQ((Converted<SInt_16, float>(SINT_16, FLOAT, 32767)), 1.0f);
		EXPECT_EQ((Converted<SInt_8, SInt_16>(SINT_8, SINT_16, 127)), 32767);
		EXPECT_EQ((Converted<SInt_8, float>(SINT_8, FLOAT, -127)), -1.0f);
		EXPECT_EQ((Converted<float, SInt_16>(FLOAT, SINT_16, 0.5f)), 16383) << "16383.5 truncated";
		EXPECT_EQ((Converted<float, SInt_8>(FLOAT, SINT_8, -0.999f)), -126) << "-126.87 truncated";
		EXPECT_EQ((Converted<SInt_32, SInt_16>(SINT_32, SINT_16, 1)), 0);
		EXPECT_EQ((Converted<SInt_32, float>(SINT_32, FLOAT, 2147483647)), 1.0f);
		// 2^62 is half of full scale, so the exact result is 1073741823.5 and the half is dropped.
		EXPECT_EQ((Converted<SInt_64, SInt_32>(SINT_64, SINT_32, (SInt_64)1 << 62)), 1073741823);
		EXPECT_EQ((Converted<SInt_16, float>(SINT_16, FLOAT, 12345)), (float)(12345.0 / 32767.0));
	}

	TEST_F(AudioConvertTest, EveryNarrowSampleBecomesTheFloatOfItsDivision)
	{
		// The counter is an int because a 16-bit one could not pass 32767, and the loop would not
		// end. The 8-bit loop below has the same need.
		std::vector<SInt_16> all16;
		for (int x = -32768; x <= 32767; ++x)
			all16.push_back((SInt_16)x);
		std::vector<float> got16 = SamplesOf<float>(Make<SInt_16>(SINT_16, 1, all16).GetAsDataType(FLOAT));
		// The comparison is exact: the quotient is taken in double and rounded to float once. A
		// float target is not clamped, so -32768 becomes about -1.00003 and not -1.
		for (std::size_t i = 0; i < all16.size(); ++i)
			ASSERT_EQ(got16[i], (float)((double)all16[i] / 32767.0)) << all16[i];

		std::vector<SInt_8> all8;
		for (int x = -128; x <= 127; ++x)
			all8.push_back((SInt_8)x);
		std::vector<float> got8 = SamplesOf<float>(Make<SInt_8>(SINT_8, 1, all8).GetAsDataType(FLOAT));
		// The cast to int prints the sample as a number, where an 8-bit value could be printed as
		// a character.
		for (std::size_t i = 0; i < all8.size(); ++i)
			ASSERT_EQ(got8[i], (float)((double)all8[i] / 127.0)) << (int)all8[i];
	}

	// The rule, computed here on its own: the product in double precision,
	// truncated toward zero, clamped to the target, NaN as 0.
	template<typename T>
	T FloatRule(float x, double scale)
	{
		double v = (double)x * scale;
		// Only NaN differs from itself. It has to be caught before the cast at the end, because
		// converting NaN to an integer is undefined.
		if (v != v)
			return 0;
		// The comparison includes equality for the sake of 64-bit targets. Their largest value,
		// 2^63 - 1, rounds to 2^63 as a double, so a product of exactly 2^63 must stop here; the
		// cast could not represent it.
		if (v >= (double)std::numeric_limits<T>::max())
			return std::numeric_limits<T>::max();
		if (v <= (double)std::numeric_limits<T>::min())
			return std::numeric_limits<T>::min();
		// Only values strictly inside the range arrive here, so the cast is defined and drops the
		// fraction.
		return (T)v;
	}

	// Runs the whole list through GetAsDataType, so the conversion sees one long buffer and not
	// single samples. T must match type, and scale must be the full-scale factor of that type. The
	// assertion leaves only this helper, so a caller goes on to its next type after a mismatch.
	template<typename T>
	void ExpectFloatRule(const std::vector<float>& floats, DataType type, double scale)
	{
		std::vector<T> got = SamplesOf<T>(Make<float>(FLOAT, 1, floats).GetAsDataType(type));
		for (std::size_t i = 0; i < floats.size(); ++i)
			ASSERT_EQ(got[i], FloatRule<T>(floats[i], scale)) << floats[i] << " at " << i;
	}

	// Every 4093rd bit pattern: both signs, every exponent, NaNs and
	// infinities, and an odd count so that a tail is left after each vector group.
	// And the values around full scale, densely.
	std::vector<float> FloatPatterns()
	{
		std::vector<float> floats;
		// The counter is 64 bits wide because the end, 2^32, does not fit in 32 bits; a narrower
		// counter would wrap around and never finish.
		for (UInt_64 bits = 0; bits < (1ull << 32); bits += 4093)
		{
			UInt_32 u = (UInt_32)bits;
			float x;
			// Copying the bytes keeps the bit pattern, where a cast would convert the number.
			std::memcpy(&x, &u, 4);
			floats.push_back(x);
		}
		// nextafter moves to the adjacent float, so no value between the two bounds is skipped.
		// Clamping begins around 1, and a rounding slip of one step would show here, for both
		// signs.
		for (float x = 0.9999f; x < 1.0001f; x = std::nextafter(x, 2.0f))
		{
			floats.push_back(x);
			floats.push_back(-x);
		}
		floats.push_back(0.5f);
		return floats;
	}

	TEST_F(AudioConvertTest, FloatSamplesFollowTheRuleAcrossTheirWholeRange)
	{
		std::vector<float> floats = FloatPatterns();
		ExpectFloatRule<SInt_8>(floats, SINT_8, 127.0);
		ExpectFloatRule<SInt_16>(floats, SINT_16, 32767.0);
		ExpectFloatRule<SInt_32>(floats, SINT_32, 2147483647.0);
		// The scale is 2^63 because a double cannot hold 2^63 - 1. An input of 1.0f therefore
		// lands one past the largest value and has to be clamped.
		ExpectFloatRule<SInt_64>(floats, SINT_64, 9223372036854775808.0);
	}

	// The conversion above takes the widest instructions the processor has;
	// each narrower set stays a path on other processors, so each is held to the rule.
	template<DataType To, typename T>
	void ExpectVectorSetRule(const std::vector<float>& floats, internal::VectorSet set, double scale)
	{
		// The output is sized in elements of T but written through a byte pointer, so To and T
		// must name the same type. A smaller T would let the conversion write past the end.
		std::vector<T> got(floats.size());
		internal::FloatToInt<To>((const Byte*)floats.data(), floats.size(), (Byte*)got.data(), set);
		for (std::size_t i = 0; i < floats.size(); ++i)
			ASSERT_EQ(got[i], FloatRule<T>(floats[i], scale)) << floats[i] << " at " << i;
	}

	// Calls the conversion once for each vector set, whichever one Audio itself would pick. The
	// 64-bit target is not part of this loop; the test above covers it through GetAsDataType.
	TEST_F(AudioConvertTest, EveryVectorSetFollowsTheFloatRule)
	{
		std::vector<float> floats = FloatPatterns();
		for (internal::VectorSet set : {internal::VectorSet::SSE2, internal::VectorSet::AVX2, internal::VectorSet::AVX512})
		{
			// Instructions the processor lacks would end the whole test program, so such a set is
			// passed over without a failure.
			if (!internal::Runs(set))
				continue;
			// The messages in the helper give only the value and its index, so the trace adds
			// which set was in use.
			SCOPED_TRACE((int)set);
			ExpectVectorSetRule<SINT_8, SInt_8>(floats, set, 127.0);
			ExpectVectorSetRule<SINT_16, SInt_16>(floats, set, 32767.0);
			ExpectVectorSetRule<SINT_32, SInt_32>(floats, set, 2147483647.0);
		}
	}

	// Signed types reach one step further below zero than above, so the lowest source value scales
	// to just past the target's range. -128 * 32767 / 127 is about -33025, and -32768 scaled to 32
	// bits is about -2147549185; both must stop at the lowest target value and not wrap around.
	TEST_F(AudioConvertTest, ResultsOutsideTheTargetClampToItsRange)
	{
		EXPECT_EQ((Converted<SInt_8, SInt_16>(SINT_8, SINT_16, -128)), -32768) << "-33025 before the clamp";
		EXPECT_EQ((Converted<SInt_16, SInt_32>(SINT_16, SINT_32, -32768)), std::numeric_limits<SInt_32>::min());
		EXPECT_EQ((Converted<SInt_32, SInt_64>(SINT_32, SINT_64, 2147483647)), std::numeric_limits<SInt_64>::max())
			<< "2^63, one past the largest";
		EXPECT_EQ((Converted<float, SInt_16>(FLOAT, SINT_16, 2.0f)), 32767);
		EXPECT_EQ((Converted<float, SInt_16>(FLOAT, SINT_16, -2.0f)), -32768);
		EXPECT_EQ((Converted<float, SInt_64>(FLOAT, SINT_64, 1.0f)), std::numeric_limits<SInt_64>::max());
		EXPECT_EQ((Converted<float, SInt_64>(FLOAT, SINT_64, -1e30f)), std::numeric_limits<SInt_64>::min());
		EXPECT_EQ((Converted<float, SInt_32>(FLOAT, SINT_32, std::numeric_limits<float>::infinity())),
			std::numeric_limits<SInt_32>::max());
		EXPECT_EQ((Converted<float, SInt_32>(FLOAT, SINT_32, std::numeric_limits<float>::quiet_NaN())), 0);
	}

	TEST_F(AudioConvertTest, BufferConversionsKeepEverythingButTheTypeAndCopiesLoseTheId)
	{
		// The last sample lies one step beyond negative full scale, so it becomes a float slightly
		// below -1.
		Audio audio = Make<SInt_16>(SINT_16, 2, {100, -200, 300, -400, 32767, -32768});
		Audio asFloat = audio.GetAsDataType(FLOAT);
		EXPECT_FALSE(asFloat.IsValid()) << "a converted copy has no id";
		EXPECT_EQ(asFloat.GetChannels(), 2u);
		EXPECT_EQ(asFloat.GetFrameCount(), 3u);
		EXPECT_EQ(asFloat.GetSampleRate(), 48000u);
		EXPECT_EQ(asFloat.GetLength(), audio.GetLength());
		EXPECT_EQ(PeakOf<float>(asFloat), 1.0f);
		EXPECT_EQ(audio.GetDataType(), SINT_16) << "the source is unchanged";
		// Asking for the type the audio already has gives a copy that keeps the id, unlike a real
		// conversion.
		Audio same = audio.GetAsDataType(SINT_16);
		EXPECT_EQ(Text(same.GetId()), "src");

		// There and back: each 16-bit value survives a float round trip.
		Audio back = asFloat.GetAsDataType(SINT_16);
		// A difference of 1 is allowed because the quotient is rounded to float and the way back
		// truncates: a product just under 100 would become 99. The last sample may likewise come
		// back as -32768 or -32767.
		std::vector<SInt_16> want = {100, -200, 300, -400, 32767, -32767};
		std::vector<SInt_16> got = SamplesOf<SInt_16>(back);
		for (std::size_t i = 0; i < want.size(); ++i)
			EXPECT_LE(std::abs(got[i] - want[i]), 1) << i;

		// Every sample is converted, in every pair of the five types.
		const DataType five[] = {SINT_8, SINT_16, SINT_32, SINT_64, FLOAT};
		// Only samples 4 and 5 and the peak are checked, since small values do not survive a pass
		// through 8 bits: 100 * 127 / 32767 is 0.39, which becomes 0. The full-scale samples stay
		// close to 1 and -1 on every route.
		for (DataType from : five)
			for (DataType to : five)
			{
				Audio a = audio.GetAsDataType(from).GetAsDataType(to);
				EXPECT_EQ(a.GetDataType(), to);
				EXPECT_GT(a.SampleAsFloat(4), 0.99f) << (int)from << " to " << (int)to;
				EXPECT_LT(a.SampleAsFloat(5), -0.99f) << (int)from << " to " << (int)to;
				EXPECT_GT(a.PeakAsFloat(), 0.99f);
			}
		ExpectNoErrors();
	}

	TEST_F(AudioConvertTest, SampleAndPeakReadersConvertOneValue)
	{
		Audio audio = Make<SInt_32>(SINT_32, 1, {2147483647, -1073741824, 1});
		EXPECT_EQ(audio.SampleAsFloat(0), 1.0f) << "2147483648 / 2^31 in single precision";
		EXPECT_EQ(audio.SampleAsFloat(1), -0.5f);
		EXPECT_EQ(audio.SampleAsSInt_16(0), 32767);
		EXPECT_EQ(audio.SampleAsSInt_16(2), 0);
		EXPECT_EQ(audio.SampleAsSInt_32(1), -1073741824);
		// Half of negative full scale is about -63.5, truncated toward zero.
		EXPECT_EQ(audio.SampleAsSInt_8(1), -63);
		EXPECT_EQ(audio.SampleAsSInt_64(0), std::numeric_limits<SInt_64>::max());
		EXPECT_EQ(audio.PeakAsSInt_8(), 127);
		EXPECT_EQ(audio.PeakAsFloat(), 1.0f);

		Audio floats = Make<float>(FLOAT, 1, {0.25f});
		EXPECT_EQ(floats.SampleAsFloat(0), 0.25f);
		// 0.25 * 32767 is 8191.75. The only sample is also the peak, so the peak reader works on
		// the same value.
		EXPECT_EQ(floats.PeakAsSInt_16(), 8191);

		const Byte bytes[6] = {1, 2, 3, 4, 5, 6};
		Audio wide(Str_8("w"), 100, SINT_24, 1, 2, bytes);
		EXPECT_EQ(wide.SampleAsSInt_16(0), 0) << "no reader for a type outside the five";
		EXPECT_EQ(wide.SampleAsFloat(1), 0.0f);
		EXPECT_EQ(wide.PeakAsSInt_32(), 0);
		Audio none;
		EXPECT_EQ(none.PeakAsFloat(), 0.0f) << "no peak to read";
	}

	TEST_F(AudioConvertTest, TypesOutsideTheFiveAndEmptyAudioAreLeftAsTheyAre)
	{
		const Byte bytes[6] = {1, 2, 3, 4, 5, 6};
		Audio wide(Str_8("w"), 100, SINT_24, 1, 2, bytes);
		// A refused conversion in place must leave both the type and the bytes as they were, so
		// that the audio stays usable.
		wide.ToDataType(SINT_16);
		ExpectOneError("ToDataType", 0, "Conversion from data type 7, to data type 9 is unsupported.");
		EXPECT_EQ(wide.GetDataType(), SINT_24);
		EXPECT_EQ(Bytes(wide, 6), Bytes(bytes, 6));

		// ExpectOneError counts all records gathered so far, so the earlier one must go before the
		// next check.
		Seen().clear();
		Audio sixteen = Make<SInt_16>(SINT_16, 1, {5});
		// Unlike the refused conversion in place, a refused copy comes back without a buffer, and
		// the caller can tell by the null pointer.
		Audio asDouble = sixteen.GetAsDataType(DOUBLE);
		ExpectOneError("GetAsDataType", 0, "Conversion from data type 9, to data type 1 is unsupported.");
		EXPECT_EQ((const Byte*)asDouble, nullptr);

		Seen().clear();
		Audio empty;
		// With no samples there is nothing to convert, so this is not an error and leaves no
		// record, even though a type was asked for.
		empty.ToDataType(SINT_16);
		EXPECT_EQ(empty.GetPeak(), nullptr);
		EXPECT_EQ((const Byte*)empty.GetAsDataType(SINT_8), nullptr);
		Audio released = Make<SInt_16>(SINT_16, 1, {5});
		released.Release();
		released.ToDataType(SINT_8);
		EXPECT_EQ(released.GetPeak(), nullptr);
		ExpectNoErrors();
	}

	// The channel table, for 16-bit frames: source channels, target channels
	// and the target frame made from the source frame [s0 s1 ...].
	TEST_F(AudioChannelTest, LayoutsFollowTheChannelTable)
	{
		// M is the average of the first two channels, (1000 - 3000) / 2 = -1000. The other source
		// channels hold small distinct numbers, so a channel that is mixed in or copied from the
		// wrong place changes the result visibly.
		const SInt_16 L = 1000, R = -3000, M = -1000;
		static const struct
		{
			// The length of this list is also the source channel count handed to Make.
			std::vector<SInt_16> from;
			UInt_8 to;
			std::vector<SInt_16> want;
		} cases[] = {
			{{L, R}, 1, {M}},
			{{L, R, 3, 4, 5, 6}, 1, {M}},
			{{L, R, 3, 4}, 1, {M}},
			{{7}, 2, {7, 7}},
			{{L, R, 3, 4, 5, 6}, 2, {L, R}},
			{{L, R, 3, 4, 5, 6, 7, 8}, 2, {L, R}},
			{{7}, 6, {7, 7, 7, 7, 7, 7}},
			{{L, R}, 6, {L, R, M, M, L, R}},
			{{L, R, 3, 4, 5, 6, 7, 8}, 6, {L, R, 3, 4, 5, 6}},
			{{7}, 8, {7, 7, 7, 7, 7, 7, 7, 7}},
			{{L, R}, 8, {L, R, M, M, L, R, L, R}},
			{{L, R, 3, 4, 5, 6}, 8, {L, R, 3, 4, 5, 6, L, R}},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(std::to_string(c.from.size()) + " to " + std::to_string(c.to));
			// Two frames, so that the frame stepping shows too.
			std::vector<SInt_16> two = c.from;
			two.insert(two.end(), c.from.begin(), c.from.end());
			Audio audio = Make<SInt_16>(SINT_16, (UInt_8)c.from.size(), two);
			std::vector<SInt_16> want = c.want;
			want.insert(want.end(), c.want.begin(), c.want.end());

			// The copy and the single frame are taken before ToChannels below, because that call
			// replaces the source layout they both read.
			Audio copy = audio.GetAsChannels(c.to);
			EXPECT_EQ(SamplesOf<SInt_16>(copy), want);
			EXPECT_FALSE(copy.IsValid());
			EXPECT_EQ(PeakOf<SInt_16>(copy), PeakOf<SInt_16>(audio)) << "the peak stays";
			EXPECT_EQ(copy.GetFrameCount(), 2u);

			Array<Byte> frame = c.to == 1 ? audio.FrameAsMono(1)
				: c.to == 2              ? audio.FrameAsStereo(1)
				: c.to == 6              ? audio.FrameAsFive_One(1)
										 : audio.FrameAsSeven_One(1);
			// This must stop the test on a mismatch: the next line reads frame.Size() bytes from
			// c.want as well, and a longer frame would run past its end.
			ASSERT_EQ(frame.Size(), c.want.size() * 2);
			EXPECT_EQ(Bytes(frame, frame.Size()), Bytes((const Byte*)c.want.data(), frame.Size()));

			audio.ToChannels(c.to);
			EXPECT_EQ(audio.GetChannels(), c.to);
			EXPECT_EQ(SamplesOf<SInt_16>(audio), want);
			EXPECT_EQ(Text(audio.GetId()), "src");
		}
		ExpectNoErrors();
	}

	TEST_F(AudioChannelTest, MixesStayInRangeForEveryType)
	{
		// Integer mixes are plain averages, summed wider than the type.
		Audio bytes = Make<SInt_8>(SINT_8, 2, {127, 127, -128, -127});
		// 127 + 127 = 254 does not fit in 8 bits, yet the average must be 127. The second frame
		// gives -255 / 2 = -127.5, truncated toward zero to -127.
		EXPECT_EQ(SamplesOf<SInt_8>(bytes.GetAsChannels(1)), (std::vector<SInt_8>{127, -127}));
		const SInt_64 big = std::numeric_limits<SInt_64>::max();
		Audio longs = Make<SInt_64>(SINT_64, 2, {big, big - 2});
		// The sum of the two samples is nearly 2^64, beyond the signed 64-bit range, while their
		// average is exactly big - 1.
		EXPECT_EQ(SamplesOf<SInt_64>(longs.GetAsChannels(1)), (std::vector<SInt_64>{big - 1}));
		Audio silent = Make<SInt_32>(SINT_32, 2, {0, 0});
		EXPECT_EQ(SamplesOf<SInt_32>(silent.GetAsChannels(1)), (std::vector<SInt_32>{0})) << "a peak of 0";

		// Float mixes are normalised by a positive peak, else plain averages.
		Audio floats = Make<float>(FLOAT, 2, {0.5f, 0.25f});
		// The average 0.375 divided by the peak 0.5 gives 0.75.
		EXPECT_EQ(SamplesOf<float>(floats.GetAsChannels(1)), (std::vector<float>{0.75f}));
		// Make takes the largest value and not the largest magnitude, so the peak is -0.25. It is
		// not positive, and the result is the plain average, -0.75 / 2.
		Audio negative = Make<float>(FLOAT, 2, {-0.5f, -0.25f});
		EXPECT_EQ(SamplesOf<float>(negative.GetAsChannels(1)), (std::vector<float>{-0.375f}));
		ExpectNoErrors();
	}

	TEST_F(AudioChannelTest, UnsupportedLayoutsAreRefusedWithARecord)
	{
		Audio stereo = Make<SInt_16>(SINT_16, 2, {1, 2});
		// Asking for the current channel count succeeds without a record.
		stereo.ToChannels(2);
		ExpectNoErrors();
		stereo.ToChannels(3);
		ExpectOneError("ToChannels", 0, "Conversion from 2 channels, to 3 channels is unsupported.");
		EXPECT_EQ(stereo.GetChannels(), 2u);
		EXPECT_EQ(SamplesOf<SInt_16>(stereo), (std::vector<SInt_16>{1, 2}));

		static const struct
		{
			UInt_8 channels;
			UInt_8 to;
			// Both the method to call and the function name its error record must carry.
			const char* function;
			const char* msg;
		} cases[] = {
			{4, 2, "GetAsChannels", "Conversion from 4 channels, to 2 channels is unsupported."},
			{1, 0, "GetAsChannels", "Conversion from 1 channels, to 0 channels is unsupported."},
			{4, 2, "FrameAsStereo", "Conversion from 4 channels, to 2 channels is unsupported."},
			{3, 6, "FrameAsFive_One", "Conversion from 3 channels, to 6 channels is unsupported."},
			{4, 8, "FrameAsSeven_One", "Conversion from 4 channels, to 8 channels is unsupported."},
		};
		for (const auto& c : cases)
		{
			Seen().clear();
			// One frame with every channel set to 9; the samples do not matter because each case
			// is refused.
			Audio audio = Make<SInt_16>(SINT_16, c.channels, std::vector<SInt_16>(c.channels, 9));
			std::string function = c.function;
			if (function == "GetAsChannels")
				EXPECT_EQ((const Byte*)audio.GetAsChannels(c.to), nullptr);
			else
			{
				Array<Byte> frame = function == "FrameAsStereo" ? audio.FrameAsStereo(0)
					: function == "FrameAsFive_One"            ? audio.FrameAsFive_One(0)
															   : audio.FrameAsSeven_One(0);
				EXPECT_EQ(frame.Size(), 0u);
			}
			ExpectOneError(c.function, 0, c.msg);
		}

		Seen().clear();
		const Byte bytes[6] = {1, 2, 3, 4, 5, 6};
		// Going from 2 to 6 channels is a supported step, so the refusal below can only come from
		// the 24-bit type, and its message names the type and not the channels.
		Audio wide(Str_8("w"), 100, SINT_24, 2, 1, bytes);
		wide.ToChannels(6);
		ExpectOneError("ToChannels", 0, "Channel conversion is unsupported for data type 7.");
		EXPECT_EQ(wide.GetChannels(), 2u);
		EXPECT_EQ(Bytes(wide.FrameAsStereo(0), 6), Bytes(bytes, 6)) << "its own layout is a plain copy";

		Seen().clear();
		Audio released = Make<SInt_16>(SINT_16, 2, {1, 2});
		released.Release();
		released.ToChannels(6);
		// A released audio has no samples to mix, so both calls leave it empty without a record.
		EXPECT_EQ((const Byte*)released.GetAsChannels(1), nullptr);
		ExpectNoErrors();
	}
}
