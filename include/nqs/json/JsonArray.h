#pragma once

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/json/JsonBase.h"

namespace nqs
{
	class JsonObj;
	class JsonBool;
	class JsonNum;
	class JsonStr;

	/// A JSON array: an owned array of `rawSize` pointer slots, the first
	/// `size` of them pointing at owned values.
	///
	/// A push that does not fit makes room for `extra` more elements besides
	/// it, moving the pointers and never the values; a pop gives back `extra`
	/// slots once `2 × extra` of them are spare. Copies are deep: every element
	/// is duplicated according to its `type`. A slot may hold null (only the
	/// sized constructor leaves such slots); it reads as the JSON null.
	class JsonArray : public JsonBase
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
		JsonBase** data;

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
		void Append(JsonBase* value);

		// Makes every slot that `rawSize` counts.
		void Widen();

	public:
		/// No elements and no storage.
		JsonArray()
			: JsonBase(ARRAY), sharedSlots(false), size(0), extra(0), rawSize(0), data(nullptr)
		{
		}

		/// No elements; `extra` slots.
		explicit JsonArray(UInt_64 extra);

		/// `size` + `extra` slots, the first `size` of them elements that hold no value (null).
		JsonArray(UInt_64 size, UInt_64 extra);

		/// The source is left empty, with no storage.
		JsonArray(JsonArray&& arr) noexcept;

		/// A deep copy with the source's `size`, `extra` and `rawSize`; null slots stay null.
		JsonArray(const JsonArray& arr);

		/// Destroys this array's elements and takes the source's slots; the source
		/// is left empty, with `extra` 0 and no storage.
		JsonArray& operator=(JsonArray&& arr) noexcept;

		/// The copy is complete before the old elements go, so assigning an array
		/// to itself, or from a value inside its own tree, keeps the value.
		JsonArray& operator=(const JsonArray& arr);

		~JsonArray() override;

		/// The pointer slots.
		/// The first `Size()` are the elements, each owned by the array (a slot may
		/// be null); null for an array without storage. A parsed array holds no
		/// slots past its elements until it changes, whatever `RawSize()` counts;
		/// the changing form makes every slot first. A push, an insertion or a
		/// pop may move the slots, never the values they point at.
		///@{
		operator JsonBase* const*() const;
		operator JsonBase**();
		///@}

		/// The slots in storage, the growth step `extra`, and the elements in use.
		///@{
		UInt_64 RawSize() const;
		UInt_64 Extra() const;
		UInt_64 Size() const;
		///@}

		/// Appends a duplicate of `*value`; null appends nothing.
		void Push(const JsonBase* value);

		/// Appends a duplicate of `value` (for a plain `JsonBase`, the null value).
		void Push(const JsonBase& value);

		/// Appends a deep copy of `value`, or a new boolean or number holding it.
		///@{
		void Push(const JsonObj& value);
		void Push(const JsonArray& value);
		void Push(const JsonBool& value);
		void Push(const JsonNum& value);
		void Push(const JsonStr& value);
		void Push(bool value);
		void Push(float value);
		///@}

		/// A string of exactly `size` bytes.
		void Push(const Char_8* value, UInt_64 size);

		/// A string holding a copy of `value`, verbatim.
		void Push(const Str_8& value);

		/// A string up to the first zero; without this form a literal would be
		/// taken for a pointer and pushed as the boolean true.
		void Push(const Char_8* value);

		/// Puts a duplicate of `*value` before element `index` (an index past the
		/// end appends); null inserts nothing.
		void Insert(UInt_64 index, const JsonBase* value);

		/// Removes and destroys the last element; nothing happens when empty.
		void Pop();

		Str_8 ToStr(UInt_64 level, bool compact) const override;
		using JsonBase::ToStr;
	};
}
