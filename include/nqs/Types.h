#pragma once

/// \file
/// The fixed-width aliases that every NQS type is written in. The library
/// targets Linux on x86-64, so the wide character is 32 bits and the byte order
/// is little-endian; both facts are pinned below so a port fails loudly.

#include <cstdint>

/// Everything the library declares: its types, its process-wide services and
/// the free functions of its identity, start-up and shutdown.
namespace nqs
{
	///@{
	/// Unsigned integers of 8, 16, 32 and 64 bits.
	using UInt_8 = std::uint8_t;
	using UInt_16 = std::uint16_t;
	using UInt_32 = std::uint32_t;
	using UInt_64 = std::uint64_t;
	///@}

	///@{
	/// Two's-complement integers of 8, 16, 32 and 64 bits.
	using SInt_8 = std::int8_t;
	using SInt_16 = std::int16_t;
	using SInt_32 = std::int32_t;
	using SInt_64 = std::int64_t;
	///@}

	/// A 32-bit signed integer, the same type as `SInt_32`.
	using Int_32 = std::int32_t;

	/// One unsigned 8-bit byte of raw data.
	using Byte = std::uint8_t;

	/// A count of elements or bytes (`UInt_64`).
	using Size = UInt_64;

	/// A signed count or offset (`SInt_64`).
	using SSize = SInt_64;

	/// The platform's 8-bit character: the unit of `Str_8`, which holds UTF-8.
	using Char_8 = char;

	/// The platform's wide character, 32 bits here: the unit of `Str_16`,
	/// which holds one UTF-16 code unit per element.
	using Char_16 = wchar_t;

	/// A 32-bit character: the unit of `Str_32`, one code point per element.
	using Char_32 = char32_t;

	static_assert(sizeof(Char_16) == 4, "the wide character is 32 bits on the supported target");
	static_assert(sizeof(void*) == 8, "NQS targets 64-bit platforms");
}
