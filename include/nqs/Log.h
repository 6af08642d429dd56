#pragma once

#include "nqs/Array.h"
#include "nqs/LogType.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

#include <initializer_list>

namespace nqs
{
	class Log;

	using LogRaisedCb = void (*)(const Log& log);
	using LogOutputCb = void (*)(const Array<Log>& logs);

	/// One event record (type, ordered tags, code, message) and, through its
	/// static members, the process-wide registry of records.
	///
	/// The registry holds the most recent record apart as the last log and
	/// archives the ones before it, oldest first; `SUCCESS` records are never
	/// archived. It owns its records until the process ends. Every member of the
	/// registry is safe to call from any thread: one lock serialises them, and the
	/// callbacks run under it, so records from several threads print whole.
	class Log
	{
	private:
		LogType type;
		Array<Str_8> tags;
		UInt_64 code;
		Str_8 msg;

	public:
		Log();
		Log(LogType type, const std::initializer_list<Str_8>& tags, UInt_64 code, Str_8 msg);
		Log(LogType type, Array<Str_8> tags, UInt_64 code, Str_8 msg);

		/// A moved-from record is left as an `INFO` record with no tags, code 0 and an empty message.
		Log(Log&& log) noexcept;
		Log(const Log& log);
		Log& operator=(Log&& log) noexcept;
		Log& operator=(const Log& log);

		LogType GetType() const;
		const Array<Str_8>& GetTags() const;
		UInt_64 GetCode() const;
		Str_8 GetMsg() const;

		/// True when any tag equals `tag`, ignoring ASCII letter case.
		bool HasTag(const Str_8& tag) const;

		/// True when the first n tags equal the n given ones in order, ignoring ASCII letter case.
		bool HasTags(const std::initializer_list<Str_8>& tags) const;
		bool HasTags(const Array<Str_8>& tags) const;

		/// At least one tag and a non-empty message.
		bool IsValid() const;

		/// "<Type>[tag, tag](code): message".
		Str_8 ToStr() const;

		/// Replaces the callback that shows raised records; null silences showing.
		static void SetRaisedCallback(LogRaisedCb newCb);

		/// Replaces the callback that receives the archive at exit; null silences it.
		static void SetOutputCallback(LogOutputCb newCb);

		/// Immediate mode shows errors and warnings as they are raised.
		static void EnableImmediateMode(bool enable);

		/// Shows `log` when it is an `INFO` record, or an error or warning in
		/// immediate mode; archives the pending record; keeps `log` as the new one.
		static void Raise(Log log);

		/// Takes the pending record, leaving a default `SUCCESS` record; the
		/// record taken is never archived.
		static Log GetLastLog();

		/// Archives the pending record and hands the whole archive to the output
		/// callback. The archive is kept.
		static void OnExit();

		/// Writes the record's text form and a line feed to the console.
		static void DefaultRaisedCb(const Log& log);

		/// Writes the archive to "Logs.txt" in the current directory.
		static void DefaultOutputCb(const Array<Log>& logs);
	};
}
