#include "PngForward.h"

#include "nqs/Util.h"

#include <emmintrin.h>

namespace nqs::internal
{
	namespace
	{
		// A filtered byte's distance from zero when it is read as signed: the
		// smaller of it and its negation, 128 for 0x80.
		inline Byte Magnitude(Byte v)
		{
			Byte negated = (Byte)(0 - v);
			return v < negated ? v : negated;
		}

		UInt_64 SumScalar(const Byte* bytes, UInt_64 size)
		{
			UInt_64 sum = 0;
			for (UInt_64 k = 0; k < size; ++k)
				sum += Magnitude(bytes[k]);
			return sum;
		}

		// Sixteen magnitudes at a time, summed by the processor's sum of
		// absolute differences against zero into two 64-bit lanes.
		UInt_64 Sum(const Byte* bytes, UInt_64 size)
		{
			const __m128i zero = _mm_setzero_si128();
			__m128i acc = zero;
			UInt_64 k = 0;
			for (; k + 16 <= size; k += 16)
			{
				__m128i v = _mm_loadu_si128((const __m128i*)(bytes + k));
				__m128i m = _mm_min_epu8(v, _mm_sub_epi8(zero, v));
				acc = _mm_add_epi64(acc, _mm_sad_epu8(m, zero));
			}
			UInt_64 lanes[2];
			_mm_storeu_si128((__m128i*)lanes, acc);
			return lanes[0] + lanes[1] + SumScalar(bytes + k, size - k);
		}

		inline Byte Paeth(Byte a, Byte b, Byte c)
		{
			// p = a + b - c; the distances of p to a, b and c, in ints so nothing wraps.
			SInt_32 pa = (SInt_32)b - c;
			SInt_32 pb = (SInt_32)a - c;
			SInt_32 pc = pa + pb;
			pa = pa < 0 ? -pa : pa;
			pb = pb < 0 ? -pb : pb;
			pc = pc < 0 ? -pc : pc;
			Byte bc = pb <= pc ? b : c;
			return ((pa <= pb) & (pa <= pc)) ? a : bc;
		}

		// The pixel width is a template argument in the common cases, so that
		// the byte loops below unroll and vectorise for it; 0 takes it at run time.
		template<UInt_8 BPP>
		inline UInt_8 WidthOf(UInt_8 bpp)
		{
			return BPP ? BPP : bpp;
		}

		// Every raw byte left of the row's first pixel counts as zero, as the
		// standard defines, so the first pixel's bytes take the simpler form of
		// each filter and the rest the full one.
		template<UInt_8 BPP>
		void Sub(const Byte* row, Byte* out, UInt_64 scanline, UInt_8 width)
		{
			const UInt_8 bpp = WidthOf<BPP>(width);
			UInt_64 first = bpp < scanline ? bpp : scanline;
			for (UInt_64 k = 0; k < first; ++k)
				out[k] = row[k];
			for (UInt_64 k = bpp; k < scanline; ++k)
				out[k] = (Byte)(row[k] - row[k - bpp]);
		}

		void Up(const Byte* row, const Byte* prior, Byte* out, UInt_64 scanline)
		{
			for (UInt_64 k = 0; k < scanline; ++k)
				out[k] = (Byte)(row[k] - prior[k]);
		}

		template<UInt_8 BPP>
		void Average(const Byte* row, const Byte* prior, Byte* out, UInt_64 scanline, UInt_8 width)
		{
			const UInt_8 bpp = WidthOf<BPP>(width);
			UInt_64 first = bpp < scanline ? bpp : scanline;
			for (UInt_64 k = 0; k < first; ++k)
				out[k] = (Byte)(row[k] - (prior[k] >> 1));
			for (UInt_64 k = bpp; k < scanline; ++k)
				out[k] = (Byte)(row[k] - (Byte)(((UInt_32)row[k - bpp] + prior[k]) >> 1));
		}

		template<UInt_8 BPP>
		void PaethRow(const Byte* row, const Byte* prior, Byte* out, UInt_64 scanline, UInt_8 width)
		{
			const UInt_8 bpp = WidthOf<BPP>(width);
			UInt_64 first = bpp < scanline ? bpp : scanline;
			// With a and c both zero the predictor is always b.
			for (UInt_64 k = 0; k < first; ++k)
				out[k] = (Byte)(row[k] - prior[k]);
			for (UInt_64 k = bpp; k < scanline; ++k)
				out[k] = (Byte)(row[k] - Paeth(row[k - bpp], prior[k], prior[k - bpp]));
		}

		template<UInt_8 BPP>
		void Apply(Byte type, const Byte* row, const Byte* prior, Byte* out, UInt_64 scanline, UInt_8 bpp)
		{
			switch (type)
			{
			case PNG_FILTER_SUB: Sub<BPP>(row, out, scanline, bpp); break;
			case PNG_FILTER_UP: Up(row, prior, out, scanline); break;
			case PNG_FILTER_AVERAGE: Average<BPP>(row, prior, out, scanline, bpp); break;
			case PNG_FILTER_PAETH: PaethRow<BPP>(row, prior, out, scanline, bpp); break;
			default: Util::Copy(out, row, scanline); break;
			}
		}

		using Applier = void (*)(Byte, const Byte*, const Byte*, Byte*, UInt_64, UInt_8);

		// Grey, grey and alpha, RGB and RGBA at one and two bytes a sample.
		Applier ApplierFor(UInt_8 bpp)
		{
			switch (bpp)
			{
			case 1: return Apply<1>;
			case 2: return Apply<2>;
			case 3: return Apply<3>;
			case 4: return Apply<4>;
			case 6: return Apply<6>;
			case 8: return Apply<8>;
			default: return Apply<0>;
			}
		}
	}

	UInt_64 Filter(Byte type, const Byte* row, const Byte* prior, Byte* out, UInt_64 scanline, UInt_8 bpp)
	{
		ApplierFor(bpp)(type, row, prior, out, scanline, bpp);
		return Sum(out, scanline);
	}

	UInt_64 FilterScalar(Byte type, const Byte* row, const Byte* prior, Byte* out, UInt_64 scanline, UInt_8 bpp)
	{
		for (UInt_64 k = 0; k < scanline; ++k)
		{
			Byte a = k >= bpp ? row[k - bpp] : 0;
			Byte b = prior[k];
			Byte c = k >= bpp ? prior[k - bpp] : 0;
			Byte predicted = 0;
			switch (type)
			{
			case PNG_FILTER_SUB: predicted = a; break;
			case PNG_FILTER_UP: predicted = b; break;
			case PNG_FILTER_AVERAGE: predicted = (Byte)(((UInt_32)a + b) / 2); break;
			case PNG_FILTER_PAETH: predicted = PaethPredict(a, b, c); break;
			default: break;
			}
			out[k] = (Byte)(row[k] - predicted);
		}
		return SumScalar(out, scanline);
	}

	Byte FilterBest(const Byte* row, const Byte* prior, Byte* out, Byte* trial, UInt_64 scanline, UInt_8 bpp,
		UInt_64& total)
	{
		Applier apply = ApplierFor(bpp);
		// The unfiltered row is measured where it lies. Each trial is written
		// into whichever of `out` and `trial` does not hold the best row so far,
		// so at most one copy is made, at the end.
		const Byte* best = row;
		UInt_64 bestSum = Sum(row, scanline);
		Byte bestType = PNG_FILTER_NONE;
		Byte* room = out;
		// A sum of zero cannot be beaten, and the first of equal sums is kept.
		for (Byte type = PNG_FILTER_SUB; type <= PNG_FILTER_PAETH && bestSum; ++type)
		{
			apply(type, row, prior, room, scanline, bpp);
			UInt_64 sum = Sum(room, scanline);
			if (sum < bestSum)
			{
				bestSum = sum;
				bestType = type;
				best = room;
				room = room == out ? trial : out;
			}
		}
		if (best != out)
			Util::Copy(out, best, scanline);
		total += bestSum;
		return bestType;
	}
}
