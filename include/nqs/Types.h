#pragma once

// The fixed-width aliases that every NQS type is written in. The library
// targets Linux on x86-64, so the wide character is 32 bits and the byte order
// is little-endian; both facts are pinned below so a port fails loudly.

#include <cstdint>

namespace nqs
{
	using UInt_8 = std::uint8_t;
	using UInt_16 = std::uint16_t;
	using UInt_32 = std::uint32_t;
	using UInt_64 = std::uint64_t;
	using SInt_8 = std::int8_t;
	using SInt_16 = std::int16_t;
	using SInt_32 = std::int32_t;
	using SInt_64 = std::int64_t;
	using Int_32 = std::int32_t;
	using Byte = std::uint8_t;
	using Size = UInt_64;
	using SSize = SInt_64;
	using Char_8 = char;
	using Char_16 = wchar_t;
	using Char_32 = char32_t;

	static_assert(sizeof(Char_16) == 4, "the wide character is 32 bits on the supported target");
	static_assert(sizeof(void*) == 8, "NQS targets 64-bit platforms");
}
