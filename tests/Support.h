#pragma once

// Small helpers shared by the test programs: ASCII text in any string width,
// whole files as std::string, the one collector of the records a test raises,
// and a fixture that runs each test in a fresh temporary directory while it
// collects them.

#include "nqs/Log.h"
#include "nqs/Str.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace nqs_test
{
	using namespace nqs;

	/// The ASCII text `text` in the width `C`, zeros inside it included.
	template<typename C>
	Str<C> Widen(const std::string& text)
	{
		Str<C> result((UInt_64)text.size());
		for (std::size_t i = 0; i < text.size(); ++i)
			result[i] = (C)(unsigned char)text[i];
		return result;
	}

	/// Back to narrow text, for readable failures; every character keeps its low byte.
	template<typename C>
	std::string Narrow(const Str<C>& text)
	{
		std::string result;
		for (UInt_64 i = 0; i < text.Size(); ++i)
			result.push_back((char)((const C*)text)[i]);
		return result;
	}

	inline void Put(const std::string& path, const std::string& bytes)
	{
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out << bytes;
	}

	inline std::string Get(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream text;
		text << in.rdbuf();
		return text.str();
	}

	/// The folder of third-party samples: NQS_TESTDATA_DIR in the environment,
	/// when set, names it for a tree that is not beside it; else the one beside
	/// the repository. A test that needs it skips where it is absent.
	inline std::filesystem::path TestData()
	{
		const char* given = std::getenv("NQS_TESTDATA_DIR");
		return given && *given ? std::filesystem::path(given) : std::filesystem::path(NQS_TESTDATA_DIR);
	}

	/// Every record shown while a `Collecting` lives.
	inline std::vector<Log>& Seen()
	{
		static std::vector<Log> seen;
		return seen;
	}

	inline void Capture(const Log& log)
	{
		Seen().push_back(log);
	}

	/// The one way the tests collect records: while it lives, immediate mode
	/// shows every error and warning raised, and each is kept in `Seen()`
	/// (emptied first) instead of printed. The log's defaults come back after.
	class Collecting
	{
	public:
		Collecting()
		{
			Log::SetRaisedCallback(Capture);
			Log::EnableImmediateMode(true);
			Log::GetLastLog();
			Seen().clear();
		}

		~Collecting()
		{
			Log::EnableImmediateMode(false);
			Log::SetRaisedCallback(Log::DefaultRaisedCb);
		}

		Collecting(const Collecting&) = delete;
		Collecting& operator=(const Collecting&) = delete;
	};

	/// The text form of the `i`th record in `Seen()`, or "" past the last.
	inline std::string SeenText(std::size_t i = 0)
	{
		return i < Seen().size() ? std::string((const char*)Seen()[i].ToStr()) : std::string();
	}

	/// How many records in `Seen()` hold `text` in their text form.
	inline std::size_t CountSeen(const std::string& text)
	{
		std::size_t n = 0;
		for (std::size_t i = 0; i < Seen().size(); ++i)
			n += SeenText(i).find(text) != std::string::npos;
		return n;
	}

	/// Runs each test in a fresh temporary directory, the current one while it
	/// runs, `Collecting` the records it raises.
	class ScratchDirTest : public ::testing::Test
	{
	protected:
		std::filesystem::path dir;
		std::filesystem::path oldDir;
		std::optional<Collecting> collecting;

		void SetUp() override
		{
			char pattern[] = "/tmp/nqs_test_XXXXXX";
			ASSERT_NE(::mkdtemp(pattern), nullptr);
			dir = pattern;
			oldDir = std::filesystem::current_path();
			std::filesystem::current_path(dir);
			collecting.emplace();
		}

		void TearDown() override
		{
			collecting.reset();
			std::filesystem::current_path(oldDir);
			std::filesystem::remove_all(dir);
		}
	};
}
