#include "nqs/Log.h"

#include "nqs/Raise.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace nqs
{
	// "Logs.txt" has a fixed name in the current directory and may be written
	// by a privileged program, so a symbolic link in its place is refused rather
	// than followed. After the archive is written the file is cut to exactly
	// those bytes, so no tail of a longer earlier run survives; an empty archive
	// leaves an existing file as it is.
	void Log::DefaultOutputCb(const Array<Log>& logs)
	{
		int fd = ::open("Logs.txt", O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
		if (fd == -1)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to open \"Logs.txt\" with error #", errno));
			return;
		}
		if (!logs.Size())
		{
			::close(fd);
			return;
		}
		// One buffer sized in advance: appending record by record would copy the
		// whole text again for every record.
		Array<Str_8> lines(logs.Size());
		UInt_64 total = 0;
		for (UInt_64 i = 0; i < logs.Size(); ++i)
		{
			lines[i] = logs[i].ToStr();
			total += lines[i].Size() + 1;
		}
		Str_8 text(total);
		UInt_64 at = 0;
		for (UInt_64 i = 0; i < lines.Size(); ++i)
		{
			text.Copy(at, lines[i]);
			text[at + lines[i].Size()] = '\n';
			at += lines[i].Size() + 1;
		}
		UInt_64 sent = 0;
		while (sent < text.Size())
		{
			ssize_t written = ::write(fd, text.ToBytes() + sent, text.Size() - sent);
			if (written == -1)
			{
				if (errno == EINTR)
					continue;
				NQS_RAISE(ERR, 0, ErrnoMsg("Failed to write to \"Logs.txt\" with error #", errno));
				::close(fd);
				return;
			}
			sent += (UInt_64)written;
		}
		if (::ftruncate(fd, (off_t)sent) == -1)
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to truncate \"Logs.txt\" with error #", errno));
		::close(fd);
	}
}
