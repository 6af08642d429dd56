#include "nqs/BaseObj.h"
#include "nqs/GC.h"
#include "nqs/Log.h"
#include "nqs/NQS.h"
#include "nqs/Version.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace nqs;

namespace
{
	Array<Log> handedOver;
	int outputCalls = 0;

	void Capture(const Array<Log>& logs)
	{
		handedOver = logs;
		++outputCalls;
	}

	// Raises a record as it is deleted. Only the final sweep deletes it (its
	// rule refuses every poll), so the record shows whether the collector was
	// stopped before the log handed its archive over.
	class Reporter : public BaseObj
	{
	public:
		Reporter() { AddType("Reporter"); }
		~Reporter() override { Log::Raise(Log(WARN, {Str_8("Init_test")}, 2, "deleted by the final sweep")); }
	};

	bool KeepReportersUntilStop(BaseObj* obj)
	{
		return !obj->HasType("Reporter");
	}

	// Index of the first handed-over record with this message, or -1.
	SInt_64 Find(const char* msg)
	{
		for (UInt_64 i = 0; i < handedOver.Size(); ++i)
			if (handedOver[i].GetMsg() == msg)
				return (SInt_64)i;
		return -1;
	}

	// A fresh directory to work in, so that no file the library writes by name
	// lands anywhere else; removed at the end when it is still empty.
	class WorkDir
	{
	private:
		char previous[PATH_MAX] = {};
		char path[64] = "/tmp/nqs_init_XXXXXX";
		bool entered = false;

	public:
		WorkDir()
		{
			if (!::getcwd(previous, sizeof(previous)) || !::mkdtemp(path))
				return;
			entered = ::chdir(path) == 0;
		}

		~WorkDir()
		{
			if (!entered)
				return;
			if (::chdir(previous) == 0)
				::rmdir(path);
		}

		bool Entered() const { return entered; }

		bool Holds(const char* name) const
		{
			Str_8 full = Str_8(path) + "/" + name;
			struct stat info;
			return ::stat((const Char_8*)full, &info) == 0;
		}
	};
}

TEST(Init, StartUpKeepsTheProgramIdentityAndShutdownHandsTheLogOver)
{
	WorkDir dir;
	ASSERT_TRUE(dir.Entered());
	Log::SetOutputCallback(Capture);

	// Before start-up: empty texts and 0.0.0, no collector.
	EXPECT_EQ(GetAppName_8().Size(), 0u);
	EXPECT_EQ(GetAppVersionId_8().Size(), 0u);
	EXPECT_EQ(GetAppVersion(), Version());
	EXPECT_FALSE(GC::IsRunning());

	Initialize("Test", "Release", Version(1, 0, 0));
	EXPECT_EQ(GetAppName_8(), "Test");
	EXPECT_EQ(GetAppVersionId_8(), "Release");
	EXPECT_EQ(GetAppVersion(), Version(1, 0, 0));
	EXPECT_NE(GetAppVersion(), Version(1, 2, 0)) << "the program's version, not the library's";
	EXPECT_EQ(GetVersion(), Version(1, 2, 0));
	EXPECT_TRUE(GC::IsRunning()) << "start-up starts the collector";

	ASSERT_TRUE(GC::AddLogic(KeepReportersUntilStop));
	GC::Add(new Reporter());
	Log::Raise(Log(ERR, {Str_8("Init_test")}, 42, "raised before shutdown"));
	EXPECT_EQ(outputCalls, 0);

	Uninitialize();
	EXPECT_FALSE(GC::IsRunning()) << "shutdown stops the collector";
	EXPECT_EQ(GC::Size(), 0u) << "after its final sweep";
	EXPECT_EQ(outputCalls, 1) << "the archive is handed over once";
	SInt_64 before = Find("raised before shutdown");
	SInt_64 sweep = Find("deleted by the final sweep");
	EXPECT_GE(before, 0);
	EXPECT_GT(sweep, before) << "the collector stops before the log hands its archive over";
	EXPECT_FALSE(dir.Holds("Logs.txt")) << "the test callback replaced the file output";

	// Shutdown leaves the program's identity as it was.
	EXPECT_EQ(GetAppName_8(), "Test");
}
