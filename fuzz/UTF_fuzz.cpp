// Decodes arbitrary bytes as UTF-8 into both wide forms and encodes the results
// again, checking what must hold for any input: nothing is read past the bytes
// given (AddressSanitizer), every decoded value is a Unicode scalar value, the
// two wide forms agree, and a decode of the re-encoded text changes nothing.
// The same bytes are also taken as 32-bit elements and encoded directly.

#include "nqs/UTF.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace nqs;

namespace
{
	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}

	bool IsScalar(UInt_32 cp)
	{
		return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	// An exact copy on the heap, so that any read past the end is caught.
	std::vector<Char_8> exact(bytes, bytes + size);
	const Char_8* text = exact.empty() ? nullptr : exact.data();

	Str_32 wide32 = UTF::To_32(text, size);
	Str_16 wide16 = UTF::To_16(text, size);
	Check(wide32.Size() <= size && wide16.Size() <= size);

	const Char_32* cps = wide32;
	for (UInt_64 i = 0; i < wide32.Size(); ++i)
		Check(IsScalar((UInt_32)cps[i]));

	// UTF-16: surrogates only as high-then-low pairs.
	const Char_16* units = wide16;
	for (UInt_64 i = 0; i < wide16.Size(); ++i)
	{
		UInt_32 u = (UInt_32)units[i];
		Check(u <= 0xFFFF && !(u >= 0xDC00 && u <= 0xDFFF));
		if (u >= 0xD800 && u <= 0xDBFF)
		{
			Check(i + 1 < wide16.Size());
			UInt_32 low = (UInt_32)units[++i];
			Check(low >= 0xDC00 && low <= 0xDFFF);
		}
	}

	Str_8 from32 = UTF::To_8(wide32);
	Str_8 from16 = UTF::To_8(wide16);
	Check(from32 == from16);
	Check(UTF::To_32((const Char_8*)from32, from32.Size()) == wide32);
	Check(UTF::To_16((const Char_8*)from16, from16.Size()) == wide16);

	// Measuring up to the first zero gives the same as passing that length.
	std::vector<Char_8> terminated(bytes, bytes + size);
	terminated.push_back(0);
	UInt_64 len = Str_8::Len(terminated.data());
	Check(UTF::To_32(terminated.data()) == UTF::To_32(terminated.data(), len));
	Check(UTF::To_16(terminated.data()) == UTF::To_16(terminated.data(), len));

	// The bytes as 32-bit elements: whatever they hold, they encode to valid
	// UTF-8 that decodes to the scalar values, with U+FFFD for the rest.
	std::size_t count = size / 4;
	Str_32 elements((UInt_64)count);
	std::memcpy((Char_32*)elements, bytes, count * 4);
	Str_8 encoded = UTF::To_8(elements);
	Str_32 back = UTF::To_32((const Char_8*)encoded, encoded.Size());
	Check(back.Size() == count);
	Str_16 asUnits((UInt_64)count);
	std::memcpy((Char_16*)asUnits, bytes, count * 4);
	Str_8 encodedUnits = UTF::To_8(asUnits);
	for (UInt_64 i = 0; i < count; ++i)
	{
		UInt_32 v = (UInt_32)((const Char_32*)elements)[i];
		Check((UInt_32)((const Char_32*)back)[i] == (IsScalar(v) ? v : 0xFFFD));
	}
	Check(UTF::To_8(UTF::To_32((const Char_8*)encodedUnits, encodedUnits.Size())) == encodedUnits);
	return 0;
}
