// QOI encoding and decoding in memory against the reference codec, on the
// same 2048 × 2048 RGBA8 photo-like image (smooth gradients with a little
// noise and flat stretches, opaque but for blocks of fading alpha) and on an
// RGB8 image of the same kind. Both sides allocate
// their output anew each time.

#include "nqs/io/img/Img.h"
#include "nqs/io/img/QOI.h"

#include <benchmark/benchmark.h>

#define QOI_IMPLEMENTATION
#include <qoi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace nqs;

namespace
{
	constexpr UInt_32 SIDE = 2048;

	// The channel count is itself the index, hence five slots for counts up to 4. The image is
	// built once, outside the timed loops.
	const Img& Picture(UInt_8 channels)
	{
		static std::unique_ptr<Img> images[5];
		if (!images[channels])
		{
			std::vector<Byte> raw;
			UInt_32 seed = 7;
			for (UInt_32 y = 0; y < SIDE; ++y)
				for (UInt_32 x = 0; x < SIDE; ++x)
				{
					seed = seed * 1103515245u + 12345u;
					// Tiles of 256 pixels, one in three along each row and column of tiles, get no
					// noise, so neighbouring pixels there often repeat.
					bool flat = (x / 256 + y / 256) % 3 == 0;
					for (UInt_8 c = 0; c < channels; ++c)
					{
						double v = 0.5 + 0.3 * std::sin(x * 0.003 * (c + 1) + y * 0.002) + 0.15 * std::cos(y * 0.004 - x * 0.001 * c);
						// Each channel takes its noise, from -2 to 2, from differently shifted
						// bits of one seed, so the channels do not move in step.
						int noise = flat ? 0 : (int)((seed >> (16 + c)) % 5) - 2;
						// Opaque but for one block in four, whose alpha fades across it.
						Byte alpha = (x / 512 + y / 512) % 4 == 1 ? (Byte)(255 - (x % 512) / 4) : 255;
						// Alpha is stored only when there is a fourth channel. In a fading block
						// it runs from 255 at the left edge down to 255 - 511 / 4 = 128 at the
						// right.
						raw.push_back(c == 3 ? alpha : (Byte)std::clamp((int)(v * 255) + noise, 0, 255));
					}
				}
			images[channels] = std::make_unique<Img>("bench", 1, channels, Vec2_u64(SIDE, SIDE), raw.data());
		}
		return *images[channels];
	}

	// Both decoders get their input from here, so they read identical bytes. The result is copied
	// into a vector because the serializer ends with this function.
	std::vector<Byte> Encoded(UInt_8 channels)
	{
		Serializer<UInt_64> out;
		EncodeQOI(nullptr, out, &Picture(channels));
		return std::vector<Byte>((const Byte*)out, (const Byte*)out + out.Size());
	}

	void BM_EncodeQOI(benchmark::State& state)
	{
		const Img& img = Picture((UInt_8)state.range(0));
		for (auto _ : state)
		{
			Serializer<UInt_64> out;
			EncodeQOI(nullptr, out, &img);
			benchmark::DoNotOptimize((const Byte*)out);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * img.GetSize()));
	}

	void BM_ReferenceEncode(benchmark::State& state)
	{
		const Img& img = Picture((UInt_8)state.range(0));
		qoi_desc desc{SIDE, SIDE, img.GetChannels(), QOI_LINEAR};
		for (auto _ : state)
		{
			int size = 0;
			void* out = qoi_encode((const Byte*)img, &desc, &size);
			benchmark::DoNotOptimize(out);
			// The reference codec allocates its result with malloc, so it is released with `free`,
			// inside the timed loop.
			std::free(out);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * img.GetSize()));
	}

	void BM_DecodeQOI(benchmark::State& state)
	{
		std::vector<Byte> file = Encoded((UInt_8)state.range(0));
		Serializer<UInt_64> in(BE, file.data(), file.size(), 0);
		for (auto _ : state)
		{
			in.SetOffset(0);
			Img img;
			DecodeQOI(nullptr, in, &img);
			benchmark::DoNotOptimize((const Byte*)img);
		}
		// Counted as four bytes per pixel even for the RGB file, 16777216 in all, the same figure
		// the reference side uses.
		state.SetBytesProcessed((int64_t)(state.iterations() * SIDE * SIDE * 4));
	}

	void BM_ReferenceDecode(benchmark::State& state)
	{
		std::vector<Byte> file = Encoded((UInt_8)state.range(0));
		for (auto _ : state)
		{
			qoi_desc desc;
			// The 4 asks for RGBA output whatever the file holds, which matches the byte count
			// reported below.
			void* out = qoi_decode(file.data(), (int)file.size(), &desc, 4);
			benchmark::DoNotOptimize(out);
			std::free(out);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * SIDE * SIDE * 4));
	}
}

BENCHMARK(BM_EncodeQOI)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceEncode)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeQOI)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecode)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);
