#include "nqs/json/JsonBase.h"

#include "JsonText.h"
#include "JsonTree.h"

namespace nqs
{
	// A copy made as a plain `JsonBase` is the null whatever it was copied from:
	// taking the source's kind would make it claim a class it is not, and every
	// reader that trusts the kind would then read past it. The derived classes
	// name their own kind when they copy.
	JsonBase::JsonBase(const JsonBase&)
		: type(NULLOBJ)
	{
	}

	// The kind stays the destination's own, for the same reason.
	JsonBase& JsonBase::operator=(const JsonBase&)
	{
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

	Str_8 JsonBase::ToStr(UInt_64 level, bool compact, JsonSyntax syntax) const
	{
		return JsonText::Of(this, level, compact, syntax);
	}
}
