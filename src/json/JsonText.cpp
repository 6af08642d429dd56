#include "JsonText.h"

#include "nqs/json/JsonArray.h"
#include "nqs/json/JsonBool.h"
#include "nqs/json/JsonNum.h"
#include "nqs/json/JsonObj.h"
#include "nqs/json/JsonStr.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <new>

namespace nqs
{
	JsonText::JsonText(bool compact, UInt_64 expected, JsonSyntax syntax)
		: compact(compact), standard(syntax == JsonSyntax::STANDARD)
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

	void JsonText::Escaped(const Char_8* text, UInt_64 length)
	{
		static constexpr Char_8 HEX[] = "0123456789abcdef";
		const Char_8* end = text + length;
		Put('"');
		const __m128i quote = _mm_set1_epi8('"');
		const __m128i backslash = _mm_set1_epi8('\\');
		const __m128i control = _mm_set1_epi8(0x1F);
		while (true)
		{
			// The run of bytes that go as they are, sixteen looked at a time.
			const Char_8* p = text;
			while (end - p >= 16)
			{
				__m128i bytes = _mm_loadu_si128((const __m128i*)p);
				__m128i below = _mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes);
				__m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), below);
				if (int mask = _mm_movemask_epi8(special))
				{
					p += __builtin_ctz((unsigned)mask);
					goto found;
				}
				p += 16;
			}
			while (p < end && (Byte)*p >= 0x20 && *p != '"' && *p != '\\')
				++p;
		found:
			Put(text, (UInt_64)(p - text));
			if (p == end)
				break;
			Char_8* out = Room(6);
			Byte c = (Byte)*p;
			out[0] = '\\';
			UInt_64 written = 2;
			switch (c)
			{
			case '"': out[1] = '"'; break;
			case '\\': out[1] = '\\'; break;
			case '\b': out[1] = 'b'; break;
			case '\f': out[1] = 'f'; break;
			case '\n': out[1] = 'n'; break;
			case '\r': out[1] = 'r'; break;
			case '\t': out[1] = 't'; break;
			default:
				out[1] = 'u';
				out[2] = '0';
				out[3] = '0';
				out[4] = HEX[c >> 4];
				out[5] = HEX[c & 15];
				written = 6;
				break;
			}
			size += written;
			text = p + 1;
		}
		Put('"');
	}

	void JsonText::Text(const Char_8* text, UInt_64 length)
	{
		if (standard)
			Escaped(text, length);
		else
			size = (UInt_64)(Quoted(Room(length + 2), text, length) - data);
	}

	void JsonText::Number(float num)
	{
		if (standard)
		{
			// A standard text has no word for an infinity or a NaN: they are
			// written as null, the one value every reader takes in their place.
			if (!std::isfinite(num))
			{
				Put("null", 4);
				return;
			}
			// The shortest text that reads back to the same float; 16 bytes
			// hold the longest, "-1.17549435e-38".
			Char_8* out = Room(16);
			size = (UInt_64)(std::to_chars(out, out + 16, num).ptr - data);
			return;
		}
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
			Number(static_cast<const JsonNum&>(value));
			return;
		case STR:
		{
			const internal::JsonChars& text = static_cast<const JsonStr&>(value).value;
			Text(text.Data(), text.Size());
			return;
		}
		default:
			Put("null", 4);
			return;
		}
	}

	void JsonText::Name(const JsonVar& var, UInt_64 level)
	{
		UInt_64 indent = compact ? 0 : level;
		if (indent)
			std::memset(Room(indent), '\t', indent);
		size += indent;
		Text(var.id.Data(), var.id.Size());
		Char_8* out = Room(2);
		*out++ = ':';
		if (!compact)
			*out++ = ' ';
		size = (UInt_64)(out - data);
	}

	void JsonText::Start(const JsonBase* value, UInt_64 level)
	{
		JsonType type = value ? value->GetType() : NULLOBJ;
		if (type == OBJ || type == ARRAY)
		{
			Put(type == OBJ ? '{' : '[');
			LineEnd();
			open.push_back({value, 0, level});
			return;
		}
		Indent(level);
		if (value)
			Scalar(*value);
		else
			Put("null", 4);
	}

	void JsonText::Drain()
	{
		while (!open.empty())
		{
			Open& top = open.back();
			UInt_64 i = top.next;
			UInt_64 level = top.level;
			bool isObj = top.container->GetType() == OBJ;
			UInt_64 count = isObj ? static_cast<const JsonObj*>(top.container)->size : static_cast<const JsonArray*>(top.container)->size;
			// What follows the child before: a comma between two, and its line end.
			if (i)
			{
				if (i < count)
					Put(',');
				LineEnd();
			}
			if (i == count)
			{
				Indent(level);
				Put(isObj ? '}' : ']');
				open.pop_back();
				continue;
			}
			++top.next;
			if (isObj)
			{
				const JsonObj& obj = *static_cast<const JsonObj*>(top.container);
				// Names and values lie apart on the heap: ask for the next ones
				// while this member is written.
				if (i + 1 < count)
				{
					__builtin_prefetch(obj.vars[i + 1].id.Data());
					__builtin_prefetch(obj.vars[i + 1].Value());
				}
				const JsonVar& var = obj.vars[i];
				Name(var, level + 1);
				const JsonBase* value = var.Value();
				JsonType type = value ? value->GetType() : NULLOBJ;
				// A container's members go one level deeper and its closing
				// bracket lines up with the name; a scalar follows the colon on
				// the same line.
				Start(value, type == OBJ || type == ARRAY ? level + 1 : 0);
			}
			else
			{
				const JsonArray& arr = *static_cast<const JsonArray*>(top.container);
				if (i + 1 < count)
					__builtin_prefetch(arr.data[i + 1]);
				const JsonBase* element = arr.data[i];
				JsonType type = element ? element->GetType() : NULLOBJ;
				// Containers do not indent their opening bracket: their owner does.
				if (type == OBJ || type == ARRAY)
					Indent(level + 1);
				Start(element, level + 1);
			}
		}
	}

	void JsonText::Value(const JsonBase* value, UInt_64 level)
	{
		Start(value, level);
		Drain();
	}

	void JsonText::Var(const JsonVar& var, UInt_64 level)
	{
		Name(var, level);
		const JsonBase* value = var.Value();
		JsonType type = value ? value->GetType() : NULLOBJ;
		Start(value, type == OBJ || type == ARRAY ? level : 0);
		Drain();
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
		return Of(value, level, compact, JsonSyntax::FORGIVING, expected);
	}

	Str_8 JsonText::Of(const JsonVar& var, UInt_64 level, bool compact)
	{
		return Of(var, level, compact, JsonSyntax::FORGIVING);
	}

	Str_8 JsonText::Of(const JsonBase* value, UInt_64 level, bool compact, JsonSyntax syntax, UInt_64 expected)
	{
		JsonText text(compact, expected, syntax);
		text.Value(value, level);
		return text.Take();
	}

	Str_8 JsonText::Of(const JsonVar& var, UInt_64 level, bool compact, JsonSyntax syntax)
	{
		JsonText text(compact, 0, syntax);
		text.Var(var, level);
		return text.Take();
	}
}
