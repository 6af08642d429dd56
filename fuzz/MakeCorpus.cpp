// nqs_fuzz_corpus OUT: writes the fuzz targets' seed corpus, OUT/<target>/<seed>,
// where <target> is the name of fuzz/<target>_fuzz.cpp.
//
// Every seed is made here, from nothing but this program and the library's
// own encoders, so the corpus holds no third-party file and the same build
// writes the same bytes again (tools/make-fuzz-corpus.sh checks that). The
// seeds are small valid inputs that reach each parser's main paths and a few
// nearly valid ones that stop at its refusals; the fuzzer grows the rest.

#include "nqs/Array.h"
#include "nqs/Log.h"
#include "nqs/Mat4.h"
#include "nqs/Quat.h"
#include "nqs/Serializer.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/AudioCodec.h"
#include "nqs/io/audio/NQA.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/img/QOI.h"
#include "nqs/io/mdl/Mdl.h"
#include "nqs/io/mdl/NQM.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
	using Bytes = std::string;

	std::filesystem::path outDir;
	bool failed = false;

	void Seed(const std::string& target, const std::string& name, const Bytes& bytes)
	{
		std::filesystem::path dir = outDir / target;
		std::error_code error;
		std::filesystem::create_directories(dir, error);
		std::filesystem::path path = dir / name;
		std::FILE* file = std::fopen(path.c_str(), "wb");
		bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
		if (file && std::fclose(file))
			written = false;
		if (!written)
		{
			std::fprintf(stderr, "nqs_fuzz_corpus: cannot write %s\n", path.c_str());
			failed = true;
		}
	}

	void PutLE(Bytes& out, std::uint64_t value, int bytes)
	{
		for (int i = 0; i < bytes; ++i)
			out += (char)(value >> (8 * i));
	}

	void PutBE(Bytes& out, std::uint64_t value, int bytes)
	{
		for (int i = bytes - 1; i >= 0; --i)
			out += (char)(value >> (8 * i));
	}

	template<typename T>
	void PutRaw(Bytes& out, T value)
	{
		char raw[sizeof(T)];
		std::memcpy(raw, &value, sizeof(T));
		out.append(raw, sizeof(T));
	}

	Bytes FromSerializer(const nqs::Serializer<nqs::UInt_64>& data)
	{
		return Bytes((const char*)(const nqs::Byte*)data, data.Size());
	}

	// A fixed pattern with flat stretches, steps and noise, so that encoders and
	// filters meet runs, small differences and large ones.
	std::uint8_t Pattern(std::uint64_t x, std::uint64_t y, std::uint64_t c, std::uint64_t salt)
	{
		if (y % 4 == 1 && x < 6)
			return (std::uint8_t)(40 * c + salt);
		if (y % 4 == 2)
			return (std::uint8_t)(x * 3 + c * 7 + salt);
		std::uint64_t h = (x * 73856093u) ^ (y * 19349663u) ^ (c * 83492791u) ^ (salt * 2654435761u);
		return (std::uint8_t)(h >> 7);
	}

	// PNG (ISO/IEC 15948): chunks, the five scanline filters and a zlib stream.

	Bytes PngChunk(const char* type, const Bytes& data)
	{
		Bytes out;
		PutBE(out, data.size(), 4);
		Bytes body = type + data;
		out += body;
		PutBE(out, crc32(0, (const Bytef*)body.data(), (uInt)body.size()), 4);
		return out;
	}

	Bytes PngHeader(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace)
	{
		Bytes ihdr;
		PutBE(ihdr, width, 4);
		PutBE(ihdr, height, 4);
		ihdr += (char)depth;
		ihdr += (char)colour;
		ihdr += '\0'; // compression method
		ihdr += '\0'; // filter method
		ihdr += (char)interlace;
		return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", ihdr);
	}

	int Paeth(int a, int b, int c)
	{
		int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
		return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
	}

	// The filtered scanlines of a pattern image, row r filtered by filters[r %
	// filters.size()]; samples are big-endian, as the file holds them.
	Bytes PngRows(std::uint32_t width, std::uint32_t height, int channels, int sampleBytes,
		const std::vector<int>& filters, std::uint64_t salt)
	{
		std::size_t bpp = (std::size_t)channels * sampleBytes, line = width * bpp;
		std::vector<std::uint8_t> prior(line, 0), raw(line);
		Bytes out;
		for (std::uint32_t y = 0; y < height; ++y)
		{
			for (std::size_t k = 0; k < line; ++k)
				raw[k] = Pattern(k / bpp, y, k % bpp, salt);
			int filter = filters[y % filters.size()];
			out += (char)filter;
			for (std::size_t k = 0; k < line; ++k)
			{
				int a = k >= bpp ? raw[k - bpp] : 0, b = prior[k], c = k >= bpp ? prior[k - bpp] : 0;
				int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? Paeth(a, b, c) : 0;
				out += (char)(raw[k] - predicted);
			}
			prior = raw;
		}
		return out;
	}

	Bytes Deflate(const Bytes& data, int level)
	{
		uLongf size = compressBound((uLong)data.size());
		Bytes out(size, '\0');
		if (compress2((Bytef*)out.data(), &size, (const Bytef*)data.data(), (uLong)data.size(), level) != Z_OK)
		{
			std::fprintf(stderr, "nqs_fuzz_corpus: compress2 failed\n");
			failed = true;
		}
		out.resize(size);
		return out;
	}

	// A whole PNG: header, the stream cut into `parts` IDAT chunks, an end.
	Bytes Png(const Bytes& header, const Bytes& stream, std::size_t parts, const Bytes& before = Bytes())
	{
		Bytes out = header + before;
		std::size_t step = (stream.size() + parts - 1) / parts;
		for (std::size_t at = 0; at < stream.size(); at += step)
			out += PngChunk("IDAT", stream.substr(at, step));
		return out + PngChunk("IEND", Bytes());
	}

	void PngSeeds()
	{
		const std::vector<int> all = {0, 1, 2, 3, 4};
		struct
		{
			const char* name;
			int colour, channels, depth;
		} kinds[] = {{"grey", 0, 1, 8}, {"grey16", 0, 1, 16}, {"greyalpha", 4, 2, 8}, {"greyalpha16", 4, 2, 16},
			{"rgb", 2, 3, 8}, {"rgb16", 2, 3, 16}, {"rgba", 6, 4, 8}, {"rgba16", 6, 4, 16}};
		std::uint64_t salt = 0;
		for (const auto& kind : kinds)
		{
			// Five rows, each under another filter; and a wider image, past the
			// width where row loops take their vector paths.
			int bytes = kind.depth / 8;
			for (std::uint32_t width : {5u, 37u})
			{
				Bytes rows = PngRows(width, 5, kind.channels, bytes, all, ++salt);
				Seed("PNG", std::string(kind.name) + "-" + std::to_string(width) + "x5-filters.png",
					Png(PngHeader(width, 5, kind.depth, kind.colour, 0), Deflate(rows, 9), 1));
			}
		}

		Bytes rgbHeader = PngHeader(8, 6, 8, 2, 0);
		Bytes rgbRows = PngRows(8, 6, 3, 1, {4, 1, 2, 3, 0, 4}, 50);
		Bytes text = PngChunk("tEXt", Bytes("Comment\0made by nqs_fuzz_corpus", 31));
		// The image data split over IDAT chunks, with a repeated ancillary chunk.
		Seed("PNG", "rgb-split-idat.png", Png(rgbHeader, Deflate(rgbRows, 9), 3, text + text));
		// Stored (uncompressed) deflate blocks.
		Seed("PNG", "rgb-stored.png", Png(rgbHeader, Deflate(rgbRows, 0), 1));
		// The stream ends before the image is full.
		Bytes stream = Deflate(rgbRows, 9);
		Seed("PNG", "rgb-short-stream.png", Png(rgbHeader, stream.substr(0, stream.size() / 2), 1));
		// A row whose filter type is unknown.
		Bytes badFilter = rgbRows;
		badFilter[1 + 8 * 3] = 5;
		Seed("PNG", "rgb-filter-5.png", Png(rgbHeader, Deflate(badFilter, 9), 1));
		// Compressed data after the last row, and no end chunk.
		Seed("PNG", "rgb-extra-data.png", rgbHeader + PngChunk("IDAT", Deflate(rgbRows + Bytes(40, '\0'), 9)));
		// A single pixel.
		Seed("PNG", "rgba-1x1.png", Png(PngHeader(1, 1, 8, 6, 0), Deflate(Bytes("\0\x10\x20\x30\x40", 5), 9), 1));
		// A 1-bit image: no whole bytes per sample.
		Seed("PNG", "grey1-16x2.png", Png(PngHeader(16, 2, 1, 0, 0), Deflate(Bytes("\0\xA5\x5A\0\xFF\x00", 6), 9), 1));
		// Refused: a palette image, an interlaced image, and a bad compression method.
		Bytes palette = PngChunk("PLTE", Bytes("\xFF\0\0\0\xFF\0", 6));
		Seed("PNG", "palette.png", Png(PngHeader(2, 2, 8, 3, 0), Deflate(Bytes("\0\0\1\0\1\0", 6), 9), 1, palette));
		Seed("PNG", "rgb-interlaced.png", Png(PngHeader(8, 6, 8, 2, 1), Deflate(rgbRows, 9), 1));
		Bytes badMethod = PngHeader(8, 6, 8, 2, 0);
		badMethod[8 + 8 + 10] = 1;
		Seed("PNG", "rgb-compression-1.png", Png(badMethod, Deflate(rgbRows, 9), 1));
	}

	// QOI, through the library's own encoder.

	// Sample `c` of pixel `i` of a seed image in one of four shapes, each of
	// which leads the encoder to another of its operations.
	nqs::Byte QoiSample(int shape, std::uint64_t i, std::uint64_t width, nqs::UInt_8 c, std::uint64_t salt)
	{
		std::uint64_t x = i % width, y = i / width;
		if (c == 3 && shape != 0)
			return (nqs::Byte)(i % 7 ? 255 : x * 30); // mostly opaque, now and then not
		switch (shape)
		{
			case 0:
				return Pattern(x, y, c, salt); // runs, steps and noise
			case 1:
				return (nqs::Byte)(100 + x + (c == 1 ? y : 0)); // small differences
			case 2:
				return (nqs::Byte)(x * (16 + c) + y * 5); // luma steps
			default:
				return (nqs::Byte)((i % 5) * 50 + c * 9); // a few colours again and again
		}
	}

	Bytes Qoi(std::uint64_t width, std::uint64_t height, nqs::UInt_8 channels, std::uint64_t salt, int shape)
	{
		std::vector<nqs::Byte> pixels(width * height * channels);
		for (std::uint64_t i = 0; i < width * height; ++i)
			for (nqs::UInt_8 c = 0; c < channels; ++c)
				pixels[i * channels + c] = QoiSample(shape, i, width, c, salt);
		nqs::Img img("seed", 1, channels, nqs::Vec2_u64(width, height), pixels.data());
		nqs::Serializer<nqs::UInt_64> out(nqs::BE);
		if (!nqs::EncodeQOI(nullptr, out, &img))
		{
			std::fprintf(stderr, "nqs_fuzz_corpus: EncodeQOI failed: %s\n", (const char*)nqs::Log::GetLastLog().GetMsg());
			failed = true;
		}
		return FromSerializer(out);
	}

	void QoiSeeds()
	{
		const char* shapes[] = {"pattern", "diffs", "luma", "index"};
		for (int shape = 0; shape < 4; ++shape)
		{
			Seed("QOI", std::string("rgba-9x7-") + shapes[shape] + ".qoi", Qoi(9, 7, 4, (std::uint64_t)shape, shape));
			Seed("QOI", std::string("rgb-9x7-") + shapes[shape] + ".qoi", Qoi(9, 7, 3, (std::uint64_t)shape, shape));
		}
		Seed("QOI", "rgba-40x3.qoi", Qoi(40, 3, 4, 9, 0));
		Seed("QOI", "rgb-1x1.qoi", Qoi(1, 1, 3, 10, 0));
		Bytes image = Qoi(9, 7, 4, 11, 0);
		// Nearly valid: cut before the end marker, cut in the middle, a wrong
		// magic, an unknown channel count, more pixels claimed than encoded.
		Seed("QOI", "rgba-no-end.qoi", image.substr(0, image.size() - 8));
		Seed("QOI", "rgba-cut.qoi", image.substr(0, image.size() / 2));
		Bytes magic = image;
		magic[3] = 'F';
		Seed("QOI", "bad-magic.qoi", magic);
		Bytes channels = image;
		channels[12] = 5;
		Seed("QOI", "channels-5.qoi", channels);
		Bytes taller = image;
		taller[11] = 60;
		Seed("QOI", "rgba-claims-more.qoi", taller);
	}

	// NQA, through the library's own encoder.

	Bytes Nqa(nqs::DataType type, nqs::UInt_8 channels, nqs::UInt_64 frames, nqs::UInt_64 rate)
	{
		static const nqs::AudioCodec codec("Nadir Quell Audio", "nqa", nqs::LE, nqs::EncodeNQA, nqs::DecodeNQA);
		nqs::Audio audio(nqs::Str_8("seed"), rate, type, channels, frames);
		nqs::Byte* samples = audio;
		for (nqs::UInt_64 i = 0; i < audio.GetSize(); ++i)
			samples[i] = Pattern(i, i / 3, 0, 7);
		std::vector<nqs::Byte> peak(audio.GetByteDepth(), 0x3F);
		audio.SetPeak(peak.size(), peak.data());
		nqs::Serializer<nqs::UInt_64> out(nqs::LE);
		nqs::EncodeNQA(&codec, out, &audio);
		return FromSerializer(out);
	}

	void NqaSeeds()
	{
		struct
		{
			const char* name;
			nqs::DataType type;
			nqs::UInt_8 channels;
			nqs::UInt_64 frames, rate;
		} kinds[] = {{"sint8-mono", nqs::SINT_8, 1, 9, 8000}, {"sint16-stereo", nqs::SINT_16, 2, 5, 44100},
			{"sint24-mono", nqs::SINT_24, 1, 4, 48000}, {"sint32-stereo", nqs::SINT_32, 2, 3, 96000},
			{"sint64-mono", nqs::SINT_64, 1, 2, 22050}, {"float-6ch", nqs::FLOAT, 6, 2, 48000},
			{"double-stereo", nqs::DOUBLE, 2, 2, 44100}, {"uint8-mono", nqs::UINT_8, 1, 6, 11025},
			{"ldouble-mono", nqs::LDOUBLE, 1, 1, 8000}, {"sint16-empty", nqs::SINT_16, 2, 0, 44100}};
		for (const auto& kind : kinds)
			Seed("NQA", std::string(kind.name) + ".nqa", Nqa(kind.type, kind.channels, kind.frames, kind.rate));

		Bytes audio = Nqa(nqs::SINT_16, 2, 5, 44100);
		Bytes version = audio;
		version[8] = 1; // version 1.0.1
		Seed("NQA", "version-1.0.1.nqa", version);
		Seed("NQA", "short-samples.nqa", audio.substr(0, audio.size() - 5));
		Seed("NQA", "header-only.nqa", audio.substr(0, nqs::NQA_HEADER_SIZE));
		Bytes depth = audio;
		depth[21] = 8; // a stored byte depth other than the type's
		Seed("NQA", "depth-mismatch.nqa", depth);
	}

	// NQM, through the library's own encoder.

	nqs::Array<nqs::Vertex_f> Quad(float z, nqs::UInt_8 bone)
	{
		nqs::Array<nqs::Vertex_f> vertices = {
			nqs::Vertex_f({0.0f, 0.0f, z}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}),
			nqs::Vertex_f({0.0f, 1.0f, z}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f}),
			nqs::Vertex_f({1.0f, 0.0f, z}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f}),
			nqs::Vertex_f({1.0f, 1.0f, z}, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f})};
		for (nqs::UInt_64 i = 0; i < vertices.Size(); ++i)
		{
			vertices[i].bones = nqs::Vec4<nqs::UInt_8>(bone, 0, 0, 0);
			vertices[i].weights = nqs::Vec4_f(0.75f, 0.25f, 0.0f, 0.0f);
		}
		return vertices;
	}

	Bytes Nqm(const nqs::Mdl& mdl)
	{
		nqs::Serializer<nqs::UInt_64> out(nqs::LE);
		if (!nqs::EncodeNQM(nullptr, out, &mdl))
		{
			std::fprintf(stderr, "nqs_fuzz_corpus: EncodeNQM failed: %s\n", (const char*)nqs::Log::GetLastLog().GetMsg());
			failed = true;
		}
		return FromSerializer(out);
	}

	void NqmSeeds()
	{
		// Rotations are given by their components: the corpus must not move
		// when the library's trigonometry does.
		const nqs::Quat_f identity(1.0f, 0.0f, 0.0f, 0.0f), quarterZ(0.70710678f, 0.0f, 0.0f, 0.70710678f),
			eighthX(0.92387953f, 0.38268343f, 0.0f, 0.0f);
		const nqs::Vec3_f one(1.0f);

		nqs::Mesh quad("Quad", Quad(0.0f, 1), {0, 1, 2, 3, 2, 1});
		nqs::Bone root("Root", 0, nqs::Mat4_f::Identity(), nqs::Mat4_f::Identity());
		root.AddBone(nqs::Bone("Hinge", 1, nqs::Mat4_f::Translate({0.0f, 1.0f, 0.0f}),
			nqs::Mat4_f::Translate({0.0f, -1.0f, 0.0f})));
		nqs::Array<nqs::KeyFrame> keys = {nqs::KeyFrame(0.0f, 0.0f, {}, identity, one),
			nqs::KeyFrame(1.0f, 1.0f, {}, quarterZ, one)};
		nqs::Animation swing("Swing", 1.0f, {nqs::AnimBone(1, keys)});
		Bytes door = Nqm(nqs::Mdl("Door", {quad}, root, {swing}));
		Seed("NQM", "door.nqm", door);

		// A chain of three bones, two meshes and two animations, one with
		// three key frames on two bones.
		nqs::Bone chain("Base", 0, nqs::Mat4_f::Identity(), nqs::Mat4_f::Identity());
		nqs::Bone middle("Middle", 1, nqs::Mat4_f::Translate({0.0f, 0.0f, 1.0f}),
			nqs::Mat4_f::Translate({0.0f, 0.0f, -1.0f}));
		middle.AddBone(nqs::Bone("Tip", 2, nqs::Mat4_f::Translate({0.0f, 0.0f, 1.0f}),
			nqs::Mat4_f::Translate({0.0f, 0.0f, -2.0f})));
		chain.AddBone(middle);
		nqs::Array<nqs::KeyFrame> bend = {nqs::KeyFrame(0.0f, 0.0f, {}, identity, one),
			nqs::KeyFrame(1.0f, 0.5f, {0.0f, 0.5f, 0.0f}, eighthX, one),
			nqs::KeyFrame(2.0f, 2.0f, {0.0f, 1.0f, 0.0f}, quarterZ, nqs::Vec3_f(2.0f))};
		nqs::Animation wave("Wave", 2.0f, {nqs::AnimBone(1, bend), nqs::AnimBone(2, keys)});
		nqs::Animation still("Still", 0.0f);
		nqs::Mesh front("Front", Quad(0.0f, 1), {0, 1, 2, 3, 2, 1});
		nqs::Mesh back("Back", Quad(-1.0f, 2), {2, 1, 0, 1, 2, 3});
		Seed("NQM", "arm.nqm", Nqm(nqs::Mdl("Arm", {front, back}, chain, {wave, still})));

		// A mesh alone, without indices; and a model with nothing in it.
		Seed("NQM", "points.nqm", Nqm(nqs::Mdl("Points", {nqs::Mesh("Points", Quad(2.0f, 0))})));
		Seed("NQM", "empty.nqm", Nqm(nqs::Mdl()));

		// Nearly valid: cut short, and a newer version.
		Seed("NQM", "door-cut.nqm", door.substr(0, door.size() * 2 / 3));
		Bytes version = door;
		version[0] = 2;
		Seed("NQM", "door-version-2.nqm", version);
	}

	// WAV: a RIFF container of form type "WAVE" with "fmt " and "data" chunks.

	Bytes RiffChunk(const char* id, const Bytes& data)
	{
		Bytes out(id, 4);
		PutLE(out, data.size(), 4);
		out += data;
		if (data.size() % 2)
			out += '\0';
		return out;
	}

	Bytes Riff(const char* form, const Bytes& chunks)
	{
		Bytes out("RIFF");
		PutLE(out, 4 + chunks.size(), 4);
		return out + form + chunks;
	}

	Bytes Fmt(int code, int channels, std::uint32_t rate, int bits)
	{
		Bytes fmt;
		int block = channels * (bits / 8);
		PutLE(fmt, code, 2);
		PutLE(fmt, channels, 2);
		PutLE(fmt, rate, 4);
		PutLE(fmt, (std::uint64_t)rate * block, 4);
		PutLE(fmt, block, 2);
		PutLE(fmt, bits, 2);
		return RiffChunk("fmt ", fmt);
	}

	Bytes Samples(std::size_t size, std::uint64_t salt)
	{
		Bytes out;
		for (std::size_t i = 0; i < size; ++i)
			out += (char)Pattern(i, i / 5, 1, salt);
		return out;
	}

	Bytes Wave(int code, int channels, std::uint32_t rate, int bits, const Bytes& samples)
	{
		return Riff("WAVE", Fmt(code, channels, rate, bits) + RiffChunk("data", samples));
	}

	std::vector<std::pair<std::string, Bytes>> WaveSeeds()
	{
		std::vector<std::pair<std::string, Bytes>> seeds;
		auto add = [&](const std::string& name, const Bytes& bytes) { seeds.emplace_back(name + ".wav", bytes); };

		add("pcm8-mono", Wave(1, 1, 8000, 8, Bytes("\x80\xFF\x00\x7F\x81\x80\x10\xF0", 8)));
		add("pcm16-stereo", Wave(1, 2, 44100, 16, Samples(4 * 24, 1)));
		add("pcm24-mono", Wave(1, 1, 48000, 24, Bytes("\x01\x02\x80\xFF\xFF\x7F\x00\x00\x00\x10\x20\x30", 12)));
		add("pcm32-stereo", Wave(1, 2, 96000, 32, Samples(8 * 6, 2)));
		add("pcm64-mono", Wave(1, 1, 8000, 64, Samples(8 * 4, 3)));
		add("pcm16-6ch", Wave(1, 6, 48000, 16, Samples(12 * 5, 4)));
		add("pcm12-mono", Wave(1, 1, 8000, 12, Samples(10, 5)));

		Bytes floats;
		for (float f : {0.0f, 0.5f, -1.0f, 1.0f, -0.25f, 1.5f, -2.0f, 1e-40f, 0.75f, -0.0f})
			PutRaw(floats, f);
		add("float32-stereo", Wave(3, 2, 44100, 32, floats));
		Bytes doubles;
		for (double d : {0.125, -0.5, 1.0, -1.0, 2.5})
			PutRaw(doubles, d);
		add("float64-mono", Wave(3, 1, 48000, 64, doubles));
		Bytes odd;
		for (float f : {__builtin_nanf(""), 0.25f, __builtin_inff(), -__builtin_inff(), 0.5f, __builtin_nanf("")})
			PutRaw(odd, f);
		add("float32-nan-inf", Wave(3, 1, 44100, 32, odd));

		// Chunks out of order, an odd-sized chunk with its pad byte before the
		// samples, and a data chunk that ends inside a frame.
		add("fmt-after-data", Riff("WAVE", RiffChunk("data", Samples(16, 6)) + Fmt(1, 2, 22050, 16)));
		Bytes info = RiffChunk("LIST", Bytes("INFOISFT\x05\0\0\0nqs\0\0", 17));
		add("list-before-data", Riff("WAVE", Fmt(1, 1, 11025, 16) + info + RiffChunk("data", Samples(14, 7))));
		add("partial-frame", Wave(1, 2, 44100, 16, Samples(7, 8)));
		Bytes longer = Wave(1, 2, 44100, 16, Samples(16, 9));
		longer[40] = 64; // the data chunk claims more than the file holds
		add("data-past-end", longer);

		// Refused: other compressions, a depth without a sample type, no data
		// chunk, no format chunk, another form type, not RIFF at all.
		add("adpcm", Wave(2, 1, 8000, 4, Samples(8, 10)));
		add("extensible", Wave(0xFFFE, 2, 48000, 16, Samples(8, 11)));
		add("pcm40", Wave(1, 1, 8000, 40, Samples(10, 12)));
		add("no-data", Riff("WAVE", Fmt(1, 1, 8000, 8)));
		add("no-fmt", Riff("WAVE", RiffChunk("data", Samples(8, 13))));
		add("zero-channels", Wave(1, 0, 8000, 16, Samples(8, 14)));
		add("short-fmt", Riff("WAVE", RiffChunk("fmt ", Bytes("\x01\0\x01\0", 4)) + RiffChunk("data", Samples(4, 15))));
		add("avi-form", Riff("AVI ", RiffChunk("data", Samples(8, 16))));
		return seeds;
	}

	void WavSeeds()
	{
		// The three wave targets read the same files: from memory, from disk,
		// and grown to the size that a load spreads over threads.
		for (const auto& [name, bytes] : WaveSeeds())
		{
			Seed("WAV", name, bytes);
			Seed("WAVFile", name, bytes);
			Seed("WAVFileThreads", name, bytes);
		}
	}

	void RiffSeeds()
	{
		Seed("RIFF", "wave.riff", Wave(1, 2, 44100, 16, Samples(12, 20)));
		Seed("RIFF", "odd-chunks.riff", Riff("TEST", RiffChunk("abc ", "x") + RiffChunk("data", "12345") +
			RiffChunk("abc ", "again") + RiffChunk("zero", "")));
		Bytes info = RiffChunk("LIST", Bytes("INFOINAM\x04\0\0\0seed", 16));
		Seed("RIFF", "list.riff", Riff("WAVE", info + RiffChunk("data", "\x01\x02")));
		Seed("RIFF", "header-only.riff", Riff("WAVE", Bytes()));
		Seed("RIFF", "chunk-past-end.riff", Riff("WAVE", Bytes("data\xFF\0\0\0abc", 11)));
		Seed("RIFF", "chunk-header-cut.riff", Riff("WAVE", Bytes("dat", 3)));
		Seed("RIFF", "no-pad.riff", Riff("WAVE", Bytes("data\x03\0\0\0abc", 11)));
		Seed("RIFF", "not-riff.riff", Bytes("RIFX\x10\0\0\0WAVEdata\0\0\0\0", 20));
		// The same container with its sizes big-endian, as the big-endian reading takes them.
		Seed("RIFF", "big-endian.riff", Bytes("RIFF\0\0\0\x16WAVEdata\0\0\0\x04\x01\x02\x03\x04fmt \0\0\0\x02\x01\0", 34));
		Seed("RIFF", "eleven-bytes.riff", Bytes("RIFF\0\0\0\0WAV", 11));
	}

	// Text inputs: JSON documents and access paths, paths, numbers, UTF-8.

	void JsonSeeds()
	{
		// The target takes the first byte, modulo 8, as the parser's extra
		// room: leading blanks vary it.
		const char* docs[][2] = {
			{"object.json", R"({"name":"nqs","version":[1,2,0],"nested":{"a":true,"b":false,"c":null},"num":-12.5e3})"},
			{"array.json", R"([1,2.5,-3,1e10,1E+2,0.000001,-0,18446744073709551616,"x"])"},
			{"strings.json", "\t[\"\\b\\f\\n\\r\\t\\/\\\\\\\"\",\"\\u00e9\\ud83d\\ude00\",\"caf\xC3\xA9\",\"\"]"},
			{"indented.json", "\n{\r\n\t\"list\": [\r\n\t\t{ \"id\": 1 },\r\n\t\t{ \"id\": 2 }\r\n\t],\r\n\t\"empty\": {}\r\n}"},
			{"empty-object.json", "{}"},
			{"empty-array.json", " [ ]"},
			{"scalar.json", "\r\"just text\""},
			{"duplicate-keys.json", R"({"k":1,"k":[2],"k":{"k":3}})"},
			{"trailing-comma.json", R"({"a":[1,2,],})"},
			{"missing-colon.json", R"({"a" 1, "b": 2})"},
			{"open-string.json", R"(["never ends)"},
			{"open-array.json", R"([1,[2,[3)"},
			{"bad-escape.json", R"(["\x", "\u12", "\ud800"])"},
			{"bad-number.json", "[01, 1., .5, 1e, -, +1, 0x10]"},
			{"garbage-after.json", R"({"a":1} {"b":2})"},
		};
		Bytes deepObjects;
		for (int i = 0; i < 40; ++i)
			deepObjects += "{\"d\":";
		deepObjects += "0" + Bytes(40, '}');
		// Both readers and their comparison take raw text: the same seeds serve all three.
		for (const char* target : {"Json", "JsonStandard", "JsonDifferential"})
		{
			for (const auto& doc : docs)
				Seed(target, doc[0], doc[1]);
			// Deeper than the parsers nest.
			Seed(target, "too-deep.json", Bytes(1030, '[') + "1" + Bytes(1030, ']'));
			Seed(target, "deep-objects.json", deepObjects);
		}
	}

	void JsonAccessSeeds()
	{
		const char* cases[][2] = {
			{"path-index.txt", "a.b[3].c\n{\"a\":{\"b\":[0,1,2,{\"c\":\"found\"}]}}"},
			{"nested-index.txt", "[0][1]\n[[1,[2,3]]]"},
			{"member.txt", "name\n{\"name\":\"x\",\"other\":[true]}"},
			{"dash-underscore.txt", "a-b_c[0]\n{\"a-b_c\":[null]}"},
			{"double-point.txt", "a..b\n{\"a\":{\"b\":2}}"},
			{"index-past-end.txt", "list[5]\n{\"list\":[1,2]}"},
			{"name-on-array.txt", "[0].x\n[[1]]"},
			{"index-on-object.txt", "a[0]\n{\"a\":{\"0\":1}}"},
			{"bad-index.txt", "a[x]\n{\"a\":1}"},
			{"unopened-index.txt", "a]\n{\"a\":1}"},
			{"empty-index.txt", "a[]\n{\"a\":[1]}"},
			{"bad-member.txt", "a$b\n{\"a\":1}"},
			{"huge-index.txt", "big[99999999999999999999]\n{\"big\":[1]}"},
			{"empty-path.txt", "\n{\"a\":1}"},
			{"no-document.txt", "a.b"},
		};
		for (const auto& c : cases)
			Seed("JsonAccess", c[0], c[1]);
	}

	void PathSeeds()
	{
		const char* paths[][2] = {
			{"absolute.txt", "/usr/share/nqs/image.png"},
			{"directory.txt", "relative/dir/"},
			{"two-points.txt", "archive.tar.gz"},
			{"hidden.txt", ".hidden"},
			{"backslashes.txt", "C:\\Users\\nqs\\file.txt"},
			{"mixed.txt", "mixed/dir\\back.slash.ext"},
			{"no-extension.txt", "noext"},
			{"trailing-point.txt", "trailing."},
			{"root.txt", "/"},
			{"parent.txt", "../up/.."},
			{"point-in-dir.txt", "dir.d/file"},
			{"utf8.txt", "dossier/\xC3\xA9t\xC3\xA9.wav"},
		};
		for (const auto& p : paths)
			Seed("Path", p[0], p[1]);
		Seed("Path", "empty.txt", "");
	}

	Bytes Wide32(const std::string& text)
	{
		Bytes out;
		for (unsigned char c : text)
			PutLE(out, c, 4);
		return out;
	}

	void StrNumSeeds()
	{
		const char* texts[][2] = {
			{"zero.txt", "0"}, {"integer.txt", "123"}, {"negative.txt", "-42"},
			{"uint64-max.txt", "18446744073709551615"}, {"uint64-over.txt", "18446744073709551616"},
			{"sint64-min.txt", "-9223372036854775808"}, {"decimal.txt", "3.14159"}, {"small.txt", "-0.000125"},
			{"exponent.txt", "1e10"}, {"point-first.txt", ".5"}, {"point-last.txt", "5."},
			{"two-points.txt", "1.2.3"}, {"letters.txt", "12a"}, {"blank.txt", " 7"}, {"plus.txt", "+1"},
			{"hex.txt", "0x1F"}, {"double-max.txt", "179769313486231570000000000000000000000000000000000000000000000000000"
				"000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
				"000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
				"0000000000000000000000000000000000000000000000000000000000000000000000.5"},
			{"long-fraction.txt", "0.1234567890123456789012345678901234567890123456789"},
		};
		for (const auto& t : texts)
			Seed("StrNum", t[0], t[1]);
		Seed("StrNum", "wide-decimal.txt", Wide32("-271.828"));
		Seed("StrNum", "wide-integer.txt", Wide32("65535"));

		// Eight bytes of a double and a count of decimals: the writer's input.
		struct
		{
			const char* name;
			double value;
			char decimals;
		} numbers[] = {{"pi-6.bin", 3.141592653589793, 6}, {"large-2.bin", 1e300, 2}, {"negative-zero-3.bin", -0.0, 3},
			{"subnormal-19.bin", 4.9e-324, 19}, {"nan-1.bin", __builtin_nan(""), 1}, {"inf-0.bin", __builtin_inf(), 0},
			{"below-1e15-14.bin", 999999999999999.9, 14}, {"negative-5.bin", -12345.678901, 5}};
		for (const auto& n : numbers)
		{
			Bytes bytes;
			PutRaw(bytes, n.value);
			bytes += n.decimals;
			Seed("StrNum", n.name, bytes);
		}
	}

	void UtfSeeds()
	{
		const char* texts[][2] = {
			{"ascii.txt", "plain ascii text"},
			{"two-byte.txt", "caf\xC3\xA9 \xC3\xBC\xC3\x9F"},
			{"three-byte.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE2\x82\xAC"},
			{"four-byte.txt", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
			{"bom.txt", "\xEF\xBB\xBFtext"},
			{"overlong.txt", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF"},
			{"surrogate.txt", "\xED\xA0\x80\xED\xBF\xBF"},
			{"past-max.txt", "\xF4\x90\x80\x80"},
			{"lone-continuation.txt", "a\x80\x80z"},
			{"cut-sequence.txt", "ok \xE6\x97"},
			{"invalid-bytes.txt", "\xFF\xFE\xF8\x88\x80\x80\x80"},
		};
		for (const auto& t : texts)
			Seed("UTF", t[0], t[1]);
		Seed("UTF", "embedded-zero.txt", Bytes("a\0b\0c", 5));
		// As 32-bit elements: scalar values, the last one, a surrogate and past the range.
		Bytes elements;
		for (std::uint32_t v : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0x10FFFFu, 0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu})
			PutLE(elements, v, 4);
		Seed("UTF", "elements.bin", elements);
	}

	// ICMP: ICMPv6 messages (RFC 4443) and whole IPv4 datagrams with ICMP (RFC 792).

	Bytes Echo(int type, std::uint16_t id, std::uint16_t sequence, const Bytes& payload)
	{
		Bytes out;
		out += (char)type;
		out += '\0';        // code
		out += "\x12\x34";  // checksum, not verified on receipt
		PutRaw(out, id);    // the echo tool writes these in the host's order
		PutRaw(out, sequence);
		return out + payload;
	}

	Bytes Ipv4(int headerWords, const Bytes& message)
	{
		Bytes out;
		out += (char)(0x40 | headerWords);
		out += '\0';
		PutBE(out, 4 * headerWords + message.size(), 2);
		out += Bytes("\0\x01\0\0\x40\x01\0\0", 8); // id, flags, TTL 64, protocol 1, checksum
		out += Bytes("\xC0\x00\x02\x01\xC0\x00\x02\x02", 8); // 192.0.2.1 to 192.0.2.2
		for (int i = 5; i < headerWords; ++i)
			out += Bytes("\x01\x01\x01\x00", 4); // options: no-operations
		return out + message;
	}

	void IcmpSeeds()
	{
		const Bytes text("Hello from the NQS echo tool!\0", 30);
		Seed("ICMP", "v6-reply.bin", Echo(129, 0x1234, 7, text));
		Seed("ICMP", "v6-request.bin", Echo(128, 1, 1, text));
		Seed("ICMP", "v6-unterminated.bin", Echo(129, 2, 3, "no zero at the end"));
		Seed("ICMP", "v4-reply.bin", Ipv4(5, Echo(0, 0x1234, 7, text)));
		Seed("ICMP", "v4-options.bin", Ipv4(7, Echo(0, 9, 9, text)));
		Seed("ICMP", "v4-longest-header.bin", Ipv4(15, Echo(0, 1, 2, "x")));
		Seed("ICMP", "v4-header-too-short.bin", Ipv4(4, Echo(0, 1, 2, "x")));
		Seed("ICMP", "v4-header-only.bin", Ipv4(5, Bytes()));
		Seed("ICMP", "header-only.bin", Bytes("\x81\0\0\0", 4));
		Seed("ICMP", "three-bytes.bin", Bytes("\x81\0\0", 3));
	}
}

int main(int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: nqs_fuzz_corpus OUT_DIR\n");
		return 2;
	}
	outDir = argv[1];
	// Nothing here should fail; where an encoder does, the record it raised
	// is fetched and printed, and the program fails.
	nqs::Log::SetRaisedCallback(nullptr);

	PngSeeds();
	QoiSeeds();
	NqaSeeds();
	NqmSeeds();
	WavSeeds();
	RiffSeeds();
	JsonSeeds();
	JsonAccessSeeds();
	PathSeeds();
	StrNumSeeds();
	UtfSeeds();
	IcmpSeeds();
	return failed ? 1 : 0;
}
