/*
 * Holds one boolean as a JSON value; the mutable conversion hands out the stored flag itself, so
 * callers can change it in place.
 */
#include "nqs/json/JsonBool.h"

#include "JsonText.h"

namespace nqs
{
	JsonBool::JsonBool() : JsonBase(BOOL), value(false) {}
	JsonBool::JsonBool(const JsonBool& value) : JsonBase(BOOL), value(value.value) {}

	JsonBool::~JsonBool() = default;

	JsonBool::operator bool() const
	{
		return value;
	}

	JsonBool::operator bool&()
	{
		return value;
	}

	Str_8 JsonBool::ToStr(UInt_64 level, bool compact) const
	{
		return JsonText::Of(this, level, compact);
	}
}
