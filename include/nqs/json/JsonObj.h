#pragma once

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/json/JsonBase.h"
#include "nqs/json/JsonVar.h"

namespace nqs
{
	/// A JSON object: an owned array of `rawSize` member slots, the first
	/// `size` of them in use.
	///
	/// Members are found by the hash of their name, never by comparing names,
	/// and a name appears once. When a member does not fit, the storage grows
	/// by `extra` slots (by 1 when `extra` is 0), so an object made with an
	/// `extra` that covers its members is allocated once. Copies are deep.
	class JsonObj : public JsonBase
	{
	private:
		// The slots were cut from a parse's shared chunks and go back there.
		bool sharedSlots;
		// Only the first `size` of the `rawSize` slots are there: a parsed
		// container is given as many as it holds, and the rest of the count its
		// growth rule reached is made when it next changes.
		bool trimmed = false;
		UInt_64 size;
		UInt_64 extra;
		UInt_64 rawSize;
		JsonVar* vars;

		friend class Json;
		friend class JsonText;
		friend struct JsonSlots;
		friend struct JsonTree;

		void Release();

		// The slots that are there, whatever `rawSize` counts.
		UInt_64 HeldSlots() const
		{
			return trimmed ? size : rawSize;
		}

	public:
		/// No members and no storage.
		JsonObj()
			: JsonBase(OBJ), sharedSlots(false), size(0), extra(0), rawSize(0), vars(nullptr)
		{
		}

		/// No members; `extra` slots.
		explicit JsonObj(UInt_64 extra);

		/// `size` + `extra` slots, the first `size` of them unnamed members
		/// without a value.
		JsonObj(UInt_64 size, UInt_64 extra);

		/// The source is left with no members, `extra` 0 and no storage.
		JsonObj(JsonObj&& obj) noexcept;

		/// A deep copy with the source's `size`, `extra` and `rawSize`.
		JsonObj(const JsonObj& obj);

		/// Destroys this object's members and takes the source's slots; the
		/// source is left as a move construction leaves it.
		JsonObj& operator=(JsonObj&& obj) noexcept;

		/// The copy is complete before the old members go, so assigning an object
		/// to itself, or from a value inside its own tree, keeps the value.
		JsonObj& operator=(const JsonObj& obj);

		~JsonObj() override;

		/// The member slots.
		/// The first `Size()` are the members; null for an object without
		/// storage. A parsed object holds no slots past its members until one
		/// is added, whatever `RawSize()` counts: only the first `Size()` are
		/// to be read or written. They belong to the object, and an `AddVar` that grows the
		/// storage moves them (their values stay where they are).
		operator JsonVar*() const;

		/// The members in use, the growth step `extra`, and the slots in storage.
		///@{
		UInt_64 Size() const;
		UInt_64 Extra() const;
		UInt_64 RawSize() const;
		///@}

		/// True when a member has the hash, given as a number or as the name that
		/// `Str_8::Hash_64` makes it from. The unnamed members of a sized object
		/// have hash 0, the hash of the empty name.
		///@{
		bool HasVar(UInt_64 hashId) const;
		bool HasVar(const Str_8& identifier) const;
		///@}

		/// Appends a copy of `var`. False, changing nothing, for an unnamed
		/// member (hash 0) or one whose hash is already present.
		bool AddVar(const JsonVar& var);

		/// The first member with that hash, or null.
		/// The member belongs to the object; the pointer is invalid after the next
		/// `AddVar` that grows the storage, while the member's value stays put.
		///@{
		const JsonVar* GetVar(UInt_64 hashId) const;
		const JsonVar* GetVar(const Str_8& identifier) const;
		JsonVar* GetVar(UInt_64 hashId);
		JsonVar* GetVar(const Str_8& identifier);
		///@}

		Str_8 ToStr(UInt_64 level, bool compact) const override;
		using JsonBase::ToStr;
	};
}
