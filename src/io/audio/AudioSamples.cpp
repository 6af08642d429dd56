#include "nqs/io/audio/Audio.h"

#include "internal/Sample.h"
#include "nqs/Raise.h"

#include <emmintrin.h>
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
		// Float samples to 8-, 16- or 32-bit integers four at a time with SSE2,
		// which every x86-64 processor has: the compiler's own vector code for
		// the clamps is several times slower. The same rule as `Convert`, which
		// takes the tail and which a test holds this to.
		template<DataType To>
		void FloatToInt(const Byte* data, const Byte* peak, UInt_64 count, Byte* newData, Byte* newPeak)
		{
			using T = typename Sample<To>::T;
			const __m128d scale = _mm_set1_pd(Sample<To>::SCALE);
			const __m128d hi = _mm_set1_pd((double)std::numeric_limits<T>::max());
			const __m128d lo = _mm_set1_pd((double)std::numeric_limits<T>::min());
			auto half = [&](__m128 four) {
				__m128d v = _mm_mul_pd(_mm_cvtps_pd(four), scale);
				// NaN becomes 0; then the clamp, then the truncation.
				v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
				v = _mm_max_pd(_mm_min_pd(v, hi), lo);
				return _mm_cvttpd_epi32(v);
			};
			UInt_64 i = 0;
			for (; i + 4 <= count; i += 4)
			{
				__m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(data + i * 4));
				__m128i r = _mm_unpacklo_epi64(half(f), half(_mm_movehl_ps(f, f)));
				// The values are in range already, so the saturating packs only narrow.
				if constexpr (sizeof(T) == 4)
					_mm_storeu_si128(reinterpret_cast<__m128i*>(newData + i * 4), r);
				else if constexpr (sizeof(T) == 2)
					_mm_storel_epi64(reinterpret_cast<__m128i*>(newData + i * 2), _mm_packs_epi32(r, r));
				else
				{
					__m128i w = _mm_packs_epi32(r, r);
					Store<SInt_32>(newData + i, _mm_cvtsi128_si32(_mm_packs_epi16(w, w)));
				}
			}
			for (; i < count; ++i)
				Store<T>(newData + i * sizeof(T), Convert<FLOAT, To>(Load<float>(data + i * 4)));
			Store<T>(newPeak, Convert<FLOAT, To>(Load<float>(peak)));
		}

		// One pass over `count` samples, then the peak.
		template<DataType From, DataType To>
		void ConvertAll(const Byte* data, const Byte* peak, UInt_64 count, Byte* newData, Byte* newPeak)
		{
			if constexpr (From == FLOAT && To != SINT_64)
				FloatToInt<To>(data, peak, count, newData, newPeak);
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
		if (TypeIndex(dataType) < 0 || TypeIndex(newDataType) < 0)
		{
			NQS_RAISE(ERR, 0, UnsupportedMsg(dataType, newDataType));
			return;
		}
		UInt_8 newByteDepth = ToByteDepth(newDataType);
		Byte* newData = new Byte[GetSampleCount() * newByteDepth];
		Byte* newPeak = new Byte[newByteDepth];
		ConvertTo(newDataType, newData, newPeak);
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
		if (!data)
			return Audio();
		if (TypeIndex(dataType) < 0 || TypeIndex(newDataType) < 0)
		{
			NQS_RAISE(ERR, 0, UnsupportedMsg(dataType, newDataType));
			return Audio();
		}
		Audio result;
		result.CopyLayout(*this);
		result.dataType = newDataType;
		result.byteDepth = ToByteDepth(newDataType);
		result.data = new Byte[GetSampleCount() * result.byteDepth];
		result.peak = new Byte[result.byteDepth];
		ConvertTo(newDataType, result.data, result.peak);
		return result;
	}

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

	float Audio::SampleAsFloat(UInt_64 sampleIndex) const
	{
		return ValueAs<FLOAT>(dataType, data + sampleIndex * byteDepth);
	}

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
