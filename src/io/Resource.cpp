/*
 * Base for objects identified by a text id and its 64-bit hash. The two are set together,
 * comparisons and IsValid use the hash alone, and a move zeroes the source's hash so that it
 * becomes invalid.
 */
#include "nqs/io/Resource.h"

#include <utility>

namespace nqs
{
	Resource::Resource()
		: hashId(0)
	{
		AddType("Resource");
	}

	// The hash must be taken before the id is moved, which relies on hashId being declared ahead
	// of id.
	Resource::Resource(Str_8 id)
		: hashId(Str_8::Hash_64(id)), id(std::move(id))
	{
		AddType("Resource");
	}

	Resource::Resource(Resource&& rsrc) noexcept
		: BaseObj(std::move(rsrc)), hashId(rsrc.hashId), id(std::move(rsrc.id))
	{
		rsrc.hashId = 0;
		AddType("Resource");
	}

	Resource& Resource::operator=(Resource&& rsrc) noexcept
	{
		if (this == &rsrc)
			return *this;
		BaseObj::operator=(std::move(rsrc));
		hashId = rsrc.hashId;
		id = std::move(rsrc.id);
		rsrc.hashId = 0;
		return *this;
	}

	Resource::Resource(const Resource& rsrc)
		: BaseObj(rsrc), hashId(rsrc.hashId), id(rsrc.id)
	{
		AddType("Resource");
	}

	Resource& Resource::operator=(const Resource& rsrc)
	{
		if (this == &rsrc)
			return *this;
		BaseObj::operator=(rsrc);
		hashId = rsrc.hashId;
		id = rsrc.id;
		return *this;
	}

	bool Resource::operator==(UInt_64 otherHashId) const
	{
		return hashId == otherHashId;
	}

	bool Resource::operator!=(UInt_64 otherHashId) const
	{
		return hashId != otherHashId;
	}

	Resource* Resource::Clone() const
	{
		// The caller owns the copy; a derived class must override this or its own part is sliced
		// off.
		return new Resource(*this);
	}

	void Resource::Release()
	{
	}

	bool Resource::IsValid() const
	{
		return hashId != 0;
	}

	void Resource::SetId(Str_8 newId)
	{
		hashId = Str_8::Hash_64(newId);
		id = std::move(newId);
	}

	UInt_64 Resource::GetHashId() const
	{
		return hashId;
	}

	Str_8 Resource::GetId() const
	{
		return id;
	}
}
