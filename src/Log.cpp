#include "nqs/Log.h"

#include "nqs/io/Console.h"

#include <mutex>

namespace nqs
{
	namespace
	{
		// The registry lives in one function-local static so that records raised
		// during other static initialisation find it built. The archive keeps
		// spare room that doubles as it fills, so raising N records costs O(N)
		// moves instead of one reallocation of the whole archive per record.
		struct Registry
		{
			std::recursive_mutex lock;
			LogRaisedCb raisedCb = Log::DefaultRaisedCb;
			LogOutputCb outputCb = Log::DefaultOutputCb;
			Array<Log> logs;
			UInt_64 count = 0;
			Log lastLog;
			bool immediate = false;
			// Set while raisedCb runs. A record raised by the showing itself (the
			// console write of an error failing, say) is kept but not shown again:
			// showing it would fail the same way and recurse without end.
			bool showing = false;

			void Archive(Log log)
			{
				if (count == logs.Size())
					logs.Resize(count ? count * 2 : 64);
				logs[count++] = std::move(log);
			}
		};

		Registry& GetRegistry()
		{
			static Registry registry;
			return registry;
		}

		const Char_8* TypeName(LogType type)
		{
			switch (type)
			{
				case SUCCESS: return "Success";
				case ERR: return "Error";
				case WARN: return "Warning";
				case INFO: return "Information";
			}
			return "Unknown";
		}

		bool SameTag(const Str_8& a, const Str_8& b)
		{
			return a.GetLower() == b.GetLower();
		}
	}

	Log::Log()
		: type(SUCCESS), code(0)
	{
	}

	Log::Log(LogType type, const std::initializer_list<Str_8>& tags, UInt_64 code, Str_8 msg)
		: type(type), tags(tags), code(code), msg(std::move(msg))
	{
	}

	Log::Log(LogType type, Array<Str_8> tags, UInt_64 code, Str_8 msg)
		: type(type), tags(std::move(tags)), code(code), msg(std::move(msg))
	{
	}

	Log::Log(Log&& log) noexcept
		: type(log.type), tags(std::move(log.tags)), code(log.code), msg(std::move(log.msg))
	{
		log.type = INFO;
		log.code = 0;
	}

	Log::Log(const Log& log) = default;

	Log& Log::operator=(Log&& log) noexcept
	{
		if (this == &log)
			return *this;
		type = log.type;
		tags = std::move(log.tags);
		code = log.code;
		msg = std::move(log.msg);
		log.type = INFO;
		log.code = 0;
		return *this;
	}

	Log& Log::operator=(const Log& log) = default;

	LogType Log::GetType() const
	{
		return type;
	}

	const Array<Str_8>& Log::GetTags() const
	{
		return tags;
	}

	UInt_64 Log::GetCode() const
	{
		return code;
	}

	Str_8 Log::GetMsg() const
	{
		return msg;
	}

	bool Log::HasTag(const Str_8& tag) const
	{
		for (UInt_64 i = 0; i < tags.Size(); ++i)
			if (SameTag(tags[i], tag))
				return true;
		return false;
	}

	bool Log::HasTags(const std::initializer_list<Str_8>& tags) const
	{
		if (tags.size() > this->tags.Size())
			return false;
		UInt_64 i = 0;
		for (const Str_8& tag : tags)
			if (!SameTag(this->tags[i++], tag))
				return false;
		return true;
	}

	bool Log::HasTags(const Array<Str_8>& tags) const
	{
		if (tags.Size() > this->tags.Size())
			return false;
		for (UInt_64 i = 0; i < tags.Size(); ++i)
			if (!SameTag(this->tags[i], tags[i]))
				return false;
		return true;
	}

	bool Log::IsValid() const
	{
		return tags.Size() && msg.Size();
	}

	Str_8 Log::ToStr() const
	{
		Str_8 result = "<";
		result += TypeName(type);
		result += ">[";
		for (UInt_64 i = 0; i < tags.Size(); ++i)
		{
			if (i)
				result += ", ";
			result += tags[i];
		}
		result += "](";
		result += code;
		result += "): ";
		result += msg;
		return result;
	}

	void Log::SetRaisedCallback(LogRaisedCb newCb)
	{
		Registry& reg = GetRegistry();
		std::lock_guard guard(reg.lock);
		reg.raisedCb = newCb;
	}

	void Log::SetOutputCallback(LogOutputCb newCb)
	{
		Registry& reg = GetRegistry();
		std::lock_guard guard(reg.lock);
		reg.outputCb = newCb;
	}

	void Log::EnableImmediateMode(bool enable)
	{
		Registry& reg = GetRegistry();
		std::lock_guard guard(reg.lock);
		reg.immediate = enable;
	}

	// The lock is recursive: a callback that fails (a console write, say) raises
	// its own record from inside Raise or OnExit on the same thread.
	void Log::Raise(Log log)
	{
		Registry& reg = GetRegistry();
		std::lock_guard guard(reg.lock);
		bool show = log.type == INFO || ((log.type == ERR || log.type == WARN) && reg.immediate);
		if (show && reg.raisedCb && !reg.showing)
		{
			reg.showing = true;
			reg.raisedCb(log);
			reg.showing = false;
		}
		if (reg.lastLog.type != SUCCESS)
			reg.Archive(std::move(reg.lastLog));
		reg.lastLog = std::move(log);
	}

	Log Log::GetLastLog()
	{
		Registry& reg = GetRegistry();
		std::lock_guard guard(reg.lock);
		Log result = std::move(reg.lastLog);
		reg.lastLog = Log();
		return result;
	}

	void Log::OnExit()
	{
		Registry& reg = GetRegistry();
		std::lock_guard guard(reg.lock);
		if (reg.lastLog.type != SUCCESS)
			reg.Archive(reg.lastLog);
		reg.lastLog = Log();
		if (!reg.outputCb)
			return;

		// The callback sees exactly the records present now, in order. Records it
		// raises itself (a failed write, say) are archived behind them.
		Array<Log> pass = std::move(reg.logs);
		pass.Resize(reg.count);
		reg.count = 0;
		reg.outputCb(pass);
		Array<Log> later = std::move(reg.logs);
		UInt_64 laterCount = reg.count;
		reg.logs = std::move(pass);
		reg.count = reg.logs.Size();
		for (UInt_64 i = 0; i < laterCount; ++i)
			reg.Archive(std::move(later[i]));
	}

	void Log::DefaultRaisedCb(const Log& log)
	{
		Console::Write_8(log.ToStr(), true);
	}
}
