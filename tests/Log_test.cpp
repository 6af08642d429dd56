#include "nqs/Log.h"
#include "nqs/Raise.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace nqs;

namespace
{
	std::string Text(const Str_8& str)
	{
		return std::string(str.Size() ? (const char*)str : "", str.Size());
	}

	Array<Str_8> Tags(std::initializer_list<const char*> list)
	{
		Array<Str_8> tags(list.size());
		UInt_64 i = 0;
		for (const char* tag : list)
			tags[i++] = Str_8(tag);
		return tags;
	}

	// Field by field, so that a failure names the field that differs.
	void ExpectSameLog(const Log& actual, const Log& expected)
	{
		EXPECT_EQ(actual.GetType(), expected.GetType());
		EXPECT_EQ(actual.GetCode(), expected.GetCode());
		EXPECT_EQ(Text(actual.GetMsg()), Text(expected.GetMsg()));
		ASSERT_EQ(actual.GetTags().Size(), expected.GetTags().Size());
		for (UInt_64 i = 0; i < actual.GetTags().Size(); ++i)
			EXPECT_EQ(Text(actual.GetTags()[i]), Text(expected.GetTags()[i])) << "tag " << i;
	}

	void ExpectDefault(const Log& log, LogType type)
	{
		EXPECT_EQ(log.GetType(), type);
		EXPECT_EQ(log.GetTags().Size(), 0u);
		EXPECT_EQ(log.GetCode(), 0u);
		EXPECT_EQ(log.GetMsg().Size(), 0u);
		EXPECT_TRUE(log.GetMsg() == "");
	}

	// Callbacks are plain function pointers, so what they see goes to statics.
	// Both run under the registry's lock, so the threaded test may use them too.
	std::vector<Log> shown;
	std::vector<Log> output;
	int outputCalls = 0;

	void CaptureShown(const Log& log)
	{
		shown.push_back(log);
	}

	void CaptureOutput(const Array<Log>& logs)
	{
		++outputCalls;
		output.assign((const Log*)logs, (const Log*)logs + logs.Size());
	}

	Log Record(LogType type, const char* msg)
	{
		return Log(type, {"T", msg}, 0, msg);
	}

	// The registry is process-wide and its archive is never cleared, so every
	// test compares what it added after a baseline taken in SetUp.
	class LogRegistry : public ::testing::Test
	{
	protected:
		UInt_64 base = 0;

		void SetUp() override
		{
			Log::SetRaisedCallback(CaptureShown);
			Log::SetOutputCallback(CaptureOutput);
			Log::EnableImmediateMode(false);
			Log::GetLastLog();
			Log::OnExit();
			base = output.size();
			shown.clear();
			outputCalls = 0;
		}

		void TearDown() override
		{
			Log::EnableImmediateMode(false);
			Log::SetRaisedCallback(Log::DefaultRaisedCb);
			Log::SetOutputCallback(Log::DefaultOutputCb);
		}

		// What reached the archive since SetUp, after one more OnExit.
		std::vector<Log> Added()
		{
			Log::OnExit();
			if (output.size() < base)
				return {};
			return std::vector<Log>(output.begin() + (std::ptrdiff_t)base, output.end());
		}

		static std::vector<std::string> Messages(const std::vector<Log>& logs)
		{
			std::vector<std::string> result;
			for (const Log& log : logs)
				result.push_back(Text(log.GetMsg()));
			return result;
		}
	};
}

TEST(LogRecord, TextFormJoinsTypeTagsCodeAndMessage)
{
	static const struct
	{
		LogType type;
		std::initializer_list<const char*> tags;
		UInt_64 code;
		const char* msg;
		const char* text;
	} cases[] = {
		{SUCCESS, {}, 0, "", "<Success>[](0): "},  // no tags: "](" follows ">[" at once
		{ERR, {"A"}, 0, "m", "<Error>[A](0): m"},  // one tag: no separator
		{WARN, {"A", "B"}, 7, "M", "<Warning>[A, B](7): M"},
		{INFO, {"NQS", "src/io/Console.cpp", "Write_8", "42"}, 0, "Failed.",
			"<Information>[NQS, src/io/Console.cpp, Write_8, 42](0): Failed."},
		{ERR, {"", ""}, ULLONG_MAX, "x", "<Error>[, ](18446744073709551615): x"},  // empty tags keep their separator
	};
	for (const auto& c : cases)
	{
		Log log(c.type, Tags(c.tags), c.code, c.msg);
		EXPECT_EQ(Text(log.ToStr()), c.text);
	}
}

TEST(LogRecord, ConstructorsKeepFieldsInOrder)
{
	Log def;
	ExpectDefault(def, SUCCESS);
	EXPECT_FALSE(def.IsValid());

	Log listed(WARN, {"a", "b", "c"}, 5, "msg");
	Log arrayed(WARN, Tags({"a", "b", "c"}), 5, "msg");
	for (const Log* log : {&listed, &arrayed})
	{
		EXPECT_EQ(log->GetType(), WARN);
		EXPECT_EQ(log->GetCode(), 5u);
		EXPECT_EQ(Text(log->GetMsg()), "msg");
		ASSERT_EQ(log->GetTags().Size(), 3u);
		EXPECT_EQ(Text(log->GetTags()[0]), "a");
		EXPECT_EQ(Text(log->GetTags()[2]), "c");
	}
}

TEST(LogRecord, MoveLeavesAnEmptyInfoRecord)
{
	const Log original(ERR, {"x", "y"}, 9, "boom");

	Log source(original);
	Log constructed(std::move(source));
	ExpectSameLog(constructed, original);
	ExpectDefault(source, INFO);

	Log assigned;
	Log other(original);
	assigned = std::move(other);
	ExpectSameLog(assigned, original);
	ExpectDefault(other, INFO);

	// Through a pointer, so that no compiler sees (and warns about) a self-move.
	Log self(original);
	Log* alias = &self;
	self = std::move(*alias);
	ExpectSameLog(self, original);
}

TEST(LogRecord, CopyKeepsTheSource)
{
	const Log original(WARN, {"p", "q"}, 3, "text");
	Log copy(original);
	ExpectSameLog(copy, original);

	Log assigned(INFO, {"z"}, 1, "old");
	assigned = original;
	ExpectSameLog(assigned, original);
	ExpectSameLog(original, Log(WARN, {"p", "q"}, 3, "text"));

	Log self(original);
	Log* alias = &self;
	self = *alias;
	ExpectSameLog(self, original);
}

TEST(LogRecord, HasTagIgnoresAsciiCase)
{
	const Log log(ERR, {"NQS", "src/io/Console.cpp", "Write_8", "42"}, 0, "m");
	static const struct
	{
		const char* tag;
		bool found;
	} cases[] = {
		{"NQS", true},
		{"nqs", true},                 // lower-cased both sides
		{"write_8", true},             // not only the first tag
		{"SRC/IO/CONSOLE.CPP", true},
		{"42", true},
		{"Write_", false},             // a prefix is not the tag
		{"Write_8 ", false},
		{"", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(log.HasTag(c.tag), c.found) << c.tag;

	EXPECT_FALSE(Log().HasTag(""));
	EXPECT_TRUE(Log(ERR, {""}, 0, "m").HasTag(""));
}

TEST(LogRecord, HasTagsComparesTheLeadingTagsInOrder)
{
	const Log log(ERR, {"NQS", "src/Log.cpp", "Raise"}, 0, "m");
	static const struct
	{
		std::initializer_list<const char*> tags;
		bool match;
	} cases[] = {
		{{}, true},                                   // an empty list always matches
		{{"NQS"}, true},
		{{"nqs", "SRC/LOG.CPP"}, true},               // case only differs
		{{"NQS", "src/Log.cpp", "Raise"}, true},
		{{"src/Log.cpp", "NQS"}, false},              // another order
		{{"src/Log.cpp"}, false},                     // not a leading tag
		{{"NQS", "src/Log.cpp", "Raise", "7"}, false}, // more than the record has
		{{"NQS", "src/Log.cp"}, false},
	};
	for (const auto& c : cases)
	{
		std::vector<Str_8> owned;
		for (const char* tag : c.tags)
			owned.emplace_back(tag);
		EXPECT_EQ(log.HasTags(Tags(c.tags)), c.match) << "array form, " << c.tags.size() << " tags";
		switch (owned.size())
		{
			case 0: EXPECT_EQ(log.HasTags(std::initializer_list<Str_8>{}), c.match); break;
			case 1: EXPECT_EQ(log.HasTags({owned[0]}), c.match); break;
			case 2: EXPECT_EQ(log.HasTags({owned[0], owned[1]}), c.match); break;
			case 3: EXPECT_EQ(log.HasTags({owned[0], owned[1], owned[2]}), c.match); break;
			case 4: EXPECT_EQ(log.HasTags({owned[0], owned[1], owned[2], owned[3]}), c.match); break;
		}
	}
	EXPECT_FALSE(Log().HasTags({"NQS"}));
	EXPECT_TRUE(Log().HasTags(Array<Str_8>()));
}

TEST(LogRecord, ValidNeedsATagAndAMessage)
{
	EXPECT_TRUE(Log(ERR, {"t"}, 0, "m").IsValid());
	EXPECT_TRUE(Log(SUCCESS, {""}, 0, "m").IsValid());  // an empty tag still counts
	EXPECT_FALSE(Log(ERR, {"t"}, 0, "").IsValid());
	EXPECT_FALSE(Log(ERR, Array<Str_8>(), 0, "m").IsValid());
	EXPECT_FALSE(Log().IsValid());
}

TEST(LogRaise, HelperGivesFourTagsFromTheRaisingSite)
{
	Log::SetRaisedCallback(nullptr);
	Log::GetLastLog();
	UInt_32 line = __LINE__ + 1;
	NQS_RAISE(ERR, 0, ErrnoMsg("Failed to test with error #", 9));
	Log log = Log::GetLastLog();
	Log::SetRaisedCallback(Log::DefaultRaisedCb);

	EXPECT_EQ(log.GetType(), ERR);
	EXPECT_EQ(log.GetCode(), 0u);
	EXPECT_EQ(Text(log.GetMsg()), "Failed to test with error #9.");
	ASSERT_EQ(log.GetTags().Size(), 4u);
	EXPECT_EQ(Text(log.GetTags()[0]), GetAcronym_8());
	EXPECT_EQ(Text(log.GetTags()[1]), "tests/Log_test.cpp");
	EXPECT_EQ(Text(log.GetTags()[2]), "TestBody");
	EXPECT_EQ(Text(log.GetTags()[3]), std::to_string(line));
}

TEST(LogRaise, ErrnoMessageEndsInTheSignedNumberAndAStop)
{
	static const struct
	{
		SInt_32 error;
		const char* msg;
	} cases[] = {
		{0, "Failed with error #0."},
		{9, "Failed with error #9."},
		{-1, "Failed with error #-1."},
		{INT_MIN, "Failed with error #-2147483648."},
		{INT_MAX, "Failed with error #2147483647."},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Text(ErrnoMsg("Failed with error #", c.error)), c.msg);
}

TEST_F(LogRegistry, LaterRaiseArchivesTheEarlierOne)
{
	Log::Raise(Record(ERR, "A"));
	Log::Raise(Record(WARN, "B"));
	Log last = Log::GetLastLog();
	ExpectSameLog(last, Record(WARN, "B"));
	ExpectDefault(Log::GetLastLog(), SUCCESS);  // taken, so nothing is pending now

	std::vector<Log> added = Added();
	ASSERT_EQ(added.size(), 1u);  // B was taken: it never reaches the archive
	ExpectSameLog(added[0], Record(ERR, "A"));
}

TEST_F(LogRegistry, NothingPendingGivesADefaultRecord)
{
	Log last = Log::GetLastLog();
	ExpectDefault(last, SUCCESS);
	EXPECT_FALSE(last.IsValid());
	EXPECT_TRUE(Added().empty());
}

TEST_F(LogRegistry, SuccessRecordsAreNeverArchived)
{
	Log::Raise(Record(ERR, "E1"));
	Log::Raise(Record(SUCCESS, "S1"));  // files E1 away
	Log::Raise(Record(SUCCESS, "S2"));  // S1 is dropped, not archived
	Log::Raise(Record(INFO, "I1"));
	Log::Raise(Record(SUCCESS, "S3"));
	EXPECT_EQ(Messages(Added()), (std::vector<std::string>{"E1", "I1"}));
	EXPECT_TRUE(shown.size() == 1 && Text(shown[0].GetMsg()) == "I1");
}

TEST_F(LogRegistry, ImmediateModeDecidesWhatIsShown)
{
	static const struct
	{
		LogType type;
		bool immediate;
		bool shown;
	} cases[] = {
		{SUCCESS, false, false},
		{SUCCESS, true, false},  // never shown
		{ERR, false, false},
		{ERR, true, true},
		{WARN, false, false},
		{WARN, true, true},
		{INFO, false, true},     // always shown
		{INFO, true, true},
	};
	for (const auto& c : cases)
	{
		shown.clear();
		Log::EnableImmediateMode(c.immediate);
		Log record(c.type, {"T"}, 4, "shown?");
		Log::Raise(record);
		ASSERT_EQ(shown.size(), c.shown ? 1u : 0u) << "type " << (int)c.type << " immediate " << c.immediate;
		if (c.shown)
			ExpectSameLog(shown[0], record);
	}
}

TEST_F(LogRegistry, NullCallbacksAreSkipped)
{
	Log::SetRaisedCallback(nullptr);
	Log::EnableImmediateMode(true);
	Log::Raise(Record(INFO, "quiet"));
	Log::Raise(Record(ERR, "also quiet"));
	EXPECT_TRUE(shown.empty());

	Log::SetOutputCallback(nullptr);
	Log::OnExit();
	EXPECT_EQ(outputCalls, 0);

	// The silenced pass kept the archive: both records reach the next one, once.
	Log::SetOutputCallback(CaptureOutput);
	EXPECT_EQ(Messages(Added()), (std::vector<std::string>{"quiet", "also quiet"}));
	EXPECT_EQ(outputCalls, 1);
}

TEST_F(LogRegistry, OnExitCallsOutputOnceAndKeepsTheArchive)
{
	std::vector<Log> empty = Added();
	EXPECT_EQ(outputCalls, 1);  // called even with nothing new
	EXPECT_TRUE(empty.empty());

	Log::Raise(Record(ERR, "A"));
	Log::Raise(Record(ERR, "B"));
	std::vector<Log> first = Added();
	ExpectDefault(Log::GetLastLog(), SUCCESS);  // the pending record was filed away
	std::vector<Log> second = Added();
	EXPECT_EQ(Messages(first), (std::vector<std::string>{"A", "B"}));
	EXPECT_EQ(Messages(second), Messages(first));  // not cleared, not repeated
}

namespace
{
	int outputRaises = 0;

	void RaisingOutput(const Array<Log>& logs)
	{
		CaptureOutput(logs);
		if (outputRaises-- > 0)
		{
			Log::Raise(Record(ERR, "during 1"));
			Log::Raise(Record(ERR, "during 2"));
		}
	}
}

TEST_F(LogRegistry, RecordsRaisedByTheOutputGoBehindThePass)
{
	Log::Raise(Record(ERR, "A"));
	Log::Raise(Record(ERR, "B"));
	Log::SetOutputCallback(RaisingOutput);
	outputRaises = 1;
	EXPECT_EQ(Messages(Added()), (std::vector<std::string>{"A", "B"}));
	EXPECT_EQ(Messages(Added()), (std::vector<std::string>{"A", "B", "during 1", "during 2"}));
}

namespace
{
	int showDepth = 0;
	int showCalls = 0;

	// Fails the way a broken console does: showing a record raises another.
	void RaisingShow(const Log& log)
	{
		++showCalls;
		if (++showDepth < 4)
			Log::Raise(Log(ERR, {"show"}, 0, "Failed to write to console with error #9."));
		--showDepth;
		CaptureShown(log);
	}
}

TEST_F(LogRegistry, ShowingThatFailsIsNotShownAgain)
{
	Log::EnableImmediateMode(true);
	Log::SetRaisedCallback(RaisingShow);
	showCalls = 0;
	Log::Raise(Record(ERR, "outer"));
	EXPECT_EQ(showCalls, 1);
	ASSERT_EQ(shown.size(), 1u);
	EXPECT_EQ(Text(shown[0].GetMsg()), "outer");
	// The failure of the showing is kept all the same, before the record shown.
	EXPECT_EQ(Messages(Added()), (std::vector<std::string>{"Failed to write to console with error #9.", "outer"}));

	Log::Raise(Record(WARN, "next"));  // showing works again afterwards
	EXPECT_EQ(showCalls, 2);
}

TEST_F(LogRegistry, ConcurrentRaisesLoseAndTearNothing)
{
	constexpr int THREADS = 8;
	constexpr int PER_THREAD = 3000;
	constexpr int SHOW_EVERY = 10;  // every tenth record is INFO, so showing runs concurrently too
	auto message = [](int t, int i) { return "thread " + std::to_string(t) + " record " + std::to_string(i) + " " + std::string(i % 50, 'x'); };

	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; ++t)
		threads.emplace_back([t, &message] {
			for (int i = 0; i < PER_THREAD; ++i)
			{
				std::string tag = std::to_string(t), seq = std::to_string(i), msg = message(t, i);
				Log::Raise(Log(i % SHOW_EVERY ? ERR : INFO, {tag.c_str(), seq.c_str()}, (UInt_64)(t * PER_THREAD + i), msg.c_str()));
			}
		});
	for (std::thread& thread : threads)
		thread.join();

	std::vector<Log> added = Added();
	ASSERT_EQ(added.size(), (size_t)(THREADS * PER_THREAD));
	std::vector<int> next(THREADS, 0);
	for (const Log& log : added)
	{
		ASSERT_EQ(log.GetTags().Size(), 2u);
		int t = std::stoi(Text(log.GetTags()[0]));
		int i = std::stoi(Text(log.GetTags()[1]));
		ASSERT_TRUE(t >= 0 && t < THREADS);
		ASSERT_EQ(i, next[t]) << "each thread's records stay in its order";
		++next[t];
		EXPECT_EQ(log.GetCode(), (UInt_64)(t * PER_THREAD + i));
		EXPECT_EQ(log.GetType(), i % SHOW_EVERY ? ERR : INFO);
		EXPECT_EQ(Text(log.GetMsg()), message(t, i));
	}
	ASSERT_EQ(shown.size(), (size_t)(THREADS * PER_THREAD / SHOW_EVERY));
	for (const Log& log : shown)
	{
		EXPECT_EQ(log.GetType(), INFO);
		EXPECT_EQ(Text(log.GetMsg()), message(std::stoi(Text(log.GetTags()[0])), std::stoi(Text(log.GetTags()[1]))));
	}
}

namespace
{
	// Ends the child process with the size of the archive it was handed.
	void ExitWithArchiveSize(const Array<Log>& logs)
	{
		std::_Exit(logs.Size() < 100 ? (int)logs.Size() : 100);
	}
}

// Only a process that has raised nothing has an empty archive: the child runs
// this test alone in a fresh copy of the program.
TEST(LogFreshProcess, OnExitWithNothingPendingHandsOverAnEmptyArchive)
{
	::testing::FLAGS_gtest_death_test_style = "threadsafe";
	EXPECT_EXIT(
		{
			Log::SetRaisedCallback(nullptr);
			Log::SetOutputCallback(ExitWithArchiveSize);
			Log::OnExit();
			std::_Exit(101);  // the output callback was not called
		},
		::testing::ExitedWithCode(0), "");
	EXPECT_EXIT(
		{
			Log::SetRaisedCallback(nullptr);
			Log::SetOutputCallback(ExitWithArchiveSize);
			Log::Raise(Log(ERR, {"T"}, 0, "one"));
			Log::OnExit();
			std::_Exit(101);
		},
		::testing::ExitedWithCode(1), "") << "the pending record is archived first";
}
