#include "nqs/Log.h"

#include "nqs/io/File.h"

namespace nqs
{
	namespace
	{
		// The archive's text, one record and a line feed per line, built in one
		// buffer sized in advance: appending record by record to a growing text
		// would copy it whole again for every record.
		Str_8 ArchiveText(const Array<Log>& logs)
		{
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
			return text;
		}
	}

	// "Logs.txt" has a fixed name in the current directory and may be written by
	// a privileged program, so a symbolic link in its place is refused rather
	// than followed. The file is rewritten from its start and then cut at the
	// end of what was written, so no tail of a longer earlier run survives; an
	// empty archive leaves an existing file as it is. Failures are raised by the
	// file itself; the records they add are not part of this pass.
	void Log::DefaultOutputCb(const Array<Log>& logs)
	{
		File file("Logs.txt", WRITE, CREATE_PERSISTENT, false);
		if (!file.IsValid() || !logs.Size())
			return;
		Str_8 text = ArchiveText(logs);
		file.SeekBeginning();
		file.WriteStr_8(text);
		file.TruncateHere();
	}
}
