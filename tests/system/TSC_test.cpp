#include "nqs/json/Json.h"
#include "nqs/system/CPU.h"
#include "nqs/system/Thread.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nqs;
using nqs_test::Get;
using nqs_test::Narrow;
using nqs_test::Put;

namespace
{
	const char* const FILE_NAME = "TSC_Frequencies.json";

	std::string Manufacturer()
	{
		Char_8 text[13] = {};
		CPU::GetManufacturer(text);
		return text;
	}

	std::string Brand()
	{
		Char_8 text[49] = {};
		CPU::GetBrand(text);
		return text;
	}

	// A frequency as the file writes it: through a float, with up to 5 decimals.
	std::string Written(UInt_64 freq)
	{
		return Narrow(Str_8::FromNum((float)freq, 5));
	}

	// The file holding this processor's entry only.
	std::string Entry(const std::string& freq)
	{
		return "{\r\n\t\"" + Manufacturer() + "\": {\r\n\t\t\"" + Brand() + "\": " + freq + "\r\n\t}\r\n}";
	}

	double MonotonicSeconds()
	{
		timespec now;
		::clock_gettime(CLOCK_MONOTONIC, &now);
		return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
	}

	// Ticks per second over a fifth of a second of the monotonic clock.
	double ReferenceFreq()
	{
		double start = MonotonicSeconds();
		UInt_64 ticks = CPU::GetTSC();
		Thread::SleepFor(200);
		ticks = CPU::GetTSC() - ticks;
		return (double)ticks / (MonotonicSeconds() - start);
	}

	// Runs `body` in a child process of its own, in directory `dir`: the
	// frequency is cached once per process, so each case needs a fresh one.
	// The child hands back what `body` returns.
	class Child
	{
	private:
		pid_t pid = -1;
		int fd = -1;

	public:
		Child(const std::filesystem::path& dir, std::function<std::vector<UInt_64>()> body)
		{
			int fds[2];
			if (::pipe(fds) != 0)
				return;
			pid = ::fork();
			if (pid == 0)
			{
				::close(fds[0]);
				std::vector<UInt_64> values;
				if (::chdir(dir.c_str()) == 0)
					values = body();
				for (UInt_64 v : values)
					if (::write(fds[1], &v, sizeof(v)) != sizeof(v))
						break;
				::_exit(0);
			}
			::close(fds[1]);
			fd = fds[0];
		}

		Child(const Child&) = delete;
		Child& operator=(const Child&) = delete;

		std::vector<UInt_64> Results()
		{
			std::vector<UInt_64> values;
			UInt_64 v;
			while (fd >= 0 && ::read(fd, &v, sizeof(v)) == (ssize_t)sizeof(v))
				values.push_back(v);
			int status = 0;
			if (pid > 0)
				::waitpid(pid, &status, 0);
			EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
			if (fd >= 0)
				::close(fd);
			fd = -1;
			pid = -1;
			return values;
		}

		~Child()
		{
			if (pid > 0)
				Results();
		}
	};

	std::vector<UInt_64> Freq()
	{
		return {CPU::GetTSC_Freq()};
	}

	// Four threads asking for the frequency at once.
	std::vector<UInt_64> FreqFromFourThreads()
	{
		std::vector<UInt_64> values(4);
		std::vector<std::thread> threads;
		for (UInt_64& v : values)
			threads.emplace_back([&v] { v = CPU::GetTSC_Freq(); });
		for (std::thread& t : threads)
			t.join();
		return values;
	}

	class TSC_File : public nqs_test::ScratchDirTest
	{
	protected:
		std::filesystem::path CaseDir(const std::string& name, const std::string& contents)
		{
			std::filesystem::path caseDir = dir / name;
			std::filesystem::create_directory(caseDir);
			if (!contents.empty())
				Put((caseDir / FILE_NAME).string(), contents);
			return caseDir;
		}
	};
}

TEST(TSC, ReadingsComeFromOneInstructionOnTheProcessorThatAnswered)
{
	cpu_set_t one;
	CPU_ZERO(&one);
	int cpu = ::sched_getcpu();
	CPU_SET(cpu, &one);
	ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
	TSC before{}, after{};
	CPU::RDTSCP(&before);
	UInt_64 count = CPU::GetTSC();
	CPU::RDTSCP(&after);
	cpu_set_t all;
	CPU_ZERO(&all);
	for (int i = 0; i < CPU_SETSIZE; ++i)
		CPU_SET(i, &all);
	::sched_setaffinity(0, sizeof(all), &all);

	// Linux keeps the processor number in the low 12 bits of the auxiliary value.
	EXPECT_EQ(before.coreId & 0xFFF, (UInt_32)cpu);
	UInt_64 first = ((UInt_64)before.highCount << 32) | before.lowCount;
	UInt_64 last = ((UInt_64)after.highCount << 32) | after.lowCount;
	EXPECT_LE(first, count) << "the high half comes first";
	EXPECT_LE(count, last);
	EXPECT_LT(last - first, 1000000000u);
}

TEST_F(TSC_File, StoredFrequencyIsReadBackWithoutMeasuring)
{
	std::string others = "\t\"OtherVendor\": {\r\n\t\t\"Other CPU\": 1000\r\n\t},\r\n";
	struct Case
	{
		std::string stored;
		UInt_64 expected;
		bool withOthers;
		const char* why;
	} cases[] = {
		{"2200000000", 2200000000u, false, "a frequency a float holds exactly"},
		{"3000000001", 3000000000u, false, "above 2^24 it is read back rounded to a float"},
		{"123456789.75000", 123456792u, true, "a fraction is truncated after the float rounding"},
	};
	for (const Case& c : cases)
	{
		std::string text = Entry(c.stored);
		if (c.withOthers)
			text.insert(3, others);
		std::filesystem::path caseDir = CaseDir(c.stored, text);
		EXPECT_EQ(Child(caseDir, Freq).Results(), std::vector<UInt_64>{c.expected}) << c.why;
		EXPECT_EQ(Get((caseDir / FILE_NAME).string()), text) << "reading leaves the file as it was";
	}
}

TEST_F(TSC_File, FirstRetrievalServesTheWholeProcess)
{
	std::filesystem::path caseDir = CaseDir("cached", Entry("1500000000"));
	std::vector<UInt_64> got = Child(caseDir, [] {
		std::vector<UInt_64> values = FreqFromFourThreads();
		Put(FILE_NAME, Entry("1700000000"));
		values.push_back(CPU::GetTSC_Freq());
		return values;
	}).Results();
	EXPECT_EQ(got, std::vector<UInt_64>(5, 1500000000u)) << "concurrent first callers, then a changed file, all see one value";
}

TEST_F(TSC_File, HardSleepWaitsOnTheCounter)
{
	std::filesystem::path caseDir = CaseDir("sleep", Entry(Written((UInt_64)ReferenceFreq())));
	std::vector<UInt_64> got = Child(caseDir, [] {
		float none = Thread::HardSleepFor(0);
		double start = MonotonicSeconds();
		float waited = Thread::HardSleepFor(0.05f);
		double passed = MonotonicSeconds() - start;
		return std::vector<UInt_64>{(UInt_64)(none * 1e9f), (UInt_64)(waited * 1e9f), (UInt_64)(passed * 1e9)};
	}).Results();
	ASSERT_EQ(got.size(), 3u);
	EXPECT_GT(got[0], 0u) << "the first positive elapsed time";
	EXPECT_LT(got[0], 1000000u);
	EXPECT_GT(got[1], 50000000u) << "more than asked for";
	EXPECT_GE(got[2], 45000000u) << "the monotonic clock agrees";
	EXPECT_LT(got[2], 1000000000u);
}

// The one test that waits out the ten-second measurement: every case that
// measures runs at once, each in its own process and directory.
TEST_F(TSC_File, MeasuredOnceAndRecordedNextToWhatTheFileHeld)
{
	double reference = ReferenceFreq();
	const std::string m = Manufacturer();
	const std::string b = Brand();
	struct Case
	{
		std::string name;
		std::string before;
		std::string after; // with F for the measured frequency
	} cases[] = {
		{"none", "", Entry("F")},
		{"other-manufacturer", "{\"OtherVendor\": {\"Other CPU\": 1000}}",
			"{\r\n\t\"OtherVendor\": {\r\n\t\t\"Other CPU\": 1000\r\n\t},\r\n\t\"" + m + "\": {\r\n\t\t\"" + b + "\": F\r\n\t}\r\n}"},
		{"other-brand", "{\"" + m + "\": {\"Other CPU\": 1000}}",
			"{\r\n\t\"" + m + "\": {\r\n\t\t\"Other CPU\": 1000,\r\n\t\t\"" + b + "\": F\r\n\t}\r\n}"},
		{"root-not-object", "[1, 2, 3]" + std::string(500, ' ') + "a tail longer than the new text", Entry("F")},
		{"manufacturer-not-object", "{\"" + m + "\": 5, \"OtherVendor\": {\"X\": 7, \"Y\": \"bad\"}}",
			"{\r\n\t\"OtherVendor\": {\r\n\t\t\"X\": 7\r\n\t},\r\n\t\"" + m + "\": {\r\n\t\t\"" + b + "\": F\r\n\t}\r\n}"},
		{"brand-not-number", "{\"" + m + "\": {\"" + b + "\": \"fast\", \"Z\": 3}}",
			"{\r\n\t\"" + m + "\": {\r\n\t\t\"Z\": 3,\r\n\t\t\"" + b + "\": F\r\n\t}\r\n}"},
		{"brand-zero", "{\"" + m + "\": {\"" + b + "\": 0}}", Entry("F")},
	};
	std::vector<std::unique_ptr<Child>> children;
	for (const Case& c : cases)
	{
		std::filesystem::path caseDir = CaseDir(c.name, c.before);
		if (c.name == "none")
		{
			// A signal that cuts the sleep short must not make a wrong frequency.
			children.push_back(std::make_unique<Child>(caseDir, [] {
				struct sigaction quiet = {};
				quiet.sa_handler = [](int) {};
				sigemptyset(&quiet.sa_mask);
				::sigaction(SIGALRM, &quiet, nullptr);
				::alarm(1);
				return Freq();
			}));
			continue;
		}
		children.push_back(std::make_unique<Child>(caseDir, Freq));
	}

	// A link in the file's place is not followed: the frequency is measured and nothing written.
	std::filesystem::path linked = CaseDir("link", "");
	std::string target = Entry("12345");
	Put((linked / "target.json").string(), target);
	std::filesystem::create_symlink("target.json", linked / FILE_NAME);
	Child link(linked, Freq);

	// Concurrent first callers share one measurement.
	std::filesystem::path together = CaseDir("threads", "");
	Child threads(together, FreqFromFourThreads);

	for (std::size_t i = 0; i < children.size(); ++i)
	{
		const Case& c = cases[i];
		std::vector<UInt_64> got = children[i]->Results();
		ASSERT_EQ(got.size(), 1u) << c.name;
		EXPECT_NEAR((double)got[0], reference, reference / 100) << c.name;
		std::string expected = c.after;
		expected.replace(expected.find('F', expected.rfind(':')), 1, Written(got[0]));
		EXPECT_EQ(Get((dir / c.name / FILE_NAME).string()), expected) << c.name;
	}

	std::vector<UInt_64> fromLink = link.Results();
	ASSERT_EQ(fromLink.size(), 1u);
	EXPECT_NEAR((double)fromLink[0], reference, reference / 100) << "measured, not read through the link";
	EXPECT_EQ(Get((linked / "target.json").string()), target);
	EXPECT_TRUE(std::filesystem::is_symlink(linked / FILE_NAME));

	std::vector<UInt_64> shared = threads.Results();
	ASSERT_EQ(shared.size(), 4u);
	EXPECT_EQ(shared, std::vector<UInt_64>(4, shared[0])) << "one measurement for all four";
	EXPECT_EQ(Get((together / FILE_NAME).string()), Entry(Written(shared[0])));
}
