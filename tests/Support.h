#pragma once

// Small helpers shared by the test programs: ASCII text in any string width,
// whole files as std::string, and a fixture that runs each test in a fresh
// temporary directory while it collects every record raised.

#include "nqs/Log.h"
#include "nqs/Str.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

	/// Every record shown while a `ScratchDirTest` runs.
	inline std::vector<Log>& Seen()
	{
		static std::vector<Log> seen;
		return seen;
	}

	inline void Capture(const Log& log)
	{
		Seen().push_back(log);
	}

	/// Runs each test in a fresh temporary directory, the current one while it
	/// runs, with immediate mode on and every shown record kept in `Seen()`.
	class ScratchDirTest : public ::testing::Test
	{
	protected:
		std::filesystem::path dir;
		std::filesystem::path oldDir;

		void SetUp() override
		{
			char pattern[] = "/tmp/nqs_test_XXXXXX";
			ASSERT_NE(::mkdtemp(pattern), nullptr);
			dir = pattern;
			oldDir = std::filesystem::current_path();
			std::filesystem::current_path(dir);
			Log::SetRaisedCallback(Capture);
			Log::EnableImmediateMode(true);
			Log::GetLastLog();
			Seen().clear();
		}

		void TearDown() override
		{
			Log::EnableImmediateMode(false);
			Log::SetRaisedCallback(Log::DefaultRaisedCb);
			std::filesystem::current_path(oldDir);
			std::filesystem::remove_all(dir);
		}
	};
}
