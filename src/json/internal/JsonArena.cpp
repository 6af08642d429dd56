#include "JsonArena.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace nqs
{
	void* MapSlots(UInt_64 bytes)
	{
		void* slots = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (slots == MAP_FAILED)
			throw std::bad_alloc();
		return slots;
	}

	void UnmapSlots(void* slots, UInt_64 bytes)
	{
		::munmap(slots, bytes);
	}

	namespace
	{
		struct ChunkHead
		{
			std::atomic<UInt_64> live;
			UInt_64 bytes;
			// A value in the chunk was changed, moved out or given back since
			// its parse was sealed.
			std::atomic<bool> touched = false;
		};

		// Pieces start a cache line into the chunk.
		constexpr UInt_64 HEAD_BYTES = 64;

		// The count a chunk holds while it is being filled: far above any number
		// of pieces it can hold, so no early give-back reaches zero.
		constexpr UInt_64 HOLD = 1ull << 62;

		// Whole largest chunks given back are kept for the next parse: mapping
		// fresh memory makes the system clear and fault in every page again,
		// which costs about as much as filling it. How many are kept follows
		// what the program had in use at once, so that parsing documents of
		// one size again and again faults nothing after the first:
		// - up to PLAIN_KEPT (16 MiB) are kept as they are, always;
		// - beyond that, as many as were in use at the peak of the current busy
		//   period (from the moment some chunk is in use to the moment none is),
		//   or of the last one, at most MAX_KEPT (256 MiB). These are handed back
		//   to the system lazily (MADV_FREE): while memory is plentiful their
		//   pages stay and are reused without a fault, under pressure the system
		//   takes them first, as if they had been unmapped.
		// When a busy period ends, what the one before it needed and this one
		// did not is unmapped: a program that parsed one large document and
		// then only small ones does not keep the large one's footprint.
		constexpr UInt_64 PLAIN_KEPT = 8;
		constexpr UInt_64 MAX_KEPT = 128;

		// Smaller chunks given back are kept too, SMALL_KEPT of each size (at
		// most 3.9 MiB in all), so that a program parsing small documents one
		// after another maps and faults nothing after the first: mapping a chunk
		// takes three system calls and unmapping one more, which cost more than
		// parsing a small document.
		constexpr UInt_64 SMALL_SIZES = 5; // 64 KiB to 1 MiB
		constexpr UInt_64 SMALL_KEPT = 2;
		static_assert(SlotChunks::SMALLEST_CHUNK << SMALL_SIZES == SlotChunks::LARGEST_CHUNK);

		struct KeptChunks
		{
			std::mutex lock;
			Byte* chunks[MAX_KEPT];
			UInt_64 count = 0;
			Byte* small[SMALL_SIZES][SMALL_KEPT];
			UInt_64 smallCount[SMALL_SIZES] = {};
			UInt_64 inUse = 0; // largest chunks mapped and not kept
			UInt_64 peak = 0;  // most in use at once in this busy period
			UInt_64 lastPeak = 0;

			UInt_64 Bound() const
			{
				UInt_64 wanted = peak > lastPeak ? peak : lastPeak;
				wanted = wanted > PLAIN_KEPT ? wanted : PLAIN_KEPT;
				return wanted < MAX_KEPT ? wanted : MAX_KEPT;
			}
		};

		KeptChunks& Kept()
		{
			static KeptChunks* kept = new KeptChunks(); // never destroyed: pieces may be given back at exit
			return *kept;
		}

		// Keeps a largest chunk its last piece was given back to, or unmaps it;
		// ends the busy period when it was the last one in use.
		void Release(Byte* chunk)
		{
			constexpr UInt_64 BYTES = SlotChunks::LARGEST_CHUNK;
			Byte* surplus[MAX_KEPT];
			UInt_64 surplusCount = 0;
			bool kept = false;
			bool lazy = false;
			{
				KeptChunks& pool = Kept();
				std::lock_guard<std::mutex> guard(pool.lock);
				--pool.inUse;
				if (pool.count < pool.Bound())
				{
					lazy = pool.count >= PLAIN_KEPT;
					pool.chunks[pool.count++] = chunk;
					kept = true;
				}
				if (!pool.inUse)
				{
					pool.lastPeak = pool.peak;
					pool.peak = 0;
					UInt_64 bound = pool.Bound();
					while (pool.count > bound)
						surplus[surplusCount++] = pool.chunks[--pool.count];
				}
			}
			if (!kept)
				::munmap(chunk, BYTES);
			else if (lazy)
				::madvise(chunk, BYTES, MADV_FREE);
			for (UInt_64 i = 0; i < surplusCount; ++i)
				::munmap(surplus[i], BYTES);
		}

		// Counts a largest chunk in use; a kept one when there is one.
		Byte* Reuse()
		{
			KeptChunks& pool = Kept();
			std::lock_guard<std::mutex> guard(pool.lock);
			if (++pool.inUse > pool.peak)
				pool.peak = pool.inUse;
			return pool.count ? pool.chunks[--pool.count] : nullptr;
		}

		// The place of a smaller chunk's size among the kept ones.
		UInt_64 SmallSize(UInt_64 bytes)
		{
			return (UInt_64)(__builtin_ctzll(bytes) - __builtin_ctzll(SlotChunks::SMALLEST_CHUNK));
		}

		// What a thread keeps for its own next parse, without a lock: the chunks
		// of the two smallest sizes a small document takes (two each, one for
		// its values and one for its slots: 384 KiB at most), the record of the
		// last parse and the blocks of its stacks. A program reading small
		// documents one after another would otherwise take the pool's lock four
		// times a document and allocate five times. Plain values only: a tree
		// freed after the thread's keeper has gone (a static document at exit)
		// finds the store closed, not destroyed, and takes the shared paths.
		constexpr UInt_64 LOCAL_SIZES = 2;
		constexpr UInt_64 LOCAL_KEPT = 2;
		constexpr UInt_64 LOCAL_BLOCKS = 2;

		struct ThreadStore
		{
			Byte* small[LOCAL_SIZES][LOCAL_KEPT];
			UInt_64 smallCount[LOCAL_SIZES];
			ParsedTree* tree;
			void* blocks[LOCAL_BLOCKS];
			UInt_64 blockBytes[LOCAL_BLOCKS];
			bool open;   // the keeper is in place, and has not yet emptied the store
			bool closed; // the keeper has emptied the store: nothing more is kept
		};

		thread_local ThreadStore store;

		void ReleaseShared(Byte* chunk, UInt_64 bytes);

		// Empties the store when its thread ends.
		struct ThreadKeeper
		{
			~ThreadKeeper()
			{
				store.closed = true;
				for (UInt_64 kind = 0; kind < LOCAL_SIZES; ++kind)
					while (store.smallCount[kind])
						ReleaseShared(store.small[kind][--store.smallCount[kind]], SlotChunks::SMALLEST_CHUNK << kind);
				delete store.tree;
				store.tree = nullptr;
				for (UInt_64 i = 0; i < LOCAL_BLOCKS; ++i)
					if (store.blocks[i])
						::operator delete(store.blocks[i]);
			}
		};

		thread_local ThreadKeeper keeper;

		// True when the store may keep something: its keeper is in place to
		// empty it when the thread ends.
		bool StoreOpen()
		{
			if (store.open)
				return true;
			if (store.closed)
				return false;
			(void)&keeper; // puts the keeper in place
			store.open = true;
			return true;
		}

		// Keeps a smaller chunk in the shared pool, or unmaps it.
		void ReleaseShared(Byte* chunk, UInt_64 bytes)
		{
			{
				KeptChunks& pool = Kept();
				std::lock_guard<std::mutex> guard(pool.lock);
				UInt_64 kind = SmallSize(bytes);
				if (pool.smallCount[kind] < SMALL_KEPT)
				{
					pool.small[kind][pool.smallCount[kind]++] = chunk;
					return;
				}
			}
			::munmap(chunk, bytes);
		}

		// Keeps a smaller chunk its last piece was given back to, or unmaps it.
		void ReleaseSmall(Byte* chunk, UInt_64 bytes)
		{
			UInt_64 kind = SmallSize(bytes);
			if (kind < LOCAL_SIZES && store.smallCount[kind] < LOCAL_KEPT && StoreOpen())
			{
				store.small[kind][store.smallCount[kind]++] = chunk;
				return;
			}
			ReleaseShared(chunk, bytes);
		}

		// A kept smaller chunk of `bytes`, or null.
		Byte* ReuseSmall(UInt_64 bytes)
		{
			UInt_64 kind = SmallSize(bytes);
			if (kind < LOCAL_SIZES && store.smallCount[kind])
				return store.small[kind][--store.smallCount[kind]];
			KeptChunks& pool = Kept();
			std::lock_guard<std::mutex> guard(pool.lock);
			return pool.smallCount[kind] ? pool.small[kind][--pool.smallCount[kind]] : nullptr;
		}
	}

	ParsedTree* NewParsedTree()
	{
		if (ParsedTree* tree = store.tree)
		{
			store.tree = nullptr;
			return tree;
		}
		ParsedTree* tree = new ParsedTree();
		// Room for the chunks of a small document: values and slots.
		tree->chunks.reserve(4);
		return tree;
	}

	void DeleteParsedTree(ParsedTree* tree)
	{
		if (!tree)
			return;
		// A record whose lists grew for a large document is not kept: its room
		// would stay with the thread.
		constexpr UInt_64 KEPT_ROOM = 64;
		if (!store.tree && tree->chunks.capacity() <= KEPT_ROOM && tree->mapped.capacity() <= KEPT_ROOM && StoreOpen())
		{
			tree->chunks.clear();
			tree->mapped.clear();
			tree->whole = true;
			tree->textSize = 0;
			store.tree = tree;
			return;
		}
		delete tree;
	}

	void* ReuseBlock(UInt_64 bytes)
	{
		for (UInt_64 i = 0; i < LOCAL_BLOCKS; ++i)
			if (store.blocks[i] && store.blockBytes[i] == bytes)
			{
				void* block = store.blocks[i];
				store.blocks[i] = nullptr;
				return block;
			}
		return nullptr;
	}

	bool KeepBlock(void* block, UInt_64 bytes)
	{
		for (UInt_64 i = 0; i < LOCAL_BLOCKS; ++i)
			if (!store.blocks[i])
			{
				if (!StoreOpen())
					return false;
				store.blocks[i] = block;
				store.blockBytes[i] = bytes;
				return true;
			}
		return false;
	}

	namespace
	{

		void Drop(ChunkHead* head, UInt_64 count)
		{
			if (head->live.fetch_sub(count, std::memory_order_acq_rel) == count)
			{
				UInt_64 bytes = head->bytes;
				head->~ChunkHead();
				ASAN_UNPOISON_MEMORY_REGION(head, bytes);
				if (bytes == SlotChunks::LARGEST_CHUNK)
					Release((Byte*)head);
				else
					ReleaseSmall((Byte*)head, bytes);
			}
		}

		// `bytes` mapped at a multiple of the largest chunk size: more is mapped
		// and the rest given back at once.
		Byte* MapChunk(UInt_64 bytes)
		{
			constexpr UInt_64 ALIGN = SlotChunks::LARGEST_CHUNK;
			if (Byte* kept = bytes == ALIGN ? Reuse() : ReuseSmall(bytes))
				return kept;
			Byte* mapped = (Byte*)::mmap(nullptr, bytes + ALIGN, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			if (mapped == MAP_FAILED)
			{
				if (bytes == ALIGN)
				{
					KeptChunks& pool = Kept();
					std::lock_guard<std::mutex> guard(pool.lock);
					--pool.inUse; // counted by `Reuse`, never in use
				}
				throw std::bad_alloc();
			}
			Byte* aligned = (Byte*)(((std::uintptr_t)mapped + ALIGN - 1) & ~(std::uintptr_t)(ALIGN - 1));
			if (aligned > mapped)
				::munmap(mapped, (UInt_64)(aligned - mapped));
			::munmap(aligned + bytes, (UInt_64)(mapped + ALIGN - aligned));
			// A whole large chunk fills quickly: one huge page is faulted in
			// where it would take hundreds of small ones.
			if (bytes == ALIGN)
				::madvise(aligned, bytes, MADV_HUGEPAGE);
			return aligned;
		}
	}

	SlotChunks::~SlotChunks()
	{
		Retire();
	}

	void SlotChunks::Retire()
	{
		if (!chunk)
			return;
		// A chunk held for a parsed tree keeps one count more, which the tree drops.
		Drop((ChunkHead*)chunk, HOLD - taken - (held ? 1 : 0));
		chunk = nullptr;
		held = false;
	}

	void* SlotChunks::TakeNew(UInt_64 bytes)
	{
		if (bytes > LARGEST_SHARED)
			return nullptr;
		Retire();
		chunkBytes = nextBytes;
		while (chunkBytes - HEAD_BYTES < bytes)
			chunkBytes *= 2;
		nextBytes = chunkBytes < LARGEST_CHUNK ? chunkBytes * 2 : LARGEST_CHUNK;
		// Room first: once the chunk is mapped, recording it cannot fail.
		if (record)
			record->chunks.reserve(record->chunks.size() + 1);
		chunk = MapChunk(chunkBytes);
		new (chunk) ChunkHead{HOLD, chunkBytes};
		if (record)
		{
			record->chunks.push_back(chunk);
			held = true;
		}
		used = HEAD_BYTES;
		taken = 0;
		void* piece = chunk + used;
		used += bytes;
		++taken;
		return piece;
	}

	namespace
	{
		// The pieces a thread has given back to one chunk and not yet counted off:
		// a tree is destroyed a chunk's worth of pieces after another, and one
		// atomic subtraction per run costs far less than one per piece. A chunk is
		// freed once the thread gives back to another chunk, or ends.
		struct Pending
		{
			ChunkHead* head = nullptr;
			UInt_64 count = 0;

			~Pending()
			{
				if (head)
					Drop(head, count);
			}
		};

		thread_local Pending pending;
	}

	void SlotChunks::Give(void* slots, UInt_64 bytes)
	{
		// Under AddressSanitizer a piece given back is unreadable, as freed heap is.
		ASAN_POISON_MEMORY_REGION(slots, bytes);
		ChunkHead* head = (ChunkHead*)HeadOf(slots);
		Touch(head);
		if (pending.head == head)
		{
			++pending.count;
			return;
		}
		if (pending.head)
			Drop(pending.head, pending.count);
		pending.head = head;
		pending.count = 1;
	}

	void SlotChunks::GiveRun(void* head, UInt_64 count)
	{
		Touch(head);
		Drop((ChunkHead*)head, count);
	}

	void SlotChunks::Touch(const void* piece)
	{
		ChunkHead* head = (ChunkHead*)HeadOf((void*)piece);
		// Read first: a chunk's line is not written again for every change.
		if (!head->touched.load(std::memory_order_relaxed))
			head->touched.store(true, std::memory_order_relaxed);
	}

	void SlotChunks::Settle()
	{
		if (pending.head)
			Drop(pending.head, pending.count);
		pending.head = nullptr;
		pending.count = 0;
	}

	bool SlotChunks::Untouched(const ParsedTree& tree)
	{
		for (void* chunk : tree.chunks)
			if (((ChunkHead*)chunk)->touched.load(std::memory_order_relaxed))
				return false;
		return true;
	}

	void SlotChunks::Seal(ParsedTree& tree)
	{
		// What the parse gave back on the way must be counted off now: a count
		// left pending here could reach a chunk after the tree freed it whole.
		Settle();
		for (void* chunk : tree.chunks)
			((ChunkHead*)chunk)->touched.store(false, std::memory_order_relaxed);
	}

	void SlotChunks::Unhold(ParsedTree& tree, bool all)
	{
		for (void* chunk : tree.chunks)
		{
			ChunkHead* head = (ChunkHead*)chunk;
			Drop(head, all ? head->live.load(std::memory_order_acquire) : 1);
		}
		tree.chunks.clear();
	}
}
