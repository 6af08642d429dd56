/*
 * Exercises the log's default output, which writes an array of records to Logs.txt in the current
 * directory. All tests but the last call Log::DefaultOutputCb directly; the last goes through
 * Log::Raise and Log::OnExit. Expected content is built from the records' own ToStr, so the line
 * format itself is not pinned here. Several tests put a link, a pipe or a size limit in the way
 * and then inspect the error records raised by the write.
 */
#include "nqs/Log.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace nqs;
using namespace nqs_test;

namespace
{
	std::string T(const Str_8& text)
	{
		return text.Size() ? std::string((const Char_8*)text, text.Size()) : std::string();
	}

	Log Record(LogType type, const char* function, UInt_64 code, const std::string& msg)
	{
		return Log(type, {Str_8("NQS"), Str_8("tests/LogFile_test.cpp"), Str_8(function), Str_8("1")}, code,
			Str_8(msg.data(), msg.size()));
	}

	// The expected file: each record's own text form and a line feed.
	std::string Lines(const Array<Log>& logs)
	{
		std::string text;
		for (UInt_64 i = 0; i < logs.Size(); ++i)
			text += T(logs[i].ToStr()) + "\n";
		return text;
	}

	// Each test runs in a fresh temporary directory, the current one, where
	// the log file is written, and sees the error records raised meanwhile.
	using LogFileTest = ScratchDirTest;

	TEST_F(LogFileTest, TheArchiveIsWrittenOneRecordALine)
	{
		static const struct
		{
			std::vector<Log> logs;
			const char* why;
		} cases[] = {
			{{Record(ERR, "Open", 0, "first"), Record(WARN, "Send", 7, "second")}, "two records in order"},
			{{Log(INFO, {}, 3, Str_8("no tags"))}, "a record without tags"},
			{{Record(ERR, "Read", 1, "")}, "an empty message"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			// Each case starts without a file, so its content can only come from this call.
			std::filesystem::remove("Logs.txt");
			Array<Log> logs(c.logs.data(), c.logs.size());
			Log::DefaultOutputCb(logs);
			EXPECT_EQ(Get("Logs.txt"), Lines(logs));
		}
		EXPECT_TRUE(Seen().empty());
	}

	TEST_F(LogFileTest, AShorterSecondRunLeavesNoTail)
	{
		// The first text is over 300 bytes and the second far shorter, so overwriting without
		// truncation would leave old bytes at the end.
		Array<Log> first = {Record(ERR, "Write", 0, std::string(300, 'a')), Record(ERR, "Write", 0, "long"),
			Record(WARN, "Resolve", 2, "longer still")};
		Array<Log> second = {Record(INFO, "Main", 0, "short")};
		Log::DefaultOutputCb(first);
		ASSERT_EQ(Get("Logs.txt"), Lines(first));
		Log::DefaultOutputCb(second);
		EXPECT_EQ(Get("Logs.txt"), Lines(second));
		EXPECT_EQ(std::filesystem::file_size("Logs.txt"), Lines(second).size());
	}

	TEST_F(LogFileTest, AnEmptyArchiveLeavesTheFileUntouched)
	{
		const std::string previous = "<Error>[earlier run](0): kept\n";
		Put("Logs.txt", previous);
		Log::DefaultOutputCb(Array<Log>());
		EXPECT_EQ(Get("Logs.txt"), previous);
		EXPECT_TRUE(Seen().empty());
	}

	TEST_F(LogFileTest, ACreatedLogFileIsPrivateToItsOwner)
	{
		// A umask can hide mode bits the library asked for: 0666 under 022 would become 0644. With
		// 0 the file shows the requested mode.
		mode_t old = ::umask(0);
		Log::DefaultOutputCb(Array<Log>({Record(ERR, "Open", 0, "private")}));
		::umask(old);
		struct stat info;
		ASSERT_EQ(::stat("Logs.txt", &info), 0);
		EXPECT_EQ(info.st_mode & 07777, 0600u);
	}

	TEST_F(LogFileTest, ASymbolicLinkInItsPlaceIsRefused)
	{
		static const struct
		{
			bool targetExists;
			const char* why;
		} cases[] = {{true, "a link to a file another user owns"}, {false, "a dangling link that would create its target"}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			// Records from the previous case would otherwise count towards the size check below.
			Seen().clear();
			std::filesystem::remove("target.txt");
			// This removes the link itself, not its target, and does nothing when the name is
			// absent.
			std::filesystem::remove("Logs.txt");
			if (c.targetExists)
				Put("target.txt", "not the log's to change");
			std::filesystem::create_symlink("target.txt", "Logs.txt");
			Log::DefaultOutputCb(Array<Log>({Record(ERR, "Open", 0, "would overwrite")}));
			// For the dangling link, this shows that the open did not create a file through it.
			EXPECT_EQ(std::filesystem::exists("target.txt"), c.targetExists);
			if (c.targetExists)
			{
				EXPECT_EQ(Get("target.txt"), "not the log's to change");
			}
			EXPECT_TRUE(std::filesystem::is_symlink("Logs.txt"));
			ASSERT_EQ(Seen().size(), 1u);
			const Log& error = Seen()[0];
			EXPECT_EQ(error.GetType(), ERR);
			EXPECT_EQ(error.GetCode(), 1u);
			// ELOOP is what open reports when O_NOFOLLOW meets a symbolic link.
			EXPECT_EQ(T(error.GetMsg()), std::strerror(ELOOP));
			EXPECT_TRUE(error.HasTags({Str_8("NQS"), Str_8("src/io/File_UNX.cpp"), Str_8("File")}));
		}
	}

	// A named pipe in the log's place must neither hold the program up at exit
	// nor receive the records: with a reader waiting on it, a plain open would
	// hand them over, and with none it would block for ever.
	TEST_F(LogFileTest, ANamedPipeInItsPlaceIsRefusedWithoutWaiting)
	{
		ASSERT_EQ(::mkfifo("Logs.txt", 0600), 0);
		// Without O_NONBLOCK this open would itself wait for a writer. With a reader present, a
		// non-blocking open for writing succeeds too, so only a check of the file type can refuse
		// the pipe.
		int reader = ::open("Logs.txt", O_RDONLY | O_NONBLOCK);
		ASSERT_NE(reader, -1);
		Log::DefaultOutputCb(Array<Log>({Record(ERR, "Open", 0, "must not leave")}));
		char byte;
		// Zero means the pipe is empty and no writer still holds it open; a delivered byte would
		// give 1.
		EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing reached the pipe";
		::close(reader);
		ASSERT_EQ(Seen().size(), 1u);
		EXPECT_EQ(Seen()[0].GetCode(), 1u);
		EXPECT_EQ(T(Seen()[0].GetMsg()), "File at filepath, \"Logs.txt\" is not a regular file.");
		EXPECT_TRUE(Seen()[0].HasTags({Str_8("NQS"), Str_8("src/io/File_UNX.cpp"), Str_8("File")}));
	}

	TEST_F(LogFileTest, AWriteCutShortLeavesOnlyTheNewText)
	{
		struct rlimit old;
		ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
		const rlim_t limit = 40;
		if (old.rlim_max < limit)
			GTEST_SKIP() << "file size limit too small";
		// The old bytes reach far past the 40 the new run may write, and must be in place before
		// the limit applies.
		Put("Logs.txt", std::string(200, 'o'));
		Array<Log> logs = {Record(ERR, "Write", 0, std::string(100, 'n'))};
		// Exceeding the limit sends SIGXFSZ, which ends the process by default. When it is
		// ignored, the write fails with an error instead.
		auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
		// Only the soft limit drops, because an unprivileged process could not raise a lowered
		// hard limit again.
		struct rlimit cut = {limit, old.rlim_max};
		ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
		Log::DefaultOutputCb(logs);
		::setrlimit(RLIMIT_FSIZE, &old);
		std::signal(SIGXFSZ, oldHandler);
		// No byte of the earlier run survives behind the part that was written.
		EXPECT_EQ(Get("Logs.txt"), Lines(logs).substr(0, limit));
		// The second record gives the bytes written against the full size, here 40 out of the
		// length of the whole text.
		ASSERT_EQ(Seen().size(), 2u);
		EXPECT_EQ(T(Seen()[1].GetMsg()), "Failed to write all data (" + std::to_string(limit) + "/" + std::to_string(Lines(logs).size()) + ").");
	}

	TEST_F(LogFileTest, ShutdownWritesTheRecordsRaisedBefore)
	{
		Log::EnableImmediateMode(false);
		Log a = Record(ERR, "Connect", 0, "first failure");
		Log b = Record(WARN, "Receive", 0, "second failure");
		Log::Raise(a);
		Log::Raise(b);
		// Logs.txt appears only if OnExit reaches the default callback, so no other callback may
		// be set by then.
		Log::OnExit();
		// The archive may hold records of earlier tests in this process; these two come last.
		std::string expected = Lines(Array<Log>({a, b}));
		std::string text = Get("Logs.txt");
		// With a shorter text the subtraction below would wrap around and substr would throw.
		ASSERT_GE(text.size(), expected.size());
		EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
	}
}
