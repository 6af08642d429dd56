#pragma once

// The photograph-like test image the image benchmarks decode and encode.

#include "nqs/Types.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nqs_bench
{
	/// Smooth gradients with a little noise, as a photograph has: `w` x `h`
	/// pixels of `channels` samples of `depth` bits (8 or 16, big-endian as a
	/// PNG holds them); the fourth channel, where there is one, is a soft alpha.
	inline std::vector<nqs::Byte> Photo(nqs::UInt_32 w, nqs::UInt_32 h, int channels, int depth = 8)
	{
		std::vector<nqs::Byte> raw;
		raw.reserve((std::size_t)w * h * channels * depth / 8);
		nqs::UInt_32 seed = 1;
		for (nqs::UInt_32 y = 0; y < h; ++y)
			for (nqs::UInt_32 x = 0; x < w; ++x)
				for (int c = 0; c < channels; ++c)
				{
					seed = seed * 1103515245u + 12345u;
					double v = 0.5 + 0.25 * std::sin(x * 0.004 * (c + 1) + y * 0.003) + 0.2 * std::cos(y * 0.005 - x * 0.002 * c);
					if (c == 3)
						v = 0.9 + 0.1 * std::sin(x * 0.01);
					int max = depth == 16 ? 65535 : 255;
					int noise = (int)((seed >> 16) % 7) - 3;
					int value = std::clamp((int)(v * max) + noise * (depth == 16 ? 97 : 1), 0, max);
					if (depth == 16)
						raw.push_back((nqs::Byte)(value >> 8));
					raw.push_back((nqs::Byte)value);
				}
		return raw;
	}
}
