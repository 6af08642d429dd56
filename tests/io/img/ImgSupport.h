#pragma once

// Helpers shared by the image tests: texts and pixel blocks as standard
// values, so that failures print them, and the fixture's last record.

#include "nqs/io/img/Img.h"

#include "Support.h"

#include <string>
#include <vector>

namespace nqs_test
{
	using Bytes = std::vector<Byte>;

	inline std::string T(const Str_8& text)
	{
		return text.Size() ? std::string((const Char_8*)text, text.Size()) : std::string();
	}

	/// The image's pixel bytes; none for an image without pixels.
	inline Bytes Pixels(const Img& img)
	{
		const Byte* data = img;
		return data ? Bytes(data, data + img.GetSize()) : Bytes();
	}

	/// A `ScratchDirTest` that reads back the last record shown.
	class ImgTestBase : public ScratchDirTest
	{
	protected:
		std::string LastMsg() { return Seen().empty() ? std::string() : T(Seen().back().GetMsg()); }
		UInt_64 LastCode() { return Seen().empty() ? ~(UInt_64)0 : Seen().back().GetCode(); }
	};
}
