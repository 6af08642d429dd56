#include "nqs/io/audio/NQA.h"

#include "nqs/Raise.h"
#include "nqs/Version.h"

#include <utility>

namespace nqs
{
	namespace
	{
		const Version NQA_VERSION(1, 0, 0);

		// The code of every record the decoder raises: the format numbers none of
		// its refusals, each is told by its message.
		constexpr UInt_64 NQA_CODE = 0;

		// The header after the version: rate 8, type 1, byte depth 1, channels 1, frames 8.
		constexpr UInt_64 FIELDS_SIZE = NQA_HEADER_SIZE - 12;
	}

	bool EncodeNQA(const AudioCodec* codec, Serializer<UInt_64>& out, const Audio* in)
	{
		const Byte* samples = *in;
		// An audio without buffers has no frames, so it stores no samples.
		UInt_64 size = samples ? in->GetSize() : 0;
		UInt_8 depth = in->GetByteDepth();

		// Sized once; every write below lands inside it.
		Serializer<UInt_64> result(codec->GetEndianness(), NQA_HEADER_SIZE + size + depth);
		result.WriteVersion(NQA_VERSION);
		result.Write<UInt_64>(in->GetSampleRate());
		result.Write<DataType>(in->GetDataType());
		result.Write<UInt_8>(depth);
		result.Write<UInt_8>(in->GetChannels());
		result.Write<UInt_64>(samples ? in->GetFrameCount() : 0);
		Byte* at = result;
		Util::Copy(at + NQA_HEADER_SIZE, samples, size);
		if (in->GetPeak())
			Util::Copy(at + NQA_HEADER_SIZE + size, in->GetPeak(), depth);
		else
			Util::Zero(at + NQA_HEADER_SIZE + size, depth);
		result.SetOffset(NQA_HEADER_SIZE + size);
		out = std::move(result);
		return true;
	}

	bool DecodeNQA(const AudioCodec*, Serializer<UInt_64>& in, Audio* out)
	{
		if (in.ReadVersion() != NQA_VERSION)
		{
			NQS_RAISE(ERR, NQA_CODE, "Incompatible audio file version.");
			return false;
		}
		if (in.Remaining() < FIELDS_SIZE)
		{
			NQS_RAISE(ERR, NQA_CODE, "Audio file is shorter than its header.");
			return false;
		}
		UInt_64 sampleRate = in.Read<UInt_64>();
		DataType dataType = in.Read<DataType>();
		UInt_8 storedDepth = in.Read<UInt_8>();
		UInt_8 channels = in.Read<UInt_8>();
		UInt_64 frames = in.Read<UInt_64>();

		// The peak is copied with the stored depth into a buffer of the type's depth: they must agree.
		UInt_8 depth = ToByteDepth(dataType);
		if (!depth || storedDepth != depth)
		{
			NQS_RAISE(ERR, NQA_CODE, "Audio file has a byte depth of " + Str_8::FromNum(storedDepth) +
				", which does not match its data type " + Str_8::FromNum((UInt_8)dataType) + ".");
			return false;
		}
		if (!channels)
		{
			NQS_RAISE(ERR, NQA_CODE, "Audio file has no channels.");
			return false;
		}
		// Compared by division, so that no announced count can overflow or ask for
		// more memory than the file holds.
		UInt_64 remaining = in.Remaining();
		if (remaining < depth || frames > (remaining - depth) / ((UInt_64)channels * depth))
		{
			NQS_RAISE(ERR, NQA_CODE, "Audio file is shorter than the samples and the peak it announces.");
			return false;
		}

		*out = Audio(out->GetId(), sampleRate, dataType, channels, frames);
		const Byte* at = (const Byte*)in + in.GetOffset();
		Util::Copy((Byte*)*out, at, out->GetSize());
		in.SetOffset(in.GetOffset() + out->GetSize());
		out->SetPeak(depth, at + out->GetSize());
		return true;
	}
}
