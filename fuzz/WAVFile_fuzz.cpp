// Takes arbitrary bytes as a wave file on disk: loading it must give what
// decoding the same bytes from memory gives.

#include "WaveFileCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	nqs::Audio decoded;
	nqs_fuzz::LoadAndDecode(std::string((const char*)bytes, size), decoded);
	return 0;
}
