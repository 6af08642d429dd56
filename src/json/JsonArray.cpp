#include "nqs/json/JsonArray.h"

#include "JsonText.h"
#include "JsonTree.h"

#include "nqs/json/JsonBool.h"
#include "nqs/json/JsonNum.h"
#include "nqs/json/JsonObj.h"
#include "nqs/json/JsonStr.h"

namespace nqs
{
	namespace
	{
		// A pointer array of `count` slots, all null, so that no slot is ever read undefined.
		JsonBase** Slots(UInt_64 count)
		{
			return NewSlots<JsonBase*>(count);
		}

		// `count` slots holding the first `keep` pointers of `old`, which had
		// `oldCount` slots and is freed; the new slots are never shared.
		JsonBase** Moved(JsonBase** old, UInt_64 oldCount, bool& shared, UInt_64 keep, UInt_64 count)
		{
			JsonBase** slots = Slots(count);
			for (UInt_64 i = 0; i < keep; ++i)
				slots[i] = old[i];
			DeleteSlots(old, oldCount, shared);
			shared = false;
			return slots;
		}
	}

	JsonArray::JsonArray(UInt_64 extra)
		: JsonBase(ARRAY), sharedSlots(false), size(0), extra(extra), rawSize(extra), data(Slots(extra))
	{
	}

	JsonArray::JsonArray(UInt_64 size, UInt_64 extra)
		: JsonBase(ARRAY), sharedSlots(false), size(size), extra(extra), rawSize(size + extra), data(Slots(size + extra))
	{
	}

	JsonArray::JsonArray(JsonArray&& arr) noexcept
		: JsonBase(ARRAY), sharedSlots(false), size(0), extra(0), rawSize(0), data(nullptr)
	{
		JsonTree::Touch(&arr);
		JsonSlots::Move(*this, arr, &JsonArray::data);
	}

	JsonArray::JsonArray(const JsonArray& arr)
		: JsonBase(ARRAY), sharedSlots(false), size(arr.size), extra(arr.extra), rawSize(arr.rawSize), data(Slots(arr.rawSize))
	{
		if (size)
			JsonTree::CopyChildren(*this, arr);
	}

	JsonArray& JsonArray::operator=(JsonArray&& arr) noexcept
	{
		if (this == &arr)
			return *this;
		JsonTree::Touch(this);
		JsonTree::Touch(&arr);
		Release();
		JsonBase::operator=(arr);
		JsonSlots::Move(*this, arr, &JsonArray::data);
		return *this;
	}

	JsonArray& JsonArray::operator=(const JsonArray& arr)
	{
		// The copy is complete before the old elements go: assigning an array to
		// itself, or to an element of its own tree, keeps the value.
		if (this != &arr)
			*this = JsonArray(arr);
		return *this;
	}

	JsonArray::~JsonArray()
	{
		Release();
	}

	void JsonArray::Release()
	{
		for (UInt_64 i = 0; i < size; ++i)
			JsonTree::Destroy(data[i]);
		DeleteSlots(data, HeldSlots(), sharedSlots);
		sharedSlots = false;
		trimmed = false;
		data = nullptr;
		size = 0;
		rawSize = 0;
	}

	void JsonArray::Append(JsonBase* value)
	{
		JsonTree::Touch(this);
		if (trimmed || rawSize < size + 1)
		{
			UInt_64 grown = rawSize < size + 1 ? size + extra + 1 : rawSize;
			data = Moved(data, HeldSlots(), sharedSlots, size, grown);
			rawSize = grown;
			trimmed = false;
		}
		data[size++] = value;
	}

	void JsonArray::Widen()
	{
		if (!trimmed)
			return;
		data = Moved(data, size, sharedSlots, size, rawSize);
		trimmed = false;
	}

	JsonArray::operator JsonBase* const*() const
	{
		return data;
	}

	JsonArray::operator JsonBase**()
	{
		// Whoever holds the slots may put any value in any of them.
		JsonTree::Touch(this);
		Widen();
		return data;
	}

	UInt_64 JsonArray::RawSize() const
	{
		return rawSize;
	}

	UInt_64 JsonArray::Extra() const
	{
		return extra;
	}

	UInt_64 JsonArray::Size() const
	{
		return size;
	}

	void JsonArray::Push(const JsonBase* value)
	{
		if (value)
			Append(Duplicate(*value));
	}

	void JsonArray::Push(const JsonBase& value) { Append(Duplicate(value)); }
	void JsonArray::Push(const JsonObj& value) { Append(new JsonObj(value)); }
	void JsonArray::Push(const JsonArray& value) { Append(new JsonArray(value)); }
	void JsonArray::Push(const JsonBool& value) { Append(new JsonBool(value)); }
	void JsonArray::Push(const JsonNum& value) { Append(new JsonNum(value)); }
	void JsonArray::Push(const JsonStr& value) { Append(new JsonStr(value)); }
	void JsonArray::Push(bool value) { Append(new JsonBool(value)); }
	void JsonArray::Push(float value) { Append(new JsonNum(value)); }
	void JsonArray::Push(const Char_8* value, UInt_64 size) { Append(new JsonStr(value, size)); }
	void JsonArray::Push(const Str_8& value) { Append(new JsonStr(value)); }
	void JsonArray::Push(const Char_8* value) { Append(new JsonStr(Str_8(value))); }

	void JsonArray::Insert(UInt_64 index, const JsonBase* value)
	{
		if (!value)
			return;
		JsonTree::Touch(this);
		if (index > size)
			index = size;
		JsonBase* inserted = Duplicate(*value);
		UInt_64 oldSlots = HeldSlots();
		if (size + 1 >= rawSize)
			rawSize = size + extra;
		// With an `extra` of 0 or 1 that still leaves no slot for the new element.
		if (rawSize < size + 1)
			rawSize = size + 1;
		JsonBase** slots = Slots(rawSize);
		for (UInt_64 i = 0; i < index; ++i)
			slots[i] = data[i];
		slots[index] = inserted;
		for (UInt_64 i = index; i < size; ++i)
			slots[i + 1] = data[i];
		DeleteSlots(data, oldSlots, sharedSlots);
		sharedSlots = false;
		trimmed = false;
		data = slots;
		++size;
	}

	void JsonArray::Pop()
	{
		if (!size)
			return;
		JsonTree::Touch(this);
		Widen();
		JsonTree::Destroy(data[--size]);
		data[size] = nullptr;
		// The slots are given back a stride at a time; while their count stays,
		// so does the storage.
		if (rawSize - size >= 2 * extra && extra)
		{
			data = Moved(data, rawSize, sharedSlots, size, rawSize - extra);
			rawSize -= extra;
		}
	}

	Str_8 JsonArray::ToStr(UInt_64 level, bool compact) const
	{
		return JsonText::Of(this, level, compact);
	}
}
