#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// The syntax a JSON text is read or written in.
	///
	/// `FORGIVING` is the library's own: strings verbatim, without escapes;
	/// bare tokens true, false, null or a plain decimal; whatever is not
	/// understood skipped without a report. It is what every reader and writer
	/// uses when no syntax is named.
	///
	/// `STANDARD` is JSON as RFC 8259 defines it, read exactly and refused with
	/// a line, a column and a reason when the text is not; written so that any
	/// standard reader takes it.
	enum class JsonSyntax : UInt_8
	{
		FORGIVING,
		STANDARD
	};
}
