// The NQM decoder over arbitrary bytes: it must refuse or accept without
// reading outside the data, and whatever it accepts must encode, and decode
// again to a model that encodes to the same bytes.

#include "nqs/Log.h"
#include "nqs/io/mdl/NQM.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	Serializer<UInt_64> data(LE, (const Byte*)bytes, (UInt_64)size, 0);
	Mdl mdl;
	bool decoded = DecodeNQM(nullptr, data, &mdl);
	// Taken records are never archived, so millions of runs keep no memory.
	Log::GetLastLog();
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
