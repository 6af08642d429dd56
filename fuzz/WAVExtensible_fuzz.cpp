// Takes arbitrary bytes as an extensible wave: the first byte sets the
// format chunk's size (16 to 49 bytes, so both sides of the 40 the extension
// needs), the second whether the sub-format GUID is forced to the standard
// tail and to the PCM or float code, the chunk's bytes follow (its tag
// always 0xFFFE) and the rest are the samples. The file route and the decoder
// must agree (WaveFileCheck.h); the decoder must accept exactly the chunks of
// 40 bytes or more naming PCM or float in the standard family whose layout
// the audio holds, refuse the others with the short-chunk or the unknown
// compression record, and read an accepted wave as the plain chunk of its
// sub-format's code reads the same samples.

#include "nqs/Log.h"
#include "nqs/Serializer.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/WAV.h"

#include "FuzzCheck.h"
#include "WaveFileCheck.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace nqs;
using nqs_fuzz::Check;

namespace
{
	const char GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, (char)0x80, 0x00, 0x00, (char)0xAA, 0x00, 0x38,
		(char)0x9B, 0x71};

	constexpr std::size_t EXTENSIBLE_SIZE = 40;

	std::string LEBytes(std::uint64_t value, int bytes)
	{
		std::string out;
		for (int i = 0; i < bytes; ++i)
			out.push_back((char)(value >> (8 * i)));
		return out;
	}

	std::uint64_t Field(const std::string& bytes, std::size_t at, int size)
	{
		std::uint64_t v = 0;
		for (int i = 0; i < size; ++i)
			v |= (std::uint64_t)(unsigned char)bytes[at + i] << (8 * i);
		return v;
	}

	std::string Chunk(const std::string& id, const std::string& data)
	{
		std::string out = id + LEBytes(data.size(), 4) + data;
		if (data.size() % 2)
			out.push_back('\0');
		return out;
	}

	std::string WaveOf(const std::string& format, const std::string& samples)
	{
		std::string body = "WAVE" + Chunk("fmt ", format) + Chunk("data", samples);
		return "RIFF" + LEBytes(body.size(), 4) + body;
	}

	// What the audio can be made of a byte depth, as the plain chunk has it.
	bool Holds(std::uint64_t depth)
	{
		return depth == 1 || depth == 2 || depth == 3 || depth == 4 || depth == 8;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	if (size < 2)
		return 0;
	std::size_t formatSize = 16 + bytes[0] % 34;
	bool forceTail = bytes[1] & 1, forceCode = bytes[1] & 2, isFloat = bytes[1] & 4;
	std::string format((const char*)bytes + 2, size - 2 < formatSize ? size - 2 : formatSize);
	format.resize(formatSize, '\0');
	std::string samples = size - 2 > formatSize ? std::string((const char*)bytes + 2 + formatSize, size - 2 - formatSize) : "";
	format.replace(0, 2, LEBytes(0xFFFE, 2));
	if (formatSize >= EXTENSIBLE_SIZE)
	{
		if (forceCode)
			format.replace(24, 2, LEBytes(isFloat ? 3 : 1, 2));
		if (forceTail)
			format.replace(26, 14, std::string(GUID_TAIL, 14));
	}
	std::string wave = WaveOf(format, samples);

	Audio decoded;
	nqs_fuzz::LoadAndDecode(wave, decoded);

	Log::SetRaisedCallback(nullptr);
	Log::GetLastLog();
	Audio out(Str_8("before"), 1, SINT_8, 1, 1);
	Serializer<UInt_64> in(LE, (const Byte*)wave.data(), wave.size(), 0);
	bool accepted = DecodeWAV(nullptr, in, &out);
	UInt_64 code = Log::GetLastLog().GetCode();

	std::uint64_t channels = Field(format, 2, 2), depth = Field(format, 14, 2) / 8;
	if (formatSize < EXTENSIBLE_SIZE)
	{
		Check(!accepted && code == 13);
		return 0;
	}
	std::uint64_t sub = Field(format, 24, 2);
	bool standard = std::memcmp(format.data() + 26, GUID_TAIL, 14) == 0;
	if (!standard || (sub != 1 && sub != 3))
	{
		Check(!accepted && code == 12);
		return 0;
	}
	bool holds = channels >= 1 && channels <= 255 && Holds(depth) && channels * depth <= 255;
	Check(accepted == holds);
	if (!accepted)
		return 0;

	// The plain chunk of the sub-format's code over the same fields and samples.
	std::string plain = format.substr(0, 16);
	plain.replace(0, 2, LEBytes(sub, 2));
	Audio expected(Str_8("before"), 1, SINT_8, 1, 1);
	std::string plainWave = WaveOf(plain, samples);
	Serializer<UInt_64> plainIn(LE, (const Byte*)plainWave.data(), plainWave.size(), 0);
	Check(DecodeWAV(nullptr, plainIn, &expected));
	Log::GetLastLog();
	Check(out.GetDataType() == expected.GetDataType() && out.GetChannels() == expected.GetChannels() &&
		out.GetSampleRate() == expected.GetSampleRate() && out.GetFrameCount() == expected.GetFrameCount());
	Check(out.GetFrameCount() == samples.size() / (channels * depth));
	Check(nqs_fuzz::Same(out, expected, out.GetSize()));
	Check(nqs_fuzz::Same(out.GetPeak(), expected.GetPeak(), out.GetByteDepth()));
	Check(out.GetId() == "before");
	return 0;
}
