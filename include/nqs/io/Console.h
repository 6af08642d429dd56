#pragma once

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/Vector.h"

namespace nqs
{
	/// The platform's console descriptor.
	using ConsoleHdl = SInt_32;

	/// Line-oriented access to the terminal through two process-wide
	/// descriptors, both 0 (unattached) until `Attach`. No instance is made.
	/// `Initialize` attaches the console; nothing in the library frees it.
	///
	/// Every failed write, read or close raises an error record and returns. A
	/// write the platform takes only in part is completed with the rest, and a
	/// call interrupted by a signal is made again; no other failure is retried.
	/// At end of input a read returns the text gathered so far. The wide forms
	/// send and receive the in-memory bytes of their 4-byte characters, with no
	/// conversion to or from UTF-8. Writes do not check the state: before
	/// `Attach` they go to descriptor 0. Reads return the empty text while the
	/// console is unattached. Nothing is locked: writes from several threads
	/// may interleave.
	class Console
	{
	private:
		static ConsoleHdl hdlOut;
		static ConsoleHdl hdlIn;

	public:
		/// Takes copies of the process's standard output and input (never
		/// descriptors 0 to 2), closing those an earlier call took. A copy that
		/// fails leaves -1 in its handle and reports nothing.
		static void Attach();

		/// Does nothing and returns true.
		static bool Create();

		/// Closes both handles and sets them to 0, whether or not the closes
		/// succeed. A handle that is already 0 is not closed.
		static void Free();

		///@{
		/// True when the input, or the output, handle is not 0: from `Attach`
		/// until `Free`, also when the copy failed and the handle is -1.
		static bool CanRead();
		static bool CanWrite();
		///@}

		///@{
		/// Writes the text, then a line feed when `newLine` is set; the caller's
		/// string is unchanged. The wide forms write `Size(true)` bytes and a
		/// line feed of one wide character. A failure raises "Failed to write to
		/// console with error #N.".
		static void Write_8(const Str_8& str, bool newLine);
		static void Write_16(const Str_16& str, bool newLine);
		static void Write_32(const Str_32& str, bool newLine);
		///@}

		/// Reads one line, without its line feed, asking for at most `bufferSize`
		/// bytes a read (1 for 0, never more than 1 MiB). A line longer than that
		/// takes several reads; what arrives after the line feed is kept for the
		/// next call, so lines that come in one read are still returned one a
		/// call. At end of input the text gathered so far is returned as it is. A
		/// failed read raises "Failed to read from console with error #N." and
		/// returns what was gathered.
		static Str_8 Read_8(UInt_64 bufferSize);

		///@{
		/// As `Read_8` with raw 4-byte characters, `bufferSize` of them a read
		/// (capped the same way); the final line feed is kept. A character split
		/// between two reads is joined; a half character at end of input is
		/// dropped.
		static Str_16 Read_16(UInt_64 bufferSize);
		static Str_32 Read_32(UInt_64 bufferSize);
		///@}

		/// Erases the display and moves the cursor home (11 bytes, the last a zero byte).
		static void Clear();

		///@{
		/// Sends the terminal sequence that sets the window title: ESC "]0;",
		/// the title and BEL, in the text's own width.
		static void SetTitle_8(const Str_8& title);
		static void SetTitle_16(const Str_16& title);
		static void SetTitle_32(const Str_32& title);
		///@}

		///@{
		/// The program's own arguments, its name first, from at most `bufferSize`
		/// bytes of "/proc/self/cmdline"; an empty argument is the empty text. A
		/// block cut short by `bufferSize` ends with its last argument cut one
		/// byte early. The wide forms decode each from UTF-8. An unreadable
		/// block (the file's open raises) gives an empty vector.
		static Vector<Str_8> GetArgs_8(UInt_64 bufferSize);
		static Vector<Str_16> GetArgs_16(UInt_64 bufferSize);
		static Vector<Str_32> GetArgs_32(UInt_64 bufferSize);
		///@}

		///@{
		/// The title is never read back: each returns an empty string in the null state.
		static Str_8 GetTitle_8();
		static Str_16 GetTitle_16();
		static Str_32 GetTitle_32();
		///@}
	};
}
