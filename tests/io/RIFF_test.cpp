/*
 * Checks that Resource keeps its id and hash in step and that RIFF splits a byte stream into
 * chunks. Containers are built as strings, wrapped in a little-endian Serializer or stored as
 * files, parsed, and then queried by id, by hash or through the raw chunk list. Bad input is
 * judged by two things together: the log record it leaves and what remains readable afterwards.
 * Loops over bad inputs therefore clear the log before each case.
 */
#include "nqs/io/RIFF.h"
#include "nqs/io/Resource.h"

#include "io/audio/AudioSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace nqs;
using namespace nqs_test;

namespace
{
	using RIFFTest = AudioTest;

	std::string DataOf(const RIFF_Chunk& chunk)
	{
		// The Serializer is a named local so that it is still alive while Bytes reads from it.
		Serializer<UInt_64> data = chunk.GetData();
		return Bytes(data, data.Size());
	}

	TEST(Resource, IdAndHashTravelTogether)
	{
		Resource none;
		EXPECT_EQ(none.GetHashId(), 0u);
		EXPECT_FALSE(none.IsValid());
		EXPECT_TRUE(none.HasType("Resource"));
		EXPECT_TRUE(none.HasType("BaseObj"));

		Resource named(Str_8("song"));
		EXPECT_EQ(named.GetHashId(), Str_8::Hash_64("song"));
		EXPECT_TRUE(named == Str_8::Hash_64("song"));
		// The hash, and with it the comparison, depends on letter case.
		EXPECT_TRUE(named != Str_8::Hash_64("Song"));
		EXPECT_EQ(Text(named.GetId()), "song");
		EXPECT_TRUE(named.IsValid());

		// Setting the id must renew the hash in the same call, since lookups go by the hash.
		named.SetId("other");
		EXPECT_EQ(named.GetHashId(), Str_8::Hash_64("other"));

		Resource copy(named);
		EXPECT_EQ(copy.GetHashId(), named.GetHashId());
		std::unique_ptr<Resource> clone(named.Clone());
		EXPECT_EQ(Text(clone->GetId()), "other");
		EXPECT_EQ(*clone, named) << "same type chain";

		Resource moved(std::move(named));
		EXPECT_EQ(Text(moved.GetId()), "other");
		EXPECT_EQ(named.GetHashId(), 0u) << "a moved-from resource has no id";
		EXPECT_FALSE(named.IsValid());

		Resource& same = copy;
		copy = same;
		EXPECT_EQ(Text(copy.GetId()), "other");
	}

	TEST_F(RIFFTest, ChunksAreReadInOrderPastPadBytesAndFoundByExactIdHash)
	{
		// An odd chunk, its pad byte, two chunks with one id, and a declared
		// container size far too small: chunks run to the end of the data.
		std::string bytes = Riff("WAVE", Chunk("odd ", "abc") + Chunk("data", "1234") + Chunk("data", "second"));
		// Bytes 4 to 7 hold the container size; a value of 4 covers just the type "WAVE" and none
		// of the chunks.
		bytes.replace(4, 4, LEBytes(4, 4));
		Serializer<UInt_64> in = Over(bytes);
		RIFF riff(in);
		ExpectNoErrors();
		EXPECT_EQ(Text(riff.GetType()), "WAVE");
		EXPECT_EQ(in.GetOffset(), bytes.size()) << "the cursor moves past what was consumed";

		EXPECT_TRUE(riff.HasChunk("odd "));
		EXPECT_FALSE(riff.HasChunk("odd")) << "the trailing blank is part of the id";
		EXPECT_EQ(DataOf(riff.GetChunk("odd ")), "abc");
		EXPECT_EQ(DataOf(riff.GetChunk(Str_8::Hash_64("data"))), "1234") << "the first of two chunks with one id";
		// The conversion gives the chunks in file order without a count, so a caller has to know
		// how many there are.
		const RIFF_Chunk* first = riff;
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(Text(first[0].GetId()), "odd ");
		EXPECT_EQ(Text(first[2].GetId()), "data");
		EXPECT_EQ(DataOf(first[2]), "second") << "duplicates all stay";
		EXPECT_EQ(first[1].GetData().GetEndianness(), LE);
		EXPECT_EQ(first[1].GetData().GetOffset(), 0u);

		// A failed lookup returns an invalid chunk by value, so IsValid has to be asked before its
		// data is used.
		RIFF_Chunk missing = riff.GetChunk("LIST");
		EXPECT_FALSE(missing.IsValid());
		EXPECT_EQ(missing.GetHashId(), 0u);
		RIFF copy(riff);
		EXPECT_EQ(DataOf(copy.GetChunk("odd ")), "abc");
	}

	TEST_F(RIFFTest, HeaderOnlyContainerHasTypeAndNoChunks)
	{
		// The declared size 12345 is far more than the 12 bytes present, and is no error either.
		Serializer<UInt_64> in = Over("RIFF" + LEBytes(12345, 4) + "WAVE");
		RIFF riff(in);
		ExpectNoErrors();
		EXPECT_EQ(Text(riff.GetType()), "WAVE");
		EXPECT_FALSE(riff.GetChunk("data").IsValid());
	}

	TEST_F(RIFFTest, DataThatIsNotRIFFGivesAnEmptyContainerAndARecord)
	{
		static const struct
		{
			std::string bytes;
			const char* why;
		} cases[] = {
			{"", "no bytes at all"},
			{"RIF", "shorter than the tag"},
			{"RIFX" + LEBytes(4, 4) + "WAVE", "a big-endian container"},
			{"RIFF" + LEBytes(4, 4) + "WA", "ends inside the header"},
		};
		for (const auto& c : cases)
		{
			Seen().clear();
			Serializer<UInt_64> in = Over(c.bytes);
			RIFF riff(in);
			ExpectOneError("RIFF", 0, "Data is not in RIFF format.");
			EXPECT_EQ(riff.GetType().Size(), 0u) << c.why;
			EXPECT_FALSE(riff.HasChunk("WAVE")) << c.why;
			// With no chunks the list is null, so it must be checked before it is indexed.
			EXPECT_EQ((const RIFF_Chunk*)riff, nullptr) << c.why;
		}
	}

	TEST_F(RIFFTest, TruncatedChunksEndParsingWithARecordKeepingTheWholeChunksBefore)
	{
		std::string whole = Riff("WAVE", Chunk("fmt ", "0123456789abcdef"));
		static const struct
		{
			// The last tail declares 0xFFFFFFFF bytes. In 32 bits, adding one to make that even
			// wraps to 0, which would pass a bounds check, so the sum needs a wider type.
			std::string tail;
			const char* why;
		} cases[] = {
			{"dat", "a chunk header cut short"},
			{"data" + LEBytes(100, 4) + "only a few", "a declared size past the end"},
			{"data" + LEBytes(0xFFFFFFFF, 4), "the largest size, nothing behind it"},
		};
		for (const auto& c : cases)
		{
			Seen().clear();
			std::string bytes = whole + c.tail;
			Serializer<UInt_64> in = Over(bytes);
			RIFF riff(in);
			ExpectOneError("RIFF", 0, "RIFF chunk runs past the end of the data.");
			EXPECT_EQ(DataOf(riff.GetChunk("fmt ")), "0123456789abcdef") << c.why;
			EXPECT_FALSE(riff.HasChunk("data")) << c.why;
			// Even after a failed parse the cursor stands at the end of the data, not at the
			// broken chunk.
			EXPECT_EQ(in.GetOffset(), bytes.size()) << c.why;
		}
	}

	TEST_F(RIFFTest, FilesAreReadWholeAndMissingOnesAreReported)
	{
		Put("a.wav", Riff("WAVE", Chunk("data", "xy")));
		// The Str_8 argument picks the constructor that takes a path; the others here pass a
		// Serializer.
		RIFF riff(Str_8("a.wav"));
		ExpectNoErrors();
		EXPECT_EQ(DataOf(riff.GetChunk("data")), "xy");

		Put("b.txt", "plain text, not a container");
		RIFF text(Str_8("b.txt"));
		ExpectOneError("RIFF", 0, "File at file path, \"b.txt\", is not a valid RIFF file.");
		EXPECT_EQ(text.GetType().Size(), 0u);

		// Removes the record from the text file, so that the count below covers the missing file
		// alone.
		Seen().clear();
		RIFF missing(Str_8("missing.wav"));
		EXPECT_EQ(missing.GetType().Size(), 0u);
		ASSERT_EQ(Errors().size(), 2u) << "the file's own record, then the container's";
		EXPECT_EQ(Text(Errors()[1].GetMsg()), "File at file path, \"missing.wav\", is not a valid RIFF file.");
	}

	TEST_F(RIFFTest, ManySmallChunksAreAllKept)
	{
		// Costs time linear in the chunk count: the list is allocated once.
		std::string body;
		const int count = 200000;
		for (int i = 0; i < count; ++i)
			body += Chunk("tiny", "");
		body += Chunk("last", "z");
		Serializer<UInt_64> in = Over(Riff("WAVE", body));
		RIFF riff(in);
		ExpectNoErrors();
		const RIFF_Chunk* chunks = riff;
		// There are count + 1 chunks, so index count is the last one; reaching it shows that none
		// of the empty chunks was dropped.
		EXPECT_EQ(Text(chunks[count].GetId()), "last");
		EXPECT_EQ(DataOf(chunks[count]), "z");
	}
}
