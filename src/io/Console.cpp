#include "nqs/io/Console.h"

#include "nqs/Raise.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace nqs
{
	ConsoleHdl Console::hdlOut = 0;
	ConsoleHdl Console::hdlIn = 0;

	namespace
	{
		// The most characters one read asks for. A read from a pipe never returns
		// more than the pipe holds (1 MiB at most by default), so a larger scratch
		// buffer gains nothing, and a caller's huge size would otherwise ask for an
		// allocation that fails or whose size wraps around.
		constexpr UInt_64 MAX_READ_CHARS = 1 << 20;

		// A zero size still reads one character at a time rather than never.
		UInt_64 ChunkChars(UInt_64 bufferSize)
		{
			if (bufferSize == 0)
				return 1;
			return bufferSize < MAX_READ_CHARS ? bufferSize : MAX_READ_CHARS;
		}

		// Sends all `size` bytes, continuing after partial writes. Returns the
		// error number of a failed write, or 0.
		int WriteAll(ConsoleHdl hdl, const Byte* bytes, UInt_64 size)
		{
			UInt_64 sent = 0;
			while (sent < size)
			{
				ssize_t written = ::write(hdl, bytes + sent, size - sent);
				if (written == -1)
				{
					if (errno == EINTR)
						continue;
					return errno;
				}
				sent += (UInt_64)written;
			}
			return 0;
		}

		template<typename T>
		Str<T> TitleSequence(const Str<T>& title)
		{
			const T start[] = {27, ']', '0', ';', 0};
			Str<T> sequence(start);
			sequence.Push(title);
			sequence.Push((T)7);
			return sequence;
		}

		// One line of 4-byte characters. Reads ask for whole characters; a read
		// that ends inside a character keeps its bytes for the next read, so every
		// complete character is appended once.
		template<typename T>
		Str<T> ReadWide(ConsoleHdl hdl, UInt_64 bufferSize, bool& failed, int& error)
		{
			static_assert(sizeof(T) == 4);
			const T empty[] = {0};
			Str<T> result(empty);
			bufferSize = ChunkChars(bufferSize);
			Str<T> scratch(bufferSize);
			Byte* bytes = scratch.ToBytes();
			UInt_64 capacity = bufferSize * sizeof(T);
			UInt_64 pending = 0;
			failed = false;
			while (true)
			{
				ssize_t got = ::read(hdl, bytes + pending, capacity - pending);
				if (got == -1)
				{
					if (errno == EINTR)
						continue;
					failed = true;
					error = errno;
					return result;
				}
				// End of input: the whole characters gathered are the line; bytes of a
				// character that never completed are dropped.
				if (got == 0)
					return result;
				pending += (UInt_64)got;
				UInt_64 whole = pending / sizeof(T);
				if (whole == 0)
					continue;
				result.Push((const T*)bytes, whole);
				UInt_64 rest = pending - whole * sizeof(T);
				Util::Copy(bytes, bytes + whole * sizeof(T), rest);
				pending = rest;
				if (result[result.Size() - 1] == 10)
					return result;
			}
		}
	}

	void Console::Attach()
	{
		hdlOut = ::open("/dev/stdout", O_WRONLY | O_SYNC | O_CLOEXEC);
		hdlIn = ::open("/dev/stdin", O_RDONLY | O_CLOEXEC);
	}

	bool Console::Create()
	{
		return true;
	}

	// A handle of 0 is an unattached console, not a descriptor it opened: closing
	// it would close the process's standard input (Free before Attach, or twice).
	void Console::Free()
	{
		if (hdlOut != 0 && ::close(hdlOut) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to free the console output with error #", errno));
		if (hdlIn != 0 && ::close(hdlIn) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to free the console input with error #", errno));
		hdlOut = 0;
		hdlIn = 0;
	}

	bool Console::CanRead()
	{
		return hdlIn != 0;
	}

	bool Console::CanWrite()
	{
		return hdlOut != 0;
	}

	void Console::Write_8(const Str_8& str, bool newLine)
	{
		Str_8 text = newLine ? str + "\n" : str;
		if (int error = WriteAll(hdlOut, text.ToBytes(), text.Size(true)))
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to write to console with error #", error));
	}

	void Console::Write_16(const Str_16& str, bool newLine)
	{
		Str_16 text = newLine ? str + L"\n" : str;
		if (int error = WriteAll(hdlOut, text.ToBytes(), text.Size(true)))
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to write to console with error #", error));
	}

	void Console::Write_32(const Str_32& str, bool newLine)
	{
		Str_32 text = newLine ? str + U"\n" : str;
		if (int error = WriteAll(hdlOut, text.ToBytes(), text.Size(true)))
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to write to console with error #", error));
	}

	Str_8 Console::Read_8(UInt_64 bufferSize)
	{
		Str_8 result("");
		if (!hdlIn)
			return result;
		bufferSize = ChunkChars(bufferSize);
		Str_8 scratch(bufferSize);
		while (true)
		{
			ssize_t got = ::read(hdlIn, scratch, bufferSize);
			if (got == -1)
			{
				if (errno == EINTR)
					continue;
				NQS_RAISE(ERR, 0, ErrnoMsg("Failed to read from console with error #", errno));
				return result;
			}
			// End of input: what arrived before it is the line, without a feed to strip.
			if (got == 0)
				return result;
			result.Push(scratch, (UInt_64)got);
			if (scratch[got - 1] == '\n')
				break;
		}
		result.Resize(result.Size() - 1);
		return result;
	}

	Str_16 Console::Read_16(UInt_64 bufferSize)
	{
		if (!hdlIn)
			return Str_16(L"");
		bool failed;
		int error = 0;
		Str_16 result = ReadWide<Char_16>(hdlIn, bufferSize, failed, error);
		if (failed)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to read from console with error #", error));
		return result;
	}

	Str_32 Console::Read_32(UInt_64 bufferSize)
	{
		if (!hdlIn)
			return Str_32(U"");
		bool failed;
		int error = 0;
		Str_32 result = ReadWide<Char_32>(hdlIn, bufferSize, failed, error);
		if (failed)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to read from console with error #", error));
		return result;
	}

	void Console::Clear()
	{
		// The text's terminator goes out with it, as it always has: 11 bytes in all.
		static const Byte sequence[] = {0x1B, '[', '2', 'J', 0x1B, '[', '1', ';', '1', 'H', 0};
		static_assert(sizeof(sequence) == 11);
		if (int error = WriteAll(hdlOut, sequence, sizeof(sequence)))
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to clear console with error #", error));
	}

	void Console::SetTitle_8(const Str_8& title)
	{
		Str_8 sequence = TitleSequence(title);
		if (int error = WriteAll(hdlOut, sequence.ToBytes(), sequence.Size(true)))
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to set console title with error #", error));
	}

	void Console::SetTitle_16(const Str_16& title)
	{
		Str_16 sequence = TitleSequence(title);
		if (int error = WriteAll(hdlOut, sequence.ToBytes(), sequence.Size(true)))
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to set console title with error #", error));
	}

	void Console::SetTitle_32(const Str_32& title)
	{
		Str_32 sequence = TitleSequence(title);
		if (int error = WriteAll(hdlOut, sequence.ToBytes(), sequence.Size(true)))
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to set console title with error #", error));
	}

	Str_8 Console::GetTitle_8() { return Str_8(); }
	Str_16 Console::GetTitle_16() { return Str_16(); }
	Str_32 Console::GetTitle_32() { return Str_32(); }
}
