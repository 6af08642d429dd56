#pragma once

#include "nqs/Array.h"
#include "nqs/LogType.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

#include <initializer_list>

namespace nqs
{
	class Log;

	/// Shows one record as it is raised (`Log::SetRaisedCallback`); runs under the registry's lock.
	using LogRaisedCb = void (*)(const Log& log);

	/// Receives every archived record, oldest first, at exit (`Log::SetOutputCallback`).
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
		/// The empty `SUCCESS` record: no tags, code 0, no message.
		Log();

		///@{
		/// A record of the given fields; the library's own records are made by
		/// `NQS_RAISE`, which supplies the four tags.
		Log(LogType type, const std::initializer_list<Str_8>& tags, UInt_64 code, Str_8 msg);
		Log(LogType type, Array<Str_8> tags, UInt_64 code, Str_8 msg);
		///@}

		///@{
		/// Copies are deep. A moved-from record is left as an `INFO` record with
		/// no tags, code 0 and an empty message.
		Log(Log&& log) noexcept;
		Log(const Log& log);
		Log& operator=(Log&& log) noexcept;
		Log& operator=(const Log& log);
		///@}

		///@{
		/// The record's fields. The tags are the record's own, valid while it
		/// lives; the message is a copy.
		LogType GetType() const;
		const Array<Str_8>& GetTags() const;
		UInt_64 GetCode() const;
		Str_8 GetMsg() const;
		///@}

		/// True when any tag equals `tag`, ignoring ASCII letter case.
		bool HasTag(const Str_8& tag) const;

		///@{
		/// True when the first n tags equal the n given ones in order, ignoring
		/// ASCII letter case; false when fewer than n are held, true for none given.
		bool HasTags(const std::initializer_list<Str_8>& tags) const;
		bool HasTags(const Array<Str_8>& tags) const;
		///@}

		/// At least one tag and a non-empty message.
		bool IsValid() const;

		/// "<Type>[tag, tag](code): message", the type as its word ("Error"), the
		/// tags separated by ", ".
		Str_8 ToStr() const;

		/// Replaces the callback that shows raised records; null silences showing.
		static void SetRaisedCallback(LogRaisedCb newCb);

		/// Replaces the callback that receives the archive at exit; null silences it.
		static void SetOutputCallback(LogOutputCb newCb);

		/// Immediate mode shows errors and warnings as they are raised.
		static void EnableImmediateMode(bool enable);

		/// Shows `log` when it is an `INFO` record, or an error or warning in
		/// immediate mode; archives the pending record unless it is `SUCCESS`;
		/// keeps `log` as the new pending one. A record raised while another is
		/// being shown (by a failing raised callback) is kept but not shown.
		static void Raise(Log log);

		/// Takes the pending record, leaving a default `SUCCESS` record; the
		/// record taken is never archived.
		static Log GetLastLog();

		/// Archives the pending record and hands the whole archive to the output
		/// callback; records the callback raises are archived after it. The
		/// archive is kept. Called by `Uninitialize`.
		static void OnExit();

		/// Writes the record's text form and a line feed to the console.
		static void DefaultRaisedCb(const Log& log);

		/// Writes the archive to "Logs.txt" in the current directory, one text
		/// form and a line feed per record, and cuts the file there so nothing of
		/// a longer earlier run remains. A symbolic link or anything but a regular
		/// file in its place is refused; a new file gets permission 0600; an
		/// empty archive leaves an existing file untouched.
		static void DefaultOutputCb(const Array<Log>& logs);
	};
}
