#pragma once

// Applying the PNG scanline filters (ISO/IEC 15948, section 9) to raw rows
// whose samples are already big-endian, and choosing one filter per row.

#include "PngFilters.h"

#include "nqs/Types.h"

namespace nqs::internal
{
	/// Writes filter `type` (0 to 4) of the raw row `row` at `out`; `prior` is
	/// the raw row before (all zeros for the first row), `bpp` the bytes of a
	/// whole pixel. The sum of the filtered bytes taken as signed values'
	/// magnitudes is returned: the measure a row's filter is chosen by.
	UInt_64 Filter(Byte type, const Byte* row, const Byte* prior, Byte* out, UInt_64 scanline, UInt_8 bpp);

	/// The same with plain byte loops only: the reference the fast code of
	/// `Filter` is held to.
	UInt_64 FilterScalar(Byte type, const Byte* row, const Byte* prior, Byte* out, UInt_64 scanline, UInt_8 bpp);

	/// Filters `row` with each of the five filters and keeps the one of the
	/// smallest sum (the first of equal sums), written at `out`; `trial` is
	/// scratch room of `scanline` bytes. Returns the filter type chosen and
	/// adds its sum to `total`.
	Byte FilterBest(const Byte* row, const Byte* prior, Byte* out, Byte* trial, UInt_64 scanline, UInt_8 bpp,
		UInt_64& total);
}
