#include "nqs/io/audio/Audio.h"

#include "internal/FloatToInt.h"
#include "internal/Sample.h"
#include "nqs/Raise.h"
#include "nqs/system/CPU.h"

#include <immintrin.h>
#include <limits>
#include <utility>

namespace nqs
{
	using internal::Convert;
	using internal::ConvertToFloat;
	using internal::Load;
	using internal::Sample;
	using internal::Store;
	using internal::WithSampleType;

	namespace
	{
		// The largest and lowest values of `T` in double precision, the clamp's bounds.
		template<typename T>
		constexpr double HI = (double)std::numeric_limits<T>::max();
		// Exact for integers of up to 32 bits, the only ones the vector loops produce. In single
		// precision 2147483647 would round up to 2147483648, one past the range.
		template<typename T>
		constexpr double LO = (double)std::numeric_limits<T>::min();

		// The loops read one cache line of floats per step and ask for the line
		// 2 KiB ahead: left to the hardware alone, the AVX-512 loop ran 40%
		// slower (the narrower sets are bound by their arithmetic and lose
		// nothing by it). A hint past the end is harmless.
		inline void Prefetch(const float* at)
		{
			_mm_prefetch(reinterpret_cast<const char*>(at + 512), _MM_HINT_T0);
		}

		// Four floats as 32-bit integers by the rule: the product, NaN as 0, then
		// the clamp, then the truncation.
		inline __m128i FourSSE2(__m128 four, __m128d scale, __m128d hi, __m128d lo)
		{
			auto half = [&](__m128 two) {
				__m128d v = _mm_mul_pd(_mm_cvtps_pd(two), scale);
				// The comparison gives all ones for a number and all zeros for NaN, so the AND
				// turns NaN into 0. It has to precede the clamp: `_mm_min_pd` returns its second
				// operand when one is NaN, which would make NaN the highest value.
				v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
				// Clamped before the conversion, which gives the lowest 32-bit integer for
				// anything out of range, even a large positive value. For an 8-bit target a
				// product of 300.7 becomes 127, and -5.9 is truncated to -5.
				v = _mm_max_pd(_mm_min_pd(v, hi), lo);
				return _mm_cvttpd_epi32(v);
			};
			// `_mm_cvtps_pd` widens only the two low floats, so the upper pair is moved down for
			// the second call and the two results are joined in order.
			return _mm_unpacklo_epi64(half(four), half(_mm_movehl_ps(four, four)));
		}

		// Same steps as `FourSSE2`, but four doubles fit one register. The attribute permits AVX2
		// here whatever the build's baseline is, so this may run only where `Runs` reports AVX2.
		__attribute__((target("avx2"))) inline __m128i FourAVX2(__m128 four, __m256d scale, __m256d hi, __m256d lo)
		{
			__m256d v = _mm256_mul_pd(_mm256_cvtps_pd(four), scale);
			v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
			v = _mm256_max_pd(_mm256_min_pd(v, hi), lo);
			return _mm256_cvttpd_epi32(v);
		}

		// Four groups of four 32-bit results, in range already, stored as `T`:
		// the saturating packs only narrow.
		template<typename T>
		inline void StoreSixteen(Byte* dst, __m128i r0, __m128i r1, __m128i r2, __m128i r3)
		{
			// Writes 64, 32 or 16 bytes for the sixteen samples. A 128-bit pack puts its first
			// operand in the low half, so the samples stay in order.
			if constexpr (sizeof(T) == 4)
			{
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst), r0);
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), r1);
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), r2);
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), r3);
			}
			else if constexpr (sizeof(T) == 2)
			{
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packs_epi32(r0, r1));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_packs_epi32(r2, r3));
			}
			else
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
					_mm_packs_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3)));
		}

		template<DataType To>
		void TailToInt(const Byte* src, UInt_64 from, UInt_64 count, Byte* dst)
		{
			using T = typename Sample<To>::T;
			// Finishes the fewer than sixteen samples a vector loop leaves. For a `count` of 35
			// the loop takes 0 to 31 and this takes 32 to 34. `Convert` has to follow the same
			// rule as the vector code, or a sample's value would depend on its position.
			for (UInt_64 i = from; i < count; ++i)
				Store<T>(dst + i * sizeof(T), Convert<FLOAT, To>(Load<float>(src + i * 4)));
		}

		template<DataType To>
		void FloatToIntSSE2(const Byte* src, UInt_64 count, Byte* dst)
		{
			using T = typename Sample<To>::T;
			const __m128d scale = _mm_set1_pd(Sample<To>::SCALE), hi = _mm_set1_pd(HI<T>), lo = _mm_set1_pd(LO<T>);
			const float* in = reinterpret_cast<const float*>(src);
			UInt_64 i = 0;
			// A step runs only if sixteen whole samples remain, so nothing is read or written past
			// the end; a shorter buffer goes to the tail entirely. The loads and stores need no
			// alignment.
			for (; i + 16 <= count; i += 16, Prefetch(in + i))
				StoreSixteen<T>(dst + i * sizeof(T), FourSSE2(_mm_loadu_ps(in + i), scale, hi, lo),
					FourSSE2(_mm_loadu_ps(in + i + 4), scale, hi, lo), FourSSE2(_mm_loadu_ps(in + i + 8), scale, hi, lo),
					FourSSE2(_mm_loadu_ps(in + i + 12), scale, hi, lo));
			TailToInt<To>(src, i, count, dst);
		}

		template<DataType To>
		__attribute__((target("avx2"))) void FloatToIntAVX2(const Byte* src, UInt_64 count, Byte* dst)
		{
			using T = typename Sample<To>::T;
			const __m256d scale = _mm256_set1_pd(Sample<To>::SCALE), hi = _mm256_set1_pd(HI<T>),
				lo = _mm256_set1_pd(LO<T>);
			const float* in = reinterpret_cast<const float*>(src);
			UInt_64 i = 0;
			for (; i + 16 <= count; i += 16, Prefetch(in + i))
				StoreSixteen<T>(dst + i * sizeof(T), FourAVX2(_mm_loadu_ps(in + i), scale, hi, lo),
					FourAVX2(_mm_loadu_ps(in + i + 4), scale, hi, lo), FourAVX2(_mm_loadu_ps(in + i + 8), scale, hi, lo),
					FourAVX2(_mm_loadu_ps(in + i + 12), scale, hi, lo));
			TailToInt<To>(src, i, count, dst);
		}

		// GCC 12 takes the unset lanes of its own AVX-512 intrinsics for
		// uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
		// Eight floats as 32-bit integers by the rule, the NaNs zeroed by the
		// clamp's own mask.
		__attribute__((target("avx512f"))) inline __m256i EightAVX512(__m256 eight, __m512d scale, __m512d hi, __m512d lo)
		{
			__m512d v = _mm512_mul_pd(_mm512_cvtps_pd(eight), scale);
			// A lane whose mask bit is clear, a NaN, comes out of the minimum as 0, and the
			// maximum keeps it because `lo` is negative.
			v = _mm512_max_pd(_mm512_maskz_min_pd(_mm512_cmp_pd_mask(v, v, _CMP_ORD_Q), v, hi), lo);
			return _mm512_cvttpd_epi32(v);
		}

		template<DataType To>
		__attribute__((target("avx512f"))) void FloatToIntAVX512(const Byte* src, UInt_64 count, Byte* dst)
		{
			using T = typename Sample<To>::T;
			const __m512d scale = _mm512_set1_pd(Sample<To>::SCALE), hi = _mm512_set1_pd(HI<T>),
				lo = _mm512_set1_pd(LO<T>);
			const float* in = reinterpret_cast<const float*>(src);
			UInt_64 i = 0;
			for (; i + 16 <= count; i += 16)
			{
				Prefetch(in + i);
				// `a` holds the first eight results and goes to the low half, `b` the next eight.
				// The cast leaves the upper half undefined until `b` is inserted.
				__m256i a = EightAVX512(_mm256_loadu_ps(in + i), scale, hi, lo);
				__m256i b = EightAVX512(_mm256_loadu_ps(in + i + 8), scale, hi, lo);
				// In range already, so narrowing keeps every value.
				__m512i all = _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
				// These conversions keep the low bits and do not saturate, so they rely on the
				// clamp. They need only AVX-512F, the one subset `Runs` probes.
				if constexpr (sizeof(T) == 4)
					_mm512_storeu_si512(dst + i * 4, all);
				else if constexpr (sizeof(T) == 2)
					_mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 2), _mm512_cvtepi32_epi16(all));
				else
					_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm512_cvtepi32_epi8(all));
			}
			TailToInt<To>(src, i, count, dst);
		}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

		// One pass over `count` samples, then the peak.
		template<DataType From, DataType To>
		void ConvertAll(const Byte* data, const Byte* peak, UInt_64 count, Byte* newData, Byte* newPeak)
		{
			// Float to `SINT_64` takes the scalar branch, since the vector code goes through
			// 32-bit integers. In both branches the peak is converted by the same `Convert` rule
			// as single samples, and it is read without a null test.
			if constexpr (From == FLOAT && To != SINT_64)
			{
				internal::FloatToInt<To>(data, count, newData, internal::WidestVectorSet());
				Store<typename Sample<To>::T>(newPeak, Convert<From, To>(Load<float>(peak)));
			}
			else
			{
				using S = typename Sample<From>::T;
				using T = typename Sample<To>::T;
				for (UInt_64 i = 0; i < count; ++i)
					Store<T>(newData + i * sizeof(T), Convert<From, To>(Load<S>(data + i * sizeof(S))));
				Store<T>(newPeak, Convert<From, To>(Load<S>(peak)));
			}
		}

		// The value at `at` of the processed type `type` as `To` by the buffer
		// rule, or as float by the single-precision rule; 0 for other types.
		template<DataType To>
		typename Sample<To>::T ValueAs(DataType type, const Byte* at)
		{
			// Stays 0 if `WithSampleType` finds no match and so does not call the lambda. The
			// lambda is built for every processed type, so `Convert` must also accept equal source
			// and target types.
			typename Sample<To>::T result = 0;
			WithSampleType(type, [&]<DataType From>() {
				auto x = Load<typename Sample<From>::T>(at);
				if constexpr (To == FLOAT)
					result = ConvertToFloat<From>(x);
				else
					result = Convert<From, To>(x);
			});
			return result;
		}

		// The position of a processed type in the converter table; -1 for any other type.
		int TypeIndex(DataType type)
		{
			// `ConvertTo` builds its case numbers from these positions; a new type needs a new
			// position, a larger row factor there and its own cases.
			switch (type)
			{
				case SINT_8:
					return 0;
				case SINT_16:
					return 1;
				case SINT_32:
					return 2;
				case SINT_64:
					return 3;
				case FLOAT:
					return 4;
				default:
					return -1;
			}
		}

		Str_8 UnsupportedMsg(DataType from, DataType to)
		{
			return "Conversion from data type " + Str_8::FromNum((UInt_8)from) + ", to data type " +
				Str_8::FromNum((UInt_8)to) + " is unsupported.";
		}

	}

	namespace
	{
		// What XCR0 must show before wide registers may be used: the system saves
		// the SSE and AVX state on a switch for AVX2, and the opmask and both
		// halves of the upper ZMM state as well for AVX-512.
		constexpr UInt_64 AVX_STATE = 0x06;
		constexpr UInt_64 AVX512_STATE = 0xE6;

		// Leaf 7 EBX bit 16.
		constexpr UInt_32 AVX512F_BIT = 1u << 16;

		UInt_64 SavedState()
		{
			if (!CPU::HasOSXSAVE())
				return 0;
			UInt_32 low, high;
			__asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
			return (UInt_64)high << 32 | low;
		}

		bool Saves(UInt_64 state)
		{
			static const UInt_64 saved = SavedState();
			return (saved & state) == state;
		}
	}

	bool internal::Runs(VectorSet set)
	{
		// Asked of the processor on first use only: the compiler's own probe is a
		// constructor that runs its CPUIDs at every start of every program linked
		// with the library, whether it converts audio or not.
		static const bool avx2 = CPU::HasAVX() && CPU::HasAVX2() && Saves(AVX_STATE);
		static const bool avx512 = (CPU::GetExtFeatureBits_1() & AVX512F_BIT) && Saves(AVX512_STATE);
		switch (set)
		{
			case VectorSet::SSE2:
				return true;
			case VectorSet::AVX2:
				return avx2;
			case VectorSet::AVX512:
				return avx512;
		}
		return false;
	}

	// Tries the widest set first and keeps the answer, so later calls only read it.
	internal::VectorSet internal::WidestVectorSet()
	{
		static const VectorSet widest = Runs(VectorSet::AVX512) ? VectorSet::AVX512
			: Runs(VectorSet::AVX2)                             ? VectorSet::AVX2
																: VectorSet::SSE2;
		return widest;
	}

	// The caller must pass a set for which `Runs` is true; on other processors the loop would stop
	// at an illegal instruction.
	template<DataType To>
	void internal::FloatToInt(const Byte* src, UInt_64 count, Byte* dst, VectorSet set)
	{
		switch (set)
		{
			case VectorSet::AVX512:
				FloatToIntAVX512<To>(src, count, dst);
				break;
			case VectorSet::AVX2:
				FloatToIntAVX2<To>(src, count, dst);
				break;
			case VectorSet::SSE2:
				FloatToIntSSE2<To>(src, count, dst);
				break;
		}
	}

	// The template's body is visible only in this source file, so other sources can link to just
	// these three targets. A further one needs its own line.
	template void internal::FloatToInt<SINT_8>(const Byte*, UInt_64, Byte*, internal::VectorSet);
	template void internal::FloatToInt<SINT_16>(const Byte*, UInt_64, Byte*, internal::VectorSet);
	template void internal::FloatToInt<SINT_32>(const Byte*, UInt_64, Byte*, internal::VectorSet);

// Each member reads `data` as its `from` type without comparing it with `dataType`, so call it
// through `ConvertTo` or after the same check. `newData` needs room for `GetSampleCount()` target
// samples, `newPeak` for one.
#define NQS_AUDIO_CONVERTER(name, from, to)                                       \
	void Audio::name(Byte* newData, Byte* newPeak) const                          \
	{                                                                             \
		ConvertAll<from, to>(data, peak, GetSampleCount(), newData, newPeak);      \
	}

	NQS_AUDIO_CONVERTER(SInt_16_to_SInt_8, SINT_16, SINT_8)
	NQS_AUDIO_CONVERTER(Float_to_SInt_8, FLOAT, SINT_8)
	NQS_AUDIO_CONVERTER(SInt_32_to_SInt_8, SINT_32, SINT_8)
	NQS_AUDIO_CONVERTER(SInt_64_to_SInt_8, SINT_64, SINT_8)
	NQS_AUDIO_CONVERTER(SInt_8_to_SInt_16, SINT_8, SINT_16)
	NQS_AUDIO_CONVERTER(Float_to_SInt_16, FLOAT, SINT_16)
	NQS_AUDIO_CONVERTER(SInt_32_to_SInt_16, SINT_32, SINT_16)
	NQS_AUDIO_CONVERTER(SInt_64_to_SInt_16, SINT_64, SINT_16)
	NQS_AUDIO_CONVERTER(SInt_8_to_Float, SINT_8, FLOAT)
	NQS_AUDIO_CONVERTER(SInt_16_to_Float, SINT_16, FLOAT)
	NQS_AUDIO_CONVERTER(SInt_32_to_Float, SINT_32, FLOAT)
	NQS_AUDIO_CONVERTER(SInt_64_to_Float, SINT_64, FLOAT)
	NQS_AUDIO_CONVERTER(SInt_8_to_SInt_32, SINT_8, SINT_32)
	NQS_AUDIO_CONVERTER(SInt_16_to_SInt_32, SINT_16, SINT_32)
	NQS_AUDIO_CONVERTER(Float_to_SInt_32, FLOAT, SINT_32)
	NQS_AUDIO_CONVERTER(SInt_64_to_SInt_32, SINT_64, SINT_32)
	NQS_AUDIO_CONVERTER(SInt_8_to_SInt_64, SINT_8, SINT_64)
	NQS_AUDIO_CONVERTER(SInt_16_to_SInt_64, SINT_16, SINT_64)
	NQS_AUDIO_CONVERTER(Float_to_SInt_64, FLOAT, SINT_64)
	NQS_AUDIO_CONVERTER(SInt_32_to_SInt_64, SINT_32, SINT_64)

#undef NQS_AUDIO_CONVERTER

	bool Audio::ConvertTo(DataType newDataType, Byte* newData, Byte* newPeak) const
	{
		int from = TypeIndex(dataType), to = TypeIndex(newDataType);
		if (from < 0 || to < 0)
			return false;
		// Rows are the source, columns the target, both in the order of `TypeIndex`.
		switch (from * 5 + to)
		{
			// `SINT_32` to `FLOAT`, for example, is 2 * 5 + 4 = 14. Equal types give 0, 6, 12, 18
			// or 24, which have no case, so they return false with nothing written.
			case 0 * 5 + 1: SInt_8_to_SInt_16(newData, newPeak); return true;
			case 0 * 5 + 2: SInt_8_to_SInt_32(newData, newPeak); return true;
			case 0 * 5 + 3: SInt_8_to_SInt_64(newData, newPeak); return true;
			case 0 * 5 + 4: SInt_8_to_Float(newData, newPeak); return true;
			case 1 * 5 + 0: SInt_16_to_SInt_8(newData, newPeak); return true;
			case 1 * 5 + 2: SInt_16_to_SInt_32(newData, newPeak); return true;
			case 1 * 5 + 3: SInt_16_to_SInt_64(newData, newPeak); return true;
			case 1 * 5 + 4: SInt_16_to_Float(newData, newPeak); return true;
			case 2 * 5 + 0: SInt_32_to_SInt_8(newData, newPeak); return true;
			case 2 * 5 + 1: SInt_32_to_SInt_16(newData, newPeak); return true;
			case 2 * 5 + 3: SInt_32_to_SInt_64(newData, newPeak); return true;
			case 2 * 5 + 4: SInt_32_to_Float(newData, newPeak); return true;
			case 3 * 5 + 0: SInt_64_to_SInt_8(newData, newPeak); return true;
			case 3 * 5 + 1: SInt_64_to_SInt_16(newData, newPeak); return true;
			case 3 * 5 + 2: SInt_64_to_SInt_32(newData, newPeak); return true;
			case 3 * 5 + 4: SInt_64_to_Float(newData, newPeak); return true;
			case 4 * 5 + 0: Float_to_SInt_8(newData, newPeak); return true;
			case 4 * 5 + 1: Float_to_SInt_16(newData, newPeak); return true;
			case 4 * 5 + 2: Float_to_SInt_32(newData, newPeak); return true;
			case 4 * 5 + 3: Float_to_SInt_64(newData, newPeak); return true;
			default: return false;
		}
	}

	void Audio::ToDataType(DataType newDataType)
	{
		if (newDataType == dataType || !data)
			return;
		// With both types known and different, `ConvertTo` below always finds a converter, so its
		// result needs no test.
		if (TypeIndex(dataType) < 0 || TypeIndex(newDataType) < 0)
		{
			NQS_RAISE(ERR, 0, UnsupportedMsg(dataType, newDataType));
			return;
		}
		UInt_8 newByteDepth = ToByteDepth(newDataType);
		Byte* newData = new Byte[GetSampleCount() * newByteDepth];
		Byte* newPeak = new Byte[newByteDepth];
		ConvertTo(newDataType, newData, newPeak);
		// `ConvertTo` reads the old buffers and the old `dataType`, so the release and the field
		// updates wait until it is done. The new pointers are stored after `Free`, which would
		// otherwise act on them.
		Free();
		data = newData;
		peak = newPeak;
		dataType = newDataType;
		byteDepth = newByteDepth;
	}

	Audio Audio::GetAsDataType(DataType newDataType) const
	{
		if (newDataType == dataType)
			return *this;
		// An equal type has already returned a copy; here an audio without samples gives a default
		// one, without its layout.
		if (!data)
			return Audio();
		if (TypeIndex(dataType) < 0 || TypeIndex(newDataType) < 0)
		{
			NQS_RAISE(ERR, 0, UnsupportedMsg(dataType, newDataType));
			return Audio();
		}
		Audio result;
		result.CopyLayout(*this);
		// These follow `CopyLayout`, which would overwrite them, and the buffer sizes below depend
		// on the new depth.
		result.dataType = newDataType;
		result.byteDepth = ToByteDepth(newDataType);
		result.data = new Byte[GetSampleCount() * result.byteDepth];
		result.peak = new Byte[result.byteDepth];
		ConvertTo(newDataType, result.data, result.peak);
		return result;
	}

	// The index counts single samples, not frames: in stereo, channel 1 of frame 3 is sample 3 * 2
	// + 1 = 7, at byte 14 for 16-bit audio. The caller must make sure that `data` is set and the
	// index is in range.
	SInt_8 Audio::SampleAsSInt_8(UInt_64 sampleIndex) const
	{
		return ValueAs<SINT_8>(dataType, data + sampleIndex * byteDepth);
	}

	SInt_16 Audio::SampleAsSInt_16(UInt_64 sampleIndex) const
	{
		return ValueAs<SINT_16>(dataType, data + sampleIndex * byteDepth);
	}

	SInt_32 Audio::SampleAsSInt_32(UInt_64 sampleIndex) const
	{
		return ValueAs<SINT_32>(dataType, data + sampleIndex * byteDepth);
	}

	SInt_64 Audio::SampleAsSInt_64(UInt_64 sampleIndex) const
	{
		return ValueAs<SINT_64>(dataType, data + sampleIndex * byteDepth);
	}

	// Uses `ConvertToFloat`, while a buffer converted to `FLOAT` goes through `Convert`, so the
	// two need not agree to the last bit.
	float Audio::SampleAsFloat(UInt_64 sampleIndex) const
	{
		return ValueAs<FLOAT>(dataType, data + sampleIndex * byteDepth);
	}

	// Unlike the sample getters, the peak getters accept an audio without a buffer and give 0.
	SInt_8 Audio::PeakAsSInt_8() const
	{
		return peak ? ValueAs<SINT_8>(dataType, peak) : 0;
	}

	SInt_16 Audio::PeakAsSInt_16() const
	{
		return peak ? ValueAs<SINT_16>(dataType, peak) : 0;
	}

	SInt_32 Audio::PeakAsSInt_32() const
	{
		return peak ? ValueAs<SINT_32>(dataType, peak) : 0;
	}

	SInt_64 Audio::PeakAsSInt_64() const
	{
		return peak ? ValueAs<SINT_64>(dataType, peak) : 0;
	}

	float Audio::PeakAsFloat() const
	{
		return peak ? ValueAs<FLOAT>(dataType, peak) : 0.0f;
	}
}
