#include "JsonText.h"

#include "nqs/json/JsonArray.h"
#include "nqs/json/JsonBool.h"
#include "nqs/json/JsonNum.h"
#include "nqs/json/JsonObj.h"
#include "nqs/json/JsonStr.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace nqs
{
	JsonBase* Duplicate(const JsonBase& value)
	{
		switch (value.GetType())
		{
		case OBJ:
			return new JsonObj(static_cast<const JsonObj&>(value));
		case ARRAY:
			return new JsonArray(static_cast<const JsonArray&>(value));
		case BOOL:
			return new JsonBool(static_cast<const JsonBool&>(value));
		case NUM:
			return new JsonNum(static_cast<const JsonNum&>(value));
		case STR:
			return new JsonStr(static_cast<const JsonStr&>(value));
		default:
			return new JsonBase();
		}
	}

	JsonBase* Duplicate(const JsonBase* value)
	{
		return value ? Duplicate(*value) : nullptr;
	}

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

		// Keeps a smaller chunk its last piece was given back to, or unmaps it.
		void ReleaseSmall(Byte* chunk, UInt_64 bytes)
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

		// A kept smaller chunk of `bytes`, or null.
		Byte* ReuseSmall(UInt_64 bytes)
		{
			KeptChunks& pool = Kept();
			std::lock_guard<std::mutex> guard(pool.lock);
			UInt_64 kind = SmallSize(bytes);
			return pool.smallCount[kind] ? pool.small[kind][--pool.smallCount[kind]] : nullptr;
		}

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

	void JsonTree::Free(JsonBase* value, ParsedTree* parsed)
	{
		if (!parsed)
		{
			Destroy(value);
			return;
		}
		// Nothing of an untouched tree lies outside its record: its values,
		// names, texts and shared slots are pieces of its chunks, and nothing
		// else holds a piece of them.
		if (parsed->whole && SlotChunks::Untouched(*parsed))
		{
			for (const std::pair<void*, UInt_64>& slots : parsed->mapped)
				UnmapSlots(slots.first, slots.second);
			SlotChunks::Unhold(*parsed, true);
		}
		else
		{
			Destroy(value);
			SlotChunks::Unhold(*parsed, false);
		}
		delete parsed;
	}

	void JsonTree::Destroy(JsonBase* value)
	{
		if (!value)
			return;
		GiveBack give;
		Destroy(value, give);
	}

	namespace
	{
		// A container's slots lie after everything it holds, where its children
		// were made before it closed; the walk would reach them by a jump the
		// processor cannot foresee, and the nodes it holds are read one after
		// another, each load waiting for the one before. So the walk asks ahead:
		// for the nodes up to AHEAD children on, and for the slots of the next
		// child, whose node was asked for before, up to AHEAD_BYTES of them.
		constexpr UInt_64 AHEAD = 16;
		constexpr UInt_64 AHEAD_BYTES = 512;
	}

	void JsonTree::PrefetchSlots(const JsonBase* value)
	{
		if (!value)
			return;
		const Byte* slots;
		UInt_64 bytes;
		if (value->type == OBJ)
		{
			const JsonObj* obj = static_cast<const JsonObj*>(value);
			slots = (const Byte*)obj->vars;
			bytes = obj->rawSize * sizeof(JsonVar);
		}
		else if (value->type == ARRAY)
		{
			const JsonArray* arr = static_cast<const JsonArray*>(value);
			slots = (const Byte*)arr->data;
			bytes = arr->size * sizeof(JsonBase*);
		}
		else
		{
			return;
		}
		if (bytes > AHEAD_BYTES)
			bytes = AHEAD_BYTES;
		for (UInt_64 i = 0; i < bytes; i += 64)
			__builtin_prefetch(slots + i);
	}

	// A parsed value's storage goes back without its destructor running: what
	// the destructor would free is freed here first, and nothing else of it is
	// left to do.
	inline bool JsonTree::DestroyLeaf(JsonBase* value, GiveBack& give)
	{
		if (!value)
			return true;
		if (!value->sharedNode)
			return false;
		switch (value->type)
		{
		case STR:
		{
			JsonStr* str = static_cast<JsonStr*>(value);
			if (str->lentValue)
				give(StrLoan::Data(str->value), str->value.Size() + 1);
			else
				str->value.~Str_8();
			give(str, sizeof(JsonStr));
			return true;
		}
		case NUM:
			give(value, sizeof(JsonNum));
			return true;
		case BOOL:
			give(value, sizeof(JsonBool));
			return true;
		case NULLOBJ:
			give(value, sizeof(JsonBase));
			return true;
		default:
			return false;
		}
	}

	void JsonTree::Destroy(JsonBase* value, GiveBack& give)
	{
		if (DestroyLeaf(value, give))
			return;
		if (!value->sharedNode)
		{
			delete value;
			return;
		}
		if (value->type == OBJ)
		{
			JsonObj* obj = static_cast<JsonObj*>(value);
			if (obj->sharedSlots)
			{
				JsonVar* vars = obj->vars;
				UInt_64 count = obj->size;
				for (UInt_64 i = 1; i < count && i < AHEAD; ++i)
					__builtin_prefetch(vars[i].Value());
				for (UInt_64 i = 0; i < obj->rawSize; ++i)
				{
					JsonVar& var = vars[i];
					if (i >= count && !var.bits && !StrLoan::Data(var.id))
						continue; // a free slot, as slots past the size mostly are
					if (i + AHEAD < count)
						__builtin_prefetch(vars[i + AHEAD].Value());
					if (i + 1 < count)
						PrefetchSlots(vars[i + 1].Value());
					if (!DestroyLeaf(var.Value(), give))
						Destroy(var.Value(), give);
					if (var.LentId())
						give(StrLoan::Data(var.id), var.id.Size() + 1);
					else
						var.id.~Str_8();
				}
				give(vars, obj->rawSize * sizeof(JsonVar));
			}
			else
			{
				obj->Release();
			}
			give(obj, sizeof(JsonObj));
			return;
		}
		if (value->type == ARRAY)
		{
			JsonArray* arr = static_cast<JsonArray*>(value);
			if (arr->sharedSlots)
			{
				JsonBase** data = arr->data;
				UInt_64 count = arr->size;
				for (UInt_64 i = 1; i < count && i < AHEAD; ++i)
					__builtin_prefetch(data[i]);
				for (UInt_64 i = 0; i < count; ++i)
				{
					if (i + AHEAD < count)
						__builtin_prefetch(data[i + AHEAD]);
					if (i + 1 < count)
						PrefetchSlots(data[i + 1]);
					if (!DestroyLeaf(data[i], give))
						Destroy(data[i], give);
				}
				give(data, arr->rawSize * sizeof(JsonBase*));
			}
			else
			{
				arr->Release();
			}
			give(arr, sizeof(JsonArray));
			return;
		}
		delete value;
	}

	JsonText::JsonText(bool compact, UInt_64 expected)
		: compact(compact)
	{
		if (!expected)
			return;
		// One byte more for the terminator the string will need. The size is a
		// guess: when it cannot be had, the text grows from nothing as without it.
		data = new (std::nothrow) Char_8[expected + 1];
		if (!data)
			return;
		capacity = expected;
		sized = true;
	}

	void JsonText::Grow(UInt_64 count)
	{
		// Doubling keeps the copies that growth costs linear in the text.
		UInt_64 wanted = capacity ? capacity * 2 : 256;
		while (wanted - size < count)
			wanted *= 2;
		// Past the expected size the text moves on to a buffer that can grow in place.
		Char_8* grown = (Char_8*)(sized ? std::malloc(wanted) : std::realloc(data, wanted));
		if (!grown)
			throw std::bad_alloc();
		if (sized)
		{
			std::memcpy(grown, data, size);
			delete[] data;
			sized = false;
		}
		data = grown;
		capacity = wanted;
	}

	void JsonText::Indent(UInt_64 level)
	{
		if (compact || !level)
			return;
		if (capacity - size < level)
			Grow(level);
		std::memset(data + size, '\t', level);
		size += level;
	}

	void JsonText::LineEnd()
	{
		if (!compact)
			Put("\r\n", 2);
	}

	void JsonText::Scalar(const JsonBase& value)
	{
		switch (value.GetType())
		{
		case BOOL:
			if ((bool)static_cast<const JsonBool&>(value))
				Put("true", 4);
			else
				Put("false", 5);
			return;
		case NUM:
		{
			float num = static_cast<const JsonNum&>(value);
			// Straight into the text where the longest number fits, else aside:
			// room made for it could reach past a buffer made for the expected
			// size, which the text would then outgrow.
			Char_8 aside[Str_8::MAX_NUM_CHARS];
			bool direct = capacity - size >= Str_8::MAX_NUM_CHARS;
			if (UInt_64 length = Str_8::FromNum(direct ? data + size : aside, num, 5))
			{
				if (direct)
					size += length;
				else
					Put(aside, length);
			}
			else
			{
				Put(Str_8::FromNum(num, 5));
			}
			return;
		}
		case STR:
		{
			const Str_8& text = static_cast<const JsonStr&>(value).value;
			size = (UInt_64)(Quoted(Room(text.Size() + 2), text) - data);
			return;
		}
		default:
			Put("null", 4);
			return;
		}
	}

	void JsonText::Value(const JsonBase* value, UInt_64 level)
	{
		JsonType type = value ? value->GetType() : NULLOBJ;
		if (type == OBJ)
		{
			const JsonObj& obj = *static_cast<const JsonObj*>(value);
			Put('{');
			LineEnd();
			for (UInt_64 i = 0; i < obj.size; ++i)
			{
				// Names and values lie apart on the heap: ask for the next ones
				// while this member is written.
				if (i + 1 < obj.size)
				{
					__builtin_prefetch((const Char_8*)obj.vars[i + 1].id);
					__builtin_prefetch(obj.vars[i + 1].Value());
				}
				Var(obj.vars[i], level + 1);
				if (i + 1 < obj.size)
					Put(',');
				LineEnd();
			}
			Indent(level);
			Put('}');
			return;
		}
		if (type == ARRAY)
		{
			const JsonArray& arr = *static_cast<const JsonArray*>(value);
			Put('[');
			LineEnd();
			for (UInt_64 i = 0; i < arr.size; ++i)
			{
				if (i + 1 < arr.size)
					__builtin_prefetch(arr.data[i + 1]);
				const JsonBase* element = arr.data[i];
				JsonType elementType = element ? element->GetType() : NULLOBJ;
				// Containers do not indent their opening bracket: their owner does.
				if (elementType == OBJ || elementType == ARRAY)
					Indent(level + 1);
				Value(element, level + 1);
				if (i + 1 < arr.size)
					Put(',');
				LineEnd();
			}
			Indent(level);
			Put(']');
			return;
		}
		Indent(level);
		if (value)
			Scalar(*value);
		else
			Put("null", 4);
	}

	void JsonText::Var(const JsonVar& var, UInt_64 level)
	{
		UInt_64 indent = compact ? 0 : level;
		Char_8* out = Room(indent + var.id.Size() + 4);
		if (indent)
			std::memset(out, '\t', indent);
		out = Quoted(out + indent, var.id);
		*out++ = ':';
		if (!compact)
			*out++ = ' ';
		size = (UInt_64)(out - data);
		const JsonBase* value = var.Value();
		JsonType type = value ? value->GetType() : NULLOBJ;
		// A container's members go one level deeper and its closing bracket lines
		// up with the name; a scalar follows the colon on the same line.
		Value(value, type == OBJ || type == ARRAY ? level : 0);
	}

	Str_8 JsonText::Take()
	{
		if (!size)
			return Str_8();
		// The buffer made for the expected size becomes the text's own when
		// little of it is left over; otherwise the text gets an exact copy.
		if (sized && capacity - size <= size / 8)
		{
			Str_8 text = StrLoan::Own(data, size);
			data = nullptr;
			size = 0;
			capacity = 0;
			sized = false;
			return text;
		}
		Str_8 text((const Char_8*)data, size);
		size = 0;
		return text;
	}

	Str_8 JsonText::Of(const JsonBase* value, UInt_64 level, bool compact, UInt_64 expected)
	{
		JsonText text(compact, expected);
		text.Value(value, level);
		return text.Take();
	}

	Str_8 JsonText::Of(const JsonVar& var, UInt_64 level, bool compact)
	{
		JsonText text(compact);
		text.Var(var, level);
		return text.Take();
	}
}
