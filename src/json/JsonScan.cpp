#include "JsonScan.h"

#include "nqs/Raise.h"

#include <cstring>

namespace nqs
{
	namespace
	{
		// The slot counts that the containers' own growth rules reach after
		// `count` single additions to a container made with `extra` slots.
		UInt_64 ArraySlots(UInt_64 count, UInt_64 extra)
		{
			// Most parsed containers are smaller than their slack: no division.
			if (count <= extra)
				return extra;
			return (count + 1 + extra) / (extra + 1) * (extra + 1) - 1;
		}

		UInt_64 ObjSlots(UInt_64 count, UInt_64 extra)
		{
			if (!extra)
				return count;
			if (count <= extra)
				return extra;
			UInt_64 slots = (count + extra - 1) / extra * extra;
			return slots > extra ? slots : extra;
		}

		// Copies `bytes`, a multiple of 8, a word at a time. The children were
		// just written to their stack a word at a time, and a wider load of
		// them, as the C library's copy makes, waits until those stores have
		// reached the cache rather than taking their words from them directly;
		// most containers hold a few children, so that wait is most of their
		// copy. Each word passes through a register the compiler is told
		// nothing about, so the loop is not turned back into that wider copy.
		void CopySlots(void* to, const void* from, UInt_64 bytes)
		{
			if (bytes > 256)
			{
				std::memcpy(to, from, bytes);
				return;
			}
			Byte* t = (Byte*)to;
			const Byte* f = (const Byte*)from;
			for (UInt_64 i = 0; i < bytes; i += 8)
			{
				UInt_64 word;
				std::memcpy(&word, f + i, 8);
				asm("" : "+r"(word));
				std::memcpy(t + i, &word, 8);
			}
		}

		// Slots for the `count` children at `from`, moved into them bit for bit:
		// the stacks forget their children without destroying them, so none
		// needs to be left empty, and the marks a member's move would leave on
		// its name's chunk are cleared when the parse is sealed. Slots come as
		// `NewSlots` makes them; from the heap they are default children,
		// which hold nothing and may be overwritten. `shared` tells whether
		// they are cut from `chunks`.
		template<typename T>
		T* Relocate(UInt_64 count, T* from, SlotChunks& chunks, bool& shared)
		{
			T* slots = (T*)chunks.Take(count * sizeof(T));
			shared = slots != nullptr;
			if (!shared)
			{
				ParsedTree& record = *chunks.record;
				record.mapped.reserve(record.mapped.size() + 1);
				slots = NewSlots<T>(count);
				if (count * sizeof(T) >= MAPPED_SLOTS_BYTES)
					record.mapped.emplace_back(slots, count * sizeof(T));
				else
					record.whole = false;
			}
			CopySlots((void*)slots, (const void*)from, count * sizeof(T));
			return slots;
		}
	}

	bool Json::Scan::CanNest()
	{
		if (depth < Json::MAX_DEPTH)
			return true;
		NQS_RAISE(WARN, 0, "Nesting is deeper than " + Str_8::FromNum(Json::MAX_DEPTH) + " levels; the text from there on is not parsed.");
		stopped = true;
		return false;
	}

	void Json::Scan::CloseObject(JsonObj* obj, UInt_64 base)
	{
		UInt_64 count = members.Size() - base;
		// A member whose name is not lent (an empty name) has no chunk that a
		// change of it could mark, so its tree is walked when freed.
		ParsedTree& record = *chunks.record;
		for (UInt_64 i = 0; record.whole && i < count; ++i)
			record.whole = members.At(base)[i].id.Lent();
		obj->extra = extra;
		obj->rawSize = ObjSlots(count, extra);
		obj->size = count;
		// The slots the growth rule would leave empty are made only if the
		// object changes: most parsed trees are read, and the slack of every
		// object of a large document would add up to a good part of its tree.
		obj->trimmed = count < obj->rawSize;
		if (count)
			obj->vars = Relocate(count, members.At(base), slotChunks, obj->sharedSlots);
		members.Forget(base);
	}

	void Json::Scan::CloseArray(JsonArray* arr, UInt_64 base)
	{
		UInt_64 count = elements.size() - base;
		arr->extra = extra;
		arr->rawSize = ArraySlots(count, extra);
		arr->size = count;
		arr->trimmed = count < arr->rawSize;
		if (count)
			arr->data = Relocate(count, elements.data() + base, slotChunks, arr->sharedSlots);
		elements.resize(base);
	}

	void Json::Parse(const Char_8* data, UInt_64 size, UInt_64 extra, JsonSyntax syntax)
	{
		bool standard = syntax == JsonSyntax::STANDARD;
		if (!size && !standard)
			return;
		parsed = NewParsedTree();
		bool refused = false;
		try
		{
			Scan scan(data, size, extra);
			scan.chunks.record = parsed;
			scan.slotChunks.record = parsed;
			if (standard)
				refused = !ParseStandard(scan, data);
			else
				Parse(scan, data);
			parsed->textSize = (UInt_64)(scan.at - data);
		}
		catch (...)
		{
			// A failed allocation: the constructor will not complete, so nothing
			// would free what was built.
			SlotChunks::Settle();
			JsonTree::Free(value, parsed);
			value = nullptr;
			parsed = nullptr;
			throw;
		}
		// The parse's chunks are retired with the scan; what it gave back on the
		// way is counted off before the tree is sealed.
		if (value && !refused)
		{
			SlotChunks::Seal(*parsed);
			return;
		}
		// A refused text keeps no part of its tree.
		JsonTree::Destroy(value);
		value = nullptr;
		SlotChunks::Unhold(*parsed, false);
		DeleteParsedTree(parsed);
		parsed = nullptr;
	}
}
