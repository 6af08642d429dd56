#pragma once

/// \file
/// The one way the library raises a failure: a record whose four tags say
/// where it came from (the acronym, the source path, the unqualified function
/// name and the line as decimal text), with a code and a message.
///
/// The library is built with its source paths mapped relative to the
/// repository root, so the path tag reads "src/io/Console.cpp" on every machine.
/// A record raised inside a public header is compiled into the program that
/// includes it, under whatever path that program found the header; its tag is
/// cut to start at the "include/nqs/" the headers live in, so that it reads
/// "include/nqs/Vec3.h" there too.

#include "nqs/Log.h"
#include "nqs/NQS.h"
#include "nqs/Str.h"

/// Raises a `Log` of `logType` with code `logCode` and message `logMsg` (any
/// text a `Str_8` is made from), tagged "NQS", `__FILE__` (as
/// `internal::SourceTag` gives it), `__func__` and `__LINE__`. The caller then
/// returns its neutral value.
#define NQS_RAISE(logType, logCode, logMsg) NQS_RAISE_AS(__func__, logType, logCode, logMsg)

/// `NQS_RAISE` with the function tag `funcName`: for a routine that does the
/// work of several entry points, whose records name the entry point it serves.
#define NQS_RAISE_AS(funcName, logType, logCode, logMsg)                                                       \
	::nqs::Log::Raise(::nqs::Log((logType),                                                                    \
		{::nqs::Str_8(::nqs::GetAcronym_8()), ::nqs::Str_8(::nqs::internal::SourceTag(__FILE__)),              \
			::nqs::Str_8(funcName), ::nqs::Str_8::FromNum((::nqs::UInt_32)__LINE__)},                          \
		(logCode), ::nqs::Str_8(logMsg)))

namespace nqs
{
	namespace internal
	{
		/// The source path tag of `file`: from its last path component
		/// "include/nqs/" on when it has one (a public header, wherever it was
		/// included from), else `file` as it is. Worked out while compiling.
		consteval const Char_8* SourceTag(const Char_8* file)
		{
			constexpr Char_8 headers[] = "include/nqs/";
			const Char_8* tag = file;
			for (const Char_8* at = file; *at; ++at)
			{
				if (at != file && at[-1] != '/')
					continue;
				UInt_64 i = 0;
				while (headers[i] && at[i] == headers[i])
					++i;
				if (!headers[i])
					tag = at;
			}
			return tag;
		}
	}

	/// The message of a failed platform call: `text`, the error number in
	/// decimal and ".", as in `ErrnoMsg("Failed to seek with error #", errno)`.
	inline Str_8 ErrnoMsg(const Char_8* text, SInt_32 error)
	{
		return text + Str_8::FromNum(error) + ".";
	}
}
