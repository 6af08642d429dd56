#pragma once

// The memory of parsed trees: chunks mapped from the system, cut at a
// pointer's bump into the values, slot arrays, names and texts of a parse and
// freed a chunk at a time once every piece of it is given back; the chunks
// kept for the next parse; the give-backs a thread has not yet counted off;
// the record of a parsed tree with the marks that tell whether it can be freed
// whole; and the slot arrays of containers, shared or of their own. Nothing
// here knows JSON values: the tree operations decide what goes back, this
// module only where it came from.

#include "nqs/Types.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define NQS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NQS_ASAN 1
#endif
#endif
#ifdef NQS_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace nqs
{
	// Slot arrays of a container. Large ones are mapped from the system
	// directly: giving a large block back to the C heap makes it merge every
	// small block freed before it, and destroying a big tree frees millions.
	void* MapSlots(UInt_64 bytes);
	void UnmapSlots(void* slots, UInt_64 bytes);
	constexpr UInt_64 MAPPED_SLOTS_BYTES = 1u << 16;

	/// What a parsed document's tree was made in: the chunks of its parse, each
	/// held once more for the document, and the slot arrays too large to share
	/// one. A tree of which nothing was changed, moved out or given back since
	/// the parse holds nothing else, so it is freed from this record alone,
	/// without visiting its values; any such change marks the chunk of the
	/// value it changed, and the tree is then walked as any other.
	struct ParsedTree
	{
		std::vector<void*> chunks;
		std::vector<std::pair<void*, UInt_64>> mapped;
		// False when the tree holds a part the record does not know: a text on
		// the heap, or an unnamed member, whose changes mark no chunk.
		bool whole = true;
		// The bytes of text the root container spans: what writing the tree
		// again most likely takes.
		UInt_64 textSize = 0;
	};

	/// A record for a new parse, and its end. A thread keeps the last record it
	/// ended, with the room its lists had, for its next parse: a program reading
	/// small documents one after another would otherwise pay three allocations
	/// and their frees per document for the record alone.
	ParsedTree* NewParsedTree();
	void DeleteParsedTree(ParsedTree* tree);

	/// Heap blocks a parse works in (its stacks), kept a few a thread for the
	/// next parse: a block of `bytes` kept before, or null; and whether the
	/// block was kept, rather than left for the caller to free.
	void* ReuseBlock(UInt_64 bytes);
	bool KeepBlock(void* block, UInt_64 bytes);

	/// The values, slot arrays and string buffers of one parse, cut from shared
	/// chunks mapped from the system: made at a pointer's bump and freed a
	/// chunk at a time, once its last piece is given back, from whatever
	/// thread (a thread counts its give-backs off one chunk at a time, so the
	/// last chunk it gave back to is freed when it moves on or ends). Freed
	/// whole chunks are kept, up to a bound, for the next parse. Values,
	/// containers and strings that hold such memory say so, and give it back
	/// through `Give` alone.
	class SlotChunks
	{
	private:
		Byte* chunk = nullptr;
		UInt_64 chunkBytes = 0;
		UInt_64 used = 0;
		UInt_64 taken = 0;
		bool held = false; // the current chunk is held for `record`
		// Chunks double from the smallest up to the largest, so a small document
		// takes little and a big one few chunks.
		UInt_64 nextBytes = SMALLEST_CHUNK;

		void Retire();

		// `Take` when the current chunk cannot hold `bytes`, a multiple of 8.
		void* TakeNew(UInt_64 bytes);

	public:
		/// Every chunk starts at a multiple of the largest size and is no longer
		/// than it, so a piece finds its chunk's count below it.
		static constexpr UInt_64 LARGEST_CHUNK = 1u << 21;
		static constexpr UInt_64 SMALLEST_CHUNK = 1u << 16;

		/// How far ahead of the cut the chunk is fetched for writing.
		static constexpr UInt_64 PREFETCH_AHEAD = 512;

		/// A piece never takes more than this part of the largest chunk.
		static constexpr UInt_64 LARGEST_SHARED = LARGEST_CHUNK / 8;

		/// Where the chunks made from now on are recorded and held; null for none.
		ParsedTree* record = nullptr;

		SlotChunks() = default;
		SlotChunks(const SlotChunks&) = delete;
		SlotChunks& operator=(const SlotChunks&) = delete;
		~SlotChunks();

		/// `bytes` from the current chunk; null for an array too large to share one.
		void* Take(UInt_64 bytes)
		{
			bytes = (bytes + 7) & ~(UInt_64)7;
			if (!chunk || chunkBytes - used < bytes || bytes > LARGEST_SHARED)
				return TakeNew(bytes);
			void* piece = chunk + used;
			used += bytes;
			++taken;
			// Pieces are cut in order, and each first write of a line waits for
			// the line to be fetched: it is asked for a little ahead.
			__builtin_prefetch(chunk + used + PREFETCH_AHEAD, 1);
			return piece;
		}

		/// True when `piece` lies in the chunk pieces are now cut from.
		bool Current(const void* piece) const
		{
			return chunk && HeadOf((void*)piece) == chunk;
		}

		/// Counts a piece of the current chunk once more, for a second holder
		/// that gives it back as if it were its own.
		void Retake()
		{
			++taken;
		}

		/// Gives back the `bytes` at `slots` that `Take` made.
		static void Give(void* slots, UInt_64 bytes);

		/// The chunk a piece lies in.
		static void* HeadOf(void* piece)
		{
			return (void*)((std::uintptr_t)piece & ~(std::uintptr_t)(LARGEST_CHUNK - 1));
		}

		/// Counts off `count` pieces given back to the chunk at `head`.
		static void GiveRun(void* head, UInt_64 count);

		/// Marks the chunk `piece` lies in as changed since its parse.
		static void Touch(const void* piece);

		/// Counts off what this thread has given back and not yet counted.
		static void Settle();

		/// True when no value in the chunks of `tree` was changed since `Seal`.
		static bool Untouched(const ParsedTree& tree);

		/// Clears the marks of the chunks of `tree`, once its parse is done and
		/// what it gave back on the way is counted off.
		static void Seal(ParsedTree& tree);

		/// Drops `tree`'s hold on its chunks; `all` frees them whole, for a tree
		/// that holds every piece still in them.
		static void Unhold(ParsedTree& tree, bool all);
	};

	/// Pieces given back in runs: a tree is destroyed a chunk's worth of pieces
	/// after another, and counting a run off at once costs one atomic
	/// subtraction where each piece alone would cost one. The run left is
	/// counted off when the batch ends.
	class GiveBack
	{
	private:
		void* head = nullptr;
		UInt_64 count = 0;

	public:
		GiveBack() = default;
		GiveBack(const GiveBack&) = delete;
		GiveBack& operator=(const GiveBack&) = delete;

		~GiveBack()
		{
			if (count)
				SlotChunks::GiveRun(head, count);
		}

		/// Gives back the `bytes` at `piece` that `SlotChunks::Take` made.
		void operator()(void* piece, UInt_64 bytes)
		{
			ASAN_POISON_MEMORY_REGION(piece, bytes);
			void* chunk = SlotChunks::HeadOf(piece);
			if (chunk == head)
			{
				++count;
				return;
			}
			if (count)
				SlotChunks::GiveRun(head, count);
			head = chunk;
			count = 1;
		}
	};

	/// `count` value-initialised slots, mapped when large; 0 gives null.
	template<typename T>
	T* NewSlots(UInt_64 count)
	{
		if (!count)
			return nullptr;
		if (count * sizeof(T) < MAPPED_SLOTS_BYTES)
			return new T[count]();
		T* slots = (T*)MapSlots(count * sizeof(T));
		for (UInt_64 i = 0; i < count; ++i)
			new (slots + i) T();
		return slots;
	}

	/// The same from the parser's chunks when they can hold it (`shared` tells
	/// which), the first `moved` slots moved from `from` rather than made empty
	/// and then assigned.
	template<typename T>
	T* NewSlots(UInt_64 count, T* from, UInt_64 moved, SlotChunks& chunks, bool& shared)
	{
		T* slots = count ? (T*)chunks.Take(count * sizeof(T)) : nullptr;
		shared = slots != nullptr;
		if (!shared)
		{
			if (chunks.record)
				chunks.record->mapped.reserve(chunks.record->mapped.size() + 1);
			slots = NewSlots<T>(count);
			if (chunks.record)
			{
				if (count * sizeof(T) >= MAPPED_SLOTS_BYTES)
					chunks.record->mapped.emplace_back(slots, count * sizeof(T));
				else
					chunks.record->whole = false;
			}
			for (UInt_64 i = 0; i < moved; ++i)
				slots[i] = std::move(from[i]);
			return slots;
		}
		for (UInt_64 i = 0; i < moved; ++i)
			new (slots + i) T(std::move(from[i]));
		for (UInt_64 i = moved; i < count; ++i)
			new (slots + i) T();
		return slots;
	}

	/// Destroys and frees slots made with `count` and the `shared` they were made with.
	template<typename T>
	void DeleteSlots(T* slots, UInt_64 count, bool shared)
	{
		if (!slots)
			return;
		if (!shared && count * sizeof(T) < MAPPED_SLOTS_BYTES)
		{
			delete[] slots;
			return;
		}
		for (UInt_64 i = 0; i < count; ++i)
			slots[i].~T();
		if (shared)
			SlotChunks::Give(slots, count * sizeof(T));
		else
			UnmapSlots(slots, count * sizeof(T));
	}

}
