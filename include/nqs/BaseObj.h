#pragma once

#include "nqs/Type.h"
#include "nqs/Types.h"

namespace nqs
{
	/// The common base of the library's resource-like classes. Every object
	/// carries the type names of its class chain, most derived first and
	/// "BaseObj" last, so code holding a `BaseObj*` can ask what it is and compare
	/// kinds cheaply by hash.
	///
	/// The hierarchy is an owned array of exactly `hierarchySize` types; copies
	/// are deep and keep the source's types; a move leaves the source with no
	/// hierarchy at all. Each constructor of each class in the chain calls
	/// `AddType` once with its identifier, so element 0 names the most derived
	/// class constructed.
	class BaseObj
	{
	private:
		Type* hierarchy;
		UInt_64 hierarchySize;

		void Free();
		void CopyFrom(const BaseObj& base);

	protected:
		/// Puts the type `id` in front of the hierarchy unless a type with its hash is there already.
		void AddType(const Char_8* id);

	public:
		/// An object whose hierarchy is "BaseObj" alone.
		BaseObj();

		///@{
		/// Takes the hierarchy; the source is left with none.
		BaseObj(BaseObj&& base) noexcept;
		BaseObj& operator=(BaseObj&& base) noexcept;
		///@}

		///@{
		/// Copies the hierarchy type by type; no type is added.
		BaseObj(const BaseObj& base);
		BaseObj& operator=(const BaseObj& base);
		///@}

		virtual ~BaseObj();

		///@{
		/// Equal when both hierarchies have the same types, position by position, by hash.
		bool operator==(const BaseObj& base) const;
		bool operator!=(const BaseObj& base) const;
		///@}

		///@{
		/// The types of the class chain, most derived first, owned by the object;
		/// null and 0 for an object moved from.
		const Type* GetHierarchy() const;
		UInt_64 GetHierarchySize() const;
		///@}

		///@{
		/// True when some type of the chain has this hash, or the hash of this name.
		bool HasType(UInt_64 typeHashId) const;
		bool HasType(const Char_8* typeId) const;
		///@}

		/// The most derived type. An object without a hierarchy (moved from)
		/// answers with a default `Type`, whose identifier is null.
		Type GetType() const;

		///@{
		/// The size, text and hash of the most derived type's name. An object
		/// without a hierarchy (moved from) answers 0, the empty text "" (never
		/// null, so its name can always be printed) and 0.
		UInt_64 GetTypeIdSize() const;
		const Char_8* GetTypeId() const;
		UInt_64 GetTypeHashId() const;
		///@}

		/// A new copy owned by the caller. Derived classes return a copy of their own kind.
		virtual BaseObj* Clone() const;
	};
}
