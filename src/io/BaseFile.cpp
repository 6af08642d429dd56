#include "nqs/io/BaseFile.h"

#include "nqs/Raise.h"

#include <utility>

namespace nqs
{
	namespace
	{
		// A reader whose file cannot say how much it holds (a pipe, a /proc file)
		// starts with this much room and doubles it as data keeps arriving, so a
		// generous `size` costs memory only for bytes that really come.
		constexpr UInt_64 FIRST_CHUNK = 64 * 1024;

		// After the room is full and more may be asked for, one small read tells
		// the end of the file apart from more data without growing the result.
		constexpr UInt_64 PROBE_SIZE = 4096;

		// The text from `start` for `count` characters. Built by hand because a
		// count of 0 must give the empty text, not a measured one.
		template<typename T>
		Str<T> Sub(const Str<T>& text, UInt_64 start, UInt_64 count)
		{
			Str<T> result(count);
			Util::Copy((T*)result, (const T*)text + start, count * sizeof(T));
			return result;
		}

		// Position of the separator that ends the directory part: the last slash,
		// else the last backslash. False when there is neither.
		template<typename T>
		bool FindSeparator(const Str<T>& text, UInt_64& at)
		{
			const T* chars = text;
			for (UInt_64 i = text.Size(); i > 0; --i)
				if (chars[i - 1] == (T)'/')
				{
					at = i - 1;
					return true;
				}
			for (UInt_64 i = text.Size(); i > 0; --i)
				if (chars[i - 1] == (T)'\\')
				{
					at = i - 1;
					return true;
				}
			return false;
		}

		template<typename T>
		bool FindLastDot(const Str<T>& text, UInt_64& at)
		{
			const T* chars = text;
			for (UInt_64 i = text.Size(); i > 0; --i)
				if (chars[i - 1] == (T)'.')
				{
					at = i - 1;
					return true;
				}
			return false;
		}

		template<typename T>
		Str<T> FullNameOf(const Str<T>& filePath)
		{
			UInt_64 at;
			if (!FindSeparator(filePath, at))
				return Sub(filePath, 0, filePath.Size());
			return Sub(filePath, at + 1, filePath.Size() - at - 1);
		}

		template<typename T>
		Str<T> NameOf(const Str<T>& filePath)
		{
			Str<T> full = FullNameOf(filePath);
			UInt_64 dot;
			// A dot in first place that is the only one (".profile") names a hidden file, not an extension.
			if (!FindLastDot(full, dot) || dot == 0)
				return full;
			return Sub(full, 0, dot);
		}

		template<typename T>
		Str<T> ExtOf(const Str<T>& filePath)
		{
			UInt_64 dot;
			if (!FindLastDot(filePath, dot))
				return Sub(filePath, 0, filePath.Size());
			return Sub(filePath, dot + 1, filePath.Size() - dot - 1);
		}

		// Characters that hold `bytes` bytes: rounded up for room, down for the
		// whole characters among bytes read.
		template<typename T>
		UInt_64 WholeChars(UInt_64 bytes, bool roundUp)
		{
			return bytes / sizeof(T) + (roundUp && bytes % sizeof(T) ? 1 : 0);
		}

		// The storage, growth and final fit of each reader's result, in bytes.
		template<typename T>
		Byte* BytesOf(Str<T>& s) { return s.ToBytes(); }
		Byte* BytesOf(Vector<Byte>& v) { return v; }
		Byte* BytesOf(Array<Byte>& a) { return a; }
		template<typename N>
		Byte* BytesOf(Serializer<N>& s) { return s; }

		template<typename T>
		void Grow(Str<T>& s, UInt_64 bytes) { s.Resize(WholeChars<T>(bytes, true)); }
		void Grow(Vector<Byte>& v, UInt_64 bytes) { v.Resize(bytes); }
		void Grow(Array<Byte>& a, UInt_64 bytes) { a.Resize(bytes); }
		template<typename N>
		void Grow(Serializer<N>& s, UInt_64 bytes) { s.Resize((N)bytes); }

		template<typename T>
		void Fit(Str<T>& s, UInt_64 bytes) { s.Resize(WholeChars<T>(bytes, false)); }
		void Fit(Vector<Byte>& v, UInt_64 bytes) { v.Resize(bytes); }
		void Fit(Array<Byte>& a, UInt_64 bytes) { a.Resize(bytes); }
		template<typename N>
		void Fit(Serializer<N>& s, UInt_64 bytes)
		{
			// A serializer always reallocates on Resize; one read to the exact size needs no copy.
			if (s.Size() != (N)bytes)
				s.Resize((N)bytes);
		}

		Str_8 ShortWriteMsg(UInt_64 written, UInt_64 total)
		{
			return "Failed to write all data (" + Str_8::FromNum(written) + "/" + Str_8::FromNum(total) + ").";
		}
	}

	BaseFile::BaseFile()
		: path(""), fullName(""), name(""), extension(""), mode(READ_WRITE), disposition(OPEN_PERSISTENT)
	{
	}

	// The name is parsed from the path, not from the full name: parsing "b\c"
	// (the full name of "a/b\c") once more would take its backslash for a
	// separator and name the file "c".
	BaseFile::BaseFile(const Str_8& filePath, Mode mode, Disposition disposition)
		: path(filePath), fullName(ParseFullName_8(filePath)), name(ParseName_8(filePath)),
		  extension(ParseExt_8(fullName)), mode(mode), disposition(disposition)
	{
	}

	BaseFile::BaseFile(BaseFile&& file) noexcept
		: path(std::move(file.path)), fullName(std::move(file.fullName)), name(std::move(file.name)),
		  extension(std::move(file.extension)), mode(file.mode), disposition(file.disposition)
	{
		file.mode = READ_WRITE;
		file.disposition = OPEN_PERSISTENT;
	}

	BaseFile::BaseFile(const BaseFile& file) = default;

	BaseFile& BaseFile::operator=(BaseFile&& file) noexcept
	{
		if (this == &file)
			return *this;
		path = std::move(file.path);
		fullName = std::move(file.fullName);
		name = std::move(file.name);
		extension = std::move(file.extension);
		mode = file.mode;
		disposition = file.disposition;
		file.mode = READ_WRITE;
		file.disposition = OPEN_PERSISTENT;
		return *this;
	}

	BaseFile& BaseFile::operator=(const BaseFile& file) = default;

	Str_8 BaseFile::GetPath() const { return path; }
	Str_8 BaseFile::GetFullName() const { return fullName; }
	Str_8 BaseFile::GetName() const { return name; }
	Str_8 BaseFile::GetExtension() const { return extension; }

	bool BaseFile::CanTransfer() const
	{
		return IsValid() && !IsMapped();
	}

	// Writing nothing is not a failure: an empty text or buffer writes no
	// bytes and raises nothing.
	bool BaseFile::WriteLoop(const Byte* data, UInt_64 count, UInt_64& total)
	{
		total = 0;
		while (total < count)
		{
			UInt_64 written = Write(data + total, count - total);
			if (!written)
				return false;
			total += written;
		}
		return true;
	}

	UInt_64 BaseFile::ReadLoop(Byte* data, UInt_64 count)
	{
		UInt_64 total = 0;
		while (total < count)
		{
			UInt_64 got = Read(data + total, count - total);
			if (!got)
				break;
			total += got;
		}
		return total;
	}

	// `make(n)` builds a result with room for at least n bytes. The result grows
	// by doubling, so the work stays linear in the bytes read, and is fitted
	// once at the end.
	template<typename R, typename Make>
	R BaseFile::ReadInto(UInt_64 count, Make make)
	{
		if (!CanTransfer())
			return R();
		UInt_64 room = count;
		if (count > FIRST_CHUNK)
		{
			// A regular file tells its length: a reader of the whole file then
			// allocates once and never copies.
			UInt_64 known = Size();
			room = known ? (known < count ? known : count) : FIRST_CHUNK;
		}
		R result = make(room);
		UInt_64 total = 0;
		while (true)
		{
			total += ReadLoop(BytesOf(result) + total, room - total);
			if (total < room || room == count)
				break;
			Byte probe[PROBE_SIZE];
			UInt_64 want = count - total < PROBE_SIZE ? count - total : PROBE_SIZE;
			UInt_64 got = ReadLoop(probe, want);
			if (!got)
				break;
			UInt_64 grown = room > count / 2 ? count : room * 2;
			if (grown < total + got)
				grown = total + got;
			Grow(result, grown);
			room = grown;
			Util::Copy(BytesOf(result) + total, probe, got);
			total += got;
		}
		Fit(result, total);
		return result;
	}

	void BaseFile::WriteStr_32(const Char_32* str, UInt_64 size)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop((const Byte*)str, size, total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, size));
	}

	void BaseFile::WriteStr_16(const Char_16* str, UInt_64 size)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop((const Byte*)str, size, total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, size));
	}

	void BaseFile::WriteStr_8(const Char_8* str, UInt_64 size)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop((const Byte*)str, size, total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, size));
	}

	void BaseFile::WriteStr_32(const Str_32& str)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop(str.ToBytes(), str.Size(true), total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, str.Size(true)));
	}

	void BaseFile::WriteStr_16(const Str_16& str)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop(str.ToBytes(), str.Size(true), total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, str.Size(true)));
	}

	void BaseFile::WriteStr_8(const Str_8& str)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop(str.ToBytes(), str.Size(true), total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, str.Size(true)));
	}

	void BaseFile::WriteVector(const Vector<Byte>& vec)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop(vec, vec.Size(), total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, vec.Size()));
	}

	void BaseFile::WriteArray(const Array<Byte>& arr)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop(arr, arr.Size(), total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, arr.Size()));
	}

	void BaseFile::WriteSerializer_64(const Serializer<UInt_64>& ser)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop(ser, ser.Size(), total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, ser.Size()));
	}

	void BaseFile::WriteSerializer_32(const Serializer<UInt_32>& ser)
	{
		UInt_64 total;
		if (CanTransfer() && !WriteLoop(ser, ser.Size(), total))
			NQS_RAISE(ERR, 0, ShortWriteMsg(total, ser.Size()));
	}

	void BaseFile::ReadStr_32(Char_32* buffer, UInt_64& size)
	{
		if (CanTransfer())
			size = ReadLoop((Byte*)buffer, size);
	}

	void BaseFile::ReadStr_16(Char_16* buffer, UInt_64& size)
	{
		if (CanTransfer())
			size = ReadLoop((Byte*)buffer, size);
	}

	void BaseFile::ReadStr_8(Char_8* buffer, UInt_64& size)
	{
		if (CanTransfer())
			size = ReadLoop((Byte*)buffer, size);
	}

	Str_8 BaseFile::ReadStr_8(UInt_64 size)
	{
		return ReadInto<Str_8>(size, [](UInt_64 n) { return Str_8(n); });
	}

	Str_16 BaseFile::ReadStr_16(UInt_64 size)
	{
		return ReadInto<Str_16>(size, [](UInt_64 n) { return Str_16(WholeChars<Char_16>(n, true)); });
	}

	Str_32 BaseFile::ReadStr_32(UInt_64 size)
	{
		return ReadInto<Str_32>(size, [](UInt_64 n) { return Str_32(WholeChars<Char_32>(n, true)); });
	}

	Vector<Byte> BaseFile::ReadVector(UInt_64 size)
	{
		return ReadInto<Vector<Byte>>(size, [](UInt_64 n) { return Vector<Byte>(n, 0); });
	}

	Array<Byte> BaseFile::ReadArray(UInt_64 size)
	{
		return ReadInto<Array<Byte>>(size, [](UInt_64 n) { return Array<Byte>(n); });
	}

	Serializer<UInt_64> BaseFile::ReadSerializer_64(Endianness end, UInt_64 size)
	{
		return ReadInto<Serializer<UInt_64>>(size, [end](UInt_64 n) { return Serializer<UInt_64>(end, n); });
	}

	Serializer<UInt_32> BaseFile::ReadSerializer_32(Endianness end, UInt_32 size)
	{
		// Every room asked for is at most `size`, so it fits the 32-bit size.
		return ReadInto<Serializer<UInt_32>>(size, [end](UInt_64 n) { return Serializer<UInt_32>(end, (UInt_32)n); });
	}

	void BaseFile::Rename_32(const Str_32&, const Str_32&) {}
	void BaseFile::Rename_16(const Str_16&, const Str_16&) {}
	void BaseFile::Rename_8(const Str_8&, const Str_8&) {}

	Str_32 BaseFile::ParseFullName_32(const Str_32& filePath) { return FullNameOf(filePath); }
	Str_16 BaseFile::ParseFullName_16(const Str_16& filePath) { return FullNameOf(filePath); }
	Str_8 BaseFile::ParseFullName_8(const Str_8& filePath) { return FullNameOf(filePath); }

	Str_32 BaseFile::ParseName_32(const Str_32& filePath) { return NameOf(filePath); }
	Str_16 BaseFile::ParseName_16(const Str_16& filePath) { return NameOf(filePath); }
	Str_8 BaseFile::ParseName_8(const Str_8& filePath) { return NameOf(filePath); }

	Str_32 BaseFile::ParseExt_32(const Str_32& filePath) { return ExtOf(filePath); }
	Str_16 BaseFile::ParseExt_16(const Str_16& filePath) { return ExtOf(filePath); }
	Str_8 BaseFile::ParseExt_8(const Str_8& filePath) { return ExtOf(filePath); }
}
