#include "nqs/json/JsonObj.h"

#include "JsonText.h"
#include "JsonTree.h"

#include <utility>

namespace nqs
{
	JsonObj::JsonObj(UInt_64 extra)
		: JsonBase(OBJ), sharedSlots(false), size(0), extra(extra), rawSize(extra), vars(NewSlots<JsonVar>(extra))
	{
	}

	// The first `size` slots count as members at once, though still empty: with 2 and 3, AddVar
	// first fills slot 2 of 5.
	JsonObj::JsonObj(UInt_64 size, UInt_64 extra)
		: JsonBase(OBJ), sharedSlots(false), size(size), extra(extra), rawSize(size + extra), vars(NewSlots<JsonVar>(rawSize))
	{
	}

	JsonObj::JsonObj(JsonObj&& obj) noexcept
		: JsonBase(OBJ), sharedSlots(false), size(0), extra(0), rawSize(0), vars(nullptr)
	{
		// Marks a parsed source as changed; otherwise its document could free the chunks whole
		// while this object still uses the slots.
		JsonTree::Touch(&obj);
		JsonSlots::Move(*this, obj, &JsonObj::vars);
	}

	JsonObj::JsonObj(const JsonObj& obj)
		: JsonBase(OBJ), sharedSlots(false), size(obj.size), extra(obj.extra), rawSize(obj.rawSize), vars(NewSlots<JsonVar>(obj.rawSize))
	{
		if (size)
			JsonTree::CopyChildren(*this, obj);
	}

	JsonObj& JsonObj::operator=(JsonObj&& obj) noexcept
	{
		if (this == &obj)
			return *this;
		JsonTree::Touch(this);
		JsonTree::Touch(&obj);
		Release();
		JsonBase::operator=(obj);
		JsonSlots::Move(*this, obj, &JsonObj::vars);
		return *this;
	}

	JsonObj& JsonObj::operator=(const JsonObj& obj)
	{
		// The copy is complete before the old members go: assigning an object to
		// itself, or to a member of its own tree, keeps the value.
		if (this != &obj)
			*this = JsonObj(obj);
		return *this;
	}

	JsonObj::~JsonObj()
	{
		Release();
	}

	void JsonObj::Release()
	{
		DeleteSlots(vars, HeldSlots(), sharedSlots);
		sharedSlots = false;
		trimmed = false;
		vars = nullptr;
		size = 0;
		rawSize = 0;
	}

	JsonObj::operator JsonVar*() const
	{
		return vars;
	}

	UInt_64 JsonObj::Size() const
	{
		return size;
	}

	UInt_64 JsonObj::Extra() const
	{
		return extra;
	}

	UInt_64 JsonObj::RawSize() const
	{
		return rawSize;
	}

	bool JsonObj::HasVar(UInt_64 hashId) const
	{
		return GetVar(hashId) != nullptr;
	}

	bool JsonObj::HasVar(const Str_8& identifier) const
	{
		return HasVar(Str_8::Hash_64(identifier));
	}

	bool JsonObj::AddVar(const JsonVar& var)
	{
		if (!var.hashId || HasVar(var.hashId))
			return false;
		JsonTree::Touch(this);
		// The copy is made before any growth, in case `var` lies in this object.
		JsonVar added(var);
		if (trimmed || rawSize < size + 1)
		{
			UInt_64 grown = rawSize < size + 1 ? rawSize + (extra ? extra : 1) : rawSize;
			JsonVar* slots = NewSlots<JsonVar>(grown);
			// Members are moved, not copied: the values stay where they are.
			for (UInt_64 i = 0; i < size; ++i)
				slots[i] = std::move(vars[i]);
			DeleteSlots(vars, HeldSlots(), sharedSlots);
			sharedSlots = false;
			trimmed = false;
			vars = slots;
			rawSize = grown;
		}
		vars[size++] = std::move(added);
		return true;
	}

	const JsonVar* JsonObj::GetVar(UInt_64 hashId) const
	{
		for (UInt_64 i = 0; i < size; ++i)
			if (vars[i].hashId == hashId)
				return &vars[i];
		return nullptr;
	}

	const JsonVar* JsonObj::GetVar(const Str_8& identifier) const
	{
		return GetVar(Str_8::Hash_64(identifier));
	}

	JsonVar* JsonObj::GetVar(UInt_64 hashId)
	{
		return const_cast<JsonVar*>(static_cast<const JsonObj*>(this)->GetVar(hashId));
	}

	JsonVar* JsonObj::GetVar(const Str_8& identifier)
	{
		return GetVar(Str_8::Hash_64(identifier));
	}

	Str_8 JsonObj::ToStr(UInt_64 level, bool compact) const
	{
		return JsonText::Of(this, level, compact);
	}
}
