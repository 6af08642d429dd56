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
#include "nqs/json/JsonSyntax.h"
#include "nqs/json/JsonType.h"
#include "nqs/json/JsonVar.h"

namespace nqs
{
	struct ParsedTree;

	/// Where and why a standard text was refused; all zero and an empty reason
	/// when it was not.
	struct JsonError
	{
		/// The byte at which the text goes wrong, counted from 0 at its start
		/// (a byte order mark included); the text's size when it ends too soon.
		UInt_64 offset = 0;

		/// The line of that byte, from 1; lines end at a line feed.
		UInt_64 line = 0;

		/// The byte's place in its line, from 1, counted in bytes.
		UInt_64 column = 0;

		/// What is wrong there, such as "expected ',' or '}' after a member".
		Str_8 reason;

		/// True when a text was refused.
		explicit operator bool() const
		{
			return line != 0;
		}
	};

	/// A JSON document: one owned root value, or none.
	///
	/// A text is read in one of two syntaxes (see `JsonSyntax`); the forms
	/// that name none read `JsonSyntax::FORGIVING`.
	///
	/// The standard reader takes RFC 8259 JSON exactly: any value at the root
	/// with nothing but whitespace around it; every escape decoded to UTF-8,
	/// surrogate pairs joined into one code point; text that is not valid
	/// UTF-8, unescaped bytes below 0x20 and a `\u` escape of a lone surrogate
	/// (which no valid UTF-8 can hold) refused. A number is the nearest float to
	/// its decimal value; one beyond the float range is an infinity of its
	/// sign, one too small for it a zero of its sign, and "-0" is the negative
	/// zero. A UTF-8 byte order mark at the very start is skipped, as the RFC
	/// allows. When a name repeats in an object the last value wins, in the
	/// place of the first, as JavaScript and Python read it; names are told
	/// apart as the objects do, by their hash. Nesting deeper than `MAX_DEPTH`
	/// is refused. A refused text leaves no value, not a part of the tree:
	/// `GetError` says where and why, and the constructor raises one error
	/// record, code `SYNTAX_ERROR`, whose message reads "line L, column C:
	/// reason".
	///
	/// The forgiving parser never reports: what it does not understand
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

		// Where and why the standard reader refused the text; empty otherwise.
		JsonError error;

		struct StandardReader;

		void Parse(const Char_8* data, UInt_64 size, UInt_64 extra, JsonSyntax syntax);
		void Parse(Scan& scan, const Char_8* data);
		// False when the text is refused, with `error` set; what was built is
		// then still held by `value`, a whole tree, for the caller to free.
		bool ParseStandard(Scan& scan, const Char_8* data);
		static void ParseObject(JsonObj* obj, Scan& scan);
		static void ParseVar(Scan& scan);
		static void ParseValue(UInt_64 member, Scan& scan);
		static void ParseArray(JsonArray* arr, Scan& scan);
		static JsonBase* Evaluate(Scan& scan, const Char_8* begin, const Char_8* end);

		/// Splits an access path into member names and array indices.
		static Vector<Str_8> ParseAccess(const Str_8& access);

	public:
		/// Containers nested deeper than this are not parsed, so a parsed tree
		/// is never deeper: it bounds the stack that the readers take. A tree
		/// built in code may be as deep as memory allows, since copying,
		/// writing and destroying keep their open containers on stacks of
		/// their own.
		static constexpr UInt_64 MAX_DEPTH = 1024;

		/// The code of the error record that a refused standard text raises.
		static constexpr UInt_64 SYNTAX_ERROR = 4;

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

		/// Reads `size` bytes at `data` in `syntax`; every object and array made
		/// gets the growth step `extra`. A refused standard text leaves no value
		/// and an error that `GetError` gives.
		Json(const Char_8* data, UInt_64 size, UInt_64 extra, JsonSyntax syntax);

		/// Reads the whole of `data`, as the form above does.
		Json(const Str_8& data, UInt_64 extra, JsonSyntax syntax);

		/// The source is left without a value and without an error.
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

		/// Where and why the text this document was read from was refused;
		/// empty (false) for a document read without fault, or not read at all.
		/// Copies and moves carry it with the tree.
		const JsonError& GetError() const;

		/// The root value's text (see `JsonBase::ToStr`); empty without a value.
		Str_8 ToStr(bool compact) const;

		/// The same in `syntax`; what `STANDARD` writes, any standard reader,
		/// this one among them, reads back into the same tree.
		Str_8 ToStr(bool compact, JsonSyntax syntax) const;
	};
}
