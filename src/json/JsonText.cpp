#include "JsonText.h"

#include "nqs/json/JsonArray.h"
#include "nqs/json/JsonBool.h"
#include "nqs/json/JsonNum.h"
#include "nqs/json/JsonObj.h"
#include "nqs/json/JsonStr.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace nqs
{
	JsonText::JsonText(bool compact, UInt_64 expected)
		: compact(compact)
	{
		if (!expected)
			return;
		// The size is a guess: when it cannot be had, the text grows from
		// nothing as without it.
		data = (Char_8*)std::malloc(expected);
		if (data)
			capacity = expected;
	}

	void JsonText::Grow(UInt_64 count)
	{
		// Doubling keeps the copies that growth costs linear in the text.
		UInt_64 wanted = capacity ? capacity * 2 : 256;
		while (wanted - size < count)
			wanted *= 2;
		Char_8* grown = (Char_8*)std::realloc(data, wanted);
		if (!grown)
			throw std::bad_alloc();
		data = grown;
		capacity = wanted;
	}

	void JsonText::Indent(UInt_64 level)
	{
		if (compact || !level)
			return;
		if (capacity - size < level)
			Grow(level);
		std::memset(data + size, '\t', level);
		size += level;
	}

	void JsonText::LineEnd()
	{
		if (!compact)
			Put("\r\n", 2);
	}

	void JsonText::Scalar(const JsonBase& value)
	{
		switch (value.GetType())
		{
		case BOOL:
			if ((bool)static_cast<const JsonBool&>(value))
				Put("true", 4);
			else
				Put("false", 5);
			return;
		case NUM:
		{
			float num = static_cast<const JsonNum&>(value);
			// Straight into the text where the longest number fits, else aside:
			// room made for it could reach past a buffer made for the expected
			// size, which the text would then outgrow.
			Char_8 aside[Str_8::MAX_NUM_CHARS];
			bool direct = capacity - size >= Str_8::MAX_NUM_CHARS;
			if (UInt_64 length = Str_8::FromNum(direct ? data + size : aside, num, 5))
			{
				if (direct)
					size += length;
				else
					Put(aside, length);
			}
			else
			{
				Put(Str_8::FromNum(num, 5));
			}
			return;
		}
		case STR:
		{
			const internal::JsonChars& text = static_cast<const JsonStr&>(value).value;
			size = (UInt_64)(Quoted(Room(text.Size() + 2), text.Data(), text.Size()) - data);
			return;
		}
		default:
			Put("null", 4);
			return;
		}
	}

	void JsonText::Value(const JsonBase* value, UInt_64 level)
	{
		JsonType type = value ? value->GetType() : NULLOBJ;
		if (type == OBJ)
		{
			const JsonObj& obj = *static_cast<const JsonObj*>(value);
			Put('{');
			LineEnd();
			for (UInt_64 i = 0; i < obj.size; ++i)
			{
				// Names and values lie apart on the heap: ask for the next ones
				// while this member is written.
				if (i + 1 < obj.size)
				{
					__builtin_prefetch(obj.vars[i + 1].id.Data());
					__builtin_prefetch(obj.vars[i + 1].Value());
				}
				Var(obj.vars[i], level + 1);
				if (i + 1 < obj.size)
					Put(',');
				LineEnd();
			}
			Indent(level);
			Put('}');
			return;
		}
		if (type == ARRAY)
		{
			const JsonArray& arr = *static_cast<const JsonArray*>(value);
			Put('[');
			LineEnd();
			for (UInt_64 i = 0; i < arr.size; ++i)
			{
				if (i + 1 < arr.size)
					__builtin_prefetch(arr.data[i + 1]);
				const JsonBase* element = arr.data[i];
				JsonType elementType = element ? element->GetType() : NULLOBJ;
				// Containers do not indent their opening bracket: their owner does.
				if (elementType == OBJ || elementType == ARRAY)
					Indent(level + 1);
				Value(element, level + 1);
				if (i + 1 < arr.size)
					Put(',');
				LineEnd();
			}
			Indent(level);
			Put(']');
			return;
		}
		Indent(level);
		if (value)
			Scalar(*value);
		else
			Put("null", 4);
	}

	void JsonText::Var(const JsonVar& var, UInt_64 level)
	{
		UInt_64 indent = compact ? 0 : level;
		Char_8* out = Room(indent + var.id.Size() + 4);
		if (indent)
			std::memset(out, '\t', indent);
		out = Quoted(out + indent, var.id.Data(), var.id.Size());
		*out++ = ':';
		if (!compact)
			*out++ = ' ';
		size = (UInt_64)(out - data);
		const JsonBase* value = var.Value();
		JsonType type = value ? value->GetType() : NULLOBJ;
		// A container's members go one level deeper and its closing bracket lines
		// up with the name; a scalar follows the colon on the same line.
		Value(value, type == OBJ || type == ARRAY ? level : 0);
	}

	Str_8 JsonText::Take()
	{
		if (!size)
			return Str_8();
		// The text's own buffer is exact, as every string's is.
		Str_8 text((const Char_8*)data, size);
		size = 0;
		return text;
	}

	Str_8 JsonText::Of(const JsonBase* value, UInt_64 level, bool compact, UInt_64 expected)
	{
		JsonText text(compact, expected);
		text.Value(value, level);
		return text.Take();
	}

	Str_8 JsonText::Of(const JsonVar& var, UInt_64 level, bool compact)
	{
		JsonText text(compact);
		text.Var(var, level);
		return text.Take();
	}
}
