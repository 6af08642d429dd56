// The document: its root value and the record of its parse, copying and
// freeing it, the access paths that reach into it and its text.

#include "nqs/json/Json.h"

#include "JsonText.h"
#include "JsonTree.h"

#include "nqs/Raise.h"

#include <utility>

namespace nqs
{
	Json::Json()
		: value(nullptr)
	{
	}

	Json::Json(const JsonBase& value) : value(Duplicate(value)) {}
	Json::Json(const JsonObj& value) : value(new JsonObj(value)) {}
	Json::Json(const JsonArray& value) : value(new JsonArray(value)) {}
	Json::Json(const JsonBool& value) : value(new JsonBool(value)) {}
	Json::Json(const JsonNum& value) : value(new JsonNum(value)) {}
	Json::Json(const JsonStr& value) : value(new JsonStr(value)) {}

	Json::Json(const Char_8* data, UInt_64 size, UInt_64 extra)
		: value(nullptr)
	{
		Parse(data, size, extra, JsonSyntax::FORGIVING);
	}

	Json::Json(const Str_8& data, UInt_64 extra)
		: value(nullptr)
	{
		Parse(data, data.Size(), extra, JsonSyntax::FORGIVING);
	}

	Json::Json(const Char_8* data, UInt_64 size, UInt_64 extra, JsonSyntax syntax)
		: value(nullptr)
	{
		Parse(data, size, extra, syntax);
		if (error)
			NQS_RAISE(ERR, SYNTAX_ERROR, "line " + Str_8::FromNum(error.line) + ", column " + Str_8::FromNum(error.column) + ": " + error.reason);
	}

	Json::Json(const Str_8& data, UInt_64 extra, JsonSyntax syntax)
		: Json((const Char_8*)data, data.Size(), extra, syntax)
	{
	}

	Json::Json(Json&& json) noexcept
		: value(json.value), parsed(json.parsed), error(std::move(json.error))
	{
		json.value = nullptr;
		json.parsed = nullptr;
		json.error = JsonError();
	}

	Json::Json(const Json& json)
		: value(Duplicate(json.value)), error(json.error)
	{
	}

	Json& Json::operator=(Json&& json) noexcept
	{
		if (this == &json)
			return *this;
		JsonTree::Free(value, parsed);
		value = json.value;
		parsed = json.parsed;
		error = std::move(json.error);
		json.value = nullptr;
		json.parsed = nullptr;
		json.error = JsonError();
		return *this;
	}

	Json& Json::operator=(const Json& json)
	{
		// Duplicated before the old value goes, so `x = x` keeps the tree.
		JsonBase* copy = Duplicate(json.value);
		JsonTree::Free(value, parsed);
		value = copy;
		parsed = nullptr;
		error = json.error;
		return *this;
	}

	Json::~Json()
	{
		JsonTree::Free(value, parsed);
	}

	JsonBase* Json::GetValue()
	{
		return value;
	}

	const JsonBase* Json::GetValue() const
	{
		return value;
	}

	const JsonError& Json::GetError() const
	{
		return error;
	}

	namespace
	{
		bool IsDigit(Char_8 c)
		{
			return c >= '0' && c <= '9';
		}

		bool IsLetter(Char_8 c)
		{
			return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
		}

		// The decimal index of a level; false when it is not all digits or does
		// not fit 64 bits, which no array can reach.
		bool ReadIndex(const Str_8& level, UInt_64& index)
		{
			const Char_8* text = level;
			index = 0;
			for (UInt_64 i = 0; i < level.Size(); ++i)
			{
				if (!IsDigit(text[i]))
					return false;
				UInt_64 digit = (UInt_64)(text[i] - '0');
				if (index > (~(UInt_64)0 - digit) / 10)
					return false;
				index = index * 10 + digit;
			}
			return true;
		}
	}

	Vector<Str_8> Json::ParseAccess(const Str_8& access)
	{
		Vector<Str_8> levels(0, 5);
		const Char_8* text = access;
		UInt_64 start = 0;
		bool inIndex = false;
		for (UInt_64 i = 0; i < access.Size(); ++i)
		{
			Char_8 c = text[i];
			if (c == '[')
			{
				if (i > start)
					levels.Push(Str_8(text + start, i - start));
				start = i + 1;
				inIndex = true;
			}
			else if (c == ']')
			{
				if (!inIndex)
				{
					NQS_RAISE(ERR, 0, "Index has ended, but never started.");
					return levels;
				}
				if (i == start)
				{
					NQS_RAISE(ERR, 1, "Index has no value.");
					return levels;
				}
				levels.Push(Str_8(text + start, i - start));
				start = i + 1;
				inIndex = false;
			}
			else if (inIndex)
			{
				if (!IsDigit(c))
				{
					NQS_RAISE(ERR, 2, "Index has an invalid character, \"" + Str_8(&c, 1) + "\". Index must be a whole number.");
					return levels;
				}
			}
			else if (c == '.')
			{
				if (i > start)
					levels.Push(Str_8(text + start, i - start));
				start = i + 1;
			}
			else if (!IsLetter(c) && c != '-' && c != '_')
			{
				NQS_RAISE(ERR, 3, "Member variable has an invalid character, \"" + Str_8(&c, 1) + "\".");
				return levels;
			}
		}
		if (start < access.Size())
			levels.Push(Str_8(text + start, access.Size() - start));
		return levels;
	}

	JsonBase* Json::RetrieveValue(const Str_8& access)
	{
		if (!value || !access.Size())
			return nullptr;
		Vector<Str_8> levels = ParseAccess(access);
		const Str_8* level = levels;
		JsonBase* current = value;
		for (UInt_64 i = 0; i < levels.Size(); ++i)
		{
			bool isIndex = IsDigit(((const Char_8*)level[i])[0]);
			if (current->GetType() == ARRAY)
			{
				JsonArray* arr = static_cast<JsonArray*>(current);
				UInt_64 index = 0;
				if (!isIndex || !ReadIndex(level[i], index) || index >= arr->Size())
					return nullptr;
				current = arr->data[index];
			}
			else if (current->GetType() == OBJ)
			{
				if (isIndex)
					return nullptr;
				JsonVar* var = static_cast<JsonObj*>(current)->GetVar(level[i]);
				if (!var)
					return nullptr;
				current = var->GetValue();
			}
			else
			{
				return nullptr;
			}
			// A member without a value, or an empty slot, leads nowhere.
			if (!current)
				return nullptr;
		}
		return current;
	}

	Str_8 Json::ToStr(bool compact) const
	{
		return ToStr(compact, JsonSyntax::FORGIVING);
	}

	Str_8 Json::ToStr(bool compact, JsonSyntax syntax) const
	{
		// A parsed tree is most often written much as it was read.
		return value ? JsonText::Of(value, 0, compact, syntax, parsed ? parsed->textSize : 0) : Str_8();
	}
}
