/*
 * Keeps an object's run-time type list as an owned array, newest type first. The base constructor
 * adds the first entry and AddType puts a new type in front, so index 0 answers the single-type
 * queries while HasType searches the whole array. Copies duplicate the array; moves hand it over
 * and leave the source with no types, for which the queries return empty or zero results.
 */
#include "nqs/BaseObj.h"

#include <utility>

namespace nqs
{
	BaseObj::BaseObj()
		: hierarchy(nullptr), hierarchySize(0)
	{
		AddType("BaseObj");
	}

	BaseObj::BaseObj(BaseObj&& base) noexcept
		: hierarchy(base.hierarchy), hierarchySize(base.hierarchySize)
	{
		// Without this, both destructors would delete the same array.
		base.hierarchy = nullptr;
		base.hierarchySize = 0;
	}

	BaseObj& BaseObj::operator=(BaseObj&& base) noexcept
	{
		if (this == &base)
			return *this;
		Free();
		hierarchy = base.hierarchy;
		hierarchySize = base.hierarchySize;
		base.hierarchy = nullptr;
		base.hierarchySize = 0;
		return *this;
	}

	BaseObj::BaseObj(const BaseObj& base)
		: hierarchy(nullptr), hierarchySize(0)
	{
		CopyFrom(base);
	}

	BaseObj& BaseObj::operator=(const BaseObj& base)
	{
		if (this == &base)
			return *this;
		Free();
		CopyFrom(base);
		return *this;
	}

	BaseObj::~BaseObj()
	{
		Free();
	}

	void BaseObj::Free()
	{
		delete[] hierarchy;
		hierarchy = nullptr;
		hierarchySize = 0;
	}

	// Expects an empty list: the old pointer is overwritten without being deleted, so assignment
	// calls Free first.
	void BaseObj::CopyFrom(const BaseObj& base)
	{
		if (!base.hierarchySize)
			return;
		hierarchy = new Type[base.hierarchySize];
		for (UInt_64 i = 0; i < base.hierarchySize; ++i)
			hierarchy[i] = base.hierarchy[i];
		hierarchySize = base.hierarchySize;
	}

	bool BaseObj::operator==(const BaseObj& base) const
	{
		// Only the type lists are compared, and their order counts.
		if (hierarchySize != base.hierarchySize)
			return false;
		for (UInt_64 i = 0; i < hierarchySize; ++i)
			if (hierarchy[i] != base.hierarchy[i])
				return false;
		return true;
	}

	bool BaseObj::operator!=(const BaseObj& base) const
	{
		return !(*this == base);
	}

	const Type* BaseObj::GetHierarchy() const
	{
		return hierarchy;
	}

	UInt_64 BaseObj::GetHierarchySize() const
	{
		return hierarchySize;
	}

	bool BaseObj::HasType(UInt_64 typeHashId) const
	{
		for (UInt_64 i = 0; i < hierarchySize; ++i)
			if (hierarchy[i] == typeHashId)
				return true;
		return false;
	}

	bool BaseObj::HasType(const Char_8* typeId) const
	{
		return HasType(Type(typeId).GetHashId());
	}

	Type BaseObj::GetType() const
	{
		return hierarchySize ? hierarchy[0] : Type();
	}

	UInt_64 BaseObj::GetTypeIdSize() const
	{
		return hierarchySize ? hierarchy[0].GetSize() : 0;
	}

	const Char_8* BaseObj::GetTypeId() const
	{
		return hierarchySize ? hierarchy[0].GetId() : "";
	}

	UInt_64 BaseObj::GetTypeHashId() const
	{
		return hierarchySize ? hierarchy[0].GetHashId() : 0;
	}

	BaseObj* BaseObj::Clone() const
	{
		return new BaseObj(*this);
	}

	void BaseObj::AddType(const Char_8* id)
	{
		Type type(id);
		// A type already listed keeps its place and does not move to the front.
		if (HasType(type.GetHashId()))
			return;
		Type* result = new Type[hierarchySize + 1];
		result[0] = std::move(type);
		// Old entries shift up by one: [BaseObj] with a new type A becomes [A, BaseObj].
		for (UInt_64 i = 0; i < hierarchySize; ++i)
			result[i + 1] = std::move(hierarchy[i]);
		delete[] hierarchy;
		hierarchy = result;
		++hierarchySize;
	}
}
