// Loading and exporting an NQM model of one million vertices and three
// million indices, against reading and writing the same bytes with `File`
// alone: the ratio shows what decoding and encoding add to the file transfer.

#include "nqs/io/File.h"
#include "nqs/io/mdl/Mdl.h"
#include "nqs/io/mdl/NQM.h"

#include "../src/io/model/internal/NQMFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace nqs;

namespace
{
	constexpr UInt_64 VERTICES = 1000000;
	constexpr UInt_64 INDICES = 3000000;

	Mdl BigModel()
	{
		Array<Vertex_f> vertices(VERTICES);
		for (UInt_64 i = 0; i < VERTICES; ++i)
		{
			float f = (float)i;
			vertices[i] = Vertex_f(Vec3_f(f, f + 1, f + 2), Vec3_f(0.0f, 0.0f, 1.0f), Vec2_f(f / VERTICES, 0.5f));
			vertices[i].bones = Vec4_u8((UInt_8)i, 1, 2, 3);
			vertices[i].weights = Vec4_f(0.25f);
		}
		Array<UInt_32> indices(INDICES);
		for (UInt_64 i = 0; i < INDICES; ++i)
			indices[i] = (UInt_32)((i * 2654435761u) % VERTICES);
		return Mdl("big", {Mesh("body", std::move(vertices), std::move(indices))},
			Bone("root", 0, Mat4_f::Identity(), Mat4_f::Identity()));
	}

	// The model, its file, and files for the writers, in a directory of their
	// own that is removed at exit.
	struct Sample
	{
		std::string dir;
		Str_8 path;
		Str_8 modelOut;
		Str_8 plainOut;
		Mdl mdl;
		UInt_64 size = 0;

		Sample()
		{
			char pattern[] = "/tmp/nqs_bench_nqm_XXXXXX";
			if (!::mkdtemp(pattern))
				std::abort();
			dir = pattern;
			path = Str_8((dir + "/big.nqm").c_str());
			modelOut = Str_8((dir + "/out.nqm").c_str());
			plainOut = Str_8((dir + "/out.bin").c_str());
			// As start-up registers it, with its file routes.
			Mdl::AddCodec(MdlCodec("Nadir Quell Model", "nqm", LE, EncodeNQM, DecodeNQM, internal::LoadNQMFile, internal::ExportNQM));
			mdl = BigModel();
			if (!mdl.Export(path))
				std::abort();
			size = File(path, READ, OPEN).Size();
		}

		~Sample()
		{
			for (const Str_8* file : {&path, &modelOut, &plainOut})
				::unlink((const Char_8*)*file);
			::rmdir(dir.c_str());
		}
	};

	Sample& Get()
	{
		static Sample sample;
		return sample;
	}

	void BM_MdlLoad(benchmark::State& state)
	{
		Sample& sample = Get();
		for (auto _ : state)
		{
			Mdl mdl(sample.path);
			if (mdl.GetMeshes().Size() != 1 || mdl.GetMeshes()[0].GetIndices().Size() != INDICES)
				state.SkipWithError("load failed");
			benchmark::DoNotOptimize(mdl);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * sample.size));
	}

	void BM_FileRead(benchmark::State& state)
	{
		Sample& sample = Get();
		for (auto _ : state)
		{
			File file(sample.path, READ, OPEN);
			Serializer<UInt_64> data = file.ReadSerializer_64(LE, file.Size());
			if (data.Size() != sample.size)
				state.SkipWithError("short read");
			benchmark::DoNotOptimize((Byte*)data);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * sample.size));
	}

	void BM_MdlExport(benchmark::State& state)
	{
		Sample& sample = Get();
		for (auto _ : state)
			if (!sample.mdl.Export(sample.modelOut))
				state.SkipWithError("export failed");
		state.SetBytesProcessed((int64_t)(state.iterations() * sample.size));
	}

	// The codec alone, from and into memory, to show what the file adds.
	void BM_DecodeNQM(benchmark::State& state)
	{
		Sample& sample = Get();
		File in(sample.path, READ, OPEN);
		Serializer<UInt_64> data = in.ReadSerializer_64(LE, in.Size());
		in.Release();
		for (auto _ : state)
		{
			data.SetOffset(0);
			Mdl mdl;
			if (!DecodeNQM(nullptr, data, &mdl))
				state.SkipWithError("decode failed");
			benchmark::DoNotOptimize(mdl);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * sample.size));
	}

	void BM_EncodeNQM(benchmark::State& state)
	{
		Sample& sample = Get();
		for (auto _ : state)
		{
			Serializer<UInt_64> data;
			if (!EncodeNQM(nullptr, data, &sample.mdl))
				state.SkipWithError("encode failed");
			benchmark::DoNotOptimize((Byte*)data);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * sample.size));
	}

	// The floor under any encoder that builds the file in memory: a fresh
	// buffer of the file's size, every byte of it written once.
	void BM_FreshBuffer(benchmark::State& state)
	{
		Sample& sample = Get();
		for (auto _ : state)
		{
			Serializer<UInt_64> data(LE, sample.size);
			std::memset((Byte*)data, 1, sample.size);
			benchmark::DoNotOptimize((Byte*)data);
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * sample.size));
	}

	// The same bytes, already in a serializer, written the way `Export` writes.
	void BM_FileWrite(benchmark::State& state)
	{
		Sample& sample = Get();
		File in(sample.path, READ, OPEN);
		Serializer<UInt_64> data = in.ReadSerializer_64(LE, in.Size());
		in.Release();
		for (auto _ : state)
		{
			File file(sample.plainOut, WRITE, CREATE_PERSISTENT);
			file.WriteSerializer_64(data);
			file.TruncateHere();
		}
		state.SetBytesProcessed((int64_t)(state.iterations() * sample.size));
	}
}

BENCHMARK(BM_MdlLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MdlExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNQM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeNQM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshBuffer)->Unit(benchmark::kMillisecond);
