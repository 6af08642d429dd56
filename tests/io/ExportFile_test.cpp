// Exporting into a file the caller has opened: the same bytes and records as
// exporting to its path, for each resource and for codecs with and without
// an export route, and never a second open by name.

#include "nqs/Mat4.h"
#include "nqs/Vec2.h"
#include "nqs/Vec3.h"
#include "nqs/io/File.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/mdl/Mdl.h"

#include "io/audio/AudioSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace nqs;
using namespace nqs_test;

namespace
{
	namespace fs = std::filesystem;
	using ExportFileTest = AudioTest;

	Audio MakeAudio(DataType type, UInt_8 channels)
	{
		Audio audio(Str_8("a"), 8000, type, channels, 7);
		for (UInt_64 i = 0; i < audio.GetSize(); ++i)
			((Byte*)audio)[i] = (Byte)(i * 29 + 3);
		audio.SetPeak(audio.GetByteDepth(), audio);
		return audio;
	}

	Img MakeImg()
	{
		Byte pixels[5 * 3 * 4];
		for (size_t i = 0; i < sizeof pixels; ++i)
			pixels[i] = (Byte)(i * 37 + 11);
		return Img("i", 1, 4, Vec2_u64(5, 3), pixels);
	}

	Mdl MakeMdl()
	{
		Array<Vertex_f> vertices = {Vertex_f(Vec3_f(0, 0, 0)), Vertex_f(Vec3_f(1, 0, 0)), Vertex_f(Vec3_f(0, 1, 0))};
		Array<Mesh> meshes = {Mesh("tri", vertices, Array<UInt_32>{0, 1, 2})};
		Bone root("root", 0, Mat4_f::Identity(), Mat4_f::Identity());
		return Mdl("m", meshes, root, Array<Animation>{Animation("still", 1.0f)});
	}

	// One resource, exported by path or into a file, through one extension.
	struct Case
	{
		std::string ext;
		std::function<bool(const Str_8&)> toPath;
		std::function<bool(File&, const Str_8&)> toFile;
		const char* why;
	};

	template<typename R>
	Case For(std::string ext, R resource, const char* why)
	{
		return {ext, [resource](const Str_8& path) { return resource.Export(path); },
			[resource](File& file, const Str_8& e) { return resource.Export(file, e); }, why};
	}

	std::vector<Case> Cases()
	{
		return {
			For("wav", MakeAudio(SINT_16, 2), "an encoder, plain tag"),
			For("wav", MakeAudio(SINT_24, 6), "an encoder, extensible tag"),
			For("nqa", MakeAudio(FLOAT, 1), "an encoder"),
			For("png", MakeImg(), "an encoder"),
			For("qoi", MakeImg(), "an encoder"),
			For("nqm", MakeMdl(), "a codec with its own export route"),
		};
	}

	TEST_F(ExportFileTest, AnOpenFileGetsTheBytesOfAnExportByPathAndNoOldTail)
	{
		int n = 0;
		for (const Case& c : Cases())
		{
			SCOPED_TRACE(c.ext + ": " + c.why);
			std::string freshName = "fresh" + std::to_string(n++) + "." + c.ext;
			Seen().clear();
			ASSERT_TRUE(c.toPath(Str_8(("by_path." + c.ext).c_str())));
			std::string expected = Get("by_path." + c.ext);
			ASSERT_FALSE(expected.empty());

			// A longer file opened as it is: the export starts at its first byte
			// wherever the file stood, and cuts what is left of the old contents.
			Put("open.bin", std::string(expected.size() * 2 + 100, 'x'));
			File file(Str_8("open.bin"), WRITE, OPEN);
			file.SeekEnd();
			ASSERT_TRUE(c.toFile(file, Str_8(c.ext.c_str())));
			EXPECT_TRUE(file.IsValid()) << "the file stays the caller's, open";
			file.Release();
			EXPECT_TRUE(Get("open.bin") == expected) << "same bytes as by path";

			// Created exclusively without following links, the way a program
			// makes a file that nothing planted beforehand may take.
			File fresh(Str_8(freshName.c_str()), WRITE, CREATE, false);
			ASSERT_TRUE(fresh.IsValid());
			ASSERT_TRUE(c.toFile(fresh, Str_8(c.ext.c_str())));
			fresh.Release();
			EXPECT_TRUE(Get(freshName) == expected);
			ExpectNoErrors();
		}
	}

	// The file is written through the descriptor the caller holds: a link put
	// at its path afterwards does not redirect the write.
	TEST_F(ExportFileTest, TheFileIsNeverOpenedAgainByItsPath)
	{
		for (const Case& c : Cases())
		{
			SCOPED_TRACE(c.ext + ": " + c.why);
			ASSERT_TRUE(c.toPath(Str_8(("by_path." + c.ext).c_str())));
			Put("victim", "keep me");
			File file(Str_8(("made." + c.ext).c_str()), WRITE, CREATE, false);
			ASSERT_TRUE(file.IsValid());
			// The name now leads elsewhere; the open file is only reachable by
			// its descriptor.
			fs::rename("made." + c.ext, "moved." + c.ext);
			fs::create_symlink("victim", "made." + c.ext);
			ASSERT_TRUE(c.toFile(file, Str_8(c.ext.c_str())));
			file.Release();
			EXPECT_EQ(Get("victim"), "keep me");
			EXPECT_TRUE(Get("moved." + c.ext) == Get("by_path." + c.ext));
			fs::remove("made." + c.ext);
		}
		ExpectNoErrors();
	}

	TEST_F(ExportFileTest, RefusalsRaiseOneRecordAndLeaveTheFileAsItWas)
	{
		const std::string notOpen = "Cannot export into a file that is not open or has a mapped view.";
		const struct
		{
			std::string ext;
			Disposition disposition;
			Mode mode;
			bool map;
			std::string function;
			std::string msg;
			const char* why;
		} cases[] = {
			{"xyz", OPEN, WRITE, false, "Export", "Codec not found for file extension, \"xyz\".", "no codec"},
			{".wav", OPEN, WRITE, false, "Export", "Codec not found for file extension, \".wav\".",
				"the extension is given without its dot"},
			{"wav", OPEN, READ_WRITE, true, "Export", notOpen, "a mapped view would take no write"},
			{"wav", OPEN, WRITE, false, "EncodeWAV", "Wave cannot hold samples of type SINT_64.",
				"the encoder refuses before the file is touched"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Put("old.bin", std::string(4096, 'o'));
			File file(Str_8("old.bin"), c.mode, c.disposition);
			if (c.map)
				file.Map(0, 4096);
			Seen().clear();
			Audio audio = MakeAudio(c.msg.find("SINT_64") != std::string::npos ? SINT_64 : SINT_16, 2);
			EXPECT_FALSE(audio.Export(file, Str_8(c.ext.c_str())));
			ExpectOneError(c.function, 0, c.msg);
			file.Release();
			EXPECT_EQ(Get("old.bin"), std::string(4096, 'o'));
		}

		// An unopened file.
		Seen().clear();
		File unopened;
		EXPECT_FALSE(MakeImg().Export(unopened, "png"));
		ExpectOneError("Export", 0, notOpen);
	}

	TEST_F(ExportFileTest, AFileThatTakesNoWritesFailsWithTheFileLayersRecord)
	{
		Put("read_only.bin", "old");
		File file(Str_8("read_only.bin"), READ, OPEN);
		Seen().clear();
		EXPECT_FALSE(MakeAudio(SINT_16, 2).Export(file, "wav"));
		EXPECT_FALSE(Errors().empty());
		file.Release();
		EXPECT_EQ(Get("read_only.bin"), "old");
	}

	TEST_F(ExportFileTest, ASharedCreationIsExclusiveAndReadableAsTheUmaskAllows)
	{
		mode_t mask = ::umask(022);
		File file(Str_8("doc.wav"), WRITE, CREATE_SHARED, false);
		ASSERT_TRUE(file.IsValid());
		ASSERT_TRUE(MakeAudio(SINT_16, 1).Export(file, "wav"));
		file.Release();
		EXPECT_EQ(fs::status("doc.wav").permissions() & fs::perms::all, (fs::perms)0644);

		File again(Str_8("doc.wav"), WRITE, CREATE_SHARED, false);
		EXPECT_FALSE(again.IsValid()) << "the name is taken";
		fs::create_symlink("nowhere", "link.wav");
		File link(Str_8("link.wav"), WRITE, CREATE_SHARED, false);
		EXPECT_FALSE(link.IsValid()) << "a link in its place is not followed";
		EXPECT_FALSE(fs::exists("nowhere"));
		::umask(mask);
		EXPECT_EQ(Errors().size(), 2u);
	}
}
