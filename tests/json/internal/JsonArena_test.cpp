#include "../../../src/json/internal/JsonArena.h"

#include "nqs/json/internal/JsonChars.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace nqs;

// The chunks a thread frees are kept for the next parse, and the smaller ones
// are handed out again last in, first out: a chunk that comes back from a new
// arena is one that was freed, and one that does not come back is still held.
// Every test here starts from the smallest chunk size, which a new arena takes
// first; the piece that finds a chunk's head is never given back, so the
// chunks of the arenas that look stay out of the kept ones.

namespace
{
	void* HeadOfFirstPiece(SlotChunks& chunks)
	{
		return SlotChunks::HeadOf(chunks.Take(8));
	}
}

TEST(JsonArena, PiecesAreCutInOrderFromOneAlignedChunk)
{
	SlotChunks chunks;
	std::vector<Byte*> pieces;
	const UInt_64 sizes[] = {1, 8, 13, 24, 100, 7};
	for (UInt_64 size : sizes)
		pieces.push_back((Byte*)chunks.Take(size));
	void* head = SlotChunks::HeadOf(pieces[0]);
	EXPECT_EQ((std::uintptr_t)head % SlotChunks::LARGEST_CHUNK, 0u) << "a piece finds its chunk by masking";
	for (UInt_64 i = 0; i < pieces.size(); ++i)
	{
		EXPECT_EQ(SlotChunks::HeadOf(pieces[i]), head) << i;
		EXPECT_EQ((std::uintptr_t)pieces[i] % 8, 0u) << "pieces are word-aligned";
		if (i)
		{
			EXPECT_GE(pieces[i] - pieces[i - 1], (std::ptrdiff_t)((sizes[i - 1] + 7) & ~7ull)) << "no overlap";
		}
	}
	for (UInt_64 i = 0; i < pieces.size(); ++i)
		SlotChunks::Give(pieces[i], sizes[i]);
	SlotChunks::Settle();
}

TEST(JsonArena, APieceTooLargeToShareIsRefused)
{
	SlotChunks chunks;
	EXPECT_EQ(chunks.Take(SlotChunks::LARGEST_SHARED + 1), nullptr);
	void* piece = chunks.Take(SlotChunks::LARGEST_SHARED);
	ASSERT_NE(piece, nullptr) << "the largest shared piece fits a chunk of its own";
	SlotChunks::Give(piece, SlotChunks::LARGEST_SHARED);
	SlotChunks::Settle();
}

TEST(JsonArena, AChunkIsFreedOnlyOnceItsLastPieceIsBack)
{
	void* firstHead;
	void* piece;
	{
		SlotChunks first;
		piece = first.Take(16);
		firstHead = SlotChunks::HeadOf(piece);
	} // retired with one piece still out

	SlotChunks second;
	EXPECT_NE(HeadOfFirstPiece(second), firstHead) << "a chunk with a live piece is not handed out again";

	SlotChunks::Give(piece, 16);
	SlotChunks::Settle();
	SlotChunks third;
	EXPECT_EQ(HeadOfFirstPiece(third), firstHead) << "freed once the piece came back";
}

TEST(JsonArena, APieceTakenAgainIsFreedOnlyOnceEveryHolderGaveItBack)
{
	void* head;
	void* piece;
	{
		SlotChunks chunks;
		piece = chunks.Take(16);
		head = SlotChunks::HeadOf(piece);
		EXPECT_TRUE(chunks.Current(piece));
		chunks.Retake(); // a second holder of the same piece
	}
	SlotChunks::Give(piece, 16);
	SlotChunks::Settle();
	{
		SlotChunks second;
		EXPECT_NE(HeadOfFirstPiece(second), head) << "one holder still has the piece";
	}
	SlotChunks::Give(piece, 16);
	SlotChunks::Settle();
	SlotChunks third;
	EXPECT_EQ(HeadOfFirstPiece(third), head) << "freed once both gave it back";
}

TEST(JsonArena, APieceGivenBackByAnotherThreadIsCountedWhenThatThreadEnds)
{
	void* head;
	void* piece;
	{
		SlotChunks chunks;
		piece = chunks.Take(32);
		head = SlotChunks::HeadOf(piece);
	}
	std::thread([piece] { SlotChunks::Give(piece, 32); }).join();
	SlotChunks next;
	EXPECT_EQ(HeadOfFirstPiece(next), head);
}

TEST(JsonArena, AThreadTakesBackTheChunkItKeptAndHandsItOnWhenItEnds)
{
	void* head = nullptr;
	void* again = nullptr;
	std::thread([&head, &again] {
		void* piece;
		{
			SlotChunks chunks;
			piece = chunks.Take(32);
			head = SlotChunks::HeadOf(piece);
		}
		SlotChunks::Give(piece, 32);
		SlotChunks::Settle(); // the chunk is free, and kept by this thread
		{
			SlotChunks next;
			void* second = next.Take(32);
			again = SlotChunks::HeadOf(second);
			SlotChunks::Give(second, 32);
		}
		SlotChunks::Settle(); // kept again, until the thread ends
	}).join();
	EXPECT_EQ(again, head);
	// The ended thread kept nothing for itself: its chunk is everyone's.
	SlotChunks next;
	EXPECT_EQ(HeadOfFirstPiece(next), head);
}

TEST(JsonArena, ARunOfGiveBacksIsCountedWhenTheBatchEnds)
{
	void* head;
	std::vector<void*> pieces;
	{
		SlotChunks chunks;
		for (int i = 0; i < 100; ++i)
			pieces.push_back(chunks.Take(24));
		head = SlotChunks::HeadOf(pieces[0]);
	}
	{
		GiveBack give;
		for (void* piece : pieces)
			give(piece, 24);
		SlotChunks held;
		EXPECT_NE(HeadOfFirstPiece(held), head) << "the run is not counted off before the batch ends";
	}
	SlotChunks::Settle();
	SlotChunks next;
	EXPECT_EQ(HeadOfFirstPiece(next), head);
}

TEST(JsonArena, ASealedRecordKnowsWhetherItsChunksWereTouched)
{
	ParsedTree tree;
	void* piece;
	{
		SlotChunks chunks;
		chunks.record = &tree;
		piece = chunks.Take(40);
		chunks.Take(SlotChunks::SMALLEST_CHUNK); // a second, larger chunk
	}
	ASSERT_EQ(tree.chunks.size(), 2u);
	SlotChunks::Seal(tree);
	EXPECT_TRUE(SlotChunks::Untouched(tree));
	SlotChunks::Touch(piece);
	EXPECT_FALSE(SlotChunks::Untouched(tree)) << "a change marks the chunk of the piece";
	SlotChunks::Seal(tree);
	EXPECT_TRUE(SlotChunks::Untouched(tree)) << "sealing clears the marks";

	// Freed whole: no piece is given back one by one, yet both chunks go.
	void* head = tree.chunks[0];
	SlotChunks::Unhold(tree, true);
	EXPECT_TRUE(tree.chunks.empty());
	SlotChunks next;
	EXPECT_EQ(HeadOfFirstPiece(next), head);
}

TEST(JsonArena, AHeldChunkOutlivesItsPiecesUntilTheRecordLetsGo)
{
	ParsedTree tree;
	void* head;
	{
		SlotChunks chunks;
		chunks.record = &tree;
		void* piece = chunks.Take(16);
		head = SlotChunks::HeadOf(piece);
		SlotChunks::Give(piece, 16);
	}
	SlotChunks::Seal(tree); // counts off the give-back above
	SlotChunks held;
	EXPECT_NE(HeadOfFirstPiece(held), head) << "the record still holds the chunk";
	SlotChunks::Unhold(tree, false);
	SlotChunks::Settle();
	SlotChunks next;
	EXPECT_EQ(HeadOfFirstPiece(next), head);
}

TEST(JsonArena, SlotsComeFromTheChunksOrOfTheirOwn)
{
	struct Case
	{
		UInt_64 count;
		bool shared;
		bool mapped;
		const char* why;
	} cases[] = {
		{0, false, false, "no slots at all"},
		{10, true, false, "small arrays share a chunk"},
		{SlotChunks::LARGEST_SHARED / sizeof(UInt_64), true, false, "the largest shared piece"},
		{SlotChunks::LARGEST_SHARED / sizeof(UInt_64) + 1, false, true, "too large to share: mapped and recorded"},
	};
	for (const Case& c : cases)
	{
		ParsedTree tree;
		{
			SlotChunks chunks;
			chunks.record = &tree;
			std::vector<UInt_64> from = {7, 8, 9};
			UInt_64 moved = c.count < 3 ? c.count : 3;
			bool shared = !c.shared;
			UInt_64* slots = NewSlots<UInt_64>(c.count, from.data(), moved, chunks, shared);
			EXPECT_EQ(shared, c.shared) << c.why;
			EXPECT_EQ(slots == nullptr, c.count == 0) << c.why;
			for (UInt_64 i = 0; i < c.count; ++i)
				EXPECT_EQ(slots[i], i < moved ? from[i] : 0u) << c.why << " slot " << i;
			EXPECT_EQ(tree.mapped.size(), c.mapped ? 1u : 0u) << c.why;
			DeleteSlots(slots, c.count, shared);
		}
		SlotChunks::Settle();
		SlotChunks::Unhold(tree, false);
	}
}

TEST(JsonArena, ALentTextBecomesItsOwnOnMutableAccessAndGivesItsPieceBack)
{
	void* head;
	{
		SlotChunks chunks;
		Char_8* piece = (Char_8*)chunks.Take(6);
		head = SlotChunks::HeadOf(piece);
		std::memcpy(piece, "hello", 6);
		internal::JsonChars text = internal::JsonChars::Lend(piece, 5);
		EXPECT_TRUE(text.Lent());
		EXPECT_EQ(text.Size(), 5u);
		EXPECT_EQ(text.Data(), piece);

		internal::JsonChars copy = text;
		EXPECT_FALSE(copy.Lent()) << "a copy is a string of its own";
		EXPECT_EQ(copy.Copy(), Str_8("hello"));

		internal::JsonChars moved = std::move(text);
		EXPECT_TRUE(moved.Lent()) << "a move takes the piece";
		EXPECT_FALSE(text.Lent());
		EXPECT_EQ(text.Size(), 0u);
		EXPECT_EQ(text.Data(), nullptr) << "the source is a null string";

		Str_8& own = moved.Own();
		EXPECT_FALSE(moved.Lent());
		EXPECT_EQ(own, Str_8("hello"));
		EXPECT_NE(moved.Data(), piece) << "copied out of the piece";
		own.Push('!');
		EXPECT_EQ(moved.Size(), 6u) << "the length is read the same way in both forms";
		EXPECT_EQ(std::string(moved.Data(), moved.Size()), "hello!");
	}
	SlotChunks::Settle();
	SlotChunks next;
	EXPECT_EQ(HeadOfFirstPiece(next), head) << "the piece went back when the text became its own";
}

TEST(JsonArena, ALentTextGivesItsPieceBackWhenDestroyedOrReplaced)
{
	void* head;
	{
		SlotChunks chunks;
		Char_8* first = (Char_8*)chunks.Take(4);
		Char_8* second = (Char_8*)chunks.Take(4);
		head = SlotChunks::HeadOf(first);
		std::memcpy(first, "abc", 4);
		std::memcpy(second, "xyz", 4);
		internal::JsonChars replaced = internal::JsonChars::Lend(first, 3);
		replaced = internal::JsonChars(Str_8("new"));
		EXPECT_EQ(replaced.Copy(), Str_8("new"));
		internal::JsonChars destroyed = internal::JsonChars::Lend(second, 3);
	}
	SlotChunks::Settle();
	SlotChunks next;
	EXPECT_EQ(HeadOfFirstPiece(next), head);
}
