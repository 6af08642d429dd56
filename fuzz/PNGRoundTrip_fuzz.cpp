// Takes the bytes as an image: the first gives the layout (channels 1 to 4
// in its low two bits, byte depth 1 to 4 in the next two), the next two the
// width, the rest the pixels, as many whole rows as they hold. The image is
// encoded as PNG and decoded again: the pixels must come back exactly, at 16
// bits for samples wider than that.

#include "FuzzCheck.h"

#include "nqs/Log.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/img/PNG.h"

#include <cstdint>
#include <cstring>

using namespace nqs;
using nqs_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	if (size < 3)
		return 0;
	UInt_8 channels = (UInt_8)((bytes[0] & 3) + 1);
	UInt_8 depth = (UInt_8)(((bytes[0] >> 2) & 3) + 1);
	UInt_64 width = ((UInt_64)bytes[1] | (UInt_64)bytes[2] << 8) % 4096 + 1;
	UInt_64 row = width * channels * depth;
	UInt_64 height = (size - 3) / row;
	if (!height)
		return 0;
	Img img("fuzz", depth, channels, Vec2_u64(width, height), bytes + 3);

	Serializer<UInt_64> out;
	Check(EncodePNG(nullptr, out, &img));
	out.SetOffset(0);
	Img back;
	Check(DecodePNG(nullptr, out, &back));
	Img expect = depth > 2 ? img.GetAs16() : img;
	Check(back.GetByteDepth() == expect.GetByteDepth() && back.GetChannels() == channels);
	Check(back.GetResolution().x == width && back.GetResolution().y == height);
	Check(back.GetSize() == expect.GetSize());
	Check(std::memcmp((const Byte*)back, (const Byte*)expect, expect.GetSize()) == 0);
	Log::GetLastLog();
	return 0;
}
