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

		// Bytes that arrived after the line feed ending the line last returned,
		// kept for the next read of the same width. A pipe hands over everything
		// waiting at once, and answers piped in together ("::1\n7\n2\n") must
		// still come back one line a call, not run into the first.
		template<typename T>
		Str_8& Held()
		{
			static Str_8 held("");
			return held;
		}

		// The held bytes belong to the input they came from: a new or closed
		// input starts with none.
		void ForgetHeld()
		{
			Held<Char_8>() = Str_8("");
			Held<Char_16>() = Str_8("");
			Held<Char_32>() = Str_8("");
		}

		// `count` bytes as held bytes. A sized string of 0 would measure up to a
		// zero instead, so the empty case is spelled out.
		Str_8 Keep(const Byte* bytes, UInt_64 count)
		{
			return count ? Str_8((const Char_8*)bytes, count) : Str_8("");
		}

		// The first `count` whole characters of `bytes` as a string.
		template<typename T>
		Str<T> Chars(const Byte* bytes, UInt_64 count)
		{
			Str<T> text(count);
			Util::Copy(text.ToBytes(), bytes, count * sizeof(T));
			return text;
		}

		// Bytes gathered for one line, in a buffer that doubles as it fills, so a
		// long line costs time linear in its length rather than one exact
		// reallocation of everything so far for each read.
		class Gathered
		{
		private:
			Array<Byte> bytes;
			UInt_64 size;

		public:
			explicit Gathered(const Str_8& start)
				: bytes(start.Size() < 64 ? 64 : start.Size()), size(start.Size())
			{
				Util::Copy(bytes, start.ToBytes(), size);
			}

			Byte* End(UInt_64 room)
			{
				if (bytes.Size() - size < room)
					bytes.Resize(bytes.Size() * 2 > size + room ? bytes.Size() * 2 : size + room);
				return (Byte*)bytes + size;
			}

			void Grew(UInt_64 by) { size += by; }
			const Byte* Data() const { return bytes; }
			UInt_64 Size() const { return size; }
		};

		// One line: characters up to the first line feed, which is kept only
		// when `keepFeed` is set; what follows it is held for the next call. Each
		// read asks for at most `bufferSize` characters; a character split between
		// two reads is joined, so every complete character is returned once. At
		// end of input the characters gathered so far are the line (a trailing
		// half character is dropped); after a failed read they are returned and
		// a half character stays held. Returns the error number of a failed read
		// in `error`, else 0.
		template<typename T>
		Str<T> ReadLine(ConsoleHdl hdl, UInt_64 bufferSize, bool keepFeed, int& error)
		{
			constexpr UInt_64 W = sizeof(T);
			Str_8& held = Held<T>();
			Gathered line(held);
			UInt_64 chunk = ChunkChars(bufferSize) * W;
			UInt_64 scanned = 0;
			error = 0;
			while (true)
			{
				for (; scanned < line.Size() / W; ++scanned)
				{
					T c;
					Util::Copy(&c, line.Data() + scanned * W, W);
					if (c != 10)
						continue;
					UInt_64 after = (scanned + 1) * W;
					held = Keep(line.Data() + after, line.Size() - after);
					return Chars<T>(line.Data(), keepFeed ? scanned + 1 : scanned);
				}
				ssize_t got = ::read(hdl, line.End(chunk), chunk);
				if (got == -1 && errno == EINTR)
					continue;
				if (got <= 0)
				{
					error = got == -1 ? errno : 0;
					UInt_64 whole = line.Size() / W;
					held = Keep(line.Data() + whole * W, error ? line.Size() - whole * W : 0);
					return Chars<T>(line.Data(), whole);
				}
				line.Grew((UInt_64)got);
			}
		}
	}

	void Console::Attach()
	{
		// The console takes its own copies of the process's standard output and
		// input rather than opening "/dev/stdout" and "/dev/stdin" anew. A fresh
		// open of a regular file would start writing at offset 0, over what the
		// file already held (a run appended with >> would destroy the earlier
		// ones), and fails outright for a pipe or terminal owned by another user.
		// The copies never land on 0, 1 or 2, so a handle is never taken for the
		// "not attached" value 0. Writes are unbuffered either way.
		// Attaching again replaces the copies taken before, which would otherwise
		// stay open, unreachable, until the process ends.
		if (hdlOut > 0)
			::close(hdlOut);
		if (hdlIn > 0)
			::close(hdlIn);
		hdlOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
		hdlIn = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
		ForgetHeld();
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
		ForgetHeld();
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
		if (!hdlIn)
			return Str_8("");
		int error;
		Str_8 line = ReadLine<Char_8>(hdlIn, bufferSize, false, error);
		if (error)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to read from console with error #", error));
		return line;
	}

	Str_16 Console::Read_16(UInt_64 bufferSize)
	{
		if (!hdlIn)
			return Str_16(L"");
		int error;
		Str_16 line = ReadLine<Char_16>(hdlIn, bufferSize, true, error);
		if (error)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to read from console with error #", error));
		return line;
	}

	Str_32 Console::Read_32(UInt_64 bufferSize)
	{
		if (!hdlIn)
			return Str_32(U"");
		int error;
		Str_32 line = ReadLine<Char_32>(hdlIn, bufferSize, true, error);
		if (error)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to read from console with error #", error));
		return line;
	}

	void Console::Clear()
	{
		// Sent as a text, its terminating zero included, as the title sequences
		// are: 11 bytes that whoever reads the output can count on, and a
		// terminal drops the zero as padding.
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
