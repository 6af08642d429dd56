#pragma once

/// \file
/// The one way the library raises a failure: a record whose four tags say
/// where it came from (the acronym, the source path, the unqualified function
/// name and the line as decimal text), with a code and a message.
///
/// The library is built with its source paths mapped relative to the
/// repository root, so the path tag reads "src/io/Console.cpp" on every machine.

#include "nqs/Log.h"
#include "nqs/NQS.h"
#include "nqs/Str.h"

/// Raises a `Log` of `logType` with code `logCode` and message `logMsg` (any
/// text a `Str_8` is made from), tagged "NQS", `__FILE__`, `__func__` and
/// `__LINE__`. The caller then returns its neutral value.
#define NQS_RAISE(logType, logCode, logMsg)                                                                    \
	::nqs::Log::Raise(::nqs::Log((logType),                                                                    \
		{::nqs::Str_8(::nqs::GetAcronym_8()), ::nqs::Str_8(__FILE__), ::nqs::Str_8(__func__),                  \
			::nqs::Str_8::FromNum((::nqs::UInt_32)__LINE__)},                                                  \
		(logCode), ::nqs::Str_8(logMsg)))

namespace nqs
{
	/// The message of a failed platform call: `text`, the error number in
	/// decimal and ".", as in `ErrnoMsg("Failed to seek with error #", errno)`.
	inline Str_8 ErrnoMsg(const Char_8* text, SInt_32 error)
	{
		return text + Str_8::FromNum(error) + ".";
	}
}
