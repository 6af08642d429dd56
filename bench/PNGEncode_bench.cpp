// PNG encoding to memory: EncodePNG against libpng's and libspng's writers at
// their defaults (zlib level 6, the adaptive filter choice) and stb_image_write,
// each writing a whole file into memory it allocates anew every time, as an
// export does. Two 4096 × 4096 images: RGBA8 photo-like (smooth gradients with
// a little noise, as in the decoder benchmark) and flat RGB8. The counter
// "file" is the size each writes.

#include "nqs/io/img/Img.h"
#include "nqs/io/img/PNG.h"

#include "Photo.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <algorithm>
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
	constexpr UInt_32 SIDE = 4096;

	struct Picture
	{
		Bytes raw; // 8-bit samples, rows top to bottom
		int channels;
		Img img;
	};

	// 0: RGBA8 photo-like; 1: flat RGB8.
	const Picture& Get(int which)
	{
		static std::unique_ptr<Picture> pictures[2];
		if (!pictures[which])
		{
			auto p = std::make_unique<Picture>();
			p->channels = which ? 3 : 4;
			p->raw = which ? Bytes((std::size_t)SIDE * SIDE * 3, 0x5A) : Photo(SIDE, SIDE, 4);
			p->img = Img("bench", 1, (UInt_8)p->channels, Vec2_u64(SIDE, SIDE), p->raw.data());
			pictures[which] = std::move(p);
		}
		return *pictures[which];
	}

	void Report(benchmark::State& state, const Picture& p, std::size_t fileSize)
	{
		state.SetBytesProcessed((int64_t)(state.iterations() * p.raw.size()));
		state.counters["file"] = (double)fileSize;
	}

	void BM_EncodePNG(benchmark::State& state)
	{
		const Picture& p = Get((int)state.range(0));
		std::size_t fileSize = 0;
		for (auto _ : state)
		{
			Serializer<UInt_64> out;
			if (!EncodePNG(nullptr, out, &p.img))
				state.SkipWithError("EncodePNG failed");
			fileSize = out.Size();
			benchmark::DoNotOptimize((const Byte*)out);
		}
		Report(state, p, fileSize);
	}

	void BM_Libpng(benchmark::State& state)
	{
		const Picture& p = Get((int)state.range(0));
		std::size_t fileSize = 0;
		std::size_t stride = (std::size_t)SIDE * p.channels;
		std::vector<png_const_bytep> rows(SIDE);
		for (UInt_32 y = 0; y < SIDE; ++y)
			rows[y] = p.raw.data() + y * stride;
		for (auto _ : state)
		{
			Bytes file;
			png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
			png_infop info = png_create_info_struct(png);
			if (setjmp(png_jmpbuf(png)))
			{
				state.SkipWithError("libpng failed");
				png_destroy_write_struct(&png, &info);
				break;
			}
			png_set_write_fn(png, &file, [](png_structp s, png_bytep data, png_size_t size) {
				auto* f = (Bytes*)png_get_io_ptr(s);
				f->insert(f->end(), data, data + size);
			}, nullptr);
			png_set_IHDR(png, info, SIDE, SIDE, 8, p.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
				PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
			png_write_info(png, info);
			png_write_image(png, (png_bytepp)rows.data());
			png_write_end(png, nullptr);
			png_destroy_write_struct(&png, &info);
			fileSize = file.size();
			benchmark::DoNotOptimize(file.data());
		}
		Report(state, p, fileSize);
	}

	void BM_Spng(benchmark::State& state)
	{
		const Picture& p = Get((int)state.range(0));
		std::size_t fileSize = 0;
		for (auto _ : state)
		{
			spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
			spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
			spng_ihdr ihdr{};
			ihdr.width = SIDE;
			ihdr.height = SIDE;
			ihdr.bit_depth = 8;
			ihdr.color_type = p.channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
			spng_set_ihdr(ctx, &ihdr);
			if (spng_encode_image(ctx, p.raw.data(), p.raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
				state.SkipWithError("libspng failed");
			std::size_t size = 0;
			int error = 0;
			void* file = spng_get_png_buffer(ctx, &size, &error);
			if (!file)
				state.SkipWithError("libspng gave no buffer");
			fileSize = size;
			benchmark::DoNotOptimize(file);
			std::free(file);
			spng_ctx_free(ctx);
		}
		Report(state, p, fileSize);
	}

	void BM_Stb(benchmark::State& state)
	{
		const Picture& p = Get((int)state.range(0));
		std::size_t fileSize = 0;
		for (auto _ : state)
		{
			int size = 0;
			unsigned char* file = stbi_write_png_to_mem(p.raw.data(), (int)SIDE * p.channels, SIDE, SIDE, p.channels, &size);
			if (!file)
				state.SkipWithError("stb_image_write failed");
			fileSize = (std::size_t)size;
			benchmark::DoNotOptimize(file);
			STBIW_FREE(file);
		}
		Report(state, p, fileSize);
	}

	// 0 RGBA8 photo-like, 1 flat RGB8.
	void Images(benchmark::internal::Benchmark* b)
	{
		b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
	}
}

BENCHMARK(BM_EncodePNG)->Apply(Images);
BENCHMARK(BM_Libpng)->Apply(Images);
BENCHMARK(BM_Spng)->Apply(Images);
BENCHMARK(BM_Stb)->Apply(Images);
