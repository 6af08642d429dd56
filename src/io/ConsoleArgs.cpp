#include "nqs/io/Console.h"

#include "nqs/UTF.h"
#include "nqs/io/File.h"

namespace nqs
{
	namespace
	{
		// The argument block: texts each ended by a zero byte, as the platform keeps them.
		Array<Byte> ReadBlock(UInt_64 bufferSize)
		{
			File file("/proc/self/cmdline", READ, OPEN);
			Array<Byte> block = file.ReadArray(bufferSize);
			file.Release();
			return block;
		}

		// Calls `each(start, count)` for every argument in the block. Every zero
		// byte but the last one ends an argument; the bytes after the last such
		// zero, up to but not including the block's last byte (normally the final
		// argument's own zero), make the last argument. A block cut short by the
		// buffer thus ends with its last argument cut one byte before the end.
		template<typename F>
		void ForEachArgument(const Array<Byte>& block, F&& each)
		{
			UInt_64 size = block.Size();
			if (!size)
				return;
			const Byte* bytes = block;
			UInt_64 start = 0;
			for (UInt_64 i = 0; i + 1 < size; ++i)
				if (!bytes[i])
				{
					each(start, i - start);
					start = i + 1;
				}
			each(start, size - 1 - start);
		}

		// The list is sized once for all arguments, so a long argument list
		// costs no reallocation per argument.
		template<typename S, typename Convert>
		Vector<S> Split(const Array<Byte>& block, Convert convert)
		{
			UInt_64 count = 0;
			ForEachArgument(block, [&](UInt_64, UInt_64) { ++count; });
			Vector<S> args;
			if (!count)
				return args;
			args.Resize(count);
			const Char_8* chars = (const Char_8*)(const Byte*)block;
			UInt_64 at = 0;
			ForEachArgument(block, [&](UInt_64 start, UInt_64 length) { args[at++] = convert(chars + start, length); });
			return args;
		}

		// An empty argument gives the empty text: converters read a length of 0
		// as "measure up to the first zero".
		Str_8 Bytes_8(const Char_8* from, UInt_64 length)
		{
			Str_8 text(length);
			Util::Copy((Char_8*)text, from, length);
			return text;
		}

		Str_16 Bytes_16(const Char_8* from, UInt_64 length)
		{
			return length ? UTF::To_16(from, length) : Str_16(L"");
		}

		Str_32 Bytes_32(const Char_8* from, UInt_64 length)
		{
			return length ? UTF::To_32(from, length) : Str_32(U"");
		}
	}

	Vector<Str_8> Console::GetArgs_8(UInt_64 bufferSize)
	{
		return Split<Str_8>(ReadBlock(bufferSize), Bytes_8);
	}

	Vector<Str_16> Console::GetArgs_16(UInt_64 bufferSize)
	{
		return Split<Str_16>(ReadBlock(bufferSize), Bytes_16);
	}

	Vector<Str_32> Console::GetArgs_32(UInt_64 bufferSize)
	{
		return Split<Str_32>(ReadBlock(bufferSize), Bytes_32);
	}
}
