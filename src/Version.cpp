/*
 * Holds a three-part version number, compared for equality part by part and reachable by index.
 */
#include "nqs/Version.h"

namespace nqs
{
	Version::Version()
		: major{0}, minor{0}, patch{0}
	{
	}

	Version::Version(UInt_32 major, UInt_32 minor, UInt_32 patch)
		: major{major}, minor{minor}, patch{patch}
	{
	}

	bool Version::operator==(const Version& version) const
	{
		return major == version.major && minor == version.minor && patch == version.patch;
	}

	bool Version::operator!=(const Version& version) const
	{
		return !(*this == version);
	}

	UInt_32 Version::operator[](UInt_32 i) const
	{
		// Any index other than 1 or 2 selects major, so 0 and 7 read the same part.
		return i == 1 ? minor : i == 2 ? patch : major;
	}

	// Writing through index 3 overwrites major.
	UInt_32& Version::operator[](UInt_32 i)
	{
		return i == 1 ? minor : i == 2 ? patch : major;
	}
}
