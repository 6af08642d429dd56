/*
 * Maps audio bit depths to signed integer types, and data types to their width.
 */
#include "nqs/DataType.h"

namespace nqs
{
	DataType FromAudioBitDepth(UInt_16 bitDepth)
	{
		// Whole bytes decide: 20 / 8 is 2, giving SINT_16, while 12 or 40 bits fall to SINT_8.
		switch (bitDepth / 8)
		{
			case 2:
				return SINT_16;
			case 3:
				return SINT_24;
			case 4:
				return SINT_32;
			default:
				return SINT_8;
		}
	}

	UInt_8 ToByteDepth(DataType type)
	{
		switch (type)
		{
			case LDOUBLE:
				return 16;
			case DOUBLE:
			case SINT_64:
			case UINT_64:
				return 8;
			case FLOAT:
			case SINT_32:
			case UINT_32:
				return 4;
			case SINT_24:
			case UINT_24:
				return 3;
			case SINT_16:
			case UINT_16:
				return 2;
			case SINT_8:
			case UINT_8:
				return 1;
		}
		return 0;
	}

	UInt_8 ToBitDepth(DataType type)
	{
		// The largest result, 16 * 8 = 128, still fits UInt_8.
		return (UInt_8)(ToByteDepth(type) * 8);
	}
}
