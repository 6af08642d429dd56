// The NQM decoder over arbitrary bytes: it must refuse or accept without
// reading outside the data, and whatever it accepts must encode, and decode
// again to a model that encodes to the same bytes. Loading the bytes as a
// file, which decodes them as they are read, must give the same model and the
// same refusal as decoding them from memory.

#include "nqs/Log.h"
#include "nqs/io/mdl/Mdl.h"
#include "nqs/io/mdl/NQM.h"

#include "../src/io/model/internal/NQMFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace nqs;

namespace
{
	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}

	bool Same(const Serializer<UInt_64>& a, const Serializer<UInt_64>& b)
	{
		return a.Size() == b.Size() && (!a.Size() || !std::memcmp((const Byte*)a, (const Byte*)b, a.Size()));
	}

	// The message of the record pending, which is taken, so that millions of
	// runs archive nothing.
	Str_8 TakeMessage()
	{
		return Log::GetLastLog().GetMsg();
	}

	// The encoding of whatever a decoder left, refused or not, as a fingerprint
	// of the model.
	Serializer<UInt_64> Fingerprint(const Mdl& mdl)
	{
		Serializer<UInt_64> bytes;
		if (!EncodeNQM(nullptr, bytes, &mdl))
			bytes = Serializer<UInt_64>();
		TakeMessage();
		return bytes;
	}

	// A file of this process's own, in memory where the system has a place
	// for it, removed at exit.
	struct ScratchFile
	{
		std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_nqm_" +
			std::to_string(::getpid()) + ".nqm";

		~ScratchFile()
		{
			::unlink(path.c_str());
		}
	};

	const std::string& FilePath()
	{
		static const ScratchFile file;
		return file.path;
	}

	void CheckFileRoute(const std::uint8_t* bytes, std::size_t size, bool decoded, const Str_8& refusal,
		const Mdl& fromMemory)
	{
		std::FILE* file = std::fopen(FilePath().c_str(), "wb");
		Check(file && std::fwrite(bytes, 1, size, file) == size && !std::fclose(file));
		Mdl fromFile(Str_8(FilePath().c_str()));
		Str_8 fileRefusal = TakeMessage();
		Check(fileRefusal == refusal);
		Check(decoded == !fileRefusal.Size());
		Check(Same(Fingerprint(fromFile), Fingerprint(fromMemory)));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	// As start-up registers it, with its file routes.
	static bool registered = Mdl::AddCodec(
		MdlCodec("Nadir Quell Model", "nqm", LE, EncodeNQM, DecodeNQM, internal::LoadNQMFile, internal::ExportNQM));
	Check(registered);

	Serializer<UInt_64> data(LE, (const Byte*)bytes, (UInt_64)size, 0);
	Mdl mdl;
	bool decoded = DecodeNQM(nullptr, data, &mdl);
	Str_8 refusal = TakeMessage();
	Check(decoded == !refusal.Size());
	CheckFileRoute(bytes, size, decoded, refusal, mdl);
	if (!decoded)
		return 0;
	Check(data.GetOffset() <= data.Size());

	// Indices that passed the decoder name real vertices.
	for (UInt_64 i = 0; i < mdl.GetMeshes().Size(); ++i)
	{
		const Mesh& mesh = mdl.GetMeshes()[i];
		for (UInt_64 j = 0; j < mesh.GetIndices().Size(); ++j)
			Check(mesh.GetIndices()[j] < mesh.GetVertices().Size());
	}
	mdl.Calculate();
	Array<Mat4_f> poses(mdl.GetSkeleton().GetBoneCount());
	mdl.GetSkeleton().GetAnimTransRec(poses);
	for (UInt_64 a = 0; a < mdl.GetAnimations().Size(); ++a)
		mdl.GetAnimations()[a].Interpolate(poses.Size(), 0.5f);

	Serializer<UInt_64> once;
	Check(EncodeNQM(nullptr, once, &mdl));
	once.SetOffset(0);
	Mdl again;
	Check(DecodeNQM(nullptr, once, &again));
	Serializer<UInt_64> twice;
	Check(EncodeNQM(nullptr, twice, &again));
	Check(Same(once, twice));
	return 0;
}
