#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// A three-part version number. Versions compare for equality only: there is no ordering.
	class Version
	{
	public:
		UInt_32 major;
		UInt_32 minor;
		UInt_32 patch;

		Version();
		Version(UInt_32 major, UInt_32 minor, UInt_32 patch);
		Version(const Version& version) = default;
		Version& operator=(const Version& version) = default;

		bool operator==(const Version& version) const;
		bool operator!=(const Version& version) const;

		/// 0 is major, 1 minor, 2 patch; any other index gives major.
		UInt_32 operator[](UInt_32 i) const;
		UInt_32& operator[](UInt_32 i);
	};
}
