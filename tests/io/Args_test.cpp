#include "nqs/io/Console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace nqs;

namespace
{
	// The test program started again as a child with chosen arguments: asked
	// through the environment, it reports what the library reads as its own
	// arguments on its standard output and ends before any test runs.
	constexpr const char* CHILD_VAR = "NQS_ARGS_CHILD";

	void Append(std::string& out, UInt_64 value)
	{
		out.append((const char*)&value, sizeof(value));
	}

	template<typename C>
	void Report(const Vector<Str<C>>& args, std::string& out)
	{
		Append(out, args.Stride());
		Append(out, args.Size());
		for (UInt_64 i = 0; i < args.Size(); ++i)
		{
			Append(out, args[i].Size());
			for (UInt_64 c = 0; c < args[i].Size(); ++c)
				Append(out, (UInt_64)(std::make_unsigned_t<C>)((const C*)args[i])[c]);
		}
	}

	int RunAsChild()
	{
		const char* request = std::getenv(CHILD_VAR);
		if (!request)
			return 0;
		int width = std::atoi(request);
		const char* colon = std::strchr(request, ':');
		UInt_64 bufferSize = colon ? std::strtoull(colon + 1, nullptr, 10) : 0;
		std::string out;
		if (width == 8)
			Report(Console::GetArgs_8(bufferSize), out);
		else if (width == 16)
			Report(Console::GetArgs_16(bufferSize), out);
		else
			Report(Console::GetArgs_32(bufferSize), out);
		size_t sent = 0;
		while (sent < out.size())
		{
			ssize_t n = ::write(1, out.data() + sent, out.size() - sent);
			if (n <= 0)
				::_exit(3);
			sent += (size_t)n;
		}
		::_exit(0);
	}

	[[maybe_unused]] const int childHook = RunAsChild();

	struct Seen
	{
		UInt_64 stride = 0;
		std::vector<std::u32string> args;
	};

	// Starts this program with exactly `argv` and reads back what it saw.
	::testing::AssertionResult RunChild(const std::vector<std::string>& argv, int width, UInt_64 bufferSize, Seen& seen)
	{
		std::string request = std::string(CHILD_VAR) + "=" + std::to_string(width) + ":" + std::to_string(bufferSize);
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		args.push_back(nullptr);
		std::vector<char*> env = {const_cast<char*>(request.c_str()), nullptr};
		int fds[2];
		if (::pipe(fds) == -1)
			return ::testing::AssertionFailure() << "pipe failed";
		pid_t pid = ::fork();
		if (pid == -1)
			return ::testing::AssertionFailure() << "fork failed";
		if (pid == 0)
		{
			::dup2(fds[1], 1);
			::close(fds[0]);
			::close(fds[1]);
			::execve("/proc/self/exe", args.data(), env.data());
			::_exit(127);
		}
		::close(fds[1]);
		std::string out;
		char buffer[4096];
		ssize_t n;
		while ((n = ::read(fds[0], buffer, sizeof(buffer))) > 0)
			out.append(buffer, (size_t)n);
		::close(fds[0]);
		int status = 0;
		::waitpid(pid, &status, 0);
		if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
			return ::testing::AssertionFailure() << "child ended with status " << status;

		size_t at = 0;
		auto take = [&](UInt_64& value) {
			if (out.size() - at < sizeof(value))
				return false;
			std::memcpy(&value, out.data() + at, sizeof(value));
			at += sizeof(value);
			return true;
		};
		UInt_64 count = 0;
		if (!take(seen.stride) || !take(count))
			return ::testing::AssertionFailure() << "short report";
		for (UInt_64 i = 0; i < count; ++i)
		{
			UInt_64 length = 0;
			if (!take(length))
				return ::testing::AssertionFailure() << "short report";
			std::u32string arg;
			for (UInt_64 c = 0; c < length; ++c)
			{
				UInt_64 unit = 0;
				if (!take(unit))
					return ::testing::AssertionFailure() << "short report";
				arg.push_back((char32_t)unit);
			}
			seen.args.push_back(arg);
		}
		return ::testing::AssertionSuccess();
	}

	std::u32string Bytes(const std::string& text)
	{
		std::u32string result;
		for (unsigned char c : text)
			result.push_back(c);
		return result;
	}

	TEST(Args, TheChildSeesTheArgumentsItWasStartedWith)
	{
		static const struct
		{
			std::vector<std::string> argv;
			UInt_64 bufferSize;
			std::vector<std::string> expected;
			const char* why;
		} cases[] = {
			{{"prog", "-v", ""}, 1024, {"prog", "-v", ""}, "an empty last argument"},
			{{"prog"}, 1024, {"prog"}, "the program's name alone"},
			{{"prog", "", "x"}, 1024, {"prog", "", "x"}, "an empty argument inside"},
			{{"prog", "abcdef"}, 8, {"prog", "ab"}, "the block is cut one byte before the buffer's end"},
			{{"prog", "x"}, 5, {"prog"}, "a buffer that holds the first argument and its zero"},
			{{"prog", "\xC3\xA9"}, 1024, {"prog", "\xC3\xA9"}, "UTF-8 bytes are kept as they are"},
			{{"prog"}, 0, {}, "no buffer, no arguments"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Seen seen;
			ASSERT_TRUE(RunChild(c.argv, 8, c.bufferSize, seen));
			EXPECT_EQ(seen.stride, 5u);
			ASSERT_EQ(seen.args.size(), c.expected.size());
			for (size_t i = 0; i < c.expected.size(); ++i)
				EXPECT_EQ(seen.args[i], Bytes(c.expected[i])) << i;
		}
	}

	TEST(Args, WideFormsDecodeEachArgumentFromUtf8)
	{
		static const struct
		{
			int width;
			std::vector<std::string> argv;
			UInt_64 bufferSize;
			std::vector<std::u32string> expected;
			const char* why;
		} cases[] = {
			{32, {"prog", "\xC3\xA9"}, 1024, {U"prog", U"\u00E9"}, "two bytes give one character"},
			{16, {"prog", "\xC3\xA9"}, 1024, {U"prog", U"\u00E9"}, "the same in the wide form"},
			{32, {"prog", "", "\xE2\x82\xAC"}, 1024, {U"prog", U"", U"\u20AC"}, "an empty argument stays empty"},
			{16, {"p", "\xF0\x9F\x98\x80"}, 1024, {U"p", {0xD83D, 0xDE00}}, "a surrogate pair in the wide form"},
			{32, {"prog", "\xC3\xA9z"}, 8, {U"prog", U"\u00E9"}, "a cut block decodes what is left"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Seen seen;
			ASSERT_TRUE(RunChild(c.argv, c.width, c.bufferSize, seen));
			EXPECT_EQ(seen.stride, 5u);
			EXPECT_EQ(seen.args, c.expected);
		}
	}
}
