#pragma once

// What the JSON classes share behind their public faces: the duplication of
// a value known only by its base, and the one writer behind every `ToStr`.

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/json/JsonBase.h"
#include "nqs/json/JsonVar.h"

#include <cstdlib>
#include <cstring>

namespace nqs
{
	/// A new heap copy of `value`, of the class its `type` names; any other type
	/// gives a new null value.
	JsonBase* Duplicate(const JsonBase& value);

	/// A null pointer stays null.
	JsonBase* Duplicate(const JsonBase* value);

	/// Writes a tree as JSON text into one growing buffer, so that a document is
	/// written in time linear in its text, however deep it is. Tabs and CR LF
	/// line ends are written only when not `compact`.
	class JsonText
	{
	private:
		Char_8* data = nullptr;
		UInt_64 size = 0;
		UInt_64 capacity = 0;
		bool compact;

		void Grow(UInt_64 count);

		void Put(const Char_8* bytes, UInt_64 count)
		{
			if (!count)
				return; // an empty string may hold no buffer at all
			if (capacity - size < count)
				Grow(count);
			std::memcpy(data + size, bytes, count);
			size += count;
		}

		void Put(Char_8 c)
		{
			if (capacity == size)
				Grow(1);
			data[size++] = c;
		}

		void Put(const Str_8& text) { Put((const Char_8*)text, text.Size()); }
		void Indent(UInt_64 level);
		void LineEnd();
		void Scalar(const JsonBase& value);

	public:
		explicit JsonText(bool compact)
			: compact(compact)
		{
		}

		JsonText(const JsonText&) = delete;
		JsonText& operator=(const JsonText&) = delete;

		~JsonText()
		{
			std::free(data);
		}

		/// A value at nesting `level`; a null pointer is written as null.
		void Value(const JsonBase* value, UInt_64 level);

		/// A member at nesting `level`.
		void Var(const JsonVar& var, UInt_64 level);

		/// The text written so far.
		Str_8 Take() const;

		/// The text of one value or member, as its `ToStr` gives it.
		static Str_8 Of(const JsonBase* value, UInt_64 level, bool compact);
		static Str_8 Of(const JsonVar& var, UInt_64 level, bool compact);
	};
}
