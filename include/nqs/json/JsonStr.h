#pragma once

#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/json/JsonBase.h"
#include "nqs/json/internal/JsonChars.h"

namespace nqs
{
	/// A JSON string, held verbatim: it is written between double quotes with
	/// nothing escaped, so a text holding a double quote does not read back.
	class JsonStr : public JsonBase
	{
	private:
		// A parsed text lies in the parse's shared memory until someone may
		// change it.
		internal::JsonChars value;

		friend class Json;
		friend class JsonText;
		friend struct JsonTree;

	public:
		/// Empty.
		JsonStr()
			: JsonBase(STR)
		{
		}

		/// Takes the text.
		JsonStr(Str_8 value);

		/// Exactly `size` bytes from `value`; 0 gives the empty text.
		JsonStr(const Char_8* value, UInt_64 size);

		/// Copies the text.
		JsonStr(const JsonStr& value);

		/// The source keeps an empty text.
		///@{
		JsonStr(JsonStr&& value) noexcept;
		JsonStr& operator=(JsonStr&& value) noexcept;
		///@}

		/// Copies the text into a buffer of its own.
		JsonStr& operator=(const JsonStr& value);

		~JsonStr() override;

		/// A copy of the text.
		operator Str_8() const;

		/// The text itself, for changing it in place.
		operator Str_8&();

		Str_8 ToStr(UInt_64 level, bool compact) const override;
		using JsonBase::ToStr;
	};
}
