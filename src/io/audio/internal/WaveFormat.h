#pragma once

// The layout of a wave's format chunk, which the encoder writes and the
// decoder reads: the plain WAVEFORMAT with bits per sample (16 bytes), and
// WAVEFORMATEXTENSIBLE after it (40 bytes: the 16, an extension size of 22,
// valid bits, the speaker mask and the sub-format GUID), as Microsoft's
// "Multiple Channel Audio Data and WAVE Files" describes them. All fields are
// little-endian.

#include "nqs/Types.h"

namespace nqs::internal
{
	/// The format codes of the samples a wave holds as they are, and the tag of
	/// the extensible header, whose sub-format carries one of the others.
	constexpr UInt_16 WAVE_FORMAT_PCM = 1;
	constexpr UInt_16 WAVE_FORMAT_FLOAT = 3;
	constexpr UInt_16 WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

	/// Format code 2, channels 2, sample rate 4, bytes per second 4, block
	/// align 2, bits per sample 2.
	constexpr UInt_32 WAVE_PLAIN_FORMAT_SIZE = 16;

	/// The extension after its own 2-byte size: valid bits 2, channel mask 4,
	/// sub-format GUID 16.
	constexpr UInt_16 WAVE_EXTENSION_SIZE = 22;
	constexpr UInt_32 WAVE_EXTENSIBLE_FORMAT_SIZE = WAVE_PLAIN_FORMAT_SIZE + 2 + WAVE_EXTENSION_SIZE;

	/// Where the extension's fields lie in the format chunk.
	constexpr UInt_32 WAVE_VALID_BITS_AT = 18;
	constexpr UInt_32 WAVE_CHANNEL_MASK_AT = 20;
	constexpr UInt_32 WAVE_SUB_FORMAT_AT = 24;

	/// The sub-format GUIDs of the plain formats (KSDATAFORMAT_SUBTYPE_PCM,
	/// _IEEE_FLOAT and their kin) are {0000xxxx-0000-0010-8000-00AA00389B71}:
	/// the plain format code in the first two bytes, as stored, then this tail.
	constexpr UInt_32 WAVE_GUID_TAIL_SIZE = 14;
	constexpr Byte WAVE_GUID_TAIL[WAVE_GUID_TAIL_SIZE] = {
		0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

	static_assert(WAVE_SUB_FORMAT_AT + 2 + WAVE_GUID_TAIL_SIZE == WAVE_EXTENSIBLE_FORMAT_SIZE,
		"the sub-format GUID ends the extensible format chunk");
}
