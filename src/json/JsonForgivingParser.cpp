// The forgiving grammar: a single pass over the bytes that takes what it
// understands and skips the rest, never reporting. Strings are verbatim, bare
// tokens are true, false, null or a plain decimal, and a repeated member name
// ends its object. It builds its tree through the parse's scan state.

#include "JsonScan.h"

#include "nqs/Fnv1a.h"

#include <cstring>
#include <limits>

namespace nqs
{
	namespace
	{
		// Byte classes of the scanner.
		enum : Byte
		{
			SEPARATOR = 1, // space, comma, CR, LF, tab
			CLOSE = 2,     // "}" and "]"
			QUOTE = 4,
			OPEN = 8,      // "{" and "["
			COLON = 16
		};

		constexpr struct ByteClasses
		{
			Byte of[256] = {};

			constexpr ByteClasses()
			{
				of[(Byte)' '] = of[(Byte)','] = of[(Byte)'\r'] = of[(Byte)'\n'] = of[(Byte)'\t'] = SEPARATOR;
				of[(Byte)'}'] = of[(Byte)']'] = CLOSE;
				of[(Byte)'"'] = QUOTE;
				of[(Byte)'{'] = of[(Byte)'['] = OPEN;
				of[(Byte)':'] = COLON;
			}
		} CLASSES;

		Byte ClassOf(Char_8 c)
		{
			return CLASSES.of[(Byte)c];
		}

		bool IsDigit(Char_8 c)
		{
			return c >= '0' && c <= '9';
		}

		// The first byte from `p` on whose class is among `classes`, or `end`.
		const Char_8* Find(const Char_8* p, const Char_8* end, Byte classes)
		{
			while (p < end && !(ClassOf(*p) & classes))
				++p;
			return p;
		}

		// A number token, checked and read in one pass: a digit, "-" or "." first,
		// then digits and "." only; false for any other token. The value is what
		// the string's own reader computes in float precision: digits before the
		// first "." are the whole part, every byte after it adds its code minus
		// 48 to the fraction.
		bool ReadNum(const Char_8* begin, const Char_8* end, float& number)
		{
			if (!IsDigit(*begin) && *begin != '-' && *begin != '.')
				return false;
			bool negative = *begin == '-';
			const Char_8* p = negative ? begin + 1 : begin;
			float whole = 0;
			for (; p < end && *p != '.'; ++p)
			{
				if (!IsDigit(*p))
					return false;
				whole = whole * 10 + (float)((SInt_64)(SInt_8)*p - 48);
			}
			float fraction = 0;
			float divisor = 1;
			constexpr float MAX_DIVISOR = std::numeric_limits<float>::max() / 10;
			for (p = p < end ? p + 1 : end; p < end; ++p)
			{
				if (!IsDigit(*p) && *p != '.')
					return false;
				if (divisor <= MAX_DIVISOR)
				{
					fraction = fraction * 10 + (float)((SInt_64)(SInt_8)*p - 48);
					divisor *= 10;
				}
			}
			float result = whole + fraction / divisor;
			number = negative ? -result : result;
			return true;
		}

		// Members at which an object starts to find duplicates through a hash set
		// rather than by comparing with every earlier member.
		constexpr UInt_64 LINEAR_MEMBERS = 16;

		// The names of one large object, by hash: open addressing with linear
		// probing, 0 marking a free slot (a parsed member never hashes to 0).
		class HashSet
		{
		private:
			std::vector<UInt_64> slots;
			UInt_64 count = 0;

			void Place(UInt_64 hash)
			{
				UInt_64 mask = slots.size() - 1;
				UInt_64 i = hash & mask;
				while (slots[i])
					i = (i + 1) & mask;
				slots[i] = hash;
			}

		public:
			/// False when `hash` was already present.
			bool Insert(UInt_64 hash)
			{
				if ((count + 1) * 2 > slots.size())
				{
					std::vector<UInt_64> old = std::move(slots);
					slots.assign(old.empty() ? 64 : old.size() * 2, 0);
					for (UInt_64 h : old)
						if (h)
							Place(h);
				}
				UInt_64 mask = slots.size() - 1;
				for (UInt_64 i = hash & mask; slots[i]; i = (i + 1) & mask)
					if (slots[i] == hash)
						return false;
				Place(hash);
				++count;
				return true;
			}
		};
	}

	// A bare token: true, false, null or a number; anything else is no value.
	JsonBase* Json::Evaluate(Scan& scan, const Char_8* begin, const Char_8* end)
	{
		// Most tokens are whole numbers of a few digits, which a float holds
		// exactly: the number `ReadNum` reaches for them, reached without its
		// float steps.
		bool negative = *begin == '-';
		const Char_8* digits = negative ? begin + 1 : begin;
		if (end > digits && end - digits <= 7)
		{
			UInt_32 whole = 0;
			const Char_8* p = digits;
			while (p < end && IsDigit(*p))
				whole = whole * 10 + (UInt_32)(*p++ - '0');
			if (p == end)
				return scan.Make<JsonNum>(negative ? -(float)whole : (float)whole);
		}
		UInt_64 size = (UInt_64)(end - begin);
		if (size == 4 && !std::memcmp(begin, "true", 4))
			return scan.Make<JsonBool>(true);
		if (size == 5 && !std::memcmp(begin, "false", 5))
			return scan.Make<JsonBool>(false);
		if (size == 4 && !std::memcmp(begin, "null", 4))
			return scan.Make<JsonBase>();
		float number;
		if (ReadNum(begin, end, number))
			return scan.Make<JsonNum>(number);
		return nullptr;
	}

	void Json::Parse(Scan& scan, const Char_8* data)
	{
		const Char_8* token = nullptr;
		bool isStr = false;
		for (const Char_8* p = data; p < scan.end; ++p)
		{
			Byte cls = ClassOf(*p);
			if (cls == CLOSE)
			{
				if (token && !isStr)
					value = Evaluate(scan, token, p);
				return;
			}
			if (cls == QUOTE)
			{
				if (!token)
				{
					token = p + 1;
					isStr = true;
					continue;
				}
				if (p > token)
					value = scan.MakeStr(token, (UInt_64)(p - token));
				return;
			}
			if (token)
			{
				if (!isStr && cls == SEPARATOR)
				{
					value = Evaluate(scan, token, p);
					return;
				}
				continue;
			}
			if (cls == OPEN)
			{
				scan.at = p + 1;
				if (*p == '{')
				{
					JsonObj* obj = scan.Make<JsonObj>();
					value = obj;
					ParseObject(obj, scan);
				}
				else
				{
					JsonArray* arr = scan.Make<JsonArray>();
					value = arr;
					ParseArray(arr, scan);
				}
				return;
			}
			if (cls != SEPARATOR)
				token = p;
		}
	}

	void Json::ParseObject(JsonObj* obj, Scan& scan)
	{
		++scan.depth;
		UInt_64 base = scan.members.Size();
		HashSet names;
		while (true)
		{
			// The member is read in its place on the stack, then dropped again if
			// it has no name or repeats one.
			ParseVar(scan);
			UInt_64 hash = scan.members.Back().hashId;
			UInt_64 last = scan.members.Size() - 1;
			UInt_64 count = last - base;
			bool repeated = false;
			if (!hash)
			{
				repeated = true;
			}
			else if (count < LINEAR_MEMBERS)
			{
				for (UInt_64 i = base; i < last && !repeated; ++i)
					repeated = scan.members[i].hashId == hash;
			}
			else
			{
				if (count == LINEAR_MEMBERS)
					for (UInt_64 i = base; i < last; ++i)
						names.Insert(scan.members[i].hashId);
				repeated = !names.Insert(hash);
			}
			if (repeated)
			{
				scan.members.Pop();
				break;
			}
			if (scan.stopped)
				break;
		}

		scan.CloseObject(obj, base);
		--scan.depth;
	}

	void Json::ParseVar(Scan& scan)
	{
		UInt_64 member = scan.members.Size();
		JsonVar& var = scan.members.Push();
		const Char_8* p = scan.at;
		while ((p = Find(p, scan.end, QUOTE | CLOSE | COLON)) < scan.end)
		{
			Byte cls = ClassOf(*p);
			if (cls == CLOSE)
			{
				scan.at = p + 1;
				return;
			}
			if (cls == QUOTE)
			{
				// The name's hash is taken while looking for its closing quote, so
				// that its bytes are read once. A later quoted text before the
				// colon replaces the name.
				const Char_8* name = ++p;
				// The hash is the library's identifier hash of the name, as
				// `Str_8::Hash_64` takes it.
				UInt_64 hash = Fnv1a_64::BASIS;
				while (p < scan.end && !(ClassOf(*p) & (QUOTE | CLOSE)))
					hash = Fnv1a_64::Step(hash, (Byte)*p++);
				if (p == scan.end || ClassOf(*p) == CLOSE)
					continue;
				if (p > name)
				{
					scan.LendNameInto(var.id, name, (UInt_64)(p - name), hash);
					var.hashId = hash;
				}
				else
				{
					var.id = internal::JsonChars(Str_8());
					var.hashId = 0;
				}
				++p;
				continue;
			}
			if (var.hashId)
			{
				scan.at = p + 1;
				ParseValue(member, scan);
				return;
			}
			++p;
		}
		scan.at = scan.end;
	}

	// The value of the member at `member` on the stack, which a nested object
	// may move: it is reached by its place, not by a reference. The member has
	// no value yet, so the value is set without looking for one to free.
	void Json::ParseValue(UInt_64 member, Scan& scan)
	{
		const Char_8* p = scan.at;
		const Char_8* end = scan.end;
		while (p < end && ClassOf(*p) == SEPARATOR)
			++p;
		scan.at = end;
		if (p == end)
			return;

		Byte cls = ClassOf(*p);
		if (cls == QUOTE)
		{
			// Inside a value string every byte up to the closing quote is text,
			// brackets included. One left open is an empty string.
			const Char_8* close = (const Char_8*)std::memchr(p + 1, '"', (std::size_t)(end - p - 1));
			scan.members[member].SetRaw(scan.MakeStr(p + 1, close ? (UInt_64)(close - p - 1) : 0));
			if (close)
				scan.at = close + 1;
			return;
		}
		if (cls == OPEN)
		{
			if (!scan.CanNest())
			{
				scan.at = p;
				return;
			}
			scan.at = p + 1;
			if (*p == '{')
			{
				JsonObj* obj = scan.Make<JsonObj>();
				scan.members[member].SetRaw(obj);
				ParseObject(obj, scan);
			}
			else
			{
				JsonArray* arr = scan.Make<JsonArray>();
				scan.members[member].SetRaw(arr);
				ParseArray(arr, scan);
			}
			return;
		}

		// A bare token; its first byte may be anything, a closing bracket too. A
		// double quote right after it ends it as a separator would: a value that
		// is not a string has nothing to take the quoted bytes.
		const Char_8* token = p;
		p = Find(p + 1, end, SEPARATOR | CLOSE | QUOTE);
		if (p == end)
			return; // the text ended inside the token: no value
		scan.members[member].SetRaw(Evaluate(scan, token, p));
		scan.at = p;
	}

	void Json::ParseArray(JsonArray* arr, Scan& scan)
	{
		++scan.depth;
		UInt_64 base = scan.elements.size();
		const Char_8* p = scan.at;
		const Char_8* end = scan.end;
		while (p < end)
		{
			Byte cls = ClassOf(*p);
			if (cls == CLOSE)
			{
				++p;
				break;
			}
			if (cls == QUOTE)
			{
				// A closing bracket inside a string element ends the array, the
				// string dropped; an empty string adds nothing.
				const Char_8* close = Find(p + 1, end, QUOTE | CLOSE);
				if (close == end || ClassOf(*close) == CLOSE)
				{
					p = close;
					continue;
				}
				if (close > p + 1)
					scan.elements.push_back(scan.MakeStr(p + 1, (UInt_64)(close - p - 1)));
				p = close + 1;
				continue;
			}
			if (cls == OPEN)
			{
				if (!scan.CanNest())
					break;
				scan.at = p + 1;
				if (*p == '{')
				{
					JsonObj* obj = scan.Make<JsonObj>();
					scan.elements.push_back(obj);
					ParseObject(obj, scan);
				}
				else
				{
					JsonArray* child = scan.Make<JsonArray>();
					scan.elements.push_back(child);
					ParseArray(child, scan);
				}
				p = scan.at;
				if (scan.stopped)
					break;
				continue;
			}
			if (cls == SEPARATOR)
			{
				++p;
				continue;
			}

			// A bare token ends at a separator or a closing bracket, which then
			// does its own work; a double quote right after it makes the token's
			// bytes a string element.
			const Char_8* token = p;
			p = Find(p + 1, end, SEPARATOR | CLOSE | QUOTE);
			if (p == end)
				break; // the text ended inside the token: it is dropped
			if (ClassOf(*p) == QUOTE)
			{
				scan.elements.push_back(scan.MakeStr(token, (UInt_64)(p - token)));
				++p;
				continue;
			}
			if (JsonBase* element = Evaluate(scan, token, p))
				scan.elements.push_back(element);
			if (ClassOf(*p) == SEPARATOR)
				++p;
		}
		scan.at = p;

		scan.CloseArray(arr, base);
		--scan.depth;
	}
}
