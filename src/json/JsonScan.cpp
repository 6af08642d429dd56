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
			return (count + 1 + extra) / (extra + 1) * (extra + 1) - 1;
		}

		UInt_64 ObjSlots(UInt_64 count, UInt_64 extra)
		{
			if (!extra)
				return count;
			UInt_64 slots = (count + extra - 1) / extra * extra;
			return slots > extra ? slots : extra;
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

	JsonVar* Json::Scan::RelocateMembers(UInt_64 count, JsonVar* from, bool& shared)
	{
		// Slots as `NewSlots` makes them, default members where they come from
		// the heap: a default member holds nothing, so it may be overwritten.
		JsonVar* slots = (JsonVar*)slotChunks.Take(count * sizeof(JsonVar));
		shared = slots != nullptr;
		if (!shared)
		{
			ParsedTree& record = *slotChunks.record;
			record.mapped.reserve(record.mapped.size() + 1);
			slots = NewSlots<JsonVar>(count);
			if (count * sizeof(JsonVar) >= MAPPED_SLOTS_BYTES)
				record.mapped.emplace_back(slots, count * sizeof(JsonVar));
			else
				record.whole = false;
		}
		// Bit for bit: the stack forgets the members without destroying them,
		// so none needs to be left empty, and the marks a move would leave on
		// the chunks of their names are cleared when the parse is sealed.
		std::memcpy((void*)slots, (const void*)from, count * sizeof(JsonVar));
		return slots;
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
			obj->vars = RelocateMembers(count, members.At(base), obj->sharedSlots);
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
			arr->data = NewSlots<JsonBase*>(count, elements.data() + base, count, slotChunks, arr->sharedSlots);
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
