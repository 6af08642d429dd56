#include "nqs/Log.h"
#include "nqs/io/File.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nqs;
using namespace nqs_test;

namespace
{
	Str_8 S(const std::string& text)
	{
		return text.empty() ? Str_8("") : Str_8(text.data(), text.size());
	}

	std::string T(const Str_8& text)
	{
		return text.Size() ? std::string((const Char_8*)text, text.Size()) : std::string();
	}

	std::string Errno(const std::string& text, int error)
	{
		return text + std::to_string(error) + ".";
	}

	UInt_64 OpenDescriptors()
	{
		UInt_64 count = 0;
		for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
			++count;
		return count;
	}

	// The errno a raw system call gives, as the oracle for the file's own message.
	template<typename F>
	int ErrnoOf(F call)
	{
		errno = 0;
		call();
		return errno;
	}

	// Each test works in a fresh temporary directory, which is also the current
	// one, and sees every error record raised while it runs.
	class FileTest : public ScratchDirTest
	{
	protected:
		static std::vector<Log> Errors()
		{
			std::vector<Log> errors;
			for (const Log& log : Seen())
				if (log.GetType() == ERR)
					errors.push_back(log);
			return errors;
		}

		// Exactly one error record, raised by `function` of the file source, with `code` and `msg`.
		static void ExpectOneError(const std::string& function, UInt_64 code, const std::string& msg)
		{
			std::vector<Log> errors = Errors();
			ASSERT_EQ(errors.size(), 1u) << "for " << function;
			ExpectRecord(errors[0], function, code, msg);
		}

		static void ExpectRecord(const Log& log, const std::string& function, UInt_64 code, const std::string& msg)
		{
			const Array<Str_8>& tags = log.GetTags();
			ASSERT_EQ(tags.Size(), 4u);
			EXPECT_EQ(T(tags[0]), "NQS");
			std::string file = T(tags[1]);
			EXPECT_TRUE(file == "src/io/File_UNX.cpp" || file == "src/io/BaseFile.cpp") << file;
			EXPECT_EQ(T(tags[2]), function);
			EXPECT_EQ(log.GetCode(), code);
			EXPECT_EQ(T(log.GetMsg()), msg);
		}

		static void ExpectNoErrors()
		{
			EXPECT_TRUE(Errors().empty()) << T(Errors()[0].ToStr());
		}
	};

	TEST_F(FileTest, PathsAreParsedIntoFullNameNameAndExtension)
	{
		static const struct
		{
			const char* path;
			const char* fullName;
			const char* name;
			const char* extension;
			const char* why;
		} cases[] = {
			{"data/sub/clip.take2.wav", "clip.take2.wav", "clip.take2", "wav", "only the last extension is cut"},
			{"notes", "notes", "notes", "notes", "no dot: the extension is the whole name"},
			{".profile", ".profile", ".profile", "profile", "a leading only dot names a hidden file"},
			{"dir/", "", "", "", "a trailing separator leaves an empty name"},
			{"", "", "", "", "the empty path"},
			{"a\\b/c", "c", "c", "c", "the last slash wins over an earlier backslash"},
			{"a/b\\c", "b\\c", "b\\c", "b\\c", "a backslash after the last slash is no separator"},
			{"a\\b\\c.txt", "c.txt", "c", "txt", "backslashes separate when there is no slash"},
			{"dir/.hidden.txt", ".hidden.txt", ".hidden", "txt", "a leading dot with a later one"},
			{"file.", "file.", "file", "", "a trailing dot gives an empty extension"},
			{"x.d/file", "file", "file", "file", "a dot in a directory is not the file's"},
			{"..", "..", ".", "", "two dots: the name before the last"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			File file(c.path, READ, OPEN);
			EXPECT_EQ(T(file.GetPath()), c.path);
			EXPECT_EQ(T(file.GetFullName()), c.fullName);
			EXPECT_EQ(T(file.GetName()), c.name);
			EXPECT_EQ(T(file.GetExtension()), c.extension);

			// The three widths parse alike.
			EXPECT_EQ(Narrow(BaseFile::ParseFullName_16(Widen<Char_16>(c.path))), c.fullName);
			EXPECT_EQ(Narrow(BaseFile::ParseFullName_32(Widen<Char_32>(c.path))), c.fullName);
			EXPECT_EQ(T(BaseFile::ParseName_8(c.path)), c.name);
			EXPECT_EQ(Narrow(BaseFile::ParseName_16(Widen<Char_16>(c.path))), c.name);
			EXPECT_EQ(Narrow(BaseFile::ParseName_32(Widen<Char_32>(c.path))), c.name);
			EXPECT_EQ(Narrow(BaseFile::ParseExt_16(Widen<Char_16>(c.fullName))), c.extension);
			EXPECT_EQ(Narrow(BaseFile::ParseExt_32(Widen<Char_32>(c.fullName))), c.extension);
		}
	}

	TEST_F(FileTest, ExtensionOfAWholePathIgnoresSeparators)
	{
		EXPECT_EQ(T(BaseFile::ParseExt_8("x.d/file")), "d/file");
		EXPECT_EQ(T(BaseFile::ParseName_8("x.d/file")), "file");
		// Standing alone, a backslash separates when there is no slash.
		EXPECT_EQ(T(BaseFile::ParseName_8("b\\c.txt")), "c");
		EXPECT_EQ(T(BaseFile::ParseExt_8(Str_8())), "");
	}

	TEST_F(FileTest, OpenFailuresRaiseOneRecordWithTheirCode)
	{
		Put("existing", "data");
		std::filesystem::create_directory("folder");
		std::filesystem::create_symlink("existing", "link");
		static const struct
		{
			const char* path;
			UInt_64 pathSize;
			Mode mode;
			Disposition disposition;
			bool followLink;
			int error; // 0 for the not-found text
			const char* why;
		} cases[] = {
			{"absent", 0, READ, OPEN, true, 0, "an absent file is not found"},
			{"absent", 0, WRITE, TRUNCATE, true, 0, "truncation does not create"},
			{"existing", 0, WRITE, CREATE, true, EEXIST, "creating an existing file"},
			{"folder", 0, WRITE, OPEN, true, EISDIR, "a directory cannot be written"},
			{"link", 0, WRITE, CREATE_PERSISTENT, false, ELOOP, "a refused symbolic link"},
			{"existing\0.png", 13, READ, OPEN, true, EINVAL, "a zero inside the path"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Seen().clear();
			Str_8 path = c.pathSize ? Str_8(c.path, c.pathSize) : Str_8(c.path);
			File file(path, c.mode, c.disposition, c.followLink);
			EXPECT_FALSE(file.IsValid());
			if (c.error)
				ExpectOneError("File", 1, std::strerror(c.error));
			else
				ExpectOneError("File", 0, std::string("File at filepath, \"") + c.path + "\" not found.");
		}
		EXPECT_EQ(Get("existing"), "data");
	}

	TEST_F(FileTest, AnUnopenedFileDoesNothingButReportItsSize)
	{
		File file("absent", READ, OPEN);
		Seen().clear();
		Byte buffer[4] = {};
		EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0u);
		EXPECT_EQ(file.Write(buffer, sizeof(buffer)), 0u);
		Serializer<UInt_64> ser = file.ReadSerializer_64(LE, 16);
		EXPECT_EQ(ser.Size(), 0u);
		EXPECT_EQ((const Byte*)ser, nullptr);
		UInt_64 size = 4;
		file.ReadStr_8((Char_8*)buffer, size);
		EXPECT_EQ(size, 4u); // left unchanged
		file.WriteStr_8(Str_8("text"));
		file.Map(0, 4);
		EXPECT_FALSE(file.IsMapped());
		ExpectNoErrors();

		int error = ErrnoOf([] {
			struct stat info;
			::fstat(-1, &info);
		});
		EXPECT_EQ(file.Size(), 0u);
		ExpectOneError("Size", 0, Errno("Failed to retrieve file size with error #", error));
	}

	TEST_F(FileTest, OpeningSucceedsWithAnEmptyRecord)
	{
		Put("existing", "data");
		Log::Raise(Log(INFO, {Str_8("earlier")}, 0, Str_8("pending")));
		File file("existing", READ, OPEN);
		ASSERT_TRUE(file.IsValid());
		Log last = Log::GetLastLog();
		EXPECT_EQ(last.GetType(), SUCCESS);
		EXPECT_EQ(last.GetTags().Size(), 0u);
		EXPECT_EQ(last.GetMsg().Size(), 0u);
	}

	TEST_F(FileTest, CreatedFilesAreReadableAndWritableByTheOwnerOnly)
	{
		mode_t old = ::umask(0);
		for (Disposition disposition : {CREATE_PERSISTENT, CREATE, OPEN_PERSISTENT})
		{
			std::string path = "created" + std::to_string(disposition);
			{
				File file(S(path), WRITE, disposition);
				EXPECT_TRUE(file.IsValid());
			}
			struct stat info;
			ASSERT_EQ(::stat(path.c_str(), &info), 0);
			EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
		}
		::umask(old);
	}

	TEST_F(FileTest, DispositionsKeepCutOrRefuseWhatIsThere)
	{
		const std::string old = "0123456789";
		const std::string written = "ab";
		static const struct
		{
			Disposition disposition;
			bool opensExisting;
			bool keepsTail;
			bool createsAbsent;
		} cases[] = {
			{CREATE_PERSISTENT, true, true, true},
			{CREATE, false, false, true},
			{OPEN_PERSISTENT, true, true, true},
			{OPEN, true, true, false},
			{TRUNCATE, true, false, false},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.disposition);
			Put("existing", old);
			std::filesystem::remove("absent");
			{
				File file("existing", WRITE, c.disposition);
				EXPECT_EQ(file.IsValid(), c.opensExisting);
				file.WriteStr_8(S(written));
			}
			std::string expected = !c.opensExisting ? old : c.keepsTail ? written + old.substr(written.size()) : written;
			EXPECT_EQ(Get("existing"), expected);
			{
				File file("absent", WRITE, c.disposition);
				EXPECT_EQ(file.IsValid(), c.createsAbsent);
			}
			EXPECT_EQ(std::filesystem::exists("absent"), c.createsAbsent);
		}
	}

	TEST_F(FileTest, TruncateHereCutsAStaleTail)
	{
		Put("data", "0123456789");
		File file("data", READ_WRITE, OPEN);
		file.WriteStr_8(Str_8("abc"));
		file.TruncateHere();
		EXPECT_EQ(file.Size(), 3u);
		EXPECT_EQ(Get("data"), "abc");
		file.Truncate(1);
		EXPECT_EQ(Get("data"), "a");
		ExpectNoErrors();
	}

	TEST_F(FileTest, TypedWritersAndReadersRoundTrip)
	{
		const std::string text = std::string("round\0trip", 10);
		{
			File out("rt", WRITE, CREATE);
			out.WriteStr_8(S(text));
			out.WriteStr_8(text.data(), text.size());
			out.WriteStr_16(Widen<Char_16>("wide"));
			out.WriteStr_32(Widen<Char_32>("chars"));
			Str_16 w16 = Widen<Char_16>("ab");
			out.WriteStr_16((const Char_16*)w16, w16.Size(true));
			Str_32 w32 = Widen<Char_32>("cd");
			out.WriteStr_32((const Char_32*)w32, w32.Size(true));
			out.WriteVector(Vector<Byte>({1, 2, 3}));
			out.WriteArray(Array<Byte>({4, 5}));
			Serializer<UInt_64> s64(BE);
			s64.Write<UInt_32>(0x01020304);
			s64.SetOffset(1); // the whole buffer goes out, whatever the cursor
			out.WriteSerializer_64(s64);
			Serializer<UInt_32> s32(LE);
			s32.Write<UInt_16>(0x0506);
			out.WriteSerializer_32(s32);
		}
		File in("rt", READ, OPEN);
		EXPECT_EQ(T(in.ReadStr_8(text.size())), text);
		Char_8 buffer8[16];
		UInt_64 size = text.size();
		in.ReadStr_8(buffer8, size);
		EXPECT_EQ(std::string(buffer8, size), text);
		EXPECT_EQ(Narrow(in.ReadStr_16(16)), "wide");
		EXPECT_EQ(Narrow(in.ReadStr_32(20)), "chars");
		Char_16 buffer16[2];
		size = sizeof(buffer16);
		in.ReadStr_16(buffer16, size);
		EXPECT_EQ(size, sizeof(buffer16));
		EXPECT_EQ(buffer16[1], (Char_16)'b');
		Char_32 buffer32[2];
		size = sizeof(buffer32);
		in.ReadStr_32(buffer32, size);
		EXPECT_EQ(buffer32[0], (Char_32)'c');
		Vector<Byte> vec = in.ReadVector(3);
		EXPECT_EQ(vec.Stride(), 0u);
		EXPECT_TRUE(vec == Vector<Byte>({1, 2, 3}));
		Array<Byte> arr = in.ReadArray(2);
		EXPECT_TRUE(arr == Array<Byte>({4, 5}));
		Serializer<UInt_64> s64 = in.ReadSerializer_64(BE, 4);
		EXPECT_EQ(s64.GetEndianness(), BE);
		EXPECT_EQ(s64.GetOffset(), 0u);
		EXPECT_EQ(s64.Read<UInt_32>(), 0x01020304u);
		Serializer<UInt_32> s32 = in.ReadSerializer_32(LE, 100);
		EXPECT_EQ(s32.Size(), 2u); // cut to what the file held
		EXPECT_EQ(s32.Read<UInt_16>(), 0x0506u);
		EXPECT_EQ(in.ReadArray(8).Size(), 0u); // at the end
		ExpectNoErrors();
	}

	TEST_F(FileTest, WideReadersKeepWholeCharactersOnly)
	{
		static const struct
		{
			UInt_64 fileBytes;
			UInt_64 asked;
		} cases[] = {{10, 10}, {10, 100}, {3, 10}, {12, 9}, {0, 8}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.fileBytes * 1000 + c.asked);
			Put("wide", std::string(c.fileBytes, 'x'));
			UInt_64 read = c.asked < c.fileBytes ? c.asked : c.fileBytes;
			File in("wide", READ, OPEN);
			EXPECT_EQ(in.ReadStr_32(c.asked).Size(), read / 4);
			in.SeekBeginning();
			EXPECT_EQ(in.ReadStr_16(c.asked).Size(), read / 4);
		}
	}

	TEST_F(FileTest, ReadersGrowWithDataFromAPipe)
	{
		// A pipe cannot tell its length, so the result grows as the bytes come.
		ASSERT_EQ(::mkfifo("pipe", 0600), 0);
		std::string payload(300 * 1024 + 7, '\0');
		for (size_t i = 0; i < payload.size(); ++i)
			payload[i] = (char)(i * 131 % 251);
		static const struct
		{
			UInt_64 asked;
		} cases[] = {{1u << 30}, {100 * 1024}, {300 * 1024 + 7}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.asked);
			std::thread writer([&] {
				int fd = ::open("pipe", O_WRONLY);
				size_t sent = 0;
				while (fd != -1 && sent < payload.size())
				{
					ssize_t n = ::write(fd, payload.data() + sent, payload.size() - sent);
					if (n <= 0)
						break;
					sent += (size_t)n;
				}
				::close(fd);
			});
			Array<Byte> got;
			{
				File in("pipe", READ, OPEN);
				got = in.ReadArray(c.asked);
				// The writer may still be blocked: drain the rest before closing.
				while (in.ReadArray(65536).Size())
				{
				}
			}
			writer.join();
			size_t expected = c.asked < payload.size() ? c.asked : payload.size();
			ASSERT_EQ(got.Size(), expected);
			EXPECT_EQ(std::memcmp((const Byte*)got, payload.data(), expected), 0);
		}
		ExpectNoErrors();
	}

	TEST_F(FileTest, ReadersOfALargeFileGetItAll)
	{
		std::string payload(200 * 1024 + 3, 'q');
		payload[payload.size() - 1] = 'z';
		Put("large", payload);
		File in("large", READ, OPEN);
		in.Seek(3);
		Str_8 text = in.ReadStr_8(1u << 30);
		ASSERT_EQ(text.Size(), payload.size() - 3);
		EXPECT_EQ(((const Char_8*)text)[text.Size() - 1], 'z');
		ExpectNoErrors();
	}

	TEST_F(FileTest, AFailedWriteReportsTheFileAndTheShortfall)
	{
		Put("readonly", "data");
		File file("readonly", READ, OPEN);
		int error = ErrnoOf([] {
			int fd = ::open("readonly", O_RDONLY);
			::write(fd, "x", 1);
			::close(fd);
		});
		Seen().clear();
		file.WriteStr_8(Str_8("hello"));
		std::vector<Log> errors = Errors();
		ASSERT_EQ(errors.size(), 2u);
		ExpectRecord(errors[0], "Write", 0, Errno("Failed to write to file, \"readonly\", with error #", error));
		ExpectRecord(errors[1], "WriteStr_8", 0, "Failed to write all data (0/5).");
	}

	TEST_F(FileTest, EveryTypedWriterNamesItselfWhenItFails)
	{
		Put("readonly", "data");
		File file("readonly", READ, OPEN);
		struct Case
		{
			const char* function;
			UInt_64 total;
			std::function<void()> write;
		};
		Serializer<UInt_64> s64(LE);
		s64.Write<UInt_64>(1);
		Serializer<UInt_32> s32(LE);
		s32.Write<UInt_32>(1);
		const Case cases[] = {
			{"WriteStr_8", 2, [&] { file.WriteStr_8("ab", 2); }},
			{"WriteStr_16", 8, [&] { file.WriteStr_16(Widen<Char_16>("ab")); }},
			{"WriteStr_32", 4, [&] { file.WriteStr_32(U"abcd", 4); }},
			{"WriteVector", 3, [&] { file.WriteVector(Vector<Byte>({1, 2, 3})); }},
			{"WriteArray", 1, [&] { file.WriteArray(Array<Byte>({1})); }},
			{"WriteSerializer_64", 8, [&] { file.WriteSerializer_64(s64); }},
			{"WriteSerializer_32", 4, [&] { file.WriteSerializer_32(s32); }},
		};
		for (const Case& c : cases)
		{
			Seen().clear();
			c.write();
			std::vector<Log> errors = Errors();
			ASSERT_EQ(errors.size(), 2u) << c.function;
			ExpectRecord(errors[1], c.function, 0, "Failed to write all data (0/" + std::to_string(c.total) + ").");
		}
	}

	TEST_F(FileTest, AWriteCutShortByTheSizeLimitCountsWhatWasWritten)
	{
		struct rlimit old;
		ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
		if (old.rlim_max < 3)
			GTEST_SKIP() << "file size limit too small";
		auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
		File file("limited", WRITE, CREATE);
		struct rlimit limit = {3, old.rlim_max};
		ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
		Seen().clear();
		file.WriteStr_8(Str_8("hello"));
		::setrlimit(RLIMIT_FSIZE, &old);
		std::signal(SIGXFSZ, oldHandler);
		std::vector<Log> errors = Errors();
		ASSERT_EQ(errors.size(), 2u);
		ExpectRecord(errors[0], "Write", 0, Errno("Failed to write to file, \"limited\", with error #", EFBIG));
		ExpectRecord(errors[1], "WriteStr_8", 0, "Failed to write all data (3/5).");
		EXPECT_EQ(Get("limited"), "hel");
	}

	TEST_F(FileTest, WritingNothingIsNoFailure)
	{
		Put("data", "keep");
		File file("data", WRITE, OPEN);
		file.WriteStr_8(Str_8(""));
		file.WriteStr_8(Str_8());
		file.WriteArray(Array<Byte>());
		file.WriteSerializer_64(Serializer<UInt_64>(LE));
		ExpectNoErrors();
		EXPECT_EQ(Get("data"), "keep");
	}

	TEST_F(FileTest, AFailedReadReportsTheFileAndEndsTheReader)
	{
		std::filesystem::create_directory("folder");
		File file("folder", READ, OPEN);
		ASSERT_TRUE(file.IsValid());
		Seen().clear();
		EXPECT_EQ(file.ReadStr_8(10).Size(), 0u);
		ExpectOneError("Read", 0, Errno("Failed to read from file, \"folder\", with error #", EISDIR));
		Seen().clear();
		Byte buffer[4];
		EXPECT_EQ(file.ReadAt(1, buffer, 4), 0u);
		ExpectOneError("ReadAt", 0, Errno("Failed to read from file, \"folder\", with error #", EISDIR));
	}

	// Reads at an index leave the position alone, so threads may share one file.
	TEST_F(FileTest, ReadsAtAnIndexLeaveThePositionAndMayRunSideBySide)
	{
		std::string data(1 << 20, '\0');
		for (std::size_t i = 0; i < data.size(); ++i)
			data[i] = (char)(i * 2654435761u >> 11);
		Put("data", data);
		File file("data", READ, OPEN);
		file.Seek(3);
		Byte buffer[8];
		EXPECT_EQ(file.ReadAt(data.size() - 5, buffer, 8), 5u);
		EXPECT_EQ(std::string((const char*)buffer, 5), data.substr(data.size() - 5));
		EXPECT_EQ(file.ReadAt(data.size() + 9, buffer, 8), 0u);
		EXPECT_EQ(T(file.ReadStr_8(4)), data.substr(3, 4));

		constexpr std::size_t THREADS = 4;
		std::string got(data.size(), '\0');
		std::vector<std::thread> threads;
		for (std::size_t t = 0; t < THREADS; ++t)
			threads.emplace_back([&, t] {
				for (std::size_t at = t * 4096; at < data.size(); at += THREADS * 4096)
					file.ReadAt(at, (Byte*)got.data() + at, 4096);
			});
		for (std::thread& thread : threads)
			thread.join();
		EXPECT_TRUE(got == data);
		ExpectNoErrors();
	}

	TEST_F(FileTest, SeekTruncateAndSizeFailuresCarryTheSystemError)
	{
		ASSERT_EQ(::mkfifo("pipe", 0600), 0);
		Put("readonly", "data");
		File pipe("pipe", READ_WRITE, OPEN); // read and write: opening does not wait for a peer
		File readonly("readonly", READ, OPEN);
		ASSERT_TRUE(pipe.IsValid() && readonly.IsValid());
		int seekError = ErrnoOf([] {
			int fd = ::open("pipe", O_RDWR);
			::lseek(fd, 0, SEEK_SET);
			::close(fd);
		});
		int truncateError = ErrnoOf([] {
			int fd = ::open("readonly", O_RDONLY);
			::ftruncate(fd, 0);
			::close(fd);
		});
		struct Case
		{
			const char* function;
			std::string msg;
			std::function<void()> call;
		};
		const Case cases[] = {
			{"Seek", Errno("Failed to seek with error #", seekError), [&] { pipe.Seek(1); }},
			{"SeekBeginning", Errno("Failed to seek with error #", seekError), [&] { pipe.SeekBeginning(); }},
			{"SeekEnd", Errno("Failed to seek with error #", seekError), [&] { pipe.SeekEnd(); }},
			{"Seek", Errno("Failed to seek with error #", EINVAL), [&] { readonly.Seek(~0ull); }},
			{"Truncate", Errno("Failed to truncate with error #", truncateError), [&] { readonly.Truncate(0); }},
			{"TruncateHere", Errno("Failed to truncate with error #", truncateError), [&] { readonly.TruncateHere(); }},
			{"TruncateHere", Errno("Failed to truncate with error #", seekError), [&] { pipe.TruncateHere(); }},
		};
		for (const Case& c : cases)
		{
			Seen().clear();
			c.call();
			ExpectOneError(c.function, 0, c.msg);
		}
		EXPECT_EQ(Get("readonly"), "data");
	}

	TEST_F(FileTest, MapFailuresCarryTheSystemError)
	{
		Put("data", std::string(100, 'm'));
		File writeOnly("data", WRITE, OPEN);
		File readable("data", READ, OPEN);
		int writeOnlyError = ErrnoOf([] {
			int fd = ::open("data", O_WRONLY);
			void* view = ::mmap(nullptr, 100, PROT_WRITE, MAP_SHARED, fd, 0);
			if (view != MAP_FAILED)
				::munmap(view, 100);
			::close(fd);
		});
		static const struct
		{
			bool writeOnly;
			UInt_64 offset;
			UInt_64 size;
			const char* why;
		} cases[] = {
			{false, 0, 0, "an empty view"},
			{false, 0, 101, "a view past the end of the file"},
			{false, 4096, 1, "an offset past the end"},
			{false, ~0ull, 2, "an offset and size that overflow"},
			{false, 1, 10, "an offset not on a page boundary"},
			{true, 0, 100, "a shared view needs a readable descriptor"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.why);
			Seen().clear();
			File& file = c.writeOnly ? writeOnly : readable;
			file.Map(c.offset, c.size);
			EXPECT_FALSE(file.IsMapped());
			EXPECT_EQ(file.MapSize(), 0u);
			EXPECT_EQ((const Byte*)file, nullptr);
			ExpectOneError("Map", 0, Errno("Failed to map with error #", c.writeOnly ? writeOnlyError : EINVAL));
		}
	}

	TEST_F(FileTest, AViewIsSharedWithTheFile)
	{
		Put("data", "mapped bytes");
		{
			File file("data", READ_WRITE, OPEN);
			file.Map(0, 12);
			ASSERT_TRUE(file.IsMapped());
			EXPECT_EQ(file.MapSize(), 12u);
			Byte* view = file;
			EXPECT_EQ(std::memcmp(view, "mapped bytes", 12), 0);
			view[0] = 'M';
			file.FlushMap();
			file.Unmap();
			EXPECT_FALSE(file.IsMapped());
			EXPECT_EQ(file.MapSize(), 0u);
		}
		EXPECT_EQ(Get("data"), "Mapped bytes");
		ExpectNoErrors();
	}

	TEST_F(FileTest, EverythingButTheViewIsRefusedWhileMapped)
	{
		const std::string old = "0123456789";
		Put("data", old);
		File file("data", READ_WRITE, OPEN);
		file.Map(0, old.size());
		ASSERT_TRUE(file.IsMapped());
		const Byte* view = file;
		Byte buffer[4] = {'w', 'w', 'w', 'w'};
		struct Case
		{
			const char* what;
			std::function<bool()> refused;
		};
		const Case cases[] = {
			{"Write", [&] { return file.Write(buffer, 4) == 0; }},
			{"Read", [&] { return file.Read(buffer, 4) == 0; }},
			{"ReadAt", [&] { return file.ReadAt(0, buffer, 4) == 0; }},
			{"Seek", [&] { file.Seek(5); file.SeekBeginning(); file.SeekEnd(); return true; }},
			{"Truncate", [&] { file.Truncate(2); return true; }},
			{"TruncateHere", [&] { file.TruncateHere(); return true; }},
			{"WriteStr_8", [&] { file.WriteStr_8(Str_8("text")); return true; }},
			{"WriteSerializer_64", [&] { Serializer<UInt_64> s(LE); s.Write<UInt_8>(1); file.WriteSerializer_64(s); return true; }},
			{"ReadStr_8", [&] { return file.ReadStr_8(4).Size() == 0; }},
			{"ReadSerializer_64", [&] { return file.ReadSerializer_64(LE, 4).Size() == 0; }},
			{"ReadArray", [&] { return file.ReadArray(4).Size() == 0; }},
			{"Map", [&] { file.Map(0, 2); return file.MapSize() == old.size() && (const Byte*)file == view; }},
		};
		for (const Case& c : cases)
		{
			EXPECT_TRUE(c.refused()) << c.what;
			EXPECT_EQ(Get("data"), old) << c.what;
			EXPECT_EQ(file.Size(), old.size()) << c.what;
		}
		ExpectNoErrors();
		file.Unmap();
		EXPECT_EQ(file.Write(buffer, 4), 4u);
		EXPECT_EQ(Get("data"), "wwww456789");
	}

	TEST_F(FileTest, FlushingAViewThatIsGoneReportsTheSystemError)
	{
		const long page = ::sysconf(_SC_PAGESIZE);
		Put("data", std::string((size_t)page, 'p'));
		File file("data", READ, OPEN);
		file.Map(0, (UInt_64)page);
		ASSERT_TRUE(file.IsMapped());
		// Taken away behind the file's back, so that the system refuses to flush it.
		ASSERT_EQ(::munmap((Byte*)file, file.MapSize()), 0);
		int error = ErrnoOf([&] { ::msync((Byte*)file, file.MapSize(), MS_SYNC); });
		Seen().clear();
		file.FlushMap();
		ExpectOneError("FlushMap", 0, Errno("Failed to flush view with error #", error));
		file.Unmap();
		EXPECT_FALSE(file.IsMapped());
	}

	// The descriptor a file opened next will get, or -1 when that cannot be told.
	int NextDescriptor()
	{
		int fd = ::dup(0);
		if (fd != -1)
			::close(fd);
		return fd;
	}

	bool SameFile(int fd, const char* path)
	{
		struct stat a, b;
		return ::fstat(fd, &a) == 0 && ::stat(path, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
	}

	TEST_F(FileTest, AFailedCloseIsReportedByReleaseAndTheDestructor)
	{
		Put("data", "x");
		for (const char* function : {"Release", "~File"})
		{
			int fd = NextDescriptor();
			auto file = std::make_unique<File>("data", READ, OPEN);
			if (fd == -1 || !SameFile(fd, "data"))
				GTEST_SKIP() << "cannot tell the file's descriptor";
			int error = ErrnoOf([&] {
				::close(fd); // behind the file's back
				::close(fd);
			});
			Seen().clear();
			if (std::string(function) == "Release")
			{
				file->Release();
				EXPECT_FALSE(file->IsValid());
			}
			file.reset();
			ExpectOneError(function, 0, Errno("Failed to close file handle with error #", error));
		}
	}

	TEST_F(FileTest, MovingAMappedFileLeavesTheSourceWithNothing)
	{
		Put("data", "moved view");
		Put("other", "other");
		UInt_64 before = OpenDescriptors();
		File target("other", READ, OPEN);
		{
			File source("data", READ, OPEN);
			source.Map(0, 10);
			ASSERT_TRUE(source.IsMapped());
			target = std::move(source);
			EXPECT_FALSE(source.IsValid());
			EXPECT_FALSE(source.IsMapped());
			EXPECT_EQ(source.MapSize(), 0u);
			EXPECT_EQ((const Byte*)source, nullptr);
		} // destroying the source touches neither
		ASSERT_TRUE(target.IsMapped());
		EXPECT_EQ(std::memcmp((const Byte*)target, "moved view", 10), 0);
		EXPECT_EQ(T(target.GetPath()), "data");
		// The target's own earlier descriptor was given back: one remains open.
		EXPECT_EQ(OpenDescriptors(), before + 1);
		File constructed(std::move(target));
		EXPECT_TRUE(constructed.IsMapped());
		EXPECT_FALSE(target.IsValid());
		ExpectNoErrors();
	}

	TEST_F(FileTest, ACopyIsAnUnopenedFileWithTheSamePath)
	{
		Put("data", "copied");
		File original("data", READ, OPEN);
		File copy(original);
		EXPECT_FALSE(copy.IsValid());
		EXPECT_EQ(T(copy.GetPath()), "data");
		EXPECT_EQ(T(copy.GetExtension()), "data");
		copy.Release();
		File assigned;
		assigned = original;
		EXPECT_FALSE(assigned.IsValid());
		EXPECT_EQ(T(assigned.GetFullName()), "data");
		File& same = assigned;
		assigned = same;
		EXPECT_EQ(T(assigned.GetFullName()), "data");
		EXPECT_EQ(T(original.ReadStr_8(6)), "copied");
		ExpectNoErrors();
	}

	TEST_F(FileTest, RenameKeepsTheFileInItsDirectory)
	{
		std::filesystem::create_directory("logs");
		static const struct
		{
			const char* from;
			const char* newName;
			const char* to;
		} cases[] = {
			{"logs/old.txt", "new.txt", "logs/new.txt"},
			{"old.txt", "new.txt", "new.txt"},
			{"logs\\old.txt", "new.txt", "logs\\new.txt"}, // the parsed separator: a file of this directory on POSIX
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.from);
			std::filesystem::remove(c.to);
			Put(c.from, c.from);
			File::Rename_8(c.from, c.newName);
			EXPECT_FALSE(std::filesystem::exists(c.from));
			EXPECT_EQ(Get(c.to), c.from);
		}
		ExpectNoErrors();
	}

	TEST_F(FileTest, RenameRefusesAnythingButABareName)
	{
		std::filesystem::create_directory("logs");
		static const struct
		{
			const char* newName;
			UInt_64 size;
			const char* why;
		} bad[] = {
			{"../escaped.txt", 0, "climbs out of the directory"},
			{"sub/new.txt", 0, "goes into another directory"},
			{"/tmp/new.txt", 0, "an absolute path"},
			{"a\\b", 0, "a backslash separates too"},
			{".", 0, "the directory itself"},
			{"..", 0, "the parent directory"},
			{"", 0, "no name at all"},
			{"new\0/../x", 9, "a zero would cut the name"},
		};
		Put("logs/old.txt", "kept");
		for (const auto& c : bad)
		{
			SCOPED_TRACE(c.why);
			Seen().clear();
			Str_8 newName = c.size ? Str_8(c.newName, c.size) : Str_8(c.newName);
			File::Rename_8("logs/old.txt", newName);
			ExpectOneError("Rename_8", 0, "Failed to rename file: the new name must be a bare file name.");
			EXPECT_EQ(Get("logs/old.txt"), "kept");
		}
		EXPECT_EQ(std::distance(std::filesystem::directory_iterator("logs"), {}), 1);
		EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
	}

	TEST_F(FileTest, WideRenamesEncodeBothNamesAsUtf8)
	{
		std::filesystem::create_directory("logs");
		Put("logs/old.txt", "wide");
		File::Rename_16(L"logs/old.txt", L"n\u00E9w.txt");
		EXPECT_EQ(Get("logs/n\xC3\xA9w.txt"), "wide");
		File::Rename_32(U"logs/n\u00E9w.txt", U"\u20AC.txt");
		EXPECT_EQ(Get("logs/\xE2\x82\xAC.txt"), "wide");
		ExpectNoErrors();
		for (auto rename : {+[] { File::Rename_16(L"logs/\u20AC.txt", L"../out.txt"); },
				 +[] { File::Rename_32(U"logs/\u20AC.txt", U".."); }})
		{
			Seen().clear();
			rename();
			ExpectOneError("Rename_8", 0, "Failed to rename file: the new name must be a bare file name.");
		}
		EXPECT_EQ(Get("logs/\xE2\x82\xAC.txt"), "wide");
	}

	TEST_F(FileTest, RenamingAnAbsentFileReportsTheSystemError)
	{
		int error = ErrnoOf([] { ::rename("absent", "other"); });
		File::Rename_8("absent", "other");
		ExpectOneError("Rename_8", 0, Errno("Failed to rename file with error #", error));
	}

	TEST_F(FileTest, ThePlatformNeutralRenameDoesNothing)
	{
		Put("old", "x");
		BaseFile::Rename_8("old", "new");
		BaseFile::Rename_16(L"old", L"new");
		BaseFile::Rename_32(U"old", U"new");
		EXPECT_TRUE(std::filesystem::exists("old"));
		EXPECT_FALSE(std::filesystem::exists("new"));
	}
}
