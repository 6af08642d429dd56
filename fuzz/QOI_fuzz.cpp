// Takes arbitrary bytes as a QOI file. Nothing may be read past the bytes
// given (AddressSanitizer); a decoded image must encode and decode back to the
// same pixels. Headers above 2^18 pixels are skipped: the decoder would
// rightly fill them from a few bytes, which tells nothing new and only costs
// the fuzzer memory.

#include "nqs/Log.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/img/QOI.h"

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

	UInt_64 LoadBE32(const std::uint8_t* at)
	{
		return (UInt_64)at[0] << 24 | (UInt_64)at[1] << 16 | (UInt_64)at[2] << 8 | at[3];
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	if (size >= 12 && LoadBE32(bytes + 4) * LoadBE32(bytes + 8) > ((UInt_64)1 << 18))
		return 0;
	Serializer<UInt_64> in(BE, bytes, size, 0);
	Img img;
	if (!DecodeQOI(nullptr, in, &img))
	{
		Check(Log::GetLastLog().GetType() == ERR);
		Check(!img.IsValid());
		return 0;
	}
	Vec2_u64 res = img.GetResolution();
	Check(img.GetChannels() == 4 && img.GetByteDepth() == 1);
	Check(img.GetSize() == res.x * res.y * 4);

	Serializer<UInt_64> out;
	Check(EncodeQOI(nullptr, out, &img));
	out.SetOffset(0);
	Img back;
	Check(DecodeQOI(nullptr, out, &back));
	Check(back.GetSize() == img.GetSize());
	Check(std::memcmp((const Byte*)back, (const Byte*)img, img.GetSize()) == 0);
	Log::GetLastLog();
	return 0;
}
