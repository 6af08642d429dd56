#include "PngFilters.h"

#include "nqs/Math.h"
#include "nqs/Util.h"

namespace nqs::internal
{
	Byte PaethPredict(Byte a, Byte b, Byte c)
	{
		// p = a + b - c; the distances of p to a, b and c, in ints so nothing wraps.
		SInt_32 pa = Math::Abs<SInt_32>((SInt_32)b - c);
		SInt_32 pb = Math::Abs<SInt_32>((SInt_32)a - c);
		SInt_32 pc = Math::Abs<SInt_32>((SInt_32)a + b - 2 * (SInt_32)c);
		if (pa <= pb && pa <= pc)
			return a;
		return pb <= pc ? b : c;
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

		void Up(Byte* row, const Byte* prior, UInt_64 scanline)
		{
			for (UInt_64 k = 0; k < scanline; ++k)
				row[k] = (Byte)(row[k] + prior[k]);
		}

		template<UInt_8 BPP>
		void Sub(Byte* row, UInt_64 scanline, UInt_8 width)
		{
			const UInt_8 bpp = Width<BPP>::Get(width);
			for (UInt_64 k = bpp; k < scanline; ++k)
				row[k] = (Byte)(row[k] + row[k - bpp]);
		}

		template<UInt_8 BPP>
		void Average(Byte* row, const Byte* prior, UInt_64 scanline, UInt_8 width)
		{
			const UInt_8 bpp = Width<BPP>::Get(width);
			// floor((left + up) / 2), exact in integers since the sum fits in nine bits.
			UInt_64 first = bpp < scanline ? bpp : scanline;
			for (UInt_64 k = 0; k < first; ++k)
				row[k] = (Byte)(row[k] + (prior[k] >> 1));
			for (UInt_64 k = bpp; k < scanline; ++k)
				row[k] = (Byte)(row[k] + (((UInt_32)row[k - bpp] + prior[k]) >> 1));
		}

		template<UInt_8 BPP>
		void Paeth(Byte* row, const Byte* prior, UInt_64 scanline, UInt_8 width)
		{
			const UInt_8 bpp = Width<BPP>::Get(width);
			UInt_64 first = bpp < scanline ? bpp : scanline;
			for (UInt_64 k = 0; k < first; ++k)
				row[k] = (Byte)(row[k] + prior[k]);
			for (UInt_64 k = bpp; k < scanline; ++k)
				row[k] = (Byte)(row[k] + PaethPredict(row[k - bpp], prior[k], prior[k - bpp]));
		}

		template<UInt_8 BPP>
		void UnfilterAt(Byte type, Byte* row, const Byte* prior, UInt_64 scanline, UInt_8 bpp)
		{
			switch (type)
			{
			case PNG_FILTER_SUB:
				Sub<BPP>(row, scanline, bpp);
				break;
			case PNG_FILTER_UP:
				Up(row, prior, scanline);
				break;
			case PNG_FILTER_AVERAGE:
				Average<BPP>(row, prior, scanline, bpp);
				break;
			case PNG_FILTER_PAETH:
				Paeth<BPP>(row, prior, scanline, bpp);
				break;
			default:
				break;
			}
		}
	}

	void Unfilter(Byte type, Byte* row, const Byte* prior, UInt_64 scanline, UInt_8 bpp)
	{
		switch (bpp)
		{
		case 1: return UnfilterAt<1>(type, row, prior, scanline, bpp);
		case 2: return UnfilterAt<2>(type, row, prior, scanline, bpp);
		case 3: return UnfilterAt<3>(type, row, prior, scanline, bpp);
		case 4: return UnfilterAt<4>(type, row, prior, scanline, bpp);
		case 6: return UnfilterAt<6>(type, row, prior, scanline, bpp);
		case 8: return UnfilterAt<8>(type, row, prior, scanline, bpp);
		default: return UnfilterAt<0>(type, row, prior, scanline, bpp);
		}
	}

	void SwapSamples(Byte* row, UInt_64 scanline, UInt_8 n)
	{
		if (n == 2)
		{
			for (UInt_64 i = 0; i + 1 < scanline; i += 2)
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
