#include "nqs/Type.h"

#include "nqs/Fnv1a.h"
#include "nqs/Util.h"

namespace nqs
{
	Type::Type()
		: size(0), id(nullptr), hashId(0)
	{
	}

	// The hash reads the member size, so size must be declared before hashId. The text must
	// outlive this object and its copies.
	Type::Type(const Char_8* id)
		: size(CalcSize(id)), id(id), hashId(GenHash(id, size))
	{
	}

	Type::Type(Type&& type) noexcept
		: size(type.size), id(type.id), hashId(type.hashId)
	{
		type.size = 0;
		type.id = nullptr;
		type.hashId = 0;
	}

	Type& Type::operator=(Type&& type) noexcept
	{
		if (this == &type)
			return *this;
		size = type.size;
		id = type.id;
		hashId = type.hashId;
		type.size = 0;
		type.id = nullptr;
		type.hashId = 0;
		return *this;
	}

	Type::Type(const Type& type) = default;

	Type& Type::operator=(const Type& type) = default;

	bool Type::operator==(const Type& type) const
	{
		return hashId == type.hashId;
	}

	bool Type::operator!=(const Type& type) const
	{
		return hashId != type.hashId;
	}

	bool Type::operator==(UInt_64 hashId) const
	{
		return this->hashId == hashId;
	}

	bool Type::operator!=(UInt_64 hashId) const
	{
		return this->hashId != hashId;
	}

	bool Type::operator==(const Char_8* str) const
	{
		// Checking the sizes first keeps Compare inside both texts; null counts as size 0.
		return CalcSize(str) == size && Util::Compare(id, str, size);
	}

	bool Type::operator!=(const Char_8* str) const
	{
		return !(*this == str);
	}

	UInt_64 Type::GetSize() const
	{
		return size;
	}

	const Char_8* Type::GetId() const
	{
		return id;
	}

	UInt_64 Type::GetHashId() const
	{
		return hashId;
	}

	bool Type::IsValid() const
	{
		return size != 0;
	}

	UInt_64 Type::CalcSize(const Char_8* id)
	{
		if (!id)
			return 0;
		UInt_64 count = 0;
		while (id[count])
			++count;
		return count;
	}

	UInt_64 Type::GenHash(const Char_8* id, UInt_64 size)
	{
		return Fnv1a_64::Of((const Byte*)id, size);
	}
}
