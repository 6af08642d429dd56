#pragma once

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/json/JsonSyntax.h"
#include "nqs/json/JsonType.h"

#include <cstddef>
#include <new>

namespace nqs
{
	/// A JSON value; a plain `JsonBase` is the JSON null.
	///
	/// The kind of a value is told by `type`, never by a cast that can fail:
	/// an object whose type is `OBJ`, `ARRAY`, `BOOL`, `NUM` or `STR` is a
	/// `JsonObj`, `JsonArray`, `JsonBool`, `JsonNum` or `JsonStr`, and copies of
	/// values known only through a `JsonBase` pointer rely on that. Containers
	/// own their children and delete them through the virtual destructor.
	class JsonBase
	{
	protected:
		/// The kind, which names the class of this object; set by its constructor.
		/// A byte holds every kind, and leaves the room after it to the derived
		/// classes: a number's value then fits the node's second word.
		JsonType type : 8;

	private:
		// The value was made by the parser in chunks shared by a whole tree, and
		// its memory goes back there. Never copied: a copy is made by `new`.
		bool sharedNode = false;

		friend class Json;
		friend struct JsonTree;

	public:
		/// The null value.
		JsonBase()
			: type(NULLOBJ)
		{
		}

		/// Only the derived classes, and `NULLOBJ`, keep the kind and the class in step.
		explicit JsonBase(JsonType type)
			: type(type)
		{
		}

		/// A plain `JsonBase` copied from any value is the null, and assigning to
		/// a value keeps its own kind: a copy never claims a class it is not. To
		/// copy a value known only as a `JsonBase`, duplicate it by its kind
		/// (`Json`, `JsonVar` and `JsonArray` take a `const JsonBase&` and do).
		///@{
		JsonBase(const JsonBase& value);
		JsonBase& operator=(const JsonBase& value);
		///@}

		virtual ~JsonBase();

		/// Values are deleted through the base, whichever way they were made.
		static void operator delete(JsonBase* value, std::destroying_delete_t, std::size_t size);

		/// The value as JSON text at nesting `level`: indented with tabs and CR LF
		/// line ends, or with no spacing at all when `compact`. Null is "null".
		virtual Str_8 ToStr(UInt_64 level, bool compact) const;

		/// The same in `syntax`: `JsonSyntax::FORGIVING` is the form above; in
		/// `JsonSyntax::STANDARD` strings and names are escaped (a quote, a
		/// backslash and the bytes below 0x20; every other byte goes as it is)
		/// and numbers are the shortest text that reads back to the same float,
		/// an infinity or a NaN written as null.
		Str_8 ToStr(UInt_64 level, bool compact, JsonSyntax syntax) const;

		/// The kind of the value, and so the class to cast it to.
		JsonType GetType() const
		{
			return type;
		}
	};
}
