// Takes arbitrary bytes as the description of an audio: a sample type, a
// channel count, a sample rate of up to 40 bits and the samples. The encoder
// must refuse exactly the types and rates a wave cannot hold, leaving its
// output alone; anything it writes must be a whole RIFF file, and the decoder
// must read it back to the same audio, under the plain format tag and the
// extensible one alike, whenever its frames are within the 255 bytes the
// decoder takes.

#include "nqs/Log.h"
#include "nqs/Serializer.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/WAV.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <cstring>

using namespace nqs;
using nqs_fuzz::Check;

namespace
{
	// The description before the samples: type 1, channels 1, rate 5.
	constexpr std::size_t HEADER = 7;

	// The decoder refuses frames larger than this, as the audio keeps a
	// frame's size in 8 bits; the encoder writes them all the same.
	constexpr UInt_64 MAX_DECODED_FRAME = 255;

	bool Holdable(DataType type)
	{
		return type == SINT_8 || type == SINT_16 || type == SINT_24 || type == SINT_32 || type == FLOAT || type == DOUBLE;
	}

	UInt_32 Field32(const Byte* at)
	{
		UInt_32 v;
		std::memcpy(&v, at, 4);
		return v;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	if (size < HEADER)
		return 0;
	Log::SetRaisedCallback(nullptr);
	// Every value of the enumeration, so that the refusals are reached too.
	DataType type = (DataType)(bytes[0] % 13);
	UInt_8 channels = bytes[1];
	UInt_64 rate = 0;
	for (int i = 0; i < 5; ++i)
		rate |= (UInt_64)bytes[2 + i] << (8 * i);
	UInt_64 frameSize = (UInt_64)channels * ToByteDepth(type);
	UInt_64 frames = frameSize ? (size - HEADER) / frameSize : 0;
	Audio audio(Str_8("fuzz"), rate, type, channels, frames, bytes + HEADER);
	// An audio without channels is refused by its constructor and left empty.
	Log::GetLastLog();

	Serializer<UInt_64> out(BE, (const Byte*)"old", 3, 2);
	bool encoded = EncodeWAV(nullptr, out, &audio);
	UInt_64 blockAlign = frameSize;
	Check(encoded == (Holdable(type) && channels && rate && rate * blockAlign <= 0xFFFFFFFF));
	Log::GetLastLog();
	if (!encoded)
	{
		Check(out.Size() == 3 && std::memcmp((const Byte*)out, "old", 3) == 0 && out.GetOffset() == 2);
		return 0;
	}

	const Byte* file = out;
	Check(out.GetEndianness() == LE && out.GetOffset() == out.Size() && out.Size() % 2 == 0);
	Check(std::memcmp(file, "RIFF", 4) == 0 && Field32(file + 4) == out.Size() - 8 && std::memcmp(file + 8, "WAVE", 4) == 0);

	out.SetOffset(0);
	Audio back(Str_8("back"), 1, SINT_8, 1, 1);
	bool decoded = DecodeWAV(nullptr, out, &back);
	Log::GetLastLog();
	Check(decoded == (frameSize <= MAX_DECODED_FRAME));
	if (decoded)
	{
		Check(back.GetDataType() == type && back.GetChannels() == channels && back.GetSampleRate() == rate &&
			back.GetFrameCount() == frames);
		Check(std::memcmp((const Byte*)back, (const Byte*)audio, audio.GetSize()) == 0);
	}
	return 0;
}
