#include "nqs/json/JsonStr.h"

#include "JsonText.h"

#include <utility>

namespace nqs
{
	JsonStr::JsonStr() : JsonBase(STR) {}
	JsonStr::JsonStr(Str_8 value) : JsonBase(STR), value(std::move(value)) {}

	// A size of 0 would make the string measure `value` up to a zero byte that
	// the caller never promised.
	JsonStr::JsonStr(const Char_8* value, UInt_64 size)
		: JsonBase(STR), value(size ? Str_8(value, size) : Str_8())
	{
	}

	JsonStr::JsonStr(const JsonStr& value) : JsonBase(value), value(value.value) {}
	JsonStr::JsonStr(JsonStr&& value) noexcept : JsonBase(value), value(std::move(value.value)) {}

	JsonStr& JsonStr::operator=(JsonStr&& value) noexcept
	{
		this->value = std::move(value.value);
		return *this;
	}

	JsonStr::~JsonStr() = default;

	JsonStr::operator Str_8() const
	{
		return value;
	}

	JsonStr::operator Str_8&()
	{
		return value;
	}

	Str_8 JsonStr::ToStr(UInt_64 level, bool compact) const
	{
		return JsonText::Of(this, level, compact);
	}
}
