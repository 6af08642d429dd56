#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// What opening a file does to what is already there.
	enum Disposition : UInt_32
	{
		/// Open the file, creating it when absent; existing contents remain.
		CREATE_PERSISTENT = 0,
		/// Create a new file; fail when it exists.
		CREATE = 1,
		/// The same system behaviour as `CREATE_PERSISTENT`.
		OPEN_PERSISTENT = 2,
		/// Open an existing file; fail when absent.
		OPEN = 3,
		/// Open an existing file and cut it to length 0; fail when absent.
		TRUNCATE = 4,
		/// As `CREATE`, but the new file gets permission 0666 (before the
		/// umask) instead of 0600: for a document made for the user, which
		/// others may read where the user's umask lets them, as any editor's.
		CREATE_SHARED = 5
	};
}
