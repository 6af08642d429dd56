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

	namespace
	{
		// The bytes a standard string cannot hold as they are.
		constexpr struct Escapes
		{
			bool of[256] = {};

			constexpr Escapes()
			{
				for (UInt_64 c = 0; c < 0x20; ++c)
					of[c] = true;
				of[(Byte)'"'] = of[(Byte)'\\'] = true;
			}
		} ESCAPES;
	}

	void JsonText::Escaped(const Char_8* text, UInt_64 length)
	{
		static constexpr Char_8 HEX[] = "0123456789abcdef";
		// Sixteen bytes are copied at a time, each store reaching up to fifteen
		// bytes past what is kept: room is made for the text as it stands, its
		// quotes and that reach, and made again for the rest after an escape.
		constexpr UInt_64 REACH = 16;
		const Char_8* end = text + length;
		Char_8* out = Room(length + 2 + REACH);
		*out++ = '"';
		const __m128i quote = _mm_set1_epi8('"');
		const __m128i backslash = _mm_set1_epi8('\\');
		const __m128i control = _mm_set1_epi8(0x1F);
		while (true)
		{
			while (end - text >= 16)
			{
				__m128i bytes = _mm_loadu_si128((const __m128i*)text);
				_mm_storeu_si128((__m128i*)out, bytes);
				__m128i below = _mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes);
				__m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), below);
				if (int mask = _mm_movemask_epi8(special))
				{
					UInt_64 run = (UInt_64)__builtin_ctz((unsigned)mask);
					text += run;
					out += run;
					goto escape;
				}
				text += 16;
				out += 16;
			}
			while (text < end && !ESCAPES.of[(Byte)*text])
				*out++ = *text++;
			if (text == end)
				break;
		escape:
		{
			size = (UInt_64)(out - data);
			out = Room(6 + (UInt_64)(end - text) + 1 + REACH);
			Byte c = (Byte)*text++;
			*out++ = '\\';
			switch (c)
			{
			case '"': *out++ = '"'; break;
			case '\\': *out++ = '\\'; break;
			case '\b': *out++ = 'b'; break;
			case '\f': *out++ = 'f'; break;
			case '\n': *out++ = 'n'; break;
			case '\r': *out++ = 'r'; break;
			case '\t': *out++ = 't'; break;
			default:
				out[0] = 'u';
				out[1] = '0';
				out[2] = '0';
				out[3] = HEX[c >> 4];
				out[4] = HEX[c & 15];
				out += 5;
				break;
			}
		}
		}
		*out++ = '"';
		size = (UInt_64)(out - data);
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
		// Each open container's children are written in a loop of its own kind
		// until one of them is a container: that one is opened on top, and its
		// owner goes on from the next child once it is closed.
		while (!open.empty())
		{
			Open& top = open.back();
			UInt_64 level = top.level;
			bool isObj = top.container->GetType() == OBJ;
			UInt_64 count;
			bool opened = false;
			if (isObj)
			{
				const JsonObj& obj = *static_cast<const JsonObj*>(top.container);
				count = obj.size;
				for (UInt_64 i = top.next; i < count; ++i)
				{
					// A comma between two members, and its line end.
					if (i)
					{
						Put(',');
						LineEnd();
					}
					// Names and values lie apart on the heap: ask for the next
					// ones while this member is written.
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
					// bracket lines up with the name; a scalar follows the colon
					// on the same line.
					if (type == OBJ || type == ARRAY)
					{
						top.next = i + 1;
						Start(value, level + 1);
						opened = true;
						break;
					}
					if (value)
						Scalar(*value);
					else
						Put("null", 4);
				}
			}
			else
			{
				const JsonArray& arr = *static_cast<const JsonArray*>(top.container);
				count = arr.size;
				for (UInt_64 i = top.next; i < count; ++i)
				{
					if (i)
					{
						Put(',');
						LineEnd();
					}
					if (i + 1 < count)
						__builtin_prefetch(arr.data[i + 1]);
					const JsonBase* element = arr.data[i];
					JsonType type = element ? element->GetType() : NULLOBJ;
					Indent(level + 1);
					// Containers do not indent their opening bracket: their owner
					// has, above.
					if (type == OBJ || type == ARRAY)
					{
						top.next = i + 1;
						Start(element, level + 1);
						opened = true;
						break;
					}
					if (element)
						Scalar(*element);
					else
						Put("null", 4);
				}
			}
			if (opened)
				continue;
			// The line end after the last child, and the closing bracket.
			if (count)
				LineEnd();
			Indent(level);
			Put(isObj ? '}' : ']');
			open.pop_back();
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
