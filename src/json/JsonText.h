#pragma once

// The writer behind every `ToStr`: a tree, or one value or member of it, as
// JSON text in the library's forgiving syntax (strings verbatim, numbers with
// five decimals) or in standard JSON (strings escaped, numbers in the
// shortest text that reads back to the same float).

#include "internal/ShortCopy.h"

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/json/JsonBase.h"
#include "nqs/json/JsonSyntax.h"
#include "nqs/json/JsonVar.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace nqs
{
	/// Writes a tree as JSON text into one growing buffer, so that a document is
	/// written in time linear in its text, however deep it is. Tabs and CR LF
	/// line ends are written only when not `compact`. The open containers wait
	/// on a stack of the writer's own, not on the call stack, so a tree built
	/// by hand as deep as memory allows is written too.
	class JsonText
	{
	private:
		// An open container: what it is, the next of its children to write and
		// the level its closing bracket lines up at.
		struct Open
		{
			const JsonBase* container;
			UInt_64 next;
			UInt_64 level;
		};

		Char_8* data = nullptr;
		UInt_64 size = 0;
		UInt_64 capacity = 0;
		bool compact;
		bool standard;
		std::vector<Open> open;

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

		// Room for `count` more bytes, and where they go: a piece of several
		// parts is checked for room once and written straight in, the caller
		// then moving `size` past it.
		Char_8* Room(UInt_64 count)
		{
			if (capacity - size < count)
				Grow(count);
			return data + size;
		}

		// `length` bytes at `text` in quotes at `out`, which has room for them;
		// gives the end.
		static Char_8* Quoted(Char_8* out, const Char_8* text, UInt_64 length)
		{
			*out++ = '"';
			ShortCopy(out, text, length);
			out += length;
			*out++ = '"';
			return out;
		}
		// The same with the bytes a standard string cannot hold as they are
		// escaped.
		void Escaped(const Char_8* text, UInt_64 length);

		// A string or name in the writer's syntax.
		void Text(const Char_8* text, UInt_64 length);

		void Indent(UInt_64 level);
		void LineEnd();
		void Scalar(const JsonBase& value);
		void Number(float num);

		// A member's indent, name and colon.
		void Name(const JsonVar& var, UInt_64 level);

		// Writes a scalar, or opens a container and leaves it on the stack.
		void Start(const JsonBase* value, UInt_64 level);

		// Writes the open containers' children until none is left open.
		void Drain();

	public:
		/// Starts with room for `expected` bytes when that is not 0.
		explicit JsonText(bool compact, UInt_64 expected = 0, JsonSyntax syntax = JsonSyntax::FORGIVING);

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

		/// The text written so far; the writer is left empty.
		Str_8 Take();

		/// The text of one value or member, as its `ToStr` gives it; `expected`
		/// is the size the text most likely has, or 0 when unknown.
		static Str_8 Of(const JsonBase* value, UInt_64 level, bool compact, UInt_64 expected = 0);
		static Str_8 Of(const JsonVar& var, UInt_64 level, bool compact);

		/// The same in `syntax`.
		static Str_8 Of(const JsonBase* value, UInt_64 level, bool compact, JsonSyntax syntax, UInt_64 expected = 0);
		static Str_8 Of(const JsonVar& var, UInt_64 level, bool compact, JsonSyntax syntax);
	};
}
