// The wave decoder copies samples and takes their peak with vector
// instructions; the serial rule (each stored sample greater than the peak so
// far replaces it) is what every instruction set must give, bit for bit.

#include "../../../src/io/audio/internal/SampleCopy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace nqs;

namespace
{
	using Bytes = std::vector<Byte>;

	template<typename T>
	void Put(Bytes& out, T v)
	{
		out.resize(out.size() + sizeof(T));
		std::memcpy(out.data() + out.size() - sizeof(T), &v, sizeof(T));
	}

	UInt_32 Next(UInt_32& seed)
	{
		seed = seed * 1103515245u + 12345u;
		return seed >> 8;
	}

	// Samples of `depth` bytes, `count` of them, each from `pick`, which gets the
	// index and a random number.
	template<typename T>
	Bytes Make(UInt_64 count, const std::function<T(UInt_64, UInt_32)>& pick)
	{
		Bytes out;
		UInt_32 seed = 99;
		for (UInt_64 i = 0; i < count; ++i)
			Put<T>(out, pick(i, Next(seed)));
		return out;
	}

	Bytes Noise(UInt_64 size)
	{
		Bytes out(size);
		UInt_32 seed = 7;
		for (Byte& b : out)
			b = (Byte)Next(seed);
		return out;
	}

	template<typename T>
	Bytes Start(T v)
	{
		Bytes out;
		Put<T>(out, v);
		return out;
	}

	constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
	constexpr float INF_F = std::numeric_limits<float>::infinity();
	constexpr double NAN_D = std::numeric_limits<double>::quiet_NaN();
	constexpr double INF_D = std::numeric_limits<double>::infinity();

	template<typename T>
	T Low()
	{
		return std::numeric_limits<T>::lowest();
	}

	struct Case
	{
		DataType type;
		UInt_8 depth;
		Bytes samples;
		// The peak before the first sample.
		Bytes start;
		const char* why;
	};

	constexpr UInt_64 N = 1037;

	std::vector<Case> Cases()
	{
		std::vector<Case> cases = {
			{SINT_8, 1, Noise(N), {0x80}, "8-bit noise, the file's unsigned bytes flipped"},
			{SINT_8, 1, Make<UInt_8>(N, [](UInt_64 i, UInt_32 r) { return (UInt_8)(i % 97 == 3 ? 0xFF : r % 3); }), {0x80},
				"8-bit, 255 (127 signed) here and there, the rest near -128"},
			{SINT_8, 1, Bytes(N, 0x00), {0x80}, "8-bit, every sample the lowest, -128"},
			{SINT_16, 2, Noise(2 * N), Start<SInt_16>(Low<SInt_16>()), "16-bit noise"},
			{SINT_16, 2, Make<SInt_16>(N, [](UInt_64 i, UInt_32) { return (SInt_16)(i == N - 1 ? 32767 : -32768); }),
				Start<SInt_16>(Low<SInt_16>()), "16-bit, the largest value last"},
			{SINT_16, 2, Make<SInt_16>(N, [](UInt_64, UInt_32 r) { return (SInt_16)(-1 - (SInt_16)(r % 1000)); }),
				Start<SInt_16>(0), "16-bit, every sample below a peak already there"},
			{SINT_24, 3, Noise(3 * N), {0x00, 0x00, 0x80}, "24-bit noise, compared sign-extended"},
			{SINT_32, 4, Noise(4 * N), Start<SInt_32>(Low<SInt_32>()), "32-bit noise"},
			{SINT_32, 4,
				Make<SInt_32>(N, [](UInt_64 i, UInt_32) {
					return i % 5 == 0 ? std::numeric_limits<SInt_32>::max() - 1 : std::numeric_limits<SInt_32>::min();
				}),
				Start<SInt_32>(Low<SInt_32>()), "32-bit extremes, which a compare by subtraction would overflow"},
			{SINT_64, 8, Noise(8 * N), Start<SInt_64>(Low<SInt_64>()), "64-bit noise"},
			{SINT_64, 8,
				Make<SInt_64>(N, [](UInt_64 i, UInt_32) {
					return i == 501 ? std::numeric_limits<SInt_64>::max() : std::numeric_limits<SInt_64>::min() + (SInt_64)i;
				}),
				Start<SInt_64>(Low<SInt_64>()), "64-bit extremes, the largest in the middle"},
			{FLOAT, 4, Noise(4 * N), Start<float>(Low<float>()), "float noise: NaNs, infinities and subnormals among others"},
			{FLOAT, 4,
				Make<float>(N,
					[](UInt_64 i, UInt_32) {
						const float v[] = {NAN_F, -INF_F, INF_F, -0.0f, 0.0f, std::numeric_limits<float>::max(),
							Low<float>(), std::numeric_limits<float>::denorm_min(), -NAN_F};
						return v[i % 9];
					}),
				Start<float>(Low<float>()), "float specials: +inf wins, NaN never does"},
			{FLOAT, 4, Make<float>(N, [](UInt_64 i, UInt_32) { return i < 32 ? 1.0f : i < 64 ? NAN_F : -1.0f; }),
				Start<float>(Low<float>()), "float, NaNs right after the largest values: no NaN may wipe a maximum out"},
			{DOUBLE, 8, Make<double>(N, [](UInt_64 i, UInt_32) { return i < 32 ? 1.0 : i < 64 ? NAN_D : -1.0; }),
				Start<double>(Low<double>()), "double, NaNs right after the largest values"},
			{FLOAT, 4, Make<float>(N, [](UInt_64, UInt_32) { return NAN_F; }), Start<float>(Low<float>()),
				"float, NaN only: the peak stays where it started"},
			{FLOAT, 4,
				Make<float>(N, [](UInt_64 i, UInt_32 r) { return i == 5 ? -0.0f : i == 16 ? 0.0f : -1.0f - (float)(r % 9); }),
				Start<float>(Low<float>()), "float, -0 before +0 in other lanes: the first zero stays"},
			{FLOAT, 4,
				Make<float>(N, [](UInt_64 i, UInt_32 r) { return i == 40 ? 0.0f : i == 41 ? -0.0f : -(float)(r % 9); }),
				Start<float>(Low<float>()), "float, +0 first among many -0 and negatives"},
			{FLOAT, 4, Make<float>(N, [](UInt_64 i, UInt_32) { return i % 2 ? 0.0f : -0.5f; }), Start<float>(-0.0f),
				"float, a -0 peak already there stays over +0 samples"},
			{FLOAT, 4, Make<float>(N, [](UInt_64 i, UInt_32) { return i % 3 ? -0.0f : -INF_F; }), Start<float>(0.0f),
				"float, a +0 peak already there stays over -0 samples"},
			{DOUBLE, 8, Noise(8 * N), Start<double>(Low<double>()), "double noise"},
			{DOUBLE, 8,
				Make<double>(N,
					[](UInt_64 i, UInt_32) {
						const double v[] = {NAN_D, -INF_D, -0.0, 0.0, std::numeric_limits<double>::max(), INF_D};
						return v[i % 6];
					}),
				Start<double>(Low<double>()), "double specials"},
			{DOUBLE, 8,
				Make<double>(N, [](UInt_64 i, UInt_32 r) { return i == 9 ? -0.0 : i == 2 ? 0.0 : -1.0 - (double)(r % 5); }),
				Start<double>(Low<double>()), "double, +0 before -0"},
		};
		return cases;
	}

	// Every length up to a few vector steps, and a few past them, at an even
	// and an odd address.
	std::vector<UInt_64> Lengths()
	{
		std::vector<UInt_64> out;
		for (UInt_64 n = 0; n <= 70; ++n)
			out.push_back(n);
		for (UInt_64 n : {127, 128, 129, 255, 256, 257, 1000, 1036})
			out.push_back(n);
		return out;
	}

	using internal::SampleStores;
	using internal::VectorSet;

	// `size` bytes of 0xEE from a 32-byte boundary on, so that a copy's start
	// can be put at a chosen distance from the vector alignment.
	struct Target
	{
		Bytes bytes;
		UInt_64 at;

		Target(UInt_64 shift, UInt_64 size)
			: bytes(shift + size + 32, 0xEE), at(shift + (32 - (UInt_64)((std::uintptr_t)bytes.data() % 32)) % 32)
		{
		}

		Byte* Data() { return bytes.data() + at; }
	};

	TEST(SampleCopyTest, EverySetGivesTheSerialSamplesAndPeak)
	{
		for (const Case& c : Cases())
		{
			SCOPED_TRACE(c.why);
			// The copy at a vector boundary, one sample past it, one sample short
			// of the next (the longest serial start a streaming copy takes), and
			// off every sample boundary, where it cannot stream.
			const UInt_64 dstShifts[] = {0, c.depth, 32 - (UInt_64)c.depth, 1};
			for (VectorSet set : {VectorSet::SSE2, VectorSet::AVX2, VectorSet::AVX512})
			{
				if (!internal::Runs(set))
					continue;
				SCOPED_TRACE((int)set);
				for (SampleStores stores : {SampleStores::CACHED, SampleStores::STREAMING})
				{
					SCOPED_TRACE(stores == SampleStores::STREAMING ? "streaming" : "cached");
					for (UInt_64 shift : {0, 1})
						for (UInt_64 dstShift : dstShifts)
							for (UInt_64 n : Lengths())
							{
								SCOPED_TRACE(n);
								SCOPED_TRACE(dstShift);
								ASSERT_LE(n * c.depth, c.samples.size());
								// One byte more than the samples, so that no buffer is empty.
								Bytes src(shift + n * c.depth + 1, 0);
								std::memcpy(src.data() + shift, c.samples.data(), n * c.depth);
								const Byte* from = src.data() + shift;

								Bytes want(n * c.depth + 1, 0xEE), wantPeak = c.start;
								internal::CopyWithPeakSerial(c.type, from, n, want.data(), wantPeak.data());

								Target got(dstShift, n * c.depth + 1);
								Bytes gotPeak = c.start;
								internal::CopyWithPeak(c.type, from, n, got.Data(), gotPeak.data(), set, stores);
								ASSERT_EQ(Bytes(got.Data(), got.Data() + want.size()), want) << "the copy, and nothing past it";
								ASSERT_EQ(Bytes(got.bytes.data(), got.Data()), Bytes(got.at, 0xEE)) << "nothing before it";
								ASSERT_EQ(gotPeak, wantPeak);

								// In place, as a file's samples are read into the audio first.
								Target inPlace(dstShift, n * c.depth);
								std::memcpy(inPlace.Data(), from, n * c.depth);
								Bytes placePeak = c.start;
								internal::CopyWithPeak(c.type, inPlace.Data(), n, inPlace.Data(), placePeak.data(), set, stores);
								ASSERT_EQ(Bytes(inPlace.Data(), inPlace.Data() + n * c.depth), Bytes(want.begin(), want.end() - 1));
								ASSERT_EQ(placePeak, wantPeak);
							}
				}
			}
		}
	}

	// The stores are chosen by the copy's size: just below the size that
	// streams, at it and just past it, every set still gives the serial rule's
	// samples and peak.
	TEST(SampleCopyTest, CopiesAroundTheStreamingSizeGiveTheSerialSamplesAndPeak)
	{
		static const struct
		{
			DataType type;
			UInt_8 depth;
			// The largest sample as the source holds it, and the peak to start from.
			Bytes top;
			Bytes start;
			const char* why;
		} cases[] = {
			{SINT_16, 2, Start<SInt_16>(32767), Start<SInt_16>(Low<SInt_16>()), "16-bit"},
			{FLOAT, 4, Start<float>(INF_F), Start<float>(Low<float>()), "float"},
			{SINT_8, 1, {0xFF}, {0x80}, "8-bit, flipped as they are stored"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			const UInt_64 edge = internal::STREAMING_COPY_SIZE / c.depth;
			Bytes src = Noise((edge + 1) * c.depth + 1);
			// The largest value in the very last sample: a copy that missed the
			// last samples would miss it.
			std::memcpy(src.data() + src.size() - 1 - c.depth, c.top.data(), c.depth);
			for (VectorSet set : {VectorSet::SSE2, VectorSet::AVX2})
				for (UInt_64 n : {edge - 1, edge, edge + 1})
				{
					SCOPED_TRACE(n);
					const Byte* from = src.data() + src.size() - 1 - n * c.depth;
					Bytes want(n * c.depth), wantPeak = c.start;
					internal::CopyWithPeakSerial(c.type, from, n, want.data(), wantPeak.data());
					Target got(c.depth, n * c.depth);
					Bytes gotPeak = c.start;
					internal::CopyWithPeak(c.type, from, n, got.Data(), gotPeak.data(), set);
					ASSERT_TRUE(std::memcmp(got.Data(), want.data(), want.size()) == 0);
					ASSERT_EQ(gotPeak, wantPeak);
				}
		}
	}

	// The rule itself, on a few samples whose peak is plain to see.
	TEST(SampleCopyTest, TheSerialRuleKeepsTheFirstOfEqualValuesAndNeverANaN)
	{
		static const struct
		{
			std::vector<float> samples;
			float start;
			float peak;
			bool negative;
			const char* why;
		} cases[] = {
			{{-1.0f, -0.0f, 0.0f}, Low<float>(), 0.0f, true, "-0 is seen first"},
			{{-1.0f, 0.0f, -0.0f}, Low<float>(), 0.0f, false, "+0 is seen first"},
			{{NAN_F, -3.0f, NAN_F}, Low<float>(), -3.0f, true, "NaNs are passed over"},
			{{NAN_F}, Low<float>(), Low<float>(), true, "only a NaN: the start stays"},
			{{-INF_F, INF_F}, Low<float>(), INF_F, false, "+inf is the largest"},
			{{-INF_F}, Low<float>(), Low<float>(), true, "-inf is below the lowest finite start"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Bytes src;
			for (float v : c.samples)
				Put<float>(src, v);
			Bytes dst(src.size()), peak = Start<float>(c.start);
			internal::CopyWithPeakSerial(FLOAT, src.data(), c.samples.size(), dst.data(), peak.data());
			float got;
			std::memcpy(&got, peak.data(), 4);
			EXPECT_EQ(got, c.peak);
			EXPECT_EQ(std::signbit(got), c.negative);
			EXPECT_EQ(dst, src);
		}
	}

	TEST(SampleCopyTest, AZeroPeakTakenOutOfOrderTakesTheSignOfTheFirstZero)
	{
		static const struct
		{
			DataType type;
			Bytes samples;
			Bytes peak;
			Bytes settled;
			const char* why;
		} cases[] = {
			{FLOAT, [] { Bytes b; Put(b, -1.0f); Put(b, -0.0f); Put(b, 0.0f); return b; }(), Start(0.0f), Start(-0.0f),
				"float: the first zero is -0"},
			{FLOAT, [] { Bytes b; Put(b, 0.0f); Put(b, -0.0f); return b; }(), Start(-0.0f), Start(0.0f),
				"float: the first zero is +0"},
			{FLOAT, [] { Bytes b; Put(b, -0.0f); Put(b, 2.0f); return b; }(), Start(2.0f), Start(2.0f),
				"float: a peak that is not zero stays"},
			{DOUBLE, [] { Bytes b; Put(b, -2.0); Put(b, -0.0); return b; }(), Start(0.0), Start(-0.0),
				"double: the first zero is -0"},
			{SINT_16, Bytes(4, 0), Start<SInt_16>(0), Start<SInt_16>(0), "integers have one zero"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Bytes peak = c.peak;
			internal::SettleZeroPeak(c.type, c.samples.data(), c.samples.size() / c.peak.size(), peak.data());
			EXPECT_EQ(peak, c.settled);
		}
	}
}
