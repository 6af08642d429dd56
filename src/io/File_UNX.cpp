#include "nqs/io/File.h"

#include "nqs/Raise.h"
#include "nqs/UTF.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nqs
{
	static_assert(sizeof(off_t) == 8, "file offsets are 64-bit");

	namespace
	{
		// The two forms of strerror_r: the GNU one returns the text, the XSI one fills the buffer.
		[[maybe_unused]] const Char_8* PickText(int result, const Char_8* buffer)
		{
			return result == 0 ? buffer : "Unknown error";
		}

		[[maybe_unused]] const Char_8* PickText(const Char_8* result, const Char_8*)
		{
			return result;
		}

		// The system's own text for `error`, without the shared buffer of strerror.
		Str_8 SystemText(int error)
		{
			Char_8 buffer[256] = {};
			return Str_8(PickText(strerror_r(error, buffer, sizeof(buffer)), buffer));
		}

		// True for a regular file, which is then switched back to blocking I/O.
		bool OnlyRegular(int hdl)
		{
			struct stat info = {};
			if (::fstat(hdl, &info) == -1 || !S_ISREG(info.st_mode))
				return false;
			int flags = ::fcntl(hdl, F_GETFL);
			return flags != -1 && ::fcntl(hdl, F_SETFL, flags & ~O_NONBLOCK) != -1;
		}

		bool HoldsZero(const Str_8& text)
		{
			const Char_8* chars = text;
			for (UInt_64 i = 0; i < text.Size(); ++i)
				if (!chars[i])
					return true;
			return false;
		}

		int AccessFlags(Mode mode)
		{
			switch (mode)
			{
				case READ: return O_RDONLY;
				case WRITE: return O_WRONLY;
				case READ_WRITE: return O_RDWR;
			}
			return O_RDONLY;
		}

		int CreationFlags(Disposition disposition)
		{
			switch (disposition)
			{
				case CREATE_PERSISTENT: return O_CREAT;
				case CREATE: return O_CREAT | O_EXCL;
				case OPEN_PERSISTENT: return O_CREAT;
				case OPEN: return 0;
				case TRUNCATE: return O_TRUNC;
				case CREATE_SHARED: return O_CREAT | O_EXCL;
			}
			return 0;
		}

		int Protection(Mode mode)
		{
			switch (mode)
			{
				case READ: return PROT_READ;
				case WRITE: return PROT_WRITE;
				case READ_WRITE: return PROT_READ | PROT_WRITE;
			}
			return PROT_NONE;
		}

		// A bare file name: not empty, not "." or "..", and free of separators
		// and of zero characters (which would cut the name the system sees).
		bool IsBareName(const Str_8& newName)
		{
			if (!newName.Size() || newName == "." || newName == "..")
				return false;
			const Char_8* chars = newName;
			for (UInt_64 i = 0; i < newName.Size(); ++i)
				if (chars[i] == '/' || chars[i] == '\\' || !chars[i])
					return false;
			return true;
		}
	}

	File::File()
		: hdl(-1), map(MAP_FAILED), mapSize(0)
	{
	}

	File::File(const Str_8& filePath, Mode mode, Disposition disposition, bool followLink)
		: BaseFile(filePath, mode, disposition), hdl(-1), map(MAP_FAILED), mapSize(0)
	{
		// A zero inside the path would open a shorter path than the one whose
		// name and extension were parsed ("a.txt\0.png" would open "a.txt").
		if (HoldsZero(path))
		{
			NQS_RAISE(ERR, 1, SystemText(EINVAL));
			return;
		}
		int flags = AccessFlags(mode) | CreationFlags(disposition) | O_CLOEXEC;
		// A fixed name must not lead elsewhere: no link is followed, and the open
		// does not wait, so a named pipe put in the file's place cannot hold the
		// program up; only a regular file is accepted below.
		if (!followLink)
			flags |= O_NOFOLLOW | O_NONBLOCK;
		const Char_8* text = path.Size() ? (const Char_8*)path : "";
		do
			hdl = ::open(text, flags, disposition == CREATE_SHARED ? 0666 : S_IRUSR | S_IWUSR);
		while (hdl == -1 && errno == EINTR);
		if (hdl == -1)
		{
			int error = errno;
			if (error == ENOENT)
				NQS_RAISE(ERR, 0, "File at filepath, \"" + path + "\" not found.");
			else
				NQS_RAISE(ERR, 1, SystemText(error));
			return;
		}
		if (!followLink && !OnlyRegular(hdl))
		{
			::close(hdl);
			hdl = -1;
			NQS_RAISE(ERR, 1, "File at filepath, \"" + path + "\" is not a regular file.");
			return;
		}
		Log::Raise(Log());
	}

	File::File(File&& file) noexcept
		: BaseFile(std::move(file)), hdl(file.hdl), map(file.map), mapSize(file.mapSize)
	{
		file.hdl = -1;
		file.map = MAP_FAILED;
		file.mapSize = 0;
	}

	File::File(const File& file)
		: BaseFile(file), hdl(-1), map(MAP_FAILED), mapSize(0)
	{
	}

	// The destination's own descriptor and view are given back first, so an
	// assignment never leaks them.
	File& File::operator=(File&& file) noexcept
	{
		if (this == &file)
			return *this;
		Release();
		BaseFile::operator=(std::move(file));
		hdl = file.hdl;
		map = file.map;
		mapSize = file.mapSize;
		file.hdl = -1;
		file.map = MAP_FAILED;
		file.mapSize = 0;
		return *this;
	}

	File& File::operator=(const File& file)
	{
		if (this == &file)
			return *this;
		Release();
		BaseFile::operator=(file);
		return *this;
	}

	File::~File()
	{
		if (IsMapped() && ::munmap(map, mapSize) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to unmap with error #", errno));
		if (IsValid() && ::close(hdl) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to close file handle with error #", errno));
	}

	// Null without a view: the marker of a missing view is not an address to use.
	File::operator const Byte*() const
	{
		return IsMapped() ? (const Byte*)map : nullptr;
	}

	File::operator Byte*()
	{
		return IsMapped() ? (Byte*)map : nullptr;
	}

	void File::Release()
	{
		if (IsMapped())
		{
			if (::munmap(map, mapSize) == -1)
				NQS_RAISE(ERR, 0, ErrnoMsg("Failed to unmap with error #", errno));
			map = MAP_FAILED;
			mapSize = 0;
		}
		if (IsValid())
		{
			// Linux closes the descriptor even when close reports an error, so it is never retried.
			if (::close(hdl) == -1)
				NQS_RAISE(ERR, 0, ErrnoMsg("Failed to close file handle with error #", errno));
			hdl = -1;
		}
	}

	bool File::IsMapped() const
	{
		return map != MAP_FAILED;
	}

	UInt_64 File::MapSize() const
	{
		return mapSize;
	}

	// A view reaching past the end of the file would fault on first touch of a
	// page beyond it, so such a view is refused as an invalid argument.
	void File::Map(UInt_64 offset, UInt_64 size)
	{
		if (!IsValid() || IsMapped())
			return;
		UInt_64 length = Size();
		if (offset > length || size > length - offset)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to map with error #", EINVAL));
			return;
		}
		void* view = ::mmap(nullptr, size, Protection(mode), MAP_SHARED, hdl, (off_t)offset);
		if (view == MAP_FAILED)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to map with error #", errno));
			return;
		}
		map = view;
		mapSize = size;
	}

	void File::Unmap()
	{
		if (!IsValid() || !IsMapped())
			return;
		if (::munmap(map, mapSize) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to unmap with error #", errno));
		map = MAP_FAILED;
		mapSize = 0;
	}

	void File::FlushMap()
	{
		if (!IsValid() || !IsMapped())
			return;
		if (::msync(map, mapSize, MS_SYNC) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to flush view with error #", errno));
	}

	// A signal arriving mid-call is not a failure of the file: the call is made again.
	UInt_64 File::Write(const Byte* data, UInt_64 size)
	{
		if (!IsValid() || IsMapped())
			return 0;
		ssize_t written;
		do
			written = ::write(hdl, data, size);
		while (written == -1 && errno == EINTR);
		if (written == -1)
		{
			int error = errno;
			NQS_RAISE(ERR, 0, ErrnoMsg(("Failed to write to file, \"" + path + "\", with error #"), error));
			return 0;
		}
		return (UInt_64)written;
	}

	UInt_64 File::Read(Byte* data, UInt_64 size)
	{
		if (!IsValid() || IsMapped())
			return 0;
		ssize_t got;
		do
			got = ::read(hdl, data, size);
		while (got == -1 && errno == EINTR);
		if (got == -1)
		{
			int error = errno;
			NQS_RAISE(ERR, 0, ErrnoMsg(("Failed to read from file, \"" + path + "\", with error #"), error));
			return 0;
		}
		return (UInt_64)got;
	}

	UInt_64 File::ReadAt(UInt_64 index, Byte* data, UInt_64 size)
	{
		if (!IsValid() || IsMapped())
			return 0;
		UInt_64 total = 0;
		while (total < size)
		{
			ssize_t got = ::pread(hdl, data + total, size - total, (off_t)(index + total));
			if (got == -1 && errno == EINTR)
				continue;
			if (got == -1)
			{
				int error = errno;
				NQS_RAISE(ERR, 0, ErrnoMsg(("Failed to read from file, \"" + path + "\", with error #"), error));
				break;
			}
			if (!got)
				break;
			total += (UInt_64)got;
		}
		return total;
	}

	void File::Seek(UInt_64 index)
	{
		if (!IsValid() || IsMapped())
			return;
		if (::lseek(hdl, (off_t)index, SEEK_SET) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to seek with error #", errno));
	}

	void File::SeekBeginning()
	{
		if (!IsValid() || IsMapped())
			return;
		if (::lseek(hdl, 0, SEEK_SET) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to seek with error #", errno));
	}

	void File::SeekEnd()
	{
		if (!IsValid() || IsMapped())
			return;
		if (::lseek(hdl, 0, SEEK_END) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to seek with error #", errno));
	}

	void File::Truncate(UInt_64 size)
	{
		if (!IsValid() || IsMapped())
			return;
		int result;
		do
			result = ::ftruncate(hdl, (off_t)size);
		while (result == -1 && errno == EINTR);
		if (result == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to truncate with error #", errno));
	}

	void File::TruncateHere()
	{
		if (!IsValid() || IsMapped())
			return;
		off_t at = ::lseek(hdl, 0, SEEK_CUR);
		int result = at == -1 ? -1 : 0;
		if (!result)
			do
				result = ::ftruncate(hdl, at);
			while (result == -1 && errno == EINTR);
		if (result == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to truncate with error #", errno));
	}

	UInt_64 File::Size() const
	{
		struct stat info;
		if (::fstat(hdl, &info) == -1)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to retrieve file size with error #", errno));
			return 0;
		}
		return (UInt_64)info.st_size;
	}

	bool File::IsValid() const
	{
		return hdl >= 0;
	}

	void File::Rename_8(const Str_8& filePath, const Str_8& newName)
	{
		// The new name stays in the file's directory: anything that could lead
		// elsewhere is refused and nothing is renamed.
		if (!IsBareName(newName))
		{
			NQS_RAISE(ERR, 0, "Failed to rename file: the new name must be a bare file name.");
			return;
		}
		if (HoldsZero(filePath))
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to rename file with error #", EINVAL));
			return;
		}
		UInt_64 dirSize = filePath.Size() - ParseFullName_8(filePath).Size();
		Str_8 target(dirSize + newName.Size());
		target.Copy(0, filePath, dirSize);
		target.Copy(dirSize, newName);
		const Char_8* from = filePath.Size() ? (const Char_8*)filePath : "";
		if (::rename(from, target) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to rename file with error #", errno));
	}

	void File::Rename_16(const Str_16& filePath, const Str_16& newName)
	{
		Rename_8(UTF::To_8(filePath), UTF::To_8(newName));
	}

	void File::Rename_32(const Str_32& filePath, const Str_32& newName)
	{
		Rename_8(UTF::To_8(filePath), UTF::To_8(newName));
	}
}
