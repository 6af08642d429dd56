#include "nqs/json/JsonStr.h"

#include "JsonText.h"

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
		: JsonBase(STR), lentValue(value.lentValue), value(std::move(value.value))
	{
		JsonTree::Touch(&value);
		value.lentValue = false;
	}

	JsonStr& JsonStr::operator=(JsonStr&& value) noexcept
	{
		if (this == &value)
			return *this;
		JsonTree::Touch(this);
		JsonTree::Touch(&value);
		ReturnValue();
		this->value = std::move(value.value);
		lentValue = value.lentValue;
		value.lentValue = false;
		return *this;
	}

	JsonStr& JsonStr::operator=(const JsonStr& value)
	{
		if (this == &value)
			return *this;
		Str_8 copy = value.value;
		JsonTree::Touch(this);
		ReturnValue();
		this->value = std::move(copy);
		return *this;
	}

	JsonStr::~JsonStr()
	{
		ReturnValue();
	}

	void JsonStr::ReturnValue()
	{
		StrLoan::Return(value, lentValue);
	}

	JsonStr::operator Str_8() const
	{
		return value;
	}

	JsonStr::operator Str_8&()
	{
		// Whoever holds the reference may grow or replace the text, which frees
		// its buffer the heap's way; so the buffer becomes the string's own.
		JsonTree::Touch(this);
		if (lentValue)
		{
			Str_8 own = value;
			ReturnValue();
			value = std::move(own);
		}
		return value;
	}

	Str_8 JsonStr::ToStr(UInt_64 level, bool compact) const
	{
		return JsonText::Of(this, level, compact);
	}
}
