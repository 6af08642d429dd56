#pragma once

// What the JSON classes share behind their public faces: the duplication of
// a value known only by its base, and the one writer behind every `ToStr`.

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/json/JsonBase.h"
#include "nqs/json/JsonVar.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
	/// A new heap copy of `value`, of the class its `type` names; any other type
	/// gives a new null value.
	JsonBase* Duplicate(const JsonBase& value);

	/// A null pointer stays null.
	JsonBase* Duplicate(const JsonBase* value);

	// Slot arrays of a container. Large ones are mapped from the system
	// directly: giving a large block back to the C heap makes it merge every
	// small block freed before it, and destroying a big tree frees millions.
	void* MapSlots(UInt_64 bytes);
	void UnmapSlots(void* slots, UInt_64 bytes);
	constexpr UInt_64 MAPPED_SLOTS_BYTES = 1u << 16;

	/// The values, slot arrays and string buffers of one parse, cut from shared
	/// chunks mapped from the system: made at a pointer's bump and freed a
	/// chunk at a time, once its last piece is given back, from whatever
	/// thread (a thread counts its give-backs off one chunk at a time, so the
	/// last chunk it gave back to is freed when it moves on or ends). Freed
	/// whole chunks are kept, up to a bound, for the next parse. Values,
	/// containers and strings that hold such memory say so, and give it back
	/// through `Give` alone.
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
			return piece;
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

	/// Destroys and frees a value with everything below it; null does nothing.
	/// The values the parser made are of known classes: they are taken apart by
	/// kind, without a virtual call each, and their pieces given back in runs.
	/// Any other value is deleted as it is (its members come back here).
	struct JsonTree
	{
		static void Destroy(JsonBase* value);

		/// Destroys and frees the root `value` of a document with the record of
		/// its parse, or null when it was not parsed; the record goes too.
		static void Free(JsonBase* value, ParsedTree* parsed);

		/// Marks a parsed value, or a parsed member, as changed; the change of
		/// any other is nobody's concern.
		static void Touch(const JsonBase* value)
		{
			if (value->sharedNode)
				SlotChunks::Touch(value);
		}
		static void Touch(const JsonVar& var);

	private:
		static void Destroy(JsonBase* value, GiveBack& give);

		// Destroys a parsed scalar, or nothing; false for a container or a
		// value not made by the parser.
		static bool DestroyLeaf(JsonBase* value, GiveBack& give);

		// Asks for the first slots of a container, if `value` is one.
		static void PrefetchSlots(const JsonBase* value);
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

	/// Strings whose buffers are pieces of a parse's chunks instead of the heap:
	/// a string lent one must be given back through `Return` before it is
	/// destroyed or assigned, and its owner says which it holds.
	struct StrLoan
	{
		/// Copies `size` bytes. Names and texts are mostly short, and a call to
		/// the C library's copy costs more than copying them: up to 16 bytes are
		/// moved as two words that may overlap, never outside either range.
		static void Copy(Char_8* to, const Char_8* from, UInt_64 size)
		{
			if (size > 16)
			{
				std::memcpy(to, from, size);
			}
			else if (size >= 8)
			{
				std::memcpy(to, from, 8);
				std::memcpy(to + size - 8, from + size - 8, 8);
			}
			else if (size >= 4)
			{
				std::memcpy(to, from, 4);
				std::memcpy(to + size - 4, from + size - 4, 4);
			}
			else
			{
				for (UInt_64 i = 0; i < size; ++i)
					to[i] = from[i];
			}
		}

		/// Exactly `size` bytes from `text`, in a buffer from `chunks` when they
		/// can hold it (`lent` then true), else from the heap. `size` is not 0.
		static Str_8 Lend(SlotChunks& chunks, const Char_8* text, UInt_64 size, bool& lent)
		{
			Char_8* buffer = (Char_8*)chunks.Take(size + 1);
			lent = buffer != nullptr;
			if (!lent)
			{
				if (chunks.record)
					chunks.record->whole = false;
				return Str_8(text, size);
			}
			Copy(buffer, text, size);
			return Str_8(buffer, size, nullptr);
		}

		/// A string owning `buffer`, made with `new[]` and holding at least
		/// `size` + 1 bytes.
		static Str_8 Own(Char_8* buffer, UInt_64 size)
		{
			return Str_8(buffer, size, nullptr);
		}

		/// The buffer of `str`, lent or not.
		static Char_8* Data(Str_8& str)
		{
			return str.data;
		}
		static const Char_8* Data(const Str_8& str)
		{
			return str.data;
		}

		/// Gives the buffer back when `lent`, leaving `str` null and `lent` false;
		/// a string of its own is left alone.
		static void Return(Str_8& str, bool& lent)
		{
			if (!lent)
				return;
			SlotChunks::Give(str.data, str.size + 1);
			str.data = nullptr;
			str.size = 0;
			lent = false;
		}
	};

	inline void JsonTree::Touch(const JsonVar& var)
	{
		if (var.LentId())
			SlotChunks::Touch(StrLoan::Data(var.id));
	}

	/// What the two containers share: their slot array and its counts.
	struct JsonSlots
	{
		/// Moves the slots and counts of `from` into `to`, which holds none, and
		/// leaves `from` empty; `slots` names the container's array.
		template<typename C, typename P>
		static void Move(C& to, C& from, P C::*slots)
		{
			to.sharedSlots = from.sharedSlots;
			to.size = from.size;
			to.extra = from.extra;
			to.rawSize = from.rawSize;
			to.*slots = from.*slots;
			from.sharedSlots = false;
			from.size = 0;
			from.extra = 0;
			from.rawSize = 0;
			from.*slots = nullptr;
		}
	};

	/// Writes a tree as JSON text into one growing buffer, so that a document is
	/// written in time linear in its text, however deep it is. Tabs and CR LF
	/// line ends are written only when not `compact`.
	class JsonText
	{
	private:
		Char_8* data = nullptr;
		UInt_64 size = 0;
		UInt_64 capacity = 0;
		bool compact;
		// True while `data` is the buffer made for the expected size: made as a
		// string's own, it can become the text's without a copy.
		bool sized = false;

		void Grow(UInt_64 count);

		void Put(const Char_8* bytes, UInt_64 count)
		{
			if (!count)
				return; // an empty string may hold no buffer at all
			if (capacity - size < count)
				Grow(count);
			std::memcpy(data + size, bytes, count);
			size += count;
		}

		void Put(Char_8 c)
		{
			if (capacity == size)
				Grow(1);
			data[size++] = c;
		}

		void Put(const Str_8& text) { Put((const Char_8*)text, text.Size()); }

		// Room for `count` more bytes, and where they go: a piece of several
		// parts is checked for room once and written straight in, the caller
		// then moving `size` past it.
		Char_8* Room(UInt_64 count)
		{
			if (capacity - size < count)
				Grow(count);
			return data + size;
		}

		// `text` in quotes at `out`, which has room for it; gives the end.
		static Char_8* Quoted(Char_8* out, const Str_8& text)
		{
			UInt_64 length = text.Size();
			*out++ = '"';
			StrLoan::Copy(out, (const Char_8*)text, length);
			out += length;
			*out++ = '"';
			return out;
		}
		void Indent(UInt_64 level);
		void LineEnd();
		void Scalar(const JsonBase& value);

	public:
		/// Writes into a buffer of `expected` bytes when that is not 0.
		explicit JsonText(bool compact, UInt_64 expected = 0);

		JsonText(const JsonText&) = delete;
		JsonText& operator=(const JsonText&) = delete;

		~JsonText()
		{
			if (sized)
				delete[] data;
			else
				std::free(data);
		}

		/// A value at nesting `level`; a null pointer is written as null.
		void Value(const JsonBase* value, UInt_64 level);

		/// A member at nesting `level`.
		void Var(const JsonVar& var, UInt_64 level);

		/// The text written so far; the writer is left empty.
		Str_8 Take();

		/// The text of one value or member, as its `ToStr` gives it; `expected`
		/// is the size the text most likely has, or 0 when unknown.
		static Str_8 Of(const JsonBase* value, UInt_64 level, bool compact, UInt_64 expected = 0);
		static Str_8 Of(const JsonVar& var, UInt_64 level, bool compact);
	};
}
