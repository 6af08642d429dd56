#include "internal/SampleCopy.h"

#include "internal/Sample.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

namespace nqs
{
	using internal::Load;
	using internal::SampleStores;
	using internal::Store;
	using internal::VectorSet;

	namespace
	{
		// The serial rule for samples of type `T`: each one, flipped to signed
		// first when `FLIP`, is stored (unless in place with nothing to change)
		// and replaces the peak when it is greater.
		template<typename T, bool FLIP>
		T SerialPeak(const Byte* src, UInt_64 count, Byte* dst, T top)
		{
			const bool store = FLIP || src != dst;
			for (UInt_64 i = 0; i < count; ++i)
			{
				T v = Load<T>(src + i * sizeof(T));
				if constexpr (FLIP)
					v = (T)(v ^ (T)0x80);
				if (store)
					Store<T>(dst + i * sizeof(T), v);
				top = v > top ? v : top;
			}
			return top;
		}

		// 24-bit samples keep their three bytes; they are compared sign-extended from bit 23.
		SInt_32 Load24(const Byte* s)
		{
			return (SInt_32)((UInt_32)s[0] << 8 | (UInt_32)s[1] << 16 | (UInt_32)s[2] << 24) >> 8;
		}

		void CopyWithPeak24(const Byte* src, UInt_64 count, Byte* dst, Byte* peak)
		{
			if (src != dst && count)
				std::memcpy(dst, src, count * 3);
			SInt_32 top = Load24(peak);
			for (UInt_64 i = 0; i < count; ++i)
			{
				SInt_32 v = Load24(src + i * 3);
				top = v > top ? v : top;
			}
			peak[0] = (Byte)top;
			peak[1] = (Byte)(top >> 8);
			peak[2] = (Byte)(top >> 16);
		}

		// The vector operations on samples of type `T` with the instructions of
		// one set. `Max(v, acc)` must give `acc` unless `v` is greater, as the
		// serial rule does, so that a NaN sample never enters a maximum.
		template<VectorSet S, typename T>
		struct Lanes;

		template<typename T>
		struct Lanes<VectorSet::SSE2, T>
		{
			using V = __m128i;
			static V Load(const Byte* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
			static void Store(Byte* at, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }
			static void Stream(Byte* at, V v) { _mm_stream_si128(reinterpret_cast<__m128i*>(at), v); }
			static V Set(T top)
			{
				alignas(16) T all[16 / sizeof(T)];
				for (T& one : all)
					one = top;
				return _mm_load_si128(reinterpret_cast<const __m128i*>(all));
			}
			static V Flip(V v) { return _mm_xor_si128(v, _mm_set1_epi8((char)0x80)); }
			static V Max(V v, V acc)
			{
				if constexpr (sizeof(T) == 1)
					// Signed order of flipped bytes is the unsigned order of the bytes.
					return Flip(_mm_max_epu8(Flip(v), Flip(acc)));
				else if constexpr (sizeof(T) == 2)
					return _mm_max_epi16(v, acc);
				else
				{
					static_assert(sizeof(T) == 4, "SSE2 compares 64-bit integers one by one");
					V greater = _mm_cmpgt_epi32(v, acc);
					return _mm_or_si128(_mm_and_si128(greater, v), _mm_andnot_si128(greater, acc));
				}
			}
		};

		template<>
		struct Lanes<VectorSet::SSE2, float>
		{
			using V = __m128;
			static V Load(const Byte* at) { return _mm_loadu_ps(reinterpret_cast<const float*>(at)); }
			static void Store(Byte* at, V v) { _mm_storeu_ps(reinterpret_cast<float*>(at), v); }
			static void Stream(Byte* at, V v) { _mm_stream_ps(reinterpret_cast<float*>(at), v); }
			static V Set(float top) { return _mm_set1_ps(top); }
			static V Max(V v, V acc) { return _mm_max_ps(v, acc); }
		};

		template<>
		struct Lanes<VectorSet::SSE2, double>
		{
			using V = __m128d;
			static V Load(const Byte* at) { return _mm_loadu_pd(reinterpret_cast<const double*>(at)); }
			static void Store(Byte* at, V v) { _mm_storeu_pd(reinterpret_cast<double*>(at), v); }
			static void Stream(Byte* at, V v) { _mm_stream_pd(reinterpret_cast<double*>(at), v); }
			static V Set(double top) { return _mm_set1_pd(top); }
			static V Max(V v, V acc) { return _mm_max_pd(v, acc); }
		};

#define NQS_AVX2 __attribute__((target("avx2"))) static
		template<typename T>
		struct Lanes<VectorSet::AVX2, T>
		{
			using V = __m256i;
			NQS_AVX2 V Load(const Byte* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
			NQS_AVX2 void Store(Byte* at, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }
			NQS_AVX2 void Stream(Byte* at, V v) { _mm256_stream_si256(reinterpret_cast<__m256i*>(at), v); }
			NQS_AVX2 V Set(T top)
			{
				alignas(32) T all[32 / sizeof(T)];
				for (T& one : all)
					one = top;
				return _mm256_load_si256(reinterpret_cast<const __m256i*>(all));
			}
			NQS_AVX2 V Flip(V v) { return _mm256_xor_si256(v, _mm256_set1_epi8((char)0x80)); }
			NQS_AVX2 V Max(V v, V acc)
			{
				if constexpr (sizeof(T) == 1)
					return _mm256_max_epi8(v, acc);
				else if constexpr (sizeof(T) == 2)
					return _mm256_max_epi16(v, acc);
				else if constexpr (sizeof(T) == 4)
					return _mm256_max_epi32(v, acc);
				else
					return _mm256_blendv_epi8(acc, v, _mm256_cmpgt_epi64(v, acc));
			}
		};

		template<>
		struct Lanes<VectorSet::AVX2, float>
		{
			using V = __m256;
			NQS_AVX2 V Load(const Byte* at) { return _mm256_loadu_ps(reinterpret_cast<const float*>(at)); }
			NQS_AVX2 void Store(Byte* at, V v) { _mm256_storeu_ps(reinterpret_cast<float*>(at), v); }
			NQS_AVX2 void Stream(Byte* at, V v) { _mm256_stream_ps(reinterpret_cast<float*>(at), v); }
			NQS_AVX2 V Set(float top) { return _mm256_set1_ps(top); }
			NQS_AVX2 V Max(V v, V acc) { return _mm256_max_ps(v, acc); }
		};

		template<>
		struct Lanes<VectorSet::AVX2, double>
		{
			using V = __m256d;
			NQS_AVX2 V Load(const Byte* at) { return _mm256_loadu_pd(reinterpret_cast<const double*>(at)); }
			NQS_AVX2 void Store(Byte* at, V v) { _mm256_storeu_pd(reinterpret_cast<double*>(at), v); }
			NQS_AVX2 void Stream(Byte* at, V v) { _mm256_stream_pd(reinterpret_cast<double*>(at), v); }
			NQS_AVX2 V Set(double top) { return _mm256_set1_pd(top); }
			NQS_AVX2 V Max(V v, V acc) { return _mm256_max_pd(v, acc); }
		};
#undef NQS_AVX2

		// Four vectors a step, each into a maximum of its own so that no step
		// waits for the one before; the serial rule does the rest and joins
		// the maxima. The value comes out as the serial rule's; only which of
		// +0 and -0 is left to the caller. One body for each set, each in a
		// function compiled for that set's instructions, so that no vector
		// crosses a call between code of two sets. With `STREAM` the stores
		// bypass the caches: the serial rule takes the samples up to the first
		// vector-aligned place of `dst` (which must lie on a sample boundary),
		// and the stores are fenced before the function returns, so the copy
		// is seen as any other once it is done.
#define NQS_VECTOR_PEAK(NAME, SET, TARGET)                                                   \
	template<typename T, bool FLIP, bool STREAM>                                             \
	TARGET T NAME(const Byte* src, UInt_64 count, Byte* dst, T top)                          \
	{                                                                                        \
		using L = Lanes<SET, T>;                                                             \
		using V = typename L::V;                                                             \
		constexpr UInt_64 PER = sizeof(V) / sizeof(T);                                       \
		constexpr UInt_64 STEP = 4 * PER;                                                    \
		[[maybe_unused]] const bool store = FLIP || src != dst;                              \
		UInt_64 i = 0;                                                                       \
		if constexpr (STREAM)                                                                \
		{                                                                                    \
			UInt_64 misaligned = (UInt_64)reinterpret_cast<std::uintptr_t>(dst) % sizeof(V); \
			i = misaligned ? (sizeof(V) - misaligned) / sizeof(T) : 0;                       \
			i = i < count ? i : count;                                                       \
			top = SerialPeak<T, FLIP>(src, i, dst, top);                                     \
		}                                                                                    \
		V acc[4] = {L::Set(top), L::Set(top), L::Set(top), L::Set(top)};                     \
		for (; i + STEP <= count; i += STEP)                                                 \
			for (UInt_64 k = 0; k < 4; ++k)                                                  \
			{                                                                                \
				V v = L::Load(src + (i + k * PER) * sizeof(T));                              \
				if constexpr (FLIP)                                                          \
					v = L::Flip(v);                                                          \
				if constexpr (STREAM)                                                        \
					L::Stream(dst + (i + k * PER) * sizeof(T), v);                           \
				else if (store)                                                              \
					L::Store(dst + (i + k * PER) * sizeof(T), v);                            \
				acc[k] = L::Max(v, acc[k]);                                                  \
			}                                                                                \
		if constexpr (STREAM)                                                                \
			_mm_sfence();                                                                    \
		top = SerialPeak<T, FLIP>(src + i * sizeof(T), count - i, dst + i * sizeof(T), top); \
		alignas(32) T all[STEP];                                                             \
		for (UInt_64 k = 0; k < 4; ++k)                                                      \
			L::Store((Byte*)(all + k * PER), acc[k]);                                        \
		for (T v : all)                                                                      \
			top = v > top ? v : top;                                                         \
		return top;                                                                          \
	}

		NQS_VECTOR_PEAK(VectorPeakSSE2, VectorSet::SSE2, )
		NQS_VECTOR_PEAK(VectorPeakAVX2, VectorSet::AVX2, __attribute__((target("avx2"))))
#undef NQS_VECTOR_PEAK

		// The first zero among `count` floating-point samples, as it lies; none
		// when there is none.
		template<typename T>
		bool FirstZero(const Byte* data, UInt_64 count, T& zero)
		{
			for (UInt_64 i = 0; i < count; ++i)
			{
				T v = Load<T>(data + i * sizeof(T));
				if (v == 0)
				{
					zero = v;
					return true;
				}
			}
			return false;
		}

		// The peak of a vector copy with the instructions of `set`, streaming
		// its stores when asked to.
		template<typename T, bool FLIP, bool STREAM>
		T VectorPeak(const Byte* src, UInt_64 count, Byte* dst, T top, VectorSet set)
		{
			if (set != VectorSet::SSE2)
				return VectorPeakAVX2<T, FLIP, STREAM>(src, count, dst, top);
			// SSE2 has no 64-bit integer comparison: those go one by one.
			if constexpr (std::is_same_v<T, SInt_64>)
				return SerialPeak<T, FLIP>(src, count, dst, top);
			else
				return VectorPeakSSE2<T, FLIP, STREAM>(src, count, dst, top);
		}

		template<typename T, bool FLIP = false>
		void CopyTyped(const Byte* src, UInt_64 count, Byte* dst, Byte* peak, VectorSet set, SampleStores stores)
		{
			const T start = Load<T>(peak);
			// Streaming stores only pay for themselves where there is something to
			// store, and need samples that can be brought to a vector boundary.
			const bool stream = stores == SampleStores::STREAMING && (FLIP || src != dst) &&
				reinterpret_cast<std::uintptr_t>(dst) % sizeof(T) == 0;
			T top = stream ? VectorPeak<T, FLIP, true>(src, count, dst, start, set)
						   : VectorPeak<T, FLIP, false>(src, count, dst, start, set);
			// The maxima were taken out of order, which only shows on zeros:
			// the serial rule keeps a zero it started from, or else the first one.
			if constexpr (std::is_floating_point_v<T>)
				if (top == 0)
				{
					if (start == 0)
						top = start;
					else
						FirstZero<T>(dst, count, top);
				}
			Store<T>(peak, top);
		}

		template<typename T, bool FLIP = false>
		void CopySerialTyped(const Byte* src, UInt_64 count, Byte* dst, Byte* peak)
		{
			Store<T>(peak, SerialPeak<T, FLIP>(src, count, dst, Load<T>(peak)));
		}
	}

	void internal::CopyWithPeak(DataType type, const Byte* src, UInt_64 count, Byte* dst, Byte* peak, VectorSet set)
	{
		UInt_64 size = count * ToByteDepth(type);
		CopyWithPeak(type, src, count, dst, peak, set,
			size >= STREAMING_COPY_SIZE ? SampleStores::STREAMING : SampleStores::CACHED);
	}

	void internal::CopyWithPeak(DataType type, const Byte* src, UInt_64 count, Byte* dst, Byte* peak, VectorSet set,
		SampleStores stores)
	{
		// Plain copies are bound by the memory, which AVX2 already keeps up with.
		if (set == VectorSet::AVX512)
			set = VectorSet::AVX2;
		switch (type)
		{
			case SINT_8:
				CopyTyped<SInt_8, true>(src, count, dst, peak, set, stores);
				break;
			case SINT_16:
				CopyTyped<SInt_16>(src, count, dst, peak, set, stores);
				break;
			case SINT_24:
				CopyWithPeak24(src, count, dst, peak);
				break;
			case SINT_32:
				CopyTyped<SInt_32>(src, count, dst, peak, set, stores);
				break;
			case SINT_64:
				CopyTyped<SInt_64>(src, count, dst, peak, set, stores);
				break;
			case FLOAT:
				CopyTyped<float>(src, count, dst, peak, set, stores);
				break;
			case DOUBLE:
				CopyTyped<double>(src, count, dst, peak, set, stores);
				break;
			default:
				break;
		}
	}

	void internal::CopyWithPeakSerial(DataType type, const Byte* src, UInt_64 count, Byte* dst, Byte* peak)
	{
		switch (type)
		{
			case SINT_8:
				CopySerialTyped<SInt_8, true>(src, count, dst, peak);
				break;
			case SINT_16:
				CopySerialTyped<SInt_16>(src, count, dst, peak);
				break;
			case SINT_24:
				CopyWithPeak24(src, count, dst, peak);
				break;
			case SINT_32:
				CopySerialTyped<SInt_32>(src, count, dst, peak);
				break;
			case SINT_64:
				CopySerialTyped<SInt_64>(src, count, dst, peak);
				break;
			case FLOAT:
				CopySerialTyped<float>(src, count, dst, peak);
				break;
			case DOUBLE:
				CopySerialTyped<double>(src, count, dst, peak);
				break;
			default:
				break;
		}
	}

	void internal::SettleZeroPeak(DataType type, const Byte* data, UInt_64 count, Byte* peak)
	{
		auto settle = [&]<typename T>(T) {
			T zero;
			if (Load<T>(peak) == 0 && FirstZero<T>(data, count, zero))
				Store<T>(peak, zero);
		};
		if (type == FLOAT)
			settle(0.0f);
		else if (type == DOUBLE)
			settle(0.0);
	}
}
