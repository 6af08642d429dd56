#pragma once

// The library's own identity.

#include "nqs/Types.h"
#include "nqs/Version.h"

namespace nqs
{
	/// "Nadir Quell Suite", as constant zero-terminated text.
	const Char_8* GetName_8();
	const Char_16* GetName_16();
	const Char_32* GetName_32();

	/// "NQS": the first tag of every record the library raises.
	const Char_8* GetAcronym_8();
	const Char_16* GetAcronym_16();
	const Char_32* GetAcronym_32();

	/// "Release": the kind of this build.
	const Char_8* GetVersionId_8();
	const Char_16* GetVersionId_16();
	const Char_32* GetVersionId_32();

	/// The library's version, 1.2.0.
	Version GetVersion();
}
