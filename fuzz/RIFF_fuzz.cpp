// Takes arbitrary bytes as a RIFF container, little- and big-endian. Nothing
// may be read past them (AddressSanitizer); a chunk kept must lie inside the
// input, and the cursor must end within it.

#include "nqs/Log.h"
#include "nqs/Serializer.h"
#include "nqs/io/RIFF.h"

#include "FuzzCheck.h"

#include <cstdint>

using namespace nqs;
using nqs_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	for (Endianness order : {LE, BE})
	{
		Serializer<UInt_64> data(order, bytes, size, 0);
		RIFF riff(data);
		Check(data.GetOffset() <= size);
		const RIFF_Chunk* first = riff;
		if (riff.GetType().Size())
			Check(size >= 12);
		else
			Check(!riff.HasChunk("data"));
		// A chunk kept is whole: its header and data lie after the container's header.
		if (first && riff.HasChunk(first->GetHashId()))
			Check(first->GetData().Size() + 20 <= size);
		riff.GetChunk("data");
		Log::GetLastLog();
	}
	return 0;
}
