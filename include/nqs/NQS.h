#pragma once

/// \file
/// The library's own identity, and its start-up and shutdown with the
/// identity of the program that runs it.

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/Version.h"

namespace nqs
{
	///@{
	/// "Nadir Quell Suite", as constant zero-terminated text in each width.
	const Char_8* GetName_8();
	const Char_16* GetName_16();
	const Char_32* GetName_32();
	///@}

	///@{
	/// "NQS": the first tag of every record the library raises.
	const Char_8* GetAcronym_8();
	const Char_16* GetAcronym_16();
	const Char_32* GetAcronym_32();
	///@}

	///@{
	/// "Release": the kind of this build.
	const Char_8* GetVersionId_8();
	const Char_16* GetVersionId_16();
	const Char_32* GetVersionId_32();
	///@}

	/// The library's version, 1.2.0.
	Version GetVersion();

	/// Start-up, called once at the beginning of `main`: keeps the program's
	/// name and version, attaches the console, registers the built-in codecs and
	/// starts the garbage collector thread.
	void Initialize(Str_8 appName, Str_8 appVerId, const Version& appVer);

	/// Shutdown, called once at the end of `main`: stops the garbage collector
	/// (deleting every object it still lists) and hands the log's archive to its
	/// output callback, which by default writes "Logs.txt". The console stays
	/// attached and the codecs registered.
	void Uninitialize();

	///@{
	/// The program's identity as given to `Initialize`, as copies: empty texts
	/// and 0.0.0 before it.
	Str_8 GetAppName_8();
	Str_8 GetAppVersionId_8();
	Version GetAppVersion();
	///@}
}
