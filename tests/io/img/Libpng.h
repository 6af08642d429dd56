#pragma once

// libpng as the image tests' oracle: a PNG file read from memory, 16-bit
// samples swapped to little-endian, as Img holds them.

#include "ImgSupport.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace nqs_test
{
	struct LibpngImage
	{
		bool ok = false;
		int warnings = 0;
		UInt_32 width = 0, height = 0;
		int bitDepth = 0, colourType = 0, interlace = -1;
		Bytes pixels;
	};

	/// `strict`: any CRC or zlib error stops the read, the end of the file is
	/// read too and warnings are counted. Otherwise CRC errors are ignored, as
	/// the library's decoder ignores them, and reading stops after the image.
	inline LibpngImage ReadWithLibpng(const Byte* data, std::size_t size, bool strict)
	{
		LibpngImage o;
		png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &o, nullptr,
			[](png_structp p, png_const_charp) { ++((LibpngImage*)png_get_error_ptr(p))->warnings; });
		png_infop info = png_create_info_struct(png);
		struct Source
		{
			const Byte* data;
			std::size_t size;
			std::size_t at;
		} source{data, size, 0};
		if (setjmp(png_jmpbuf(png)))
		{
			png_destroy_read_struct(&png, &info, nullptr);
			o.ok = false;
			return o;
		}
		png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t count) {
			auto* s = (Source*)png_get_io_ptr(p);
			if (s->at + count > s->size)
				png_error(p, "short");
			std::memcpy(out, s->data + s->at, count);
			s->at += count;
		});
		if (strict)
			png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
		else
			png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
		png_read_info(png, info);
		o.width = png_get_image_width(png, info);
		o.height = png_get_image_height(png, info);
		o.bitDepth = png_get_bit_depth(png, info);
		o.colourType = png_get_color_type(png, info);
		o.interlace = png_get_interlace_type(png, info);
		if (o.bitDepth == 16)
			png_set_swap(png);
		png_read_update_info(png, info);
		std::size_t rowBytes = png_get_rowbytes(png, info);
		o.pixels.assign(rowBytes * o.height, 0);
		std::vector<png_bytep> rows(o.height);
		for (UInt_32 y = 0; y < o.height; ++y)
			rows[y] = o.pixels.data() + y * rowBytes;
		png_read_image(png, rows.data());
		if (strict)
			png_read_end(png, nullptr);
		png_destroy_read_struct(&png, &info, nullptr);
		o.ok = true;
		return o;
	}
}
