#include "JsonTree.h"

#include "nqs/json/JsonArray.h"
#include "nqs/json/JsonBool.h"
#include "nqs/json/JsonNum.h"
#include "nqs/json/JsonObj.h"
#include "nqs/json/JsonStr.h"

#include <utility>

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
			if (str->value.Lent())
				give((void*)str->value.Data(), str->value.Size() + 1);
			else
				str->value.~JsonChars();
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
					if (i >= count && !var.Value() && !var.id.Data())
						continue; // a free slot, as slots past the size mostly are
					if (i + AHEAD < count)
						__builtin_prefetch(vars[i + AHEAD].Value());
					if (i + 1 < count)
						PrefetchSlots(vars[i + 1].Value());
					if (!DestroyLeaf(var.Value(), give))
						Destroy(var.Value(), give);
					if (var.id.Lent())
						give((void*)var.id.Data(), var.id.Size() + 1);
					else
						var.id.~JsonChars();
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
}
