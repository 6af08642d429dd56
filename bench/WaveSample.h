#pragma once

// The benchmarks' wave: 60 seconds of 48 kHz stereo noise, the same bytes in
// every benchmark that reads or loads it.

#include "nqs/Types.h"

#include <string>

namespace nqs_bench
{
	constexpr nqs::UInt_64 WAVE_RATE = 48000;
	constexpr nqs::UInt_64 WAVE_FRAMES = 60 * WAVE_RATE;

	/// The wave file's bytes: a plain header and samples of noise, 16-bit PCM
	/// or, with `isFloat`, the same noise as floats from -1 to 1.
	inline std::string MakeWave(bool isFloat = false)
	{
		using namespace nqs;
		auto put32 = [](std::string& out, UInt_32 v) { out.append((const char*)&v, 4); };
		auto put16 = [](std::string& out, UInt_16 v) { out.append((const char*)&v, 2); };
		const UInt_32 depth = isFloat ? 4 : 2, size = (UInt_32)(WAVE_FRAMES * 2 * depth);
		std::string out = "RIFF";
		put32(out, 36 + size);
		out += "WAVEfmt ";
		put32(out, 16);
		put16(out, isFloat ? 3 : 1);
		put16(out, 2);
		put32(out, WAVE_RATE);
		put32(out, (UInt_32)(WAVE_RATE * 2 * depth));
		put16(out, (UInt_16)(2 * depth));
		put16(out, (UInt_16)(8 * depth));
		out += "data";
		put32(out, size);
		UInt_32 noise = 12345;
		for (UInt_64 i = 0; i < WAVE_FRAMES * 2; ++i)
		{
			noise = noise * 1103515245u + 12345u;
			SInt_16 v = (SInt_16)((SInt_32)(noise >> 16) - 32768);
			if (isFloat)
			{
				float f = (float)v / 32768.0f;
				out.append((const char*)&f, 4);
			}
			else
				put16(out, (UInt_16)v);
		}
		return out;
	}
}
