#pragma once

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/Vector.h"
#include "nqs/json/JsonArray.h"
#include "nqs/json/JsonBase.h"
#include "nqs/json/JsonBool.h"
#include "nqs/json/JsonNum.h"
#include "nqs/json/JsonObj.h"
#include "nqs/json/JsonStr.h"
#include "nqs/json/JsonType.h"
#include "nqs/json/JsonVar.h"

namespace nqs
{
	struct ParsedTree;

	/// A JSON document: one owned root value, or none.
	///
	/// The parser is forgiving and never reports: what it does not understand
	/// is skipped, so a malformed text gives a partial tree and a text that
	/// yields nothing leaves no value. Strings are taken verbatim (no escape
	/// sequences: a string ends at the next double quote); a bare token is
	/// true, false, null or a number made of digits, "-" and "." only (no
	/// exponent, no "+"), read as a float; a root value that is not an object,
	/// an array or a string needs a separator after it. A duplicate member name
	/// ends its object. Nesting deeper than `MAX_DEPTH` ends the parse there
	/// with a warning record; what was built is kept.
	class Json
	{
	private:
		JsonBase* value;
		// What a parsed root was made in, so that a tree nobody changed is
		// freed without visiting its values; null for a root not parsed.
		ParsedTree* parsed = nullptr;

		struct Scan;

		void Parse(const Char_8* data, UInt_64 size, UInt_64 extra);
		void Parse(Scan& scan, const Char_8* data);
		static void ParseObject(JsonObj* obj, Scan& scan);
		static void ParseVar(Scan& scan);
		static void ParseValue(UInt_64 member, Scan& scan);
		static void ParseArray(JsonArray* arr, Scan& scan);
		static JsonBase* Evaluate(Scan& scan, const Char_8* begin, const Char_8* end);

		/// Splits an access path into member names and array indices.
		static Vector<Str_8> ParseAccess(const Str_8& access);

	public:
		/// Containers nested deeper than this are not parsed, so a parsed tree
		/// is never deeper. It bounds the stack that parsing takes, and that
		/// copying, printing and destroying a parsed tree take; a tree built
		/// in code is not bounded by it.
		static constexpr UInt_64 MAX_DEPTH = 1024;

		/// No value.
		Json();

		/// A duplicate of `value` (for a plain `JsonBase`, the null value).
		///@{
		Json(const JsonBase& value);

		Json(const JsonObj& value);
		Json(const JsonArray& value);
		Json(const JsonBool& value);
		Json(const JsonNum& value);
		Json(const JsonStr& value);
		///@}

		/// Parses `size` bytes at `data`; every object and array made gets the growth step `extra`.
		Json(const Char_8* data, UInt_64 size, UInt_64 extra);

		/// Parses the whole of `data`, as the form above does.
		Json(const Str_8& data, UInt_64 extra);

		/// The source is left without a value.
		Json(Json&& json) noexcept;

		/// A deep copy of the tree; a copy of a document without a value has none.
		Json(const Json& json);

		/// Destroys this tree and takes the source's; the source is left without a value.
		Json& operator=(Json&& json) noexcept;

		/// The copy is made before the old tree goes, so `x = x` keeps the tree.
		Json& operator=(const Json& json);

		~Json();

		/// The root value, or null; it belongs to the document.
		///@{
		JsonBase* GetValue();
		const JsonBase* GetValue() const;
		///@}

		/// The value that a path such as `a.b[3].c` leads to, or null. Names are
		/// letters, "-" and "_"; indices are decimal. A malformed path raises an
		/// error record and is followed as far as it was read. The pointer
		/// belongs to the document.
		/// An empty path gives null, not the root.
		JsonBase* RetrieveValue(const Str_8& access);

		/// The root value's text (see `JsonBase::ToStr`); empty without a value.
		Str_8 ToStr(bool compact) const;
	};
}
