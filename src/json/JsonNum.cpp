/*
 * Holds one JSON number as a float whatever type it was made from, hands it out by value, and
 * leaves its text to the shared writer.
 */
#include "nqs/json/JsonNum.h"

#include "JsonText.h"

namespace nqs
{
	JsonNum::JsonNum() : JsonBase(NUM), value(0.0f) {}
	// A float keeps 24 significant bits, so larger integers may be rounded: 16777217 is stored as
	// 16777216.
	JsonNum::JsonNum(SInt_64 value) : JsonBase(NUM), value((float)value) {}
	JsonNum::JsonNum(UInt_64 value) : JsonBase(NUM), value((float)value) {}
	JsonNum::JsonNum(SInt_32 value) : JsonBase(NUM), value((float)value) {}
	JsonNum::JsonNum(UInt_32 value) : JsonBase(NUM), value((float)value) {}
	JsonNum::JsonNum(SInt_16 value) : JsonBase(NUM), value((float)value) {}
	JsonNum::JsonNum(UInt_16 value) : JsonBase(NUM), value((float)value) {}
	JsonNum::JsonNum(SInt_8 value) : JsonBase(NUM), value((float)value) {}
	JsonNum::JsonNum(UInt_8 value) : JsonBase(NUM), value((float)value) {}
	JsonNum::JsonNum(double value) : JsonBase(NUM), value((float)value) {}
	JsonNum::JsonNum(const JsonNum& num) : JsonBase(NUM), value(num.value) {}

	JsonNum::~JsonNum() = default;

	JsonNum::operator float() const
	{
		return value;
	}

	Str_8 JsonNum::ToStr(UInt_64 level, bool compact) const
	{
		return JsonText::Of(this, level, compact);
	}
}
