// PNG decoding from memory: DecodePNG on a serializer holding the file,
// against libspng, libpng and stb_image decoding the same bytes to a fresh
// buffer, and against zlib inflating the same image data alone, the floor of
// any zlib-based decoder. Every contender allocates its output anew each time,
// as a load does.
//
// Five images, written once by the benchmark itself: a 4096 × 4096 RGBA8
// photo-like image with adaptive filters (the smallest sum of absolute
// differences per row), the same with the filter type cycling through all
// five, a 2048 × 2048 RGB16 image, a 4096 × 4096 grey8 image and a flat RGB
// image; the image data lies in IDAT chunks of 64 KiB.

#include "nqs/io/img/Img.h"
#include "nqs/io/img/PNG.h"

#include "Photo.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace nqs;

namespace
{
	using Bytes = std::vector<Byte>;
	using nqs_bench::Photo;

	// `file` feeds the PNG decoders, while `zlib` and `inflated` feed the inflate floor, so both
	// run on the same compressed data.
	struct Sample
	{
		Bytes file;
		Bytes zlib;       // the IDAT data joined, for the inflate floor
		UInt_64 inflated; // (scanline + 1) × height
		UInt_64 pixels;   // bytes of the decoded image
		// Bits per sample; `BM_Stb` picks its 16-bit or 8-bit entry point by it.
		int depth;
	};

	// Most significant byte first, as PNG stores its integers: 65536 becomes 00 01 00 00.
	void PutBE32(Bytes& out, UInt_32 value)
	{
		for (int shift = 24; shift >= 0; shift -= 8)
			out.push_back((Byte)(value >> shift));
	}

	// The length field counts the data alone, whereas the CRC covers type and data but not the
	// length, so `start` is taken after the length is written. An empty chunk may pass a null
	// pointer, since the inserted range is then empty.
	void PutChunk(Bytes& out, const char* type, const Byte* data, std::size_t size)
	{
		PutBE32(out, (UInt_32)size);
		std::size_t start = out.size();
		out.insert(out.end(), type, type + 4);
		out.insert(out.end(), data, data + size);
		PutBE32(out, (UInt_32)crc32(0, out.data() + start, (uInt)(out.size() - start)));
	}

	// Picks whichever neighbour lies closest to a + b - c. For a = 10, b = 20, c = 12 the estimate
	// is 18, the distances are 8, 2 and 6, and b wins. Ties go to a, then b, then c; a decoder has
	// to break them in the same order to rebuild the row.
	Byte Paeth(int a, int b, int c)
	{
		int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
		return (Byte)(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
	}

	// Predictions come from unfiltered bytes, so `out` must not overlap `row` or `prior`. The
	// difference wraps modulo 256: a byte of 5 predicted as 10 is stored as 251, and adding 10
	// gives 5 again.
	void FilterRow(const Byte* row, const Byte* prior, std::size_t scanline, std::size_t bpp, int type, Byte* out)
	{
		for (std::size_t k = 0; k < scanline; ++k)
		{
			// The left neighbours lie one whole pixel back, not one byte, and count as zero for
			// the first pixel of a row.
			int a = k >= bpp ? row[k - bpp] : 0, b = prior[k], c = k >= bpp ? prior[k - bpp] : 0;
			int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? Paeth(a, b, c) : 0;
			out[k] = (Byte)(row[k] - pred);
		}
	}

	// `raw` holds big-endian rows; `cycle` picks filter y % 5, otherwise the
	// adaptive choice of the smallest sum of the filtered bytes as signed values.
	Sample Write(const Bytes& raw, UInt_32 w, UInt_32 h, int depth, int colour, int channels, bool cycle)
	{
		// Bytes per pixel, then per row: RGB16 gives 3 * 16 / 8 = 6, and 12288 for 2048 pixels.
		// The division is exact for depths of 8 and 16.
		std::size_t bpp = (std::size_t)channels * depth / 8, scanline = w * bpp;
		Bytes filtered, zero(scanline, 0), trial(scanline);
		for (UInt_32 y = 0; y < h; ++y)
		{
			const Byte* row = raw.data() + y * scanline;
			// The first row has nothing above it, so a row of zeros takes that place.
			const Byte* prior = y ? row - scanline : zero.data();
			int best = 0;
			if (cycle)
				best = (int)(y % 5);
			else
			{
				// -1 means no candidate yet. The strict comparison below keeps the lowest type on
				// a tie: in the flat image, types 2 and 4 both leave a sum of 0 from the second
				// row on, and 2 is kept.
				long bestSum = -1;
				for (int type = 0; type < 5; ++type)
				{
					FilterRow(row, prior, scanline, bpp, type, trial.data());
					long sum = 0;
					for (Byte b : trial)
						sum += b < 128 ? b : 256 - b;
					if (bestSum < 0 || sum < bestSum)
						bestSum = sum, best = type;
				}
			}
			// Each row is preceded by its filter type, which adds one byte per row to the inflated
			// size.
			filtered.push_back((Byte)best);
			filtered.resize(filtered.size() + scanline);
			// The chosen filter is run again because `trial` holds the result of type 4, the last
			// one tried. The target pointer is taken after the resize, which may move the buffer.
			FilterRow(row, prior, scanline, bpp, best, filtered.data() + filtered.size() - scanline);
		}
		Sample s;
		// `compressBound` gives the worst case, so the output always has room. `compress2` then
		// replaces `size` with the real length, to which the buffer is cut.
		uLongf size = compressBound((uLong)filtered.size());
		s.zlib.resize(size);
		compress2(s.zlib.data(), &size, filtered.data(), (uLong)filtered.size(), 6);
		s.zlib.resize(size);
		s.inflated = filtered.size();
		s.pixels = raw.size();
		s.depth = depth;
		s.file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
		Bytes ihdr;
		PutBE32(ihdr, w);
		PutBE32(ihdr, h);
		// The three zeros are the compression method, the filter method and no interlacing; the
		// last matters because the rows were filtered in plain top-to-bottom order.
		ihdr.insert(ihdr.end(), {(Byte)depth, (Byte)colour, 0, 0, 0});
		PutChunk(s.file, "IHDR", ihdr.data(), ihdr.size());
		// The last chunk takes what is left: 150000 bytes would split into 65536, 65536 and 18928.
		for (std::size_t at = 0; at < s.zlib.size(); at += 65536)
			PutChunk(s.file, "IDAT", s.zlib.data() + at, std::min<std::size_t>(65536, s.zlib.size() - at));
		PutChunk(s.file, "IEND", nullptr, 0);
		return s;
	}

	// Builds an image on first request and keeps it for the later benchmarks. The callers fetch it
	// before their timed loop, so generation and compression are not measured.
	const Sample& Get(int which)
	{
		static std::unique_ptr<Sample> samples[5];
		if (!samples[which])
		{
			// The size, depth and channel count given to `Photo` must be repeated exactly to
			// `Write`, which derives its row offsets from them. The colour type must agree with
			// the channels too: 6 with 4, 2 with 3, 0 with 1.
			switch (which)
			{
			case 0: samples[0] = std::make_unique<Sample>(Write(Photo(4096, 4096, 4, 8), 4096, 4096, 8, 6, 4, false)); break;
			case 1: samples[1] = std::make_unique<Sample>(Write(Photo(4096, 4096, 4, 8), 4096, 4096, 8, 6, 4, true)); break;
			case 2: samples[2] = std::make_unique<Sample>(Write(Photo(2048, 2048, 3, 16), 2048, 2048, 16, 2, 3, false)); break;
			case 3: samples[3] = std::make_unique<Sample>(Write(Photo(4096, 4096, 1, 8), 4096, 4096, 8, 0, 1, false)); break;
			default: samples[4] = std::make_unique<Sample>(Write(Bytes((std::size_t)4096 * 4096 * 3, 0x5A), 4096, 4096, 8, 2, 3, false)); break;
			}
		}
		return *samples[which];
	}

	// Rates count decoded image bytes, even for the inflate floor, which also produces the filter
	// bytes; equal rates therefore mean equal times per image.
	void Report(benchmark::State& state, const Sample& s)
	{
		state.SetBytesProcessed((int64_t)(state.iterations() * s.pixels));
	}

	void BM_DecodePNG(benchmark::State& state)
	{
		const Sample& s = Get((int)state.range(0));
		Serializer<UInt_64> in(BE, s.file.data(), s.file.size(), 0);
		for (auto _ : state)
		{
			in.SetOffset(0);
			Img img;
			if (!DecodePNG(nullptr, in, &img))
				state.SkipWithError("DecodePNG failed");
			benchmark::DoNotOptimize((const Byte*)img);
		}
		Report(state, s);
	}

	void BM_Spng(benchmark::State& state)
	{
		const Sample& s = Get((int)state.range(0));
		for (auto _ : state)
		{
			spng_ctx* ctx = spng_ctx_new(0);
			// Chunk data is used whatever its CRC says, the same setting `BM_Libpng` makes.
			spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
			spng_set_png_buffer(ctx, s.file.data(), s.file.size());
			std::size_t size = 0;
			// `SPNG_FMT_PNG` keeps the file's own channels and depth, so no conversion is timed.
			spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size);
			std::unique_ptr<Byte[]> out(new Byte[size]);
			if (spng_decode_image(ctx, out.get(), size, SPNG_FMT_PNG, 0))
				state.SkipWithError("libspng failed");
			benchmark::DoNotOptimize(out.get());
			spng_ctx_free(ctx);
		}
		Report(state, s);
	}

	void BM_Libpng(benchmark::State& state)
	{
		const Sample& s = Get((int)state.range(0));
		for (auto _ : state)
		{
			png_image image;
			std::memset(&image, 0, sizeof(image));
			image.version = PNG_IMAGE_VERSION;
			png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
			png_infop info = png_create_info_struct(png);
			struct Source
			{
				const Bytes* file;
				std::size_t at;
			} source{&s.file, 0};
			// libpng reports errors by jumping back here, so this must be set before the first
			// call that reads.
			if (setjmp(png_jmpbuf(png)))
			{
				state.SkipWithError("libpng failed");
				png_destroy_read_struct(&png, &info, nullptr);
				break;
			}
			// The lambda captures nothing because libpng takes a plain function pointer; the read
			// position travels in `source`, which has to outlive the reads.
			png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t size) {
				auto* src = (Source*)png_get_io_ptr(p);
				std::memcpy(out, src->file->data() + src->at, size);
				src->at += size;
			});
			png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
			png_read_info(png, info);
			std::size_t rowBytes = png_get_rowbytes(png, info);
			UInt_32 height = png_get_image_height(png, info);
			std::unique_ptr<Byte[]> out(new Byte[rowBytes * height]);
			for (UInt_32 y = 0; y < height; ++y)
				png_read_row(png, out.get() + y * rowBytes, nullptr);
			// Reads on past the image data to IEND, so the whole file is consumed.
			png_read_end(png, nullptr);
			png_destroy_read_struct(&png, &info, nullptr);
			benchmark::DoNotOptimize(out.get());
		}
		Report(state, s);
	}

	void BM_Stb(benchmark::State& state)
	{
		const Sample& s = Get((int)state.range(0));
		for (auto _ : state)
		{
			int w, h, c;
			// The 8-bit call would reduce 16-bit samples and so do different work. The final 0
			// keeps the file's channel count.
			void* out = s.depth == 16 ? (void*)stbi_load_16_from_memory(s.file.data(), (int)s.file.size(), &w, &h, &c, 0)
			                          : (void*)stbi_load_from_memory(s.file.data(), (int)s.file.size(), &w, &h, &c, 0);
			if (!out)
				state.SkipWithError("stb_image failed");
			benchmark::DoNotOptimize(out);
			stbi_image_free(out);
		}
		Report(state, s);
	}

	void BM_InflateOnly(benchmark::State& state)
	{
		const Sample& s = Get((int)state.range(0));
		for (auto _ : state)
		{
			std::unique_ptr<Byte[]> out(new Byte[s.inflated]);
			// Set anew each time: `uncompress` takes the capacity in `size` and overwrites it with
			// the length produced.
			uLongf size = (uLongf)s.inflated;
			if (uncompress(out.get(), &size, s.zlib.data(), (uLong)s.zlib.size()) != Z_OK)
				state.SkipWithError("inflate failed");
			benchmark::DoNotOptimize(out.get());
		}
		Report(state, s);
	}

	// 0 RGBA8 adaptive, 1 RGBA8 cycling filters, 2 RGB16, 3 grey8, 4 flat RGB.
	void Images(benchmark::internal::Benchmark* b)
	{
		for (int i = 0; i < 5; ++i)
			b->Arg(i);
		b->Unit(benchmark::kMillisecond);
	}
}

BENCHMARK(BM_DecodePNG)->Apply(Images);
BENCHMARK(BM_Spng)->Apply(Images);
BENCHMARK(BM_Libpng)->Apply(Images);
BENCHMARK(BM_Stb)->Apply(Images);
BENCHMARK(BM_InflateOnly)->Apply(Images);
