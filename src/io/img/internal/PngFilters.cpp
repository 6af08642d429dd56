#include "PngFilters.h"

#include "nqs/Math.h"

#include <cstring>
#include <emmintrin.h>

namespace nqs::internal
{
	Byte PaethPredict(Byte a, Byte b, Byte c)
	{
		// p = a + b - c; the distances of p to a, b and c, in ints so nothing wraps.
		SInt_32 pa = Math::Abs<SInt_32>((SInt_32)b - c);
		SInt_32 pb = Math::Abs<SInt_32>((SInt_32)a - c);
		SInt_32 pc = Math::Abs<SInt_32>((SInt_32)a + b - 2 * (SInt_32)c);
		// Both choices are made without branches: on photographs they are
		// unpredictable, and this runs once for every byte of a Paeth row.
		Byte bc = pb <= pc ? b : c;
		return ((pa <= pb) & (pa <= pc)) ? a : bc;
	}

	namespace
	{
		// The pixel width is a template argument in the common cases, so that
		// the byte loops below unroll and vectorise for it.
		template<UInt_8 BPP>
		struct Width
		{
			static constexpr UInt_8 Get(UInt_8) { return BPP; }
		};

		template<>
		struct Width<0>
		{
			static UInt_8 Get(UInt_8 bpp) { return bpp; }
		};

		// Each filter reads in[k] before it writes out[k], and reads back only
		// bytes of `out` it has written, so `out` may be `in` or lie before it.
		void None(const Byte* in, Byte* out, UInt_64 scanline)
		{
			if (in != out)
				std::memmove(out, in, scanline);
		}

		void Up(const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline)
		{
			for (UInt_64 k = 0; k < scanline; ++k)
				out[k] = (Byte)(in[k] + prior[k]);
		}

		template<UInt_8 BPP>
		void Sub(const Byte* in, Byte* out, UInt_64 scanline, UInt_8 width)
		{
			const UInt_8 bpp = Width<BPP>::Get(width);
			UInt_64 first = bpp < scanline ? bpp : scanline;
			for (UInt_64 k = 0; k < first; ++k)
				out[k] = in[k];
			for (UInt_64 k = bpp; k < scanline; ++k)
				out[k] = (Byte)(in[k] + out[k - bpp]);
		}

		template<UInt_8 BPP>
		void Average(const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline, UInt_8 width)
		{
			const UInt_8 bpp = Width<BPP>::Get(width);
			// floor((left + up) / 2), exact in integers since the sum fits in nine bits.
			UInt_64 first = bpp < scanline ? bpp : scanline;
			for (UInt_64 k = 0; k < first; ++k)
				out[k] = (Byte)(in[k] + (prior[k] >> 1));
			if constexpr (BPP == 1)
			{
				if (!scanline)
					return;
				// One byte a pixel makes every byte wait for the one before. With
				// (left + up) / 2 = left / 2 + up / 2 + (left & up & 1), all that
				// waits for `left` is one shift or mask and two adds.
				Byte left = out[0];
				for (UInt_64 k = 1; k < scanline; ++k)
				{
					Byte base = (Byte)(in[k] + (prior[k] >> 1));
					left = (Byte)(base + (left >> 1) + (left & prior[k] & 1));
					out[k] = left;
				}
			}
			else
				for (UInt_64 k = bpp; k < scanline; ++k)
					out[k] = (Byte)(in[k] + (((UInt_32)out[k - bpp] + prior[k]) >> 1));
		}

		template<UInt_8 BPP>
		void Paeth(const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline, UInt_8 width)
		{
			const UInt_8 bpp = Width<BPP>::Get(width);
			UInt_64 first = bpp < scanline ? bpp : scanline;
			for (UInt_64 k = 0; k < first; ++k)
				out[k] = (Byte)(in[k] + prior[k]);
			for (UInt_64 k = bpp; k < scanline; ++k)
				out[k] = (Byte)(in[k] + PaethPredict(out[k - bpp], prior[k], prior[k - bpp]));
		}

		template<UInt_8 BPP>
		void UnfilterAt(Byte type, const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline, UInt_8 bpp)
		{
			switch (type)
			{
			case PNG_FILTER_NONE:
				None(in, out, scanline);
				break;
			case PNG_FILTER_SUB:
				Sub<BPP>(in, out, scanline, bpp);
				break;
			case PNG_FILTER_UP:
				Up(in, out, prior, scanline);
				break;
			case PNG_FILTER_AVERAGE:
				Average<BPP>(in, out, prior, scanline, bpp);
				break;
			case PNG_FILTER_PAETH:
				Paeth<BPP>(in, out, prior, scanline, bpp);
				break;
			default:
				break;
			}
		}
	}

	void UnfilterScalar(Byte type, const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline, UInt_8 bpp)
	{
		// Pixels smaller than a byte count as one byte, as the standard rounds them.
		if (!bpp)
			bpp = 1;
		switch (bpp)
		{
		case 1: return UnfilterAt<1>(type, in, out, prior, scanline, bpp);
		case 2: return UnfilterAt<2>(type, in, out, prior, scanline, bpp);
		case 3: return UnfilterAt<3>(type, in, out, prior, scanline, bpp);
		case 4: return UnfilterAt<4>(type, in, out, prior, scanline, bpp);
		case 6: return UnfilterAt<6>(type, in, out, prior, scanline, bpp);
		case 8: return UnfilterAt<8>(type, in, out, prior, scanline, bpp);
		default: return UnfilterAt<0>(type, in, out, prior, scanline, bpp);
		}
	}

	namespace
	{
		// SSE2 forms of the filters that run pixel after pixel: one pixel of 2 to 8
		// bytes at a time in the low lanes of a register, widened to 16 bits for
		// Paeth so that sums and differences cannot wrap. Exactly `BPP` bytes are
		// read and written per pixel, never past the row.
		template<UInt_8 BPP>
		inline __m128i LoadPixel(const Byte* at)
		{
			UInt_64 bytes = 0;
			std::memcpy(&bytes, at, BPP);
			return _mm_cvtsi64_si128((long long)bytes);
		}

		template<UInt_8 BPP>
		inline void StorePixel(Byte* at, __m128i pixel)
		{
			UInt_64 bytes = (UInt_64)_mm_cvtsi128_si64(pixel);
			std::memcpy(at, &bytes, BPP);
		}

		template<UInt_8 BPP>
		void SubVector(const Byte* in, Byte* out, UInt_64 scanline)
		{
			__m128i left = _mm_setzero_si128();
			for (UInt_64 k = 0; k + BPP <= scanline; k += BPP)
			{
				left = _mm_add_epi8(LoadPixel<BPP>(in + k), left);
				StorePixel<BPP>(out + k, left);
			}
		}

		// The rounding-up mean of the processor, taken of the complements, is the
		// complement of the rounding-down mean the filter needs: ~avg(~l, ~u) =
		// (l + u) / 2. Carrying the complement of the left pixel, ~out = avg(~l,
		// ~u) - in, so each pixel waits on one mean and one subtraction only.
		template<UInt_8 BPP>
		void AverageVector(const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline)
		{
			const __m128i ones = _mm_set1_epi8(-1);
			__m128i notLeft = ones;
			for (UInt_64 k = 0; k + BPP <= scanline; k += BPP)
			{
				__m128i notUp = _mm_xor_si128(LoadPixel<BPP>(prior + k), ones);
				notLeft = _mm_sub_epi8(_mm_avg_epu8(notLeft, notUp), LoadPixel<BPP>(in + k));
				StorePixel<BPP>(out + k, _mm_xor_si128(notLeft, ones));
			}
		}

		inline __m128i Abs16(__m128i x)
		{
			return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
		}

		template<UInt_8 BPP>
		void PaethVector(const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline)
		{
			const __m128i zero = _mm_setzero_si128();
			__m128i a = zero;
			__m128i c = zero;
			for (UInt_64 k = 0; k + BPP <= scanline; k += BPP)
			{
				__m128i b = _mm_unpacklo_epi8(LoadPixel<BPP>(prior + k), zero);
				__m128i x = _mm_unpacklo_epi8(LoadPixel<BPP>(in + k), zero);
				// With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c|, |p - c| = |a + b - 2c|.
				__m128i bc = _mm_sub_epi16(b, c);
				__m128i ac = _mm_sub_epi16(a, c);
				__m128i pa = Abs16(bc);
				__m128i pb = Abs16(ac);
				__m128i pc = Abs16(_mm_add_epi16(bc, ac));
				__m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
				// a where pa is least, else b where pb is least, else c: the standard's order of ties.
				__m128i useA = _mm_cmpeq_epi16(pa, least);
				__m128i useB = _mm_andnot_si128(useA, _mm_cmpeq_epi16(pb, least));
				__m128i useC = _mm_andnot_si128(_mm_or_si128(useA, useB), _mm_set1_epi16(-1));
				__m128i pred = _mm_or_si128(_mm_and_si128(useA, a),
					_mm_or_si128(_mm_and_si128(useB, b), _mm_and_si128(useC, c)));
				c = b;
				a = _mm_and_si128(_mm_add_epi16(x, pred), _mm_set1_epi16(0xFF));
				StorePixel<BPP>(out + k, _mm_packus_epi16(a, a));
			}
		}

		template<UInt_8 BPP>
		void UnfilterVector(Byte type, const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline)
		{
			switch (type)
			{
			case PNG_FILTER_SUB:
				return SubVector<BPP>(in, out, scanline);
			case PNG_FILTER_AVERAGE:
				return AverageVector<BPP>(in, out, prior, scanline);
			case PNG_FILTER_PAETH:
				return PaethVector<BPP>(in, out, prior, scanline);
			default:
				return UnfilterAt<BPP>(type, in, out, prior, scanline, BPP);
			}
		}
	}

	void Unfilter(Byte type, const Byte* in, Byte* out, const Byte* prior, UInt_64 scanline, UInt_8 bpp)
	{
		// The vector forms step whole pixels; a row that is not whole pixels (only
		// a caller of the public filters can give one) takes the byte loops.
		if (!bpp || scanline % bpp)
			return UnfilterScalar(type, in, out, prior, scanline, bpp);
		switch (bpp)
		{
		case 3: return UnfilterVector<3>(type, in, out, prior, scanline);
		case 4: return UnfilterVector<4>(type, in, out, prior, scanline);
		case 6: return UnfilterVector<6>(type, in, out, prior, scanline);
		case 8: return UnfilterVector<8>(type, in, out, prior, scanline);
		default: return UnfilterScalar(type, in, out, prior, scanline, bpp);
		}
	}

	void SwapSamples(Byte* row, UInt_64 scanline, UInt_8 n)
	{
		if (n == 2)
		{
			// Sixteen bytes at a time: each 16-bit lane shifted both ways and joined.
			UInt_64 i = 0;
			for (; i + 16 <= scanline; i += 16)
			{
				__m128i v = _mm_loadu_si128((const __m128i*)(row + i));
				_mm_storeu_si128((__m128i*)(row + i), _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
			}
			for (; i + 1 < scanline; i += 2)
			{
				Byte high = row[i];
				row[i] = row[i + 1];
				row[i + 1] = high;
			}
			return;
		}
		for (UInt_64 i = 0; n > 1 && i + n <= scanline; i += n)
			for (UInt_8 b = 0; b < n / 2; ++b)
			{
				Byte keep = row[i + b];
				row[i + b] = row[i + n - 1 - b];
				row[i + n - 1 - b] = keep;
			}
	}
}
