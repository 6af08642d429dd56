#include "nqs/json/JsonBase.h"

#include "JsonText.h"

namespace nqs
{
	JsonBase::JsonBase()
		: type(NULLOBJ)
	{
	}

	JsonBase::JsonBase(JsonType type)
		: type(type)
	{
	}

	JsonBase::JsonBase(const JsonBase& value)
		: type(value.type)
	{
	}

	JsonBase& JsonBase::operator=(const JsonBase& value)
	{
		type = value.type;
		return *this;
	}

	JsonBase::~JsonBase() = default;

	void JsonBase::operator delete(JsonBase* value, std::destroying_delete_t, std::size_t size)
	{
		bool shared = value->sharedNode;
		value->~JsonBase();
		if (shared)
			SlotChunks::Give(value, size);
		else
			::operator delete(value);
	}

	Str_8 JsonBase::ToStr(UInt_64 level, bool compact) const
	{
		// Only the null value reaches here; it is written as the other scalars are.
		return JsonText::Of(this, level, compact);
	}
}
