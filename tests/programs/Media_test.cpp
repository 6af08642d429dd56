// End-to-end runs of the nqs-media tool on files each test makes in its own
// temporary directory: WAV through sox, everything else through the library.
// Outputs are decoded with the library and compared with what the library
// itself makes of the same input.

#include "nqs/DataType.h"
#include "nqs/Log.h"
#include "nqs/Mat4.h"
#include "nqs/NQS.h"
#include "nqs/Str.h"
#include "nqs/Vec2.h"
#include "nqs/Vec3.h"
#include "nqs/Version.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/mdl/Mdl.h"

#include "Support.h"
#include "io/audio/AudioSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef NQS_MEDIA_PATH
#define NQS_MEDIA_PATH ""
#endif

namespace
{
	using namespace nqs_test;
	namespace fs = std::filesystem;

	struct Result
	{
		int status = -1;
		std::string out;
		std::string err;
	};

	std::string ReadAll(int fd)
	{
		std::string text;
		char buffer[4096];
		lseek(fd, 0, SEEK_SET);
		for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
			text.append(buffer, (size_t)got);
		close(fd);
		return text;
	}

	// Runs the tool with `args` in the current directory; its standard output
	// and error go to memory files, so nothing but what it writes lands here.
	Result RunTool(const std::vector<std::string>& args)
	{
		Result result;
		int out = memfd_create("out", MFD_CLOEXEC), err = memfd_create("err", MFD_CLOEXEC);
		if (out == -1 || err == -1)
			return result;
		std::vector<char*> argv = {const_cast<char*>(NQS_MEDIA_PATH)};
		for (const std::string& arg : args)
			argv.push_back(const_cast<char*>(arg.c_str()));
		argv.push_back(nullptr);
		std::fflush(nullptr);
		pid_t pid = fork();
		if (pid == 0)
		{
			dup2(out, 1);
			dup2(err, 2);
			execv(argv[0], argv.data());
			_exit(127);
		}
		int status = 0;
		while (waitpid(pid, &status, 0) == -1 && errno == EINTR)
			;
		result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		result.out = ReadAll(out);
		result.err = ReadAll(err);
		return result;
	}

	std::set<std::string> Listing()
	{
		std::set<std::string> names;
		for (const fs::directory_entry& entry : fs::directory_iterator("."))
			names.insert(entry.path().filename().string());
		return names;
	}

	bool HasSox()
	{
		return std::system("sox --version >/dev/null 2>&1") == 0;
	}

	// A stereo 16-bit wave of four frames whose largest sample is full scale.
	void MakeWav()
	{
		const SInt_16 samples[] = {0, 32767, -32768, 1000, 16384, -1, 7, 8};
		Put("tone.raw", std::string((const char*)samples, sizeof samples));
		ASSERT_EQ(std::system("sox -t raw -r 8000 -e signed -b 16 -c 2 tone.raw tone.wav"), 0);
		fs::remove("tone.raw");
	}

	// Mono float audio of five frames with its peak set, 0.25.
	void MakeNqa()
	{
		const float samples[] = {0.0f, 0.25f, -0.5f, 0.125f, 0.0f};
		Audio audio("in", 10, FLOAT, 1, 5, (const Byte*)samples);
		audio.SetPeak(sizeof(float), (const Byte*)&samples[1]);
		ASSERT_TRUE(audio.Export("in.nqa"));
	}

	// A 4 x 2 RGBA image whose every sample differs.
	void MakeQoi()
	{
		Byte pixels[4 * 2 * 4];
		for (size_t i = 0; i < sizeof pixels; ++i)
			pixels[i] = (Byte)(i * 37 + 11);
		ASSERT_TRUE(Img("in", 1, 4, Vec2_u64(4, 2), pixels).Export("in.qoi"));
	}

	// A 3 x 2 grey and alpha image at 16 bits per sample.
	void MakePng()
	{
		Byte pixels[3 * 2 * 4];
		for (size_t i = 0; i < sizeof pixels; ++i)
			pixels[i] = (Byte)(i * 53 + 7);
		ASSERT_TRUE(Img("in", 2, 2, Vec2_u64(3, 2), pixels).Export("in.png"));
	}

	// One triangle, a two-bone skeleton and one animation.
	void MakeNqm()
	{
		Array<Vertex_f> vertices = {Vertex_f(Vec3_f(0, 0, 0)), Vertex_f(Vec3_f(1, 0, 0)), Vertex_f(Vec3_f(0, 1, 0)),
			Vertex_f(Vec3_f(1, 1, 0))};
		Array<Mesh> meshes = {Mesh("tri", vertices, Array<UInt_32>{0, 1, 2, 1, 3, 2})};
		Bone root("root", 0, Mat4_f::Identity(), Mat4_f::Identity());
		root.AddBone(Bone("arm", 1, Mat4_f::Identity(), Mat4_f::Identity()));
		Array<Animation> animations = {Animation("wave", 1.5f)};
		ASSERT_TRUE(Mdl("in", meshes, root, animations).Export("in.nqm"));
	}

	// Runs in a fresh directory holding one file of each kind the tool reads,
	// with the built-in codecs registered as the audio tests have them.
	class Media : public AudioTest
	{
	protected:
		void SetUp() override
		{
			AudioTest::SetUp();
			if (access(NQS_MEDIA_PATH, X_OK) != 0)
				GTEST_SKIP() << "nqs-media is not built";
			if (!HasSox())
				GTEST_SKIP() << "sox is not installed";
			MakeWav();
			MakeNqa();
			MakeQoi();
			MakePng();
			MakeNqm();
			Put("obj.json", R"({"a": 1, "b": [1, 2, 3], "c": "x"})");
			Put("arr.json", "[1, 2, 3, 4]");
			Put("str.json", R"("hello")");
			Put("empty.json", "");
			Put("bad.json", "{\"a\": 1,\n \"b\" 2}");
			// Read by the standard reader as one member named a"b; by the
			// forgiving one as a member named a\ that repeats and ends it.
			Put("escaped.json", R"({"a\"b": 1, "a\\": [1, 2]})");
			Put("broken.qoi", "qoif but nothing after it");
			ASSERT_TRUE(Seen().empty()) << Text(Seen()[0].ToStr());
		}
	};
}

TEST_F(Media, InfoShowsWhatTheLibraryReads)
{
	static const struct
	{
		std::string file;
		std::string shown;
	} cases[] = {
		{"tone.wav", "tone.wav: Waveform Audio\n  sample rate: 8000 Hz\n  type: SINT_16\n  channels: 2\n  frames: 4\n"
					 "  length: 0.0005 s\n  peak: 1 of full scale\n"},
		{"in.nqa", "in.nqa: Nadir Quell Audio\n  sample rate: 10 Hz\n  type: FLOAT\n  channels: 1\n  frames: 5\n"
				   "  length: 0.5 s\n  peak: 0.25 of full scale\n"},
		{"in.qoi", "in.qoi: Quite OK Image\n  resolution: 4 x 2\n  channels: 4 (RGBA)\n  bit depth: 8\n"},
		{"in.nqm", "in.nqm: Nadir Quell Model\n  meshes: 1\n    \"tri\": 4 vertices, 6 indices\n  bones: 2\n"
				   "  animations: 1\n    \"wave\": 1.5 s\n"},
		{"obj.json", "obj.json: JSON\n  root: object of 3 members\n"},
		{"arr.json", "arr.json: JSON\n  root: array of 4 elements\n"},
		{"str.json", "str.json: JSON\n  root: string of 5 bytes\n"},
	};
	std::vector<std::string> all;
	std::string everything;
	for (const auto& c : cases)
	{
		Result run = RunTool({"info", c.file});
		EXPECT_EQ(run.status, 0) << c.file << "\n" << run.err;
		EXPECT_EQ(run.out, c.shown);
		EXPECT_EQ(run.err, "") << c.file;
		all.push_back(c.file);
		everything += c.shown;
	}
	all.insert(all.begin(), "info");
	EXPECT_EQ(RunTool(all).out, everything) << "one report per file, in order";
}

TEST_F(Media, InfoReadsStandardJsonAndRefusesAFaultyTextByLineAndColumn)
{
	static const struct
	{
		std::vector<std::string> args;
		int status;
		std::string out;
		std::string err; // found on standard error; none when empty
		const char* why;
	} cases[] = {
		{{"info", "escaped.json"}, 0, "escaped.json: JSON\n  root: object of 2 members\n", "", "escapes decoded"},
		{{"info", "bad.json"}, 1, "", "](4): line 2, column 6: expected ':' after a member name\n", "a fault by line and column"},
		{{"info", "empty.json"}, 1, "", "](4): line 1, column 1: expected a value\n", "an empty text holds no JSON value"},
		{{"info", "bad.json", "arr.json"}, 1, "arr.json: JSON\n  root: array of 4 elements\n",
			"\"bad.json\", is not standard JSON", "the record names the file; the files after it are shown"},
		{{"info", "--forgiving", "empty.json"}, 0, "empty.json: JSON\n  root: none\n", "", "forgiving: no value, no fault"},
		{{"info", "bad.json", "--forgiving"}, 0, "bad.json: JSON\n  root: object of 2 members\n", "", "the option anywhere"},
		{{"info", "--forgiving", "escaped.json"}, 0, "escaped.json: JSON\n  root: object of 1 members\n", "",
			"forgiving reads the text as it always did"},
		{{"info", "--strict", "arr.json"}, 2, "", "unknown option --strict", "an unknown option is misuse"},
		{{"info", "--forgiving"}, 2, "", "at least one file", "the option is not a file"},
	};
	for (const auto& c : cases)
	{
		Result run = RunTool(c.args);
		EXPECT_EQ(run.status, c.status) << c.why << "\n" << run.err;
		EXPECT_EQ(run.out, c.out) << c.why;
		if (c.err.empty())
		{
			EXPECT_EQ(run.err, "") << c.why;
		}
		else
		{
			EXPECT_NE(run.err.find(c.err), std::string::npos) << c.why << "\n" << run.err;
		}
	}
}

TEST_F(Media, InfoFailsOnAFileItCannotRead)
{
	static const struct
	{
		std::string file;
		std::string record; // the tail of a record on standard error
	} cases[] = {
		{"missing.nqa", "](0): File at filepath, \"missing.nqa\" not found.\n"},
		{"broken.qoi", "<Error>[NQS, src/io/img/QOI.cpp, DecodeQOI, "},
		{"notes.txt", "<Error>[NQS, Test/media.cpp, NoCodec, "}, // no codec for the extension
	};
	for (const auto& c : cases)
	{
		Result run = RunTool({"info", "in.qoi", c.file, "arr.json"});
		EXPECT_EQ(run.status, 1) << c.file;
		EXPECT_NE(run.err.find(c.record), std::string::npos) << c.file << "\n" << run.err;
		EXPECT_EQ(run.err.rfind("<Error>[NQS, ", 0), 0u) << "every line is a record:\n" << run.err;
		EXPECT_EQ(run.out.find(c.file), std::string::npos) << "nothing is shown of it";
		EXPECT_NE(run.out.find("in.qoi: Quite OK Image\n"), std::string::npos) << "the files around it are shown";
		EXPECT_NE(run.out.find("arr.json: JSON\n"), std::string::npos);
	}
}

TEST_F(Media, ConvertWritesWhatTheLibraryMakesOfTheInput)
{
	static const struct
	{
		std::vector<std::string> args;
		std::string out;
		std::function<bool()> expected; // writes the same as "expected.<ext>" in the library
	} cases[] = {
		{{"tone.wav", "out.nqa"}, "out.nqa", [] { return Audio("tone.wav").Export("expected.nqa"); }},
		{{"tone.wav", "out.wav"}, "out.wav", [] { return Audio("tone.wav").Export("expected.wav"); }},
		{{"--type", "FLOAT", "--channels", "1", "tone.wav", "out.nqa"}, "out.nqa",
			[] {
				Audio audio("tone.wav");
				audio.ToDataType(FLOAT);
				audio.ToChannels(1);
				return audio.Export("expected.nqa");
			}},
		{{"in.nqa", "out.nqa", "--type", "SINT_8", "--channels", "6"}, "out.nqa",
			[] {
				Audio audio("in.nqa");
				audio.ToDataType(SINT_8);
				audio.ToChannels(6);
				return audio.Export("expected.nqa");
			}},
		{{"in.qoi", "out.qoi"}, "out.qoi", [] { return Img("in.qoi").Export("expected.qoi"); }},
		{{"--rgb", "in.qoi", "out.qoi"}, "out.qoi",
			[] {
				Img img("in.qoi");
				img.ToRGB();
				return img.Export("expected.qoi");
			}},
		{{"--grey", "--resize", "3x5", "in.qoi", "out.qoi"}, "out.qoi",
			[] {
				Img img("in.qoi");
				img.ToMono();
				img.Resize(Resampling::NEAREST_NEIGHBOR, Vec2_u64(3, 5));
				return img.Export("expected.qoi");
			}},
		{{"--depth", "16", "in.qoi", "out.qoi"}, "out.qoi",
			[] {
				Img img("in.qoi");
				img.To16();
				return img.Export("expected.qoi");
			}},
		{{"in.nqm", "out.nqm"}, "out.nqm", [] { return Mdl("in.nqm").Export("expected.nqm"); }},
		{{"in.nqa", "out.wav"}, "out.wav", [] { return Audio("in.nqa").Export("expected.wav"); }},
		{{"--channels", "6", "--type", "SINT_32", "tone.wav", "out.wav"}, "out.wav",
			[] {
				// Written under the extensible tag.
				Audio audio("tone.wav");
				audio.ToDataType(SINT_32);
				audio.ToChannels(6);
				return audio.Export("expected.wav");
			}},
		{{"in.qoi", "out.png"}, "out.png", [] { return Img("in.qoi").Export("expected.png"); }},
		{{"in.png", "out.png"}, "out.png", [] { return Img("in.png").Export("expected.png"); }},
		{{"in.png", "out.qoi"}, "out.qoi", [] { return Img("in.png").Export("expected.qoi"); }},
		{{"--rgb", "--depth", "16", "in.qoi", "out.png"}, "out.png",
			[] {
				Img img("in.qoi");
				img.ToRGB();
				img.To16();
				return img.Export("expected.png");
			}},
	};
	// The output is a new file with the permissions any new document gets.
	mode_t mask = umask(022);
	for (const auto& c : cases)
	{
		std::string ext = fs::path(c.out).extension().string();
		// An older, longer file of that name is replaced whole.
		Put(c.out, std::string(4096, 'x'));
		std::set<std::string> before = Listing();
		std::vector<std::string> args = c.args;
		args.insert(args.begin(), "convert");
		Result run = RunTool(args);
		EXPECT_EQ(run.status, 0) << c.args[0] << "\n" << run.err;
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, "");
		EXPECT_EQ(Listing(), before) << "nothing is left beside OUT";
		ASSERT_TRUE(c.expected());
		std::string expected = Get("expected" + ext), written = Get(c.out);
		EXPECT_TRUE(written == expected) << c.args[0] << ": " << written.size() << " bytes, not " << expected.size();
		EXPECT_EQ(fs::status(c.out).permissions() & fs::perms::all, (fs::perms)0644) << c.out;
		fs::remove("expected" + ext);
	}
	umask(mask);
}

// Waves under the extensible tag, written by sox and by the tool itself, are
// shown as the samples they hold.
TEST_F(Media, InfoShowsExtensibleWavesAsWhatTheyHold)
{
	ASSERT_EQ(std::system("sox -n -r 48000 -c 6 -b 24 -e signed-integer -t wav sox24.wav synth 96s sine 300 vol 0.5"), 0);
	ASSERT_EQ(Get("sox24.wav").substr(20, 2), "\xFE\xFF") << "sox wrote the extensible tag";
	Result run = RunTool({"info", "sox24.wav"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "sox24.wav: Waveform Audio\n  sample rate: 48000 Hz\n  type: SINT_24\n  channels: 6\n"
					   "  frames: 96\n  length: 0.002 s\n  peak: not measured\n");
	EXPECT_EQ(run.err, "");

	run = RunTool({"convert", "--type", "FLOAT", "--channels", "8", "tone.wav", "float.wav"});
	ASSERT_EQ(run.status, 0) << run.err;
	ASSERT_EQ(Get("float.wav").substr(20, 2), "\xFE\xFF");
	run = RunTool({"info", "float.wav"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "float.wav: Waveform Audio\n  sample rate: 8000 Hz\n  type: FLOAT\n  channels: 8\n"
					   "  frames: 4\n  length: 0.0005 s\n  peak: 1 of full scale\n");
	EXPECT_EQ(run.err, "");
}

TEST_F(Media, ConvertResultsDecode)
{
	Result run = RunTool({"convert", "--grey", "--resize", "2x3", "in.qoi", "out.qoi"});
	ASSERT_EQ(run.status, 0) << run.err;
	Img out("out.qoi");
	Img in("in.qoi");
	ASSERT_EQ(out.GetResolution().x, 2u);
	ASSERT_EQ(out.GetResolution().y, 3u);
	// Grey is stored as RGB: each pixel's three colours are the mean of its source's.
	Byte pixel[4], source[4];
	out.GetPixel(0, 0, pixel);
	in.GetPixel(0, 0, source);
	Byte grey = (Byte)((source[0] + source[1] + source[2]) / 3);
	EXPECT_EQ(pixel[0], grey);
	EXPECT_EQ(pixel[1], grey);
	EXPECT_EQ(pixel[2], grey);

	run = RunTool({"convert", "--channels", "1", "--type", "SINT_16", "in.nqa", "mono.nqa"});
	ASSERT_EQ(run.status, 0) << run.err;
	Audio audio("mono.nqa");
	EXPECT_EQ(audio.GetDataType(), SINT_16);
	EXPECT_EQ(audio.GetChannels(), 1u);
	EXPECT_EQ(audio.GetFrameCount(), 5u);
	EXPECT_EQ(audio.SampleAsSInt_16(2), -16383) << "-0.5 of full scale";
}

TEST_F(Media, FailuresWriteNothing)
{
	static const struct
	{
		std::vector<std::string> args;
		int status;
		std::string err; // found on standard error
	} cases[] = {
		{{"convert", "missing.qoi", "out.qoi"}, 1, "](0): File at filepath, \"missing.qoi\" not found.\n"},
		{{"convert", "broken.qoi", "out.qoi"}, 1, "<Error>[NQS, src/io/img/QOI.cpp, DecodeQOI, "},
		{{"convert", "--type", "SINT_64", "tone.wav", "out.wav"}, 1, "<Error>[NQS, src/io/audio/EncodeWAV.cpp, EncodeWAV, "},
		{{"convert", "in.qoi", "out.nqa"}, 2, "same kind"},
		{{"convert", "in.png", "out.wav"}, 2, "same kind"},
		{{"convert", "tone.wav", "out.png"}, 2, "same kind"},
		{{"convert", "obj.json", "out.json"}, 2, "no codec converts"},
		{{"convert", "--type", "FLOAT", "in.qoi", "out.qoi"}, 2, "audio only"},
		{{"convert", "--rgba", "in.nqa", "out.nqa"}, 2, "images only"},
		{{"convert", "--resize", "2x2", "in.nqm", "out.nqm"}, 2, "images only"},
		{{"convert", "--channels", "3", "in.nqa", "out.nqa"}, 2, "--channels takes"},
		{{"convert", "--type", "UINT_8", "in.nqa", "out.nqa"}, 2, "--type takes"},
		{{"convert", "--depth", "12", "in.qoi", "out.qoi"}, 2, "--depth takes"},
		{{"convert", "--resize", "0x4", "in.qoi", "out.qoi"}, 2, "--resize takes"},
		{{"convert", "--resize", "40000x40000", "in.qoi", "out.qoi"}, 2, "--resize takes"}, // above the QOI limit
		{{"convert", "--resize", "4", "in.qoi", "out.qoi"}, 2, "--resize takes"},
		{{"convert", "--rgb", "--grey", "in.qoi", "out.qoi"}, 2, "only one of"},
		{{"convert", "in.qoi", "out.qoi", "--depth"}, 2, "--depth needs a value"},
		{{"convert", "--frobnicate", "in.qoi", "out.qoi"}, 2, "unknown option --frobnicate"},
		{{"convert", "in.qoi"}, 2, "needs IN and OUT"},
		{{"convert", "in.qoi", "out.qoi", "more.qoi"}, 2, "one IN and one OUT"},
		{{"info"}, 2, "at least one file"},
		{{"play", "in.qoi"}, 2, "unknown command play"},
		{{}, 2, "missing command"},
	};
	const std::string old = "the file that was there";
	for (const auto& c : cases)
	{
		for (const char* out : {"out.qoi", "out.png", "out.nqa", "out.nqm", "out.wav", "out.json"})
			Put(out, old);
		std::set<std::string> before = Listing();
		Result run = RunTool(c.args);
		std::string name = c.args.empty() ? "(none)" : c.args.back();
		EXPECT_EQ(run.status, c.status) << name << "\n" << run.err;
		EXPECT_NE(run.err.find(c.err), std::string::npos) << name << "\n" << run.err;
		EXPECT_EQ(run.out, "") << name;
		EXPECT_EQ(Listing(), before) << name << ": no new file, no \"Logs.txt\"";
		for (const char* out : {"out.qoi", "out.png", "out.nqa", "out.nqm", "out.wav", "out.json"})
			EXPECT_EQ(Get(out), old) << name << ": " << out << " untouched";
	}
}

TEST_F(Media, HelpPrintsTheUsageAndSucceeds)
{
	Result help = RunTool({"--help"});
	EXPECT_EQ(help.status, 0);
	EXPECT_EQ(help.out.rfind("Usage: nqs-media info [--forgiving] FILE...\n", 0), 0u) << help.out;
	EXPECT_NE(help.out.find("--forgiving reads it with the"), std::string::npos) << help.out;
	EXPECT_EQ(help.err, "");
}

TEST_F(Media, VersionPrintsTheLibraryVersionAndSucceeds)
{
	Version v = GetVersion();
	Result version = RunTool({"--version"});
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.out, "nqs-media " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
			std::to_string(v.patch) + "\n");
	EXPECT_EQ(version.err, "");
}
