#pragma once

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/io/BaseFile.h"

namespace nqs
{
	/// The POSIX file: a descriptor from `open`, positioned with `lseek`, and
	/// optionally seen through one shared memory mapping.
	///
	/// A `File` owns its descriptor and its view and gives both back in
	/// `Release` and in its destructor. `IsValid()` is true exactly while a
	/// descriptor is held, `IsMapped()` exactly while a view exists. While a view
	/// exists the data is reached through `operator Byte*()`, and reads, writes,
	/// seeks and truncation are refused. A copy is an unopened file with the same
	/// path, mode and disposition; a move takes the descriptor and the view.
	/// Descriptors are closed on exec, so child processes never inherit them.
	///
	/// An operation on an unopened file, or one refused because of a view,
	/// does nothing and raises nothing. A platform call that fails raises an
	/// error record whose message ends in the error number ("Failed to seek
	/// with error #N.") and leaves the neutral result; a call interrupted by a
	/// signal is made again.
	class File : public BaseFile
	{
	private:
		SInt_32 hdl;
		void* map;
		UInt_64 mapSize;

	public:
		/// Unopened.
		File();

		/// Opens `filePath` with `mode` and `disposition`; a created file gets
		/// permission 0600 (before the umask), 0666 with `CREATE_SHARED`. Success raises an empty record. A
		/// failure leaves the file unopened and raises an error record: code 0
		/// with "File at filepath, "PATH" not found." for a missing file, code 1
		/// with the system's text otherwise, also for a path holding a zero
		/// character (which would open a shorter path than the one parsed). With
		/// `followLink` false a symbolic link in the file's place is refused
		/// rather than followed, and anything but a regular file (a named pipe,
		/// a device) is refused without waiting: for fixed names a privileged
		/// program writes.
		File(const Str_8& filePath, Mode mode, Disposition disposition, bool followLink = true);

		/// The source is left unopened, with no view.
		File(File&& file) noexcept;

		/// Copies the path, mode and disposition only: the copy is unopened.
		File(const File& file);

		///@{
		/// Whatever the destination held is released first; then the move takes
		/// the source's descriptor and view, the copy only its path, mode and
		/// disposition.
		File& operator=(File&& file) noexcept;
		File& operator=(const File& file);
		///@}

		~File() override;

		operator const Byte*() const override;
		operator Byte*() override;

		void Release() override;

		bool IsMapped() const override;
		UInt_64 MapSize() const override;

		/// Needs an open file without a view. The view must lie inside the file
		/// and `offset` must be a multiple of the page size; a file opened
		/// `WRITE` alone cannot be mapped, since a shared view needs read access.
		/// A refused view raises "Failed to map with error #N.".
		void Map(UInt_64 offset, UInt_64 size) override;
		void Unmap() override;
		void FlushMap() override;

		UInt_64 Write(const Byte* data, UInt_64 size) override;
		UInt_64 Read(Byte* data, UInt_64 size) override;

		/// Reads up to `size` bytes from byte `index` of the file into `data`,
		/// leaving the position where it is; fewer only where the file ends or
		/// a read fails. Calls on one file may run on several threads at once,
		/// each into its own bytes. Refused like `Read`, returning 0.
		UInt_64 ReadAt(UInt_64 index, Byte* data, UInt_64 size);

		void Seek(UInt_64 index) override;
		void SeekBeginning() override;
		void SeekEnd() override;
		void Truncate(UInt_64 size) override;

		/// The file's length; raises and returns 0 for an unopened file.
		UInt_64 Size() const override;
		bool IsValid() const override;

		void TruncateHere() override;

		/// Renames the file at `filePath` to `newName` in the same directory.
		/// `newName` must be a bare file name: one holding a slash, a backslash
		/// or a zero character, an empty one, "." and ".." are refused with
		/// "Failed to rename file: the new name must be a bare file name." and
		/// nothing is renamed.
		static void Rename_8(const Str_8& filePath, const Str_8& newName);

		///@{
		/// As `Rename_8`, both arguments encoded as UTF-8 first.
		static void Rename_16(const Str_16& filePath, const Str_16& newName);
		static void Rename_32(const Str_32& filePath, const Str_32& newName);
		///@}
	};
}
