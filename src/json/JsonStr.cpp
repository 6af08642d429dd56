#include "nqs/json/JsonStr.h"

#include "JsonText.h"
#include "JsonTree.h"

#include <utility>

namespace nqs
{
	JsonStr::JsonStr(Str_8 value) : JsonBase(STR), value(std::move(value)) {}

	// A size of 0 would make the string measure `value` up to a zero byte that
	// the caller never promised.
	JsonStr::JsonStr(const Char_8* value, UInt_64 size)
		: JsonBase(STR), value(size ? Str_8(value, size) : Str_8())
	{
	}

	JsonStr::JsonStr(const JsonStr& value) : JsonBase(STR), value(value.value) {}
	JsonStr::JsonStr(JsonStr&& value) noexcept
		: JsonBase(STR), value(std::move(value.value))
	{
		JsonTree::Touch(&value);
	}

	JsonStr& JsonStr::operator=(JsonStr&& value) noexcept
	{
		if (this == &value)
			return *this;
		JsonTree::Touch(this);
		JsonTree::Touch(&value);
		this->value = std::move(value.value);
		return *this;
	}

	JsonStr& JsonStr::operator=(const JsonStr& value)
	{
		if (this == &value)
			return *this;
		JsonTree::Touch(this);
		this->value = value.value;
		return *this;
	}

	JsonStr::~JsonStr() = default;

	JsonStr::operator Str_8() const
	{
		return value.Copy();
	}

	JsonStr::operator Str_8&()
	{
		// Whoever holds the reference may grow or replace the text, which frees
		// its buffer the heap's way; so the buffer becomes the string's own.
		JsonTree::Touch(this);
		return value.Own();
	}

	Str_8 JsonStr::ToStr(UInt_64 level, bool compact) const
	{
		return JsonText::Of(this, level, compact);
	}
}
