#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// The encoding of one sample or element. Integers are two's complement
	/// (signed) or plain binary (unsigned); `SINT_24` and `UINT_24` are three
	/// bytes, least significant first.
	enum DataType : UInt_8
	{
		LDOUBLE = 0,
		DOUBLE = 1,
		SINT_64 = 2,
		UINT_64 = 3,
		FLOAT = 4,
		SINT_32 = 5,
		UINT_32 = 6,
		SINT_24 = 7,
		UINT_24 = 8,
		SINT_16 = 9,
		UINT_16 = 10,
		SINT_8 = 11,
		UINT_8 = 12
	};

	/// The signed integer type of `bitDepth / 8` bytes (1 to 4); `SINT_8` for
	/// every other byte count. Never an unsigned or floating type.
	DataType FromAudioBitDepth(UInt_16 bitDepth);

	/// Bytes of one value of `type`; 0 for a value outside the enumeration.
	UInt_8 ToByteDepth(DataType type);

	/// Bits of one value of `type` (128 for `LDOUBLE`); 0 for a value outside the enumeration.
	UInt_8 ToBitDepth(DataType type);
}
