#pragma once

#include "nqs/Array.h"
#include "nqs/Endianness.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/Vector.h"
#include "nqs/io/Disposition.h"
#include "nqs/io/Mode.h"

namespace nqs
{
	/// The platform-neutral file: the path it was opened with, the three parts
	/// parsed from that path, the access mode and the open disposition, and the
	/// typed readers and writers built on the two primitives `Read` and `Write`.
	///
	/// A `BaseFile` opens nothing itself; `File` is the platform's file. Every
	/// size and offset counts bytes, also for the wide-text readers and writers.
	/// The typed operations need an open file with no mapped view: otherwise a
	/// writer does nothing, a reader into a caller's buffer leaves `size`
	/// unchanged and a reader returning an object returns an empty one.
	///
	/// Writers loop until every byte is written and raise "Failed to write all
	/// data (written/total)." when the file takes no more. Readers loop until
	/// `size` bytes or the end of the file; a failed read ends them early (the
	/// primitive has raised its own record) and they raise nothing themselves.
	class BaseFile
	{
	protected:
		Str_8 path;              ///< As given when the file was made.
		Str_8 fullName;          ///< The path's last component (`ParseFullName_8`).
		Str_8 name;              ///< The full name without its last extension (`ParseName_8`).
		Str_8 extension;         ///< `ParseExt_8` of the full name, so a dot in a directory never counts.
		Mode mode;               ///< The access asked for.
		Disposition disposition; ///< What opening does to what is already there.

	public:
		/// Four empty strings, `READ_WRITE`, `OPEN_PERSISTENT`.
		BaseFile();

		/// Keeps `filePath` and parses its full name, name and extension. Opens nothing.
		BaseFile(const Str_8& filePath, Mode mode, Disposition disposition);

		///@{
		/// Copies are deep. A moved-from source keeps null strings, `READ_WRITE`
		/// and `OPEN_PERSISTENT`.
		BaseFile(BaseFile&& file) noexcept;
		BaseFile(const BaseFile& file);
		BaseFile& operator=(BaseFile&& file) noexcept;
		BaseFile& operator=(const BaseFile& file);
		///@}

		virtual ~BaseFile() = default;

		///@{
		/// The first byte of the mapped view; null while there is none.
		virtual operator const Byte*() const = 0;
		virtual operator Byte*() = 0;
		///@}

		/// Gives back the view and the descriptor; the object is then unopened.
		virtual void Release() = 0;

		///@{
		/// Whether a view exists, and its length in bytes (0 without one).
		virtual bool IsMapped() const = 0;
		virtual UInt_64 MapSize() const = 0;
		///@}

		/// A shared view of `size` bytes from byte `offset` of the file.
		virtual void Map(UInt_64 offset, UInt_64 size) = 0;

		/// Gives the view back; the file stays open.
		virtual void Unmap() = 0;

		/// Writes the view back to the file and waits for it.
		virtual void FlushMap() = 0;

		/// One transfer at the current position; the count written, or 0.
		virtual UInt_64 Write(const Byte* data, UInt_64 size) = 0;

		/// One transfer at the current position; the count read, 0 at the end or on failure.
		virtual UInt_64 Read(Byte* data, UInt_64 size) = 0;

		///@{
		/// Moves the position to byte `index` (past the end is allowed), to the
		/// first byte, or to just after the last.
		virtual void Seek(UInt_64 index) = 0;
		virtual void SeekBeginning() = 0;
		virtual void SeekEnd() = 0;
		///@}

		/// Sets the file's length to `size` bytes.
		virtual void Truncate(UInt_64 size) = 0;

		/// The file's length in bytes.
		virtual UInt_64 Size() const = 0;

		/// True while the file is open.
		virtual bool IsValid() const = 0;

		/// Cuts the file at the current position, so that rewriting a file with
		/// less than it held leaves nothing of the old contents behind.
		virtual void TruncateHere() = 0;

		///@{
		/// Copies of the path and of the three parts parsed from it.
		Str_8 GetPath() const;
		Str_8 GetFullName() const;
		Str_8 GetName() const;
		Str_8 GetExtension() const;
		///@}

		///@{
		/// `size` bytes of raw text.
		void WriteStr_32(const Char_32* str, UInt_64 size);
		void WriteStr_16(const Char_16* str, UInt_64 size);
		void WriteStr_8(const Char_8* str, UInt_64 size);
		///@}

		///@{
		/// The string's characters, in their in-memory bytes, without a terminator.
		void WriteStr_32(const Str_32& str);
		void WriteStr_16(const Str_16& str);
		void WriteStr_8(const Str_8& str);
		///@}

		///@{
		/// The bytes in use of a vector (spare slots are not written), or of an array.
		void WriteVector(const Vector<Byte>& vec);
		void WriteArray(const Array<Byte>& arr);
		///@}

		///@{
		/// The whole buffer, whatever its cursor.
		void WriteSerializer_64(const Serializer<UInt_64>& ser);
		void WriteSerializer_32(const Serializer<UInt_32>& ser);
		///@}

		///@{
		/// Fills at most `size` bytes of `buffer` and sets `size` to the bytes
		/// read. `size` counts bytes, not characters.
		void ReadStr_32(Char_32* buffer, UInt_64& size);
		void ReadStr_16(Char_16* buffer, UInt_64& size);
		void ReadStr_8(Char_8* buffer, UInt_64& size);
		///@}

		/// A string of the bytes read, at most `size` of them.
		Str_8 ReadStr_8(UInt_64 size);

		///@{
		/// The whole 4-byte characters among at most `size` bytes read; a cut-off
		/// character at the end is dropped.
		Str_16 ReadStr_16(UInt_64 size);
		Str_32 ReadStr_32(UInt_64 size);
		///@}

		///@{
		/// At most `size` bytes read, in a vector of stride 0 or an exact array.
		Vector<Byte> ReadVector(UInt_64 size);
		Array<Byte> ReadArray(UInt_64 size);
		///@}

		///@{
		/// A serializer of byte order `end` holding at most `size` bytes read, cursor 0.
		Serializer<UInt_64> ReadSerializer_64(Endianness end, UInt_64 size);
		Serializer<UInt_32> ReadSerializer_32(Endianness end, UInt_32 size);
		///@}

		///@{
		/// The platform-neutral file renames nothing; `File` hides these.
		static void Rename_32(const Str_32& filePath, const Str_32& newName);
		static void Rename_16(const Str_16& filePath, const Str_16& newName);
		static void Rename_8(const Str_8& filePath, const Str_8& newName);
		///@}

		///@{
		/// The last path component: the text after the last slash, or after the
		/// last backslash when there is no slash; the whole text without either.
		static Str_32 ParseFullName_32(const Str_32& filePath);
		static Str_16 ParseFullName_16(const Str_16& filePath);
		static Str_8 ParseFullName_8(const Str_8& filePath);
		///@}

		///@{
		/// The full name without its last extension; a name whose only '.' is
		/// its first character (".profile") is kept whole.
		static Str_32 ParseName_32(const Str_32& filePath);
		static Str_16 ParseName_16(const Str_16& filePath);
		static Str_8 ParseName_8(const Str_8& filePath);
		///@}

		///@{
		/// The text after the last '.' of the argument, separators included;
		/// the whole argument when it has no '.' ("notes" for "notes").
		static Str_32 ParseExt_32(const Str_32& filePath);
		static Str_16 ParseExt_16(const Str_16& filePath);
		static Str_8 ParseExt_8(const Str_8& filePath);
		///@}

	private:
		// Writes `count` bytes, looping over short writes. False when the file
		// stops taking bytes; `total` then holds how many it took.
		bool WriteLoop(const Byte* data, UInt_64 count, UInt_64& total);

		// Reads into `data` until `count` bytes or the end; the bytes read.
		UInt_64 ReadLoop(Byte* data, UInt_64 count);

		// Reads at most `count` bytes into a fresh result, growing it only as
		// the data arrives, then cuts it to what was read.
		template<typename R, typename Make>
		R ReadInto(UInt_64 count, Make make);

		bool CanTransfer() const;
	};
}
