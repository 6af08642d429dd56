#pragma once

// What every reader of JSON text builds a tree with: the state of one parse,
// its values, names and texts made in the parse's chunks, and the two stacks
// on which the children of the open containers wait until their container
// closes. The grammar that drives it lives beside it, in a file of its own.

#include "JsonTree.h"
#include "internal/JsonArena.h"
#include "internal/ShortCopy.h"

#include "nqs/Types.h"
#include "nqs/json/Json.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace nqs
{
	namespace scan
	{
		// The parser's stacks take large storage from the system, not the C
		// heap: a large request there would first merge every small block the
		// program freed before, millions after a big tree was destroyed. Small
		// storage comes from the heap, which a small document's parse would
		// otherwise spend most of its time mapping and unmapping.
		// The room the stacks start with is kept by the thread for its next
		// parse.
		inline void* StackStorage(UInt_64 bytes)
		{
			if (bytes >= MAPPED_SLOTS_BYTES)
				return MapSlots(bytes);
			if (void* kept = ReuseBlock(bytes))
				return kept;
			return ::operator new(bytes);
		}

		inline void FreeStackStorage(void* storage, UInt_64 bytes)
		{
			if (bytes >= MAPPED_SLOTS_BYTES)
				UnmapSlots(storage, bytes);
			else if (!KeepBlock(storage, bytes))
				::operator delete(storage);
		}

		template<typename T>
		struct Mapped
		{
			using value_type = T;

			Mapped() = default;

			template<typename U>
			Mapped(const Mapped<U>&)
			{
			}

			T* allocate(std::size_t count)
			{
				return (T*)StackStorage(count * sizeof(T));
			}

			void deallocate(T* slots, std::size_t count)
			{
				FreeStackStorage(slots, count * sizeof(T));
			}

			template<typename U>
			bool operator==(const Mapped<U>&) const
			{
				return true;
			}
		};

		// Room the stacks start with, so that small documents map each once.
		constexpr std::size_t STACK_START = 1024;

		// The members of the open objects, in the order read. A closing object
		// moves its members out, and the stack then forgets them without
		// destroying what they were moved from: that holds nothing.
		class MemberStack
		{
		private:
			JsonVar* slots;
			UInt_64 count = 0;
			UInt_64 capacity;

			void Grow()
			{
				UInt_64 grown = capacity * 2;
				JsonVar* moved = (JsonVar*)StackStorage(grown * sizeof(JsonVar));
				for (UInt_64 i = 0; i < count; ++i)
					new (moved + i) JsonVar(std::move(slots[i]));
				FreeStackStorage(slots, capacity * sizeof(JsonVar));
				slots = moved;
				capacity = grown;
			}

		public:
			explicit MemberStack(UInt_64 start)
				: slots((JsonVar*)StackStorage(start * sizeof(JsonVar))), capacity(start)
			{
			}

			MemberStack(const MemberStack&) = delete;
			MemberStack& operator=(const MemberStack&) = delete;

			~MemberStack()
			{
				for (UInt_64 i = 0; i < count; ++i)
					slots[i].~JsonVar();
				FreeStackStorage(slots, capacity * sizeof(JsonVar));
			}

			/// A new unnamed member on top.
			JsonVar& Push()
			{
				if (count == capacity)
					Grow();
				return *new (slots + count++) JsonVar();
			}

			/// Destroys the member on top.
			void Pop()
			{
				slots[--count].~JsonVar();
			}

			JsonVar& operator[](UInt_64 i)
			{
				return slots[i];
			}

			JsonVar* At(UInt_64 i)
			{
				return slots + i;
			}

			JsonVar& Back()
			{
				return slots[count - 1];
			}

			UInt_64 Size() const
			{
				return count;
			}

			/// Forgets the members from `base` on, which were moved out.
			void Forget(UInt_64 base)
			{
				count = base;
			}
		};
	}

	// The parser's state. Children are gathered on two stacks shared by every
	// level and handed to their container in one allocation when it closes, so
	// that no container grows step by step and nothing is copied on the way up.
	struct Json::Scan
	{
		const Char_8* at;
		const Char_8* end; // one past the last byte; nothing from here on is read
		UInt_64 extra;
		UInt_64 depth = 0;
		bool stopped = false;
		// Nodes, names and texts are cut from `chunks` in the order of the text,
		// the order in which a walk reads them. A container's slots are known
		// only when it closes, after everything it holds: cut from the same
		// chunks, each would lie past its children, one jump away that no
		// prefetcher foresees, and the walk would wait for each container's
		// slots in turn. From chunks of their own they lie together, a
		// record's containers in a few neighbouring lines.
		// Both outlive the elements below, whose slots they may hold.
		SlotChunks chunks;
		SlotChunks slotChunks;
		std::vector<JsonBase*, scan::Mapped<JsonBase*>> elements;
		// The names lent last, by their hash: a few dozen cover the keys of
		// most records.
		struct SeenName
		{
			UInt_64 hash;
			UInt_64 size;
			Char_8* piece;
		};
		static constexpr UInt_64 SEEN_NAMES = 64;

		// Names are short: a loop the compiler keeps inline beats a call.
		static bool Same(const Char_8* a, const Char_8* b, UInt_64 size)
		{
			for (UInt_64 i = 0; i < size; ++i)
				if (a[i] != b[i])
					return false;
			return true;
		}
		static constexpr UInt_64 SHARE_AFTER = 64;
		UInt_64 namesLent = 0;
		SeenName seenNames[SEEN_NAMES]; // cleared once SHARE_AFTER names are lent
		scan::MemberStack members{scan::STACK_START};

		Scan(const Char_8* data, UInt_64 size, UInt_64 extra)
			: at(data), end(data + size), extra(extra)
		{
			elements.reserve(scan::STACK_START);
		}

		Scan(const Scan&) = delete;
		Scan& operator=(const Scan&) = delete;

		/// Exactly `size` bytes from `text`, in a piece of the parse's chunks when
		/// they can hold it, else on the heap. `size` is not 0.
		internal::JsonChars Lend(const Char_8* text, UInt_64 size)
		{
			Char_8* piece = (Char_8*)chunks.Take(size + 1);
			if (!piece)
			{
				chunks.record->whole = false;
				return internal::JsonChars(Str_8(text, size));
			}
			ShortCopy(piece, text, size);
			piece[size] = 0;
			return internal::JsonChars::Lend(piece, size);
		}

		/// A member name of exactly `size` bytes whose hash is `hash`, as `Lend`
		/// makes it; a name met a little before, in the same chunk, is lent
		/// again rather than copied. Records repeat their names, and a
		/// document's names would otherwise take a good part of its tree.
		internal::JsonChars LendName(const Char_8* text, UInt_64 size, UInt_64 hash)
		{
#ifndef NQS_ASAN
			// Under AddressSanitizer a piece given back is poisoned, and another
			// holder of it would then read poison: each name has its own there.
			//
			// A small document has few names to share, and would spend more on
			// clearing the table than sharing saves; its names are lent as they come.
			if (namesLent < SHARE_AFTER)
			{
				if (++namesLent == SHARE_AFTER)
					std::memset((void*)seenNames, 0, sizeof(seenNames));
				return Lend(text, size);
			}
			SeenName& seen = seenNames[hash % SEEN_NAMES];
			if (seen.hash == hash && seen.size == size && chunks.Current(seen.piece) && Same(seen.piece, text, size))
			{
				chunks.Retake();
				return internal::JsonChars::Lend(seen.piece, size);
			}
			internal::JsonChars lent = Lend(text, size);
			if (lent.Lent())
				seen = {hash, size, const_cast<Char_8*>(lent.Data())};
			return lent;
#else
			(void)hash;
			return Lend(text, size);
#endif
		}

		/// Lends `size` bytes at `text`, as `Lend` does, to `into`, in place of
		/// what it held: made in its place, the text is never copied through a
		/// temporary, whose two halves, just stored, the processor would wait
		/// to load again as one.
		void LendInto(internal::JsonChars& into, const Char_8* text, UInt_64 size)
		{
			into.~JsonChars();
			try
			{
				new (&into) internal::JsonChars(Lend(text, size));
			}
			catch (...)
			{
				// A failed allocation: `into` is left a null text, which its
				// holder can still destroy.
				new (&into) internal::JsonChars();
				throw;
			}
		}

		/// The same for a member's name, as `LendName` lends it.
		void LendNameInto(internal::JsonChars& into, const Char_8* text, UInt_64 size, UInt_64 hash)
		{
			into.~JsonChars();
			try
			{
				new (&into) internal::JsonChars(LendName(text, size, hash));
			}
			catch (...)
			{
				new (&into) internal::JsonChars();
				throw;
			}
		}

		/// A string value of exactly `size` bytes, text and all in the parse's chunks.
		JsonStr* MakeStr(const Char_8* text, UInt_64 size)
		{
			JsonStr* str = Make<JsonStr>();
			if (size)
				LendInto(str->value, text, size);
			return str;
		}

		/// A value made in the parse's chunks.
		template<typename T, typename... Args>
		T* Make(Args&&... args)
		{
			T* value = new (chunks.Take(sizeof(T))) T(std::forward<Args>(args)...);
			value->sharedNode = true;
			return value;
		}

		/// Refuses a container nested deeper than the limit; the parse then ends.
		bool CanNest();

		/// Hands the members from `base` on to `obj` in one allocation, and
		/// takes them off the stack.
		void CloseObject(JsonObj* obj, UInt_64 base);

		/// Hands the elements from `base` on to `arr` in one allocation, and
		/// takes them off the stack.
		void CloseArray(JsonArray* arr, UInt_64 base);

		// Only a failed allocation leaves elements here; they are not lost.
		~Scan()
		{
			for (JsonBase* element : elements)
				JsonTree::Destroy(element);
		}
	};
}
