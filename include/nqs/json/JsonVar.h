#pragma once

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/json/JsonBase.h"
#include "nqs/json/internal/JsonChars.h"

#include <utility>

namespace nqs
{
	class JsonObj;
	class JsonArray;
	class JsonBool;
	class JsonNum;
	class JsonStr;

	/// One named member of a JSON object: the name, its 64-bit FNV-1a hash
	/// (`Str_8::Hash_64`, 0 for an empty name) and an owned value, which may be
	/// missing. Members are told apart by the hash alone.
	///
	/// Copies are deep: a value given by pointer or reference is duplicated
	/// according to its `type`. A moved-from member keeps hash 0 and no value.
	class JsonVar
	{
	private:
		UInt_64 hashId;
		// A parsed member's name lies in the parse's shared memory.
		internal::JsonChars id;
		JsonBase* value;

		JsonBase* Value() const
		{
			return value;
		}

		void SetRaw(JsonBase* newValue)
		{
			value = newValue;
		}

		friend class Json;
		friend class JsonText;
		friend class JsonObj;
		friend struct JsonTree;

		void Replace(JsonBase* newValue);

		// Marks a parsed member as moved out of its tree.
		static void Touched(const JsonVar& var);

	public:
		/// Unnamed, no value.
		JsonVar()
			: hashId(0), value(nullptr)
		{
		}

		/// Named, no value.
		JsonVar(Str_8 id);

		/// A duplicate of `*value`; null leaves the member without a value.
		JsonVar(Str_8 id, const JsonBase* value);

		/// A duplicate of `value` (for a plain `JsonBase`, the null value).
		JsonVar(Str_8 id, const JsonBase& value);

		/// A deep copy of `value`, or a new boolean, number or string holding it;
		/// numbers are rounded to float, as `JsonNum` holds them.
		///@{
		JsonVar(Str_8 id, const JsonObj& value);
		JsonVar(Str_8 id, const JsonArray& value);
		JsonVar(Str_8 id, const JsonBool& value);
		JsonVar(Str_8 id, bool value);
		JsonVar(Str_8 id, const JsonNum& value);
		JsonVar(Str_8 id, SInt_64 value);
		JsonVar(Str_8 id, UInt_64 value);
		JsonVar(Str_8 id, SInt_32 value);
		JsonVar(Str_8 id, UInt_32 value);
		JsonVar(Str_8 id, SInt_16 value);
		JsonVar(Str_8 id, UInt_16 value);
		JsonVar(Str_8 id, SInt_8 value);
		JsonVar(Str_8 id, UInt_8 value);
		JsonVar(Str_8 id, double value);
		JsonVar(Str_8 id, float value);
		JsonVar(Str_8 id, const JsonStr& value);
		JsonVar(Str_8 id, Str_8 value);
		///@}

		/// A string value of exactly `size` bytes.
		JsonVar(Str_8 id, const Char_8* str, UInt_64 size);

		/// A string value up to the first zero; without this form a literal
		/// would be taken for a pointer and become the boolean true.
		JsonVar(Str_8 id, const Char_8* str);

		/// Takes the name, hash and value; the source keeps hash 0, no name and no value.
		JsonVar(JsonVar&& var) noexcept
			: hashId(var.hashId), id(std::move(var.id)), value(var.value)
		{
			if (id.Lent())
				Touched(*this);
			var.hashId = 0;
			var.value = nullptr;
		}

		/// The name, the hash and a duplicate of the value.
		JsonVar(const JsonVar& var);

		/// Destroys this member's value and takes the source's name, hash and
		/// value, leaving the source as a move construction does.
		JsonVar& operator=(JsonVar&& var) noexcept;

		/// The duplicate is made before the old value goes, so `var` may lie
		/// inside this member's own value.
		JsonVar& operator=(const JsonVar& var);

		~JsonVar();

		/// The name's `Str_8::Hash_64`; 0 for an unnamed or moved-from member.
		UInt_64 GetHashId() const;

		/// A copy of the name.
		Str_8 GetId() const;

		/// The value; null when the member has none.
		/// It belongs to the member; a `SetValue` that replaces it, or an assignment, destroys it.
		///@{
		const JsonBase* GetValue() const;
		JsonBase* GetValue();
		///@}

		/// Null changes nothing; otherwise the old value is replaced by a duplicate.
		void SetValue(const JsonBase* newValue);

		/// Replaces the value by a duplicate of `newValue` (for a plain `JsonBase`, the null value).
		void SetValue(const JsonBase& newValue);

		/// Replaces the value by a deep copy of `newValue`, or by a new boolean,
		/// number or string holding it (a string of exactly `size` bytes for the
		/// pointer form). The new value is made before the old one is destroyed,
		/// so `newValue` may lie inside it.
		///@{
		void SetValue(const JsonObj& newValue);
		void SetValue(const JsonArray& newValue);
		void SetValue(const JsonBool& newValue);
		void SetValue(bool newValue);
		void SetValue(const JsonNum& newValue);
		void SetValue(float newValue);
		void SetValue(const JsonStr& newValue);
		void SetValue(const Str_8& newValue);
		void SetValue(const Char_8* newValue, UInt_64 size);
		///@}

		/// A string value up to the first zero (see the constructor of the same form).
		void SetValue(const Char_8* newValue);

		/// The name, a colon and the value; a member without a value is written
		/// with the value null, so that the text stays JSON.
		Str_8 ToStr(UInt_64 level, bool compact) const;

		/// The same in `syntax` (see `JsonBase::ToStr`).
		Str_8 ToStr(UInt_64 level, bool compact, JsonSyntax syntax) const;
	};
}
