// Path parsers over arbitrary bytes: every result must be a piece of its
// argument, and the three character widths must agree.

#include "nqs/io/BaseFile.h"

#include <cstddef>
#include <cstdint>

using namespace nqs;

namespace
{
	// Each input byte becomes one element, with no UTF decoding. Since the source is unsigned,
	// 0xE9 widens to 0x00E9 in every width.
	template<typename T>
	Str<T> Widen(const std::uint8_t* data, std::size_t size)
	{
		Str<T> text((UInt_64)size);
		for (std::size_t i = 0; i < size; ++i)
			text[i] = (T)data[i];
		return text;
	}

	// The cast through Byte matches Widen: if Char_8 is signed, 0xE9 would otherwise sign-extend
	// to 0xFFE9 in 16 bits and never compare equal.
	template<typename T>
	bool SameChars(const Str_8& narrow, const Str<T>& wide)
	{
		if (narrow.Size() != wide.Size())
			return false;
		for (UInt_64 i = 0; i < narrow.Size(); ++i)
			if ((T)(Byte)((const Char_8*)narrow)[i] != ((const T*)wide)[i])
				return false;
		return true;
	}

	bool IsPiece(const Str_8& piece, const Str_8& whole, bool atEnd)
	{
		if (piece.Size() > whole.Size())
			return false;
		// The size test above keeps this subtraction from wrapping around.
		UInt_64 start = atEnd ? whole.Size() - piece.Size() : 0;
		return Util::Compare((const Char_8*)piece, (const Char_8*)whole + start, piece.Size());
	}

	bool Holds(const Str_8& text, Char_8 c)
	{
		for (UInt_64 i = 0; i < text.Size(); ++i)
			if (((const Char_8*)text)[i] == c)
				return true;
		return false;
	}

	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	Str_8 path = Widen<Char_8>(data, size);
	Str_8 fullName = BaseFile::ParseFullName_8(path);
	Str_8 name = BaseFile::ParseName_8(path);
	Str_8 ext = BaseFile::ParseExt_8(path);

	Check(IsPiece(fullName, path, true));
	Check(!Holds(fullName, '/'));
	// A backslash may stay in the name only when the path also has a slash: "a/b\c" may give
	// "b\c", but "a\b" must not keep its backslash.
	Check(Holds(path, '/') || !Holds(fullName, '\\'));
	Check(IsPiece(name, fullName, false));
	// For "a.txt", a name of "a" has size 1, and element 1 is the dot. Testing equal sizes first
	// keeps the index inside fullName.
	Check(name.Size() == fullName.Size() || ((const Char_8*)fullName)[name.Size()] == '.');
	Check(IsPiece(ext, path, true));
	Check(!Holds(ext, '.'));

	// The narrow results have passed the checks above, so matching them holds the wide parsers to
	// the same rules.
	Check(SameChars(fullName, BaseFile::ParseFullName_16(Widen<Char_16>(data, size))));
	Check(SameChars(fullName, BaseFile::ParseFullName_32(Widen<Char_32>(data, size))));
	Check(SameChars(name, BaseFile::ParseName_16(Widen<Char_16>(data, size))));
	Check(SameChars(name, BaseFile::ParseName_32(Widen<Char_32>(data, size))));
	Check(SameChars(ext, BaseFile::ParseExt_16(Widen<Char_16>(data, size))));
	Check(SameChars(ext, BaseFile::ParseExt_32(Widen<Char_32>(data, size))));
	return 0;
}
