// Takes arbitrary bytes as an NQA file. Nothing may be read past them and no
// announced size may ask for more than they hold; an accepted file must
// encode back to exactly the bytes it was read from.

#include "nqs/Log.h"
#include "nqs/Serializer.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/NQA.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <cstring>

using namespace nqs;
using nqs_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	static const AudioCodec codec("Nadir Quell Audio", "nqa", LE, EncodeNQA, DecodeNQA);
	Serializer<UInt_64> in(LE, bytes, size, 0);
	Audio audio(Str_8("before"), 1, SINT_8, 1, 1);
	if (DecodeNQA(&codec, in, &audio))
	{
		UInt_64 used = NQA_HEADER_SIZE + audio.GetSize() + audio.GetByteDepth();
		Check(used <= size);
		Serializer<UInt_64> out(LE);
		Check(EncodeNQA(&codec, out, &audio));
		Check(out.Size() == used);
		Check(std::memcmp((const Byte*)out, bytes, used) == 0);
	}
	else
		Check(audio.GetSampleRate() == 1 && audio.GetFrameCount() == 1);
	Log::GetLastLog();
	return 0;
}
