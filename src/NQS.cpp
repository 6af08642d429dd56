#include "nqs/NQS.h"

namespace nqs
{
	const Char_8* GetName_8() { return "Nadir Quell Suite"; }
	const Char_16* GetName_16() { return L"Nadir Quell Suite"; }
	const Char_32* GetName_32() { return U"Nadir Quell Suite"; }

	const Char_8* GetAcronym_8() { return "NQS"; }
	const Char_16* GetAcronym_16() { return L"NQS"; }
	const Char_32* GetAcronym_32() { return U"NQS"; }

	const Char_8* GetVersionId_8() { return "Release"; }
	const Char_16* GetVersionId_16() { return L"Release"; }
	const Char_32* GetVersionId_32() { return U"Release"; }

	Version GetVersion() { return Version(1, 2, 0); }
}
