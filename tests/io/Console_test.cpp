#include "nqs/io/Console.h"
#include "nqs/Log.h"
#include "nqs/Raise.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nqs;

namespace
{
	using Bytes = std::vector<unsigned char>;

	std::string Text(const Str_8& str)
	{
		return std::string(str.Size() ? (const char*)str : "", str.Size());
	}

	template<typename T>
	Bytes BytesOf(const Str<T>& str)
	{
		return Bytes(str.ToBytes(), str.ToBytes() + str.Size(true));
	}

	// The in-memory bytes of wide text, little-endian 4 bytes a character.
	Bytes WideBytes(std::initializer_list<UInt_32> chars)
	{
		Bytes bytes;
		for (UInt_32 c : chars)
			for (int i = 0; i < 4; ++i)
				bytes.push_back((unsigned char)(c >> (8 * i)));
		return bytes;
	}

	void WriteFd(int fd, const void* data, size_t size)
	{
		const char* p = (const char*)data;
		while (size)
		{
			ssize_t n = ::write(fd, p, size);
			ASSERT_GT(n, 0) << "errno " << errno;
			p += n;
			size -= (size_t)n;
		}
	}

	// Keeps a test's own descriptors clear of 0, 1 and 2, which the test points
	// elsewhere for a while (and which may be closed when the program starts).
	int AboveStandard(int fd)
	{
		if (fd < 0 || fd > 2)
			return fd;
		int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
		::close(fd);
		return high;
	}

	bool MakePipe(int fds[2])
	{
		if (::pipe2(fds, O_CLOEXEC) != 0)
			return false;
		fds[0] = AboveStandard(fds[0]);
		fds[1] = AboveStandard(fds[1]);
		return fds[0] >= 0 && fds[1] >= 0;
	}


	// Every test works on descriptors of its own: fds 0 and 1 are pointed at
	// what the test chose only while `Attach` opens "/dev/stdout" and
	// "/dev/stdin", then put back, so the console's handles reach the test's
	// pipes and the test program's own output stays where it was.
	class ConsoleTest : public ::testing::Test
	{
	protected:
		int in[2] = {-1, -1};   // the test writes in[1]; the console reads
		int out[2] = {-1, -1};  // the console writes; the test reads out[0]

		// The records raised while a test runs, in order, in `nqs_test::Seen()`.
		std::optional<nqs_test::Collecting> collecting;

		void SetUp() override
		{
			collecting.emplace();
			ASSERT_FALSE(Console::CanWrite());
			ASSERT_FALSE(Console::CanRead());
		}

		void TearDown() override
		{
			Console::Free();
			for (int* fd : {&in[0], &in[1], &out[0], &out[1]})
				CloseFd(*fd);
			collecting.reset();
		}

		static void CloseFd(int& fd)
		{
			if (fd >= 0)
				::close(fd);
			fd = -1;
		}

		// Points fd 0 at `inFd` and fd 1 at `outFd` (-1 closes them) while
		// `Attach` runs, then restores both.
		static void AttachTo(int inFd, int outFd)
		{
			std::fflush(stdout);
			std::fflush(stderr);
			int saved0 = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
			int saved1 = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
			ASSERT_GE(saved1, 0);
			Redirect(0, inFd);
			Redirect(1, outFd);
			Console::Attach();
			Redirect(0, saved0);
			Redirect(1, saved1);
			if (saved0 >= 0)
				::close(saved0);
			::close(saved1);
		}

		static void Redirect(int target, int source)
		{
			if (source < 0)
				::close(target);
			else
				::dup2(source, target);
		}

		void AttachToPipes()
		{
			ASSERT_TRUE(MakePipe(in));
			ASSERT_TRUE(MakePipe(out));
			AttachTo(in[0], out[1]);
			// The console holds descriptors of its own now; only the test's read end
			// and write end stay open here, so closing in[1] is end of input.
			CloseFd(in[0]);
			CloseFd(out[1]);
			ASSERT_TRUE(Console::CanWrite());
			ASSERT_TRUE(Console::CanRead());
		}

		// What the console has written so far, without waiting for more.
		Bytes Written()
		{
			Bytes result;
			int flags = ::fcntl(out[0], F_GETFL);
			::fcntl(out[0], F_SETFL, flags | O_NONBLOCK);
			unsigned char buffer[4096];
			ssize_t n;
			while ((n = ::read(out[0], buffer, sizeof(buffer))) > 0)
				result.insert(result.end(), buffer, buffer + n);
			::fcntl(out[0], F_SETFL, flags);
			return result;
		}

		void Feed(const std::string& text)
		{
			WriteFd(in[1], text.data(), text.size());
		}

		void EndInput()
		{
			CloseFd(in[1]);
		}

		// Bytes waiting in the input pipe, not yet read by the console.
		int Unread()
		{
			int count = -1;
			::ioctl(in[1] >= 0 ? in[1] : in[0], FIONREAD, &count);
			return count;
		}
	};

	// A directory opens read-only but fails every read (EISDIR), and refuses to
	// open for writing, which leaves the console's output handle at -1 (EBADF).
	class FailingConsoleTest : public ConsoleTest
	{
	protected:
		int dir = -1;

		void SetUp() override
		{
			ConsoleTest::SetUp();
			dir = AboveStandard(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
			ASSERT_GE(dir, 0);
		}

		void TearDown() override
		{
			ConsoleTest::TearDown();
			CloseFd(dir);
		}
	};

	bool IsDecimal(const std::string& text)
	{
		if (text.empty() || text[0] == '0')
			return false;
		for (char c : text)
			if (c < '0' || c > '9')
				return false;
		return true;
	}

	void ExpectConsoleRecord(const Log& log, const char* function, const std::string& msg)
	{
		EXPECT_EQ(log.GetType(), ERR);
		EXPECT_EQ(log.GetCode(), 0u);
		EXPECT_EQ(Text(log.GetMsg()), msg);
		ASSERT_EQ(log.GetTags().Size(), 4u);
		EXPECT_EQ(Text(log.GetTags()[0]), "NQS");
		EXPECT_EQ(Text(log.GetTags()[1]), "src/io/Console.cpp");
		EXPECT_EQ(Text(log.GetTags()[2]), function);
		EXPECT_TRUE(IsDecimal(Text(log.GetTags()[3]))) << Text(log.GetTags()[3]);
	}
}

TEST_F(ConsoleTest, CanWriteAndReadOnlyWhileAttached)
{
	EXPECT_FALSE(Console::CanWrite());
	EXPECT_FALSE(Console::CanRead());
	AttachToPipes();
	EXPECT_TRUE(Console::CanWrite());
	EXPECT_TRUE(Console::CanRead());
	Console::Free();
	EXPECT_FALSE(Console::CanWrite());
	EXPECT_FALSE(Console::CanRead());
	EXPECT_TRUE(nqs_test::Seen().empty());  // closes that succeed report nothing
	EXPECT_TRUE(Console::Create());
}

namespace
{
	int OpenDescriptors()
	{
		int count = 0;
		for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
			++count;
		return count;
	}
}

// Attaching again (a second start-up, say) replaces the console's own copies:
// the earlier ones are closed, not leaked.
TEST_F(ConsoleTest, AttachAgainReleasesTheEarlierCopies)
{
	ASSERT_TRUE(MakePipe(in));
	ASSERT_TRUE(MakePipe(out));
	int before = OpenDescriptors();
	for (int i = 0; i < 3; ++i)
		AttachTo(in[0], out[1]);
	EXPECT_EQ(OpenDescriptors(), before + 2) << "one copy of each end, however often attached";
	Console::Write_8("ok", false);
	EXPECT_EQ(Written(), (Bytes{'o', 'k'}));
	Console::Free();
	EXPECT_EQ(OpenDescriptors(), before);
	EXPECT_TRUE(nqs_test::Seen().empty());
}

TEST_F(ConsoleTest, UnattachedReadsGiveEmptyText)
{
	Str_8 line = Console::Read_8(1024);
	EXPECT_EQ(line.Size(), 0u);
	EXPECT_NE((const char*)line, nullptr);  // the empty text, not the null state
	EXPECT_EQ(Console::Read_16(1024).Size(), 0u);
	EXPECT_EQ(Console::Read_32(1024).Size(), 0u);
	EXPECT_TRUE(nqs_test::Seen().empty());
}

TEST_F(ConsoleTest, FreeWhenUnattachedLeavesStandardInputOpen)
{
	int probe[2];
	ASSERT_TRUE(MakePipe(probe));
	std::fflush(stdout);
	int saved0 = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
	::dup2(probe[0], 0);
	Console::Free();
	Console::Free();
	bool stillOpen = ::fcntl(0, F_GETFD) != -1;
	if (saved0 >= 0)
	{
		::dup2(saved0, 0);
		::close(saved0);
	}
	::close(probe[0]);
	::close(probe[1]);
	EXPECT_TRUE(stillOpen);
	EXPECT_TRUE(nqs_test::Seen().empty());
}

TEST_F(ConsoleTest, WriteSendsTheTextAndAnOptionalLineFeed)
{
	AttachToPipes();
	static const struct
	{
		const char* text;
		bool newLine;
		const char* sent;
	} cases[] = {
		{"abc", true, "abc\n"},
		{"abc", false, "abc"},
		{"", false, ""},  // nothing at all is sent
		{"", true, "\n"},
		{"fe80::1", true, "fe80::1\n"},
	};
	for (const auto& c : cases)
	{
		Str_8 text(c.text);
		Console::Write_8(text, c.newLine);
		Bytes written = Written();
		EXPECT_EQ(std::string(written.begin(), written.end()), c.sent) << c.text << " " << c.newLine;
		EXPECT_EQ(Text(text), c.text);  // the caller's string is untouched
	}
	Console::Write_8(Str_8(), false);  // the null state is empty too
	EXPECT_TRUE(Written().empty());
	EXPECT_TRUE(nqs_test::Seen().empty());
}

TEST_F(ConsoleTest, WideWritesSendTheInMemoryCharacters)
{
	AttachToPipes();
	Console::Write_32(U"a\u00e9", true);
	EXPECT_EQ(Written(), WideBytes({'a', 0xE9, 10}));
	Console::Write_32(U"\U0001F600", false);
	EXPECT_EQ(Written(), WideBytes({0x1F600}));
	Console::Write_16(L"xy", true);
	EXPECT_EQ(Written(), WideBytes({'x', 'y', 10}));
	Console::Write_16(L"", false);
	EXPECT_TRUE(Written().empty());
	EXPECT_TRUE(nqs_test::Seen().empty());
}

TEST_F(ConsoleTest, ClearSendsElevenBytesEndingInZero)
{
	AttachToPipes();
	Console::Clear();
	EXPECT_EQ(Written(), (Bytes{0x1B, 0x5B, 0x32, 0x4A, 0x1B, 0x5B, 0x31, 0x3B, 0x31, 0x48, 0x00}));
}

TEST_F(ConsoleTest, TitleSequenceWrapsTheTitle)
{
	AttachToPipes();
	Console::SetTitle_8("x");
	EXPECT_EQ(Written(), (Bytes{0x1B, ']', '0', ';', 'x', 0x07}));
	Console::SetTitle_8("");
	EXPECT_EQ(Written(), (Bytes{0x1B, ']', '0', ';', 0x07}));
	Console::SetTitle_16(L"x");
	EXPECT_EQ(Written(), WideBytes({0x1B, ']', '0', ';', 'x', 0x07}));
	Console::SetTitle_32(U"\u00e9t");
	EXPECT_EQ(Written(), WideBytes({0x1B, ']', '0', ';', 0xE9, 't', 0x07}));
	EXPECT_TRUE(nqs_test::Seen().empty());
	EXPECT_EQ(Console::GetTitle_8().Size(), 0u);
	EXPECT_EQ((const char*)Console::GetTitle_8(), nullptr);
	EXPECT_EQ((const wchar_t*)Console::GetTitle_16(), nullptr);
	EXPECT_EQ((const char32_t*)Console::GetTitle_32(), nullptr);
}

namespace
{
	void Interrupted(int)
	{
	}
}

// A blocking pipe write returns early when a signal arrives after some bytes
// have gone, and fails with EINTR when none had: a reader that signals the
// writer after every read it makes brings both about over a one-page pipe.
TEST_F(ConsoleTest, PartialAndInterruptedWritesSendEveryByteOnce)
{
	AttachToPipes();
	ASSERT_GT(::fcntl(out[0], F_SETPIPE_SZ, 4096), 0);

	struct sigaction action = {}, old = {};
	action.sa_handler = Interrupted;  // no SA_RESTART: the write really returns
	sigemptyset(&action.sa_mask);
	ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);

	constexpr UInt_64 SIZE = 1 << 20;
	Str_8 text(SIZE);
	for (UInt_64 i = 0; i < SIZE; ++i)
		text[i] = (char)('a' + (i * 7 + i / 4096) % 26);  // no two pages alike

	pthread_t writer = ::pthread_self();
	std::atomic<bool> stop{false};
	Bytes received;
	std::thread reader([&] {
		unsigned char buffer[1000];
		ssize_t n;
		while ((n = ::read(out[0], buffer, sizeof(buffer))) > 0 || (n == -1 && errno == EINTR))
		{
			if (n > 0)
				received.insert(received.end(), buffer, buffer + n);
			if (!stop.load())
				::pthread_kill(writer, SIGUSR1);
		}
	});
	Console::Write_8(text, true);
	stop = true;
	Console::Free();  // the last write end: the reader sees the end
	reader.join();
	::sigaction(SIGUSR1, &old, nullptr);

	EXPECT_TRUE(nqs_test::Seen().empty()) << nqs_test::SeenText();
	ASSERT_EQ(received.size(), SIZE + 1);
	EXPECT_TRUE(std::equal(received.begin(), received.end() - 1, text.ToBytes()));
	EXPECT_EQ(received.back(), '\n');
}

TEST_F(ConsoleTest, ReadGivesOneLineWithoutItsFeed)
{
	const std::string longLine(3000, 'q');
	static const struct
	{
		std::string input;
		bool end;  // close the input after it
		UInt_64 bufferSize;
		std::string line;
	} cases[] = {
		{"fe80::1\n", false, 1024, "fe80::1"},
		{longLine + "\n", false, 1024, longLine},  // three reads of at most 1024
		{"\n", false, 1024, ""},
		{"one\ntwo\n", false, 1024, "one"},       // lines that come in one read are still taken one a call
		{"ab\n", false, 1, "ab"},                 // a byte a read
		{"ab\n", false, 0, "ab"},                 // a zero size still reads a byte at a time
		{"abc\n", false, ULLONG_MAX, "abc"},      // a huge size is not allocated as asked
		{"partial", true, 1024, "partial"},       // end of input: no feed to strip
		{"", true, 1024, ""},
		{std::string("a\0b\n", 4), false, 1024, std::string("a\0b", 3)},
	};
	for (const auto& c : cases)
	{
		AttachToPipes();
		Feed(c.input);
		if (c.end)
			EndInput();
		Str_8 line = Console::Read_8(c.bufferSize);
		EXPECT_EQ(Text(line), c.line) << "input of " << c.input.size() << " bytes, buffer " << c.bufferSize;
		Console::Free();
		CloseFd(in[1]);
		CloseFd(out[0]);
	}
	EXPECT_TRUE(nqs_test::Seen().empty());
}

TEST_F(ConsoleTest, ReadStopsAtTheFirstFeedAndKeepsTheRestForTheNextCall)
{
	AttachToPipes();
	// 4005 bytes: the first line's feed falls inside the fourth read, whose
	// remainder is the next line.
	std::string first(3999, 'z');
	Feed(first + "\nnext\n");
	EXPECT_EQ(Text(Console::Read_8(1024)), first);
	EXPECT_EQ(Text(Console::Read_8(1024)), "next");
	Feed("x\n");
	EXPECT_EQ(Text(Console::Read_8(4000)), "x");
	EXPECT_EQ(Unread(), 0);
}

TEST_F(ConsoleTest, AnswersPipedInTogetherComeBackOneACall)
{
	AttachToPipes();
	Feed("::1\n7\n2\nrest");
	EndInput();
	EXPECT_EQ(Text(Console::Read_8(1024)), "::1");
	EXPECT_EQ(Text(Console::Read_8(1024)), "7");
	EXPECT_EQ(Text(Console::Read_8(1024)), "2");
	EXPECT_EQ(Text(Console::Read_8(1024)), "rest");
	EXPECT_EQ(Text(Console::Read_8(1024)), "");
	Console::Free();

	// What was held back belongs to that input: a new one starts afresh.
	AttachToPipes();
	Feed("a\nb\n");
	EXPECT_EQ(Text(Console::Read_8(1024)), "a");
	Console::Free();
	AttachToPipes();
	Feed("c\n");
	EXPECT_EQ(Text(Console::Read_8(1024)), "c");
	EXPECT_TRUE(nqs_test::Seen().empty());
}

namespace
{
	// Bytes of wide text fed in two parts; the second goes only once the console
	// has taken the first, so a character can be split across two reads.
	struct SplitCase
	{
		UInt_64 bufferSize;
		size_t firstPart;  // bytes in the first read
	};

	const SplitCase splitCases[] = {
		{1024, 2},   // half a character, then the rest
		{1024, 6},   // one and a half characters
		{1, 2},      // a one-character buffer carries the half over
		{1, 3},
		{2, 5},
		{1024, 12},  // whole characters: no split at all
	};
}

TEST_F(ConsoleTest, WideReadKeepsTheFeedAndJoinsSplitCharacters)
{
	for (bool wide16 : {false, true})
		for (const SplitCase& c : splitCases)
		{
			AttachToPipes();
			Bytes bytes = WideBytes({'a', 0x1F600, 'b', 10});
			WriteFd(in[1], bytes.data(), c.firstPart);
			std::thread feeder([&] {
				while (Unread() != 0)
					sched_yield();
				WriteFd(in[1], bytes.data() + c.firstPart, bytes.size() - c.firstPart);
			});
			Bytes got = wide16 ? BytesOf(Console::Read_16(c.bufferSize)) : BytesOf(Console::Read_32(c.bufferSize));
			feeder.join();
			EXPECT_EQ(got, bytes) << (wide16 ? "Read_16" : "Read_32") << " buffer " << c.bufferSize << " first " << c.firstPart;
			Console::Free();
			CloseFd(in[1]);
			CloseFd(out[0]);
		}
	EXPECT_TRUE(nqs_test::Seen().empty());
}

TEST_F(ConsoleTest, WideReadAtEndOfInputKeepsWholeCharacters)
{
	static const struct
	{
		Bytes input;
		Bytes line;
	} cases[] = {
		{WideBytes({'a', 'b'}), WideBytes({'a', 'b'})},
		{{}, {}},
		{{'a', 0, 0, 0, 'b', 0}, WideBytes({'a'})},  // a trailing half character is dropped
		{WideBytes({'a', 10, 'b'}), WideBytes({'a', 10})},  // the feed ends the line; the rest waits
	};
	for (const auto& c : cases)
	{
		AttachToPipes();
		WriteFd(in[1], c.input.data(), c.input.size());
		EndInput();
		EXPECT_EQ(BytesOf(Console::Read_32(1024)), c.line) << c.input.size() << " bytes";
		Console::Free();
		CloseFd(out[0]);
		AttachToPipes();
		WriteFd(in[1], c.input.data(), c.input.size());
		EndInput();
		EXPECT_EQ(BytesOf(Console::Read_16(3)), c.line) << c.input.size() << " bytes";
		Console::Free();
		CloseFd(out[0]);
	}
	EXPECT_TRUE(nqs_test::Seen().empty());
}

TEST_F(FailingConsoleTest, EveryFailureRaisesItsRecord)
{
	AttachTo(dir, dir);
	ASSERT_TRUE(Console::CanWrite());  // -1 is not 0: attached, but broken
	static const struct
	{
		const char* function;
		const char* text;
		int error;
		std::function<void()> call;
	} cases[] = {
		{"Write_8", "Failed to write to console with error #", EBADF, [] { Console::Write_8("abc", true); }},
		{"Write_8", "Failed to write to console with error #", EBADF, [] { Console::Write_8("abc", false); }},
		{"Write_16", "Failed to write to console with error #", EBADF, [] { Console::Write_16(L"abc", true); }},
		{"Write_32", "Failed to write to console with error #", EBADF, [] { Console::Write_32(U"abc", false); }},
		{"Clear", "Failed to clear console with error #", EBADF, [] { Console::Clear(); }},
		{"SetTitle_8", "Failed to set console title with error #", EBADF, [] { Console::SetTitle_8("t"); }},
		{"SetTitle_16", "Failed to set console title with error #", EBADF, [] { Console::SetTitle_16(L"t"); }},
		{"SetTitle_32", "Failed to set console title with error #", EBADF, [] { Console::SetTitle_32(U"t"); }},
		{"Read_8", "Failed to read from console with error #", EISDIR, [] { EXPECT_EQ(Console::Read_8(1024).Size(), 0u); }},
		{"Read_16", "Failed to read from console with error #", EISDIR, [] { EXPECT_EQ(Console::Read_16(1024).Size(), 0u); }},
		{"Read_32", "Failed to read from console with error #", EISDIR, [] { EXPECT_EQ(Console::Read_32(1024).Size(), 0u); }},
	};
	for (const auto& c : cases)
	{
		nqs_test::Seen().clear();
		c.call();
		ASSERT_EQ(nqs_test::Seen().size(), 1u) << c.function;  // one record, nothing retried
		ExpectConsoleRecord(nqs_test::Seen()[0], c.function, Text(ErrnoMsg(c.text, c.error)));
	}
	EXPECT_EQ(Text(nqs_test::Seen()[0].ToStr()).rfind("<Error>[NQS, src/io/Console.cpp, Read_32, ", 0), 0u);
}

TEST_F(FailingConsoleTest, WriteFailureReadsAsItsErrorNumber)
{
	AttachTo(dir, dir);
	Console::Write_8("abc", true);
	ASSERT_EQ(nqs_test::Seen().size(), 1u);
	EXPECT_EQ(Text(nqs_test::Seen()[0].GetMsg()), "Failed to write to console with error #9.");
	Log last = Log::GetLastLog();
	ExpectConsoleRecord(last, "Write_8", "Failed to write to console with error #9.");
}

TEST_F(FailingConsoleTest, FreeReportsFailedClosesAndStillDetaches)
{
	// Neither copy can be taken: fds 0 and 1 are both closed.
	AttachTo(-1, -1);
	ASSERT_TRUE(Console::CanRead());
	Console::Free();
	ASSERT_EQ(nqs_test::Seen().size(), 2u);
	ExpectConsoleRecord(nqs_test::Seen()[0], "Free", "Failed to free the console output with error #9.");
	ExpectConsoleRecord(nqs_test::Seen()[1], "Free", "Failed to free the console input with error #9.");
	EXPECT_FALSE(Console::CanWrite());
	EXPECT_FALSE(Console::CanRead());
}
