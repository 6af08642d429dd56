#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// A three-part version number, a plain value. Versions compare for
	/// equality only: there is no ordering.
	class Version
	{
	public:
		///@{
		/// The three parts, most significant first.
		UInt_32 major;
		UInt_32 minor;
		UInt_32 patch;
		///@}

		///@{
		/// 0.0.0 by default, else the parts given; copies take all three parts.
		Version();
		Version(UInt_32 major, UInt_32 minor, UInt_32 patch);
		Version(const Version& version) = default;
		Version& operator=(const Version& version) = default;
		///@}

		///@{
		/// All three parts equal.
		bool operator==(const Version& version) const;
		bool operator!=(const Version& version) const;
		///@}

		///@{
		/// 0 is major, 1 minor, 2 patch; any other index gives major.
		UInt_32 operator[](UInt_32 i) const;
		UInt_32& operator[](UInt_32 i);
		///@}
	};
}
