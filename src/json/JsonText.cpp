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
		};

		// Pieces start a cache line into the chunk.
		constexpr UInt_64 HEAD_BYTES = 64;

		// The count a chunk holds while it is being filled: far above any number
		// of pieces it can hold, so no early give-back reaches zero.
		constexpr UInt_64 HOLD = 1ull << 62;

		ChunkHead* HeadOf(void* piece)
		{
			return (ChunkHead*)((std::uintptr_t)piece & ~(std::uintptr_t)(SlotChunks::LARGEST_CHUNK - 1));
		}

		// Whole largest chunks given back are kept for the next parse, up to a
		// bound: mapping fresh memory makes the system clear and fault in every
		// page again, which costs about as much as filling it.
		// Bounded low: a program that parsed one large document should not
		// carry a large idle footprint for the rest of its life. 16 MiB keeps
		// the page faults of a burst of small and medium documents away.
		constexpr UInt_64 KEPT_CHUNKS = 8; // 16 MiB at most stays mapped unused

		struct KeptChunks
		{
			std::mutex lock;
			Byte* chunks[KEPT_CHUNKS];
			UInt_64 count = 0;
		};

		KeptChunks& Kept()
		{
			static KeptChunks* kept = new KeptChunks(); // never destroyed: pieces may be given back at exit
			return *kept;
		}

		bool Keep(Byte* chunk)
		{
			KeptChunks& kept = Kept();
			std::lock_guard<std::mutex> guard(kept.lock);
			if (kept.count == KEPT_CHUNKS)
				return false;
			kept.chunks[kept.count++] = chunk;
			return true;
		}

		Byte* Reuse()
		{
			KeptChunks& kept = Kept();
			std::lock_guard<std::mutex> guard(kept.lock);
			return kept.count ? kept.chunks[--kept.count] : nullptr;
		}

		void Drop(ChunkHead* head, UInt_64 count)
		{
			if (head->live.fetch_sub(count, std::memory_order_acq_rel) == count)
			{
				UInt_64 bytes = head->bytes;
				head->~ChunkHead();
				ASAN_UNPOISON_MEMORY_REGION(head, bytes);
				if (bytes != SlotChunks::LARGEST_CHUNK || !Keep((Byte*)head))
					::munmap(head, bytes);
			}
		}

		// `bytes` mapped at a multiple of the largest chunk size: more is mapped
		// and the rest given back at once.
		Byte* MapChunk(UInt_64 bytes)
		{
			constexpr UInt_64 ALIGN = SlotChunks::LARGEST_CHUNK;
			if (bytes == ALIGN)
				if (Byte* kept = Reuse())
					return kept;
			Byte* mapped = (Byte*)::mmap(nullptr, bytes + ALIGN, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			if (mapped == MAP_FAILED)
				throw std::bad_alloc();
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
		Drop((ChunkHead*)chunk, HOLD - taken);
		chunk = nullptr;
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
		chunk = MapChunk(chunkBytes);
		new (chunk) ChunkHead{HOLD, chunkBytes};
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
		ChunkHead* head = HeadOf(slots);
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

	void JsonText::Grow(UInt_64 count)
	{
		// Doubling keeps the copies that growth costs linear in the text.
		UInt_64 wanted = capacity ? capacity * 2 : 256;
		while (wanted - size < count)
			wanted *= 2;
		Char_8* grown = (Char_8*)std::realloc(data, wanted);
		if (!grown)
			throw std::bad_alloc();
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
			Char_8 text[Str_8::MAX_NUM_CHARS];
			if (UInt_64 length = Str_8::FromNum(text, num, 5))
				Put(text, length);
			else
				Put(Str_8::FromNum(num, 5));
			return;
		}
		case STR:
			Put('"');
			Put(static_cast<const JsonStr&>(value).value);
			Put('"');
			return;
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
					__builtin_prefetch(obj.vars[i + 1].value);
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
		Indent(level);
		Put('"');
		Put(var.id);
		Put("\":", 2);
		if (!compact)
			Put(' ');
		JsonType type = var.value ? var.value->GetType() : NULLOBJ;
		// A container's members go one level deeper and its closing bracket lines
		// up with the name; a scalar follows the colon on the same line.
		Value(var.value, type == OBJ || type == ARRAY ? level : 0);
	}

	Str_8 JsonText::Take() const
	{
		return size ? Str_8(data, size) : Str_8();
	}

	Str_8 JsonText::Of(const JsonBase* value, UInt_64 level, bool compact)
	{
		JsonText text(compact);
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
