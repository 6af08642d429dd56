#include "nqs/json/Json.h"

#include "JsonText.h"

#include "nqs/Raise.h"

#include <cstring>
#include <utility>
#include <vector>

namespace nqs
{
	namespace
	{
		// The parser's stacks take large storage from the system, not the C
		// heap: a large request there would first merge every small block the
		// program freed before, millions after a big tree was destroyed. Small
		// storage comes from the heap, which a small document's parse would
		// otherwise spend most of its time mapping and unmapping.
		void* StackStorage(UInt_64 bytes)
		{
			return bytes < MAPPED_SLOTS_BYTES ? ::operator new(bytes) : MapSlots(bytes);
		}

		void FreeStackStorage(void* storage, UInt_64 bytes)
		{
			if (bytes < MAPPED_SLOTS_BYTES)
				::operator delete(storage);
			else
				UnmapSlots(storage, bytes);
		}

		template<typename T>
		struct Mapped
		{
			using value_type = T;

			Mapped() = default;

			template<typename U>
			Mapped(const Mapped<U>&)
			{
			}

			T* allocate(std::size_t count)
			{
				return (T*)StackStorage(count * sizeof(T));
			}

			void deallocate(T* slots, std::size_t count)
			{
				FreeStackStorage(slots, count * sizeof(T));
			}

			template<typename U>
			bool operator==(const Mapped<U>&) const
			{
				return true;
			}
		};

		// Room the stacks start with, so that small documents map each once.
		constexpr std::size_t STACK_START = 1024;

		// The members of the open objects, in the order read. A closing object
		// moves its members out, and the stack then forgets them without
		// destroying what they were moved from: that holds nothing.
		class MemberStack
		{
		private:
			JsonVar* slots;
			UInt_64 count = 0;
			UInt_64 capacity;

			void Grow()
			{
				UInt_64 grown = capacity * 2;
				JsonVar* moved = (JsonVar*)StackStorage(grown * sizeof(JsonVar));
				for (UInt_64 i = 0; i < count; ++i)
					new (moved + i) JsonVar(std::move(slots[i]));
				FreeStackStorage(slots, capacity * sizeof(JsonVar));
				slots = moved;
				capacity = grown;
			}

		public:
			explicit MemberStack(UInt_64 start)
				: slots((JsonVar*)StackStorage(start * sizeof(JsonVar))), capacity(start)
			{
			}

			MemberStack(const MemberStack&) = delete;
			MemberStack& operator=(const MemberStack&) = delete;

			~MemberStack()
			{
				for (UInt_64 i = 0; i < count; ++i)
					slots[i].~JsonVar();
				FreeStackStorage(slots, capacity * sizeof(JsonVar));
			}

			/// A new unnamed member on top.
			JsonVar& Push()
			{
				if (count == capacity)
					Grow();
				return *new (slots + count++) JsonVar();
			}

			/// Destroys the member on top.
			void Pop()
			{
				slots[--count].~JsonVar();
			}

			JsonVar& operator[](UInt_64 i)
			{
				return slots[i];
			}

			JsonVar* At(UInt_64 i)
			{
				return slots + i;
			}

			JsonVar& Back()
			{
				return slots[count - 1];
			}

			UInt_64 Size() const
			{
				return count;
			}

			/// Forgets the members from `base` on, which were moved out.
			void Forget(UInt_64 base)
			{
				count = base;
			}
		};
	}

	// The parser's state. Children are gathered on two stacks shared by every
	// level and handed to their container in one allocation when it closes, so
	// that no container grows step by step and nothing is copied on the way up.
	struct Json::Scan
	{
		const Char_8* at;
		const Char_8* end; // one past the last byte; nothing from here on is read
		UInt_64 extra;
		UInt_64 depth = 0;
		bool stopped = false;
		// Nodes, names and texts are cut from `chunks` in the order of the text,
		// the order in which a walk reads them. A container's slots are known
		// only when it closes, after everything it holds: cut from the same
		// chunks, each would lie past its children, one jump away that no
		// prefetcher foresees, and the walk would wait for each container's
		// slots in turn. From chunks of their own they lie together, a
		// record's containers in a few neighbouring lines.
		// Both outlive the elements below, whose slots they may hold.
		SlotChunks chunks;
		SlotChunks slotChunks;
		std::vector<JsonBase*, Mapped<JsonBase*>> elements;
		MemberStack members{STACK_START};

		Scan(const Char_8* data, UInt_64 size, UInt_64 extra)
			: at(data), end(data + size), extra(extra)
		{
			elements.reserve(STACK_START);
		}

		Scan(const Scan&) = delete;
		Scan& operator=(const Scan&) = delete;

		/// A string value of exactly `size` bytes, text and all in the parse's chunks.
		JsonStr* MakeStr(const Char_8* text, UInt_64 size)
		{
			JsonStr* str = Make<JsonStr>();
			if (size)
				str->value = StrLoan::Lend(chunks, text, size, str->lentValue);
			return str;
		}

		/// A value made in the parse's chunks.
		template<typename T, typename... Args>
		T* Make(Args&&... args)
		{
			T* value = new (chunks.Take(sizeof(T))) T(std::forward<Args>(args)...);
			value->sharedNode = true;
			return value;
		}

		// Only a failed allocation leaves elements here; they are not lost.
		~Scan()
		{
			for (JsonBase* element : elements)
				JsonTree::Destroy(element);
		}
	};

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

		// A member's hash is the library's identifier hash of its name, 64-bit
		// FNV-1a as `Str_8::Hash_64` computes it, taken here during the scan.
		constexpr UInt_64 FNV_BASIS = 0xCBF29CE484222325ull;
		constexpr UInt_64 FNV_PRIME = 0x100000001B3ull;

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

	}

	// A bare token: true, false, null or a number; anything else is no value.
	JsonBase* Json::Evaluate(Scan& scan, const Char_8* begin, const Char_8* end)
	{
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

	namespace
	{

		// The slot counts that the containers' own growth rules reach after
		// `count` single additions to a container made with `extra` slots.
		UInt_64 ArraySlots(UInt_64 count, UInt_64 extra)
		{
			return (count + 1 + extra) / (extra + 1) * (extra + 1) - 1;
		}

		UInt_64 ObjSlots(UInt_64 count, UInt_64 extra)
		{
			if (!extra)
				return count;
			UInt_64 slots = (count + extra - 1) / extra * extra;
			return slots > extra ? slots : extra;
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

	// Refuses a container nested deeper than the limit; the parse then ends.
	static bool CanNest(UInt_64 depth, bool& stopped)
	{
		if (depth < Json::MAX_DEPTH)
			return true;
		NQS_RAISE(WARN, 0, "Nesting is deeper than " + Str_8::FromNum(Json::MAX_DEPTH) + " levels; the text from there on is not parsed.");
		stopped = true;
		return false;
	}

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
		Parse(data, size, extra);
	}

	Json::Json(const Str_8& data, UInt_64 extra)
		: value(nullptr)
	{
		Parse(data, data.Size(), extra);
	}

	Json::Json(Json&& json) noexcept
		: value(json.value), parsed(json.parsed)
	{
		json.value = nullptr;
		json.parsed = nullptr;
	}

	Json::Json(const Json& json)
		: value(Duplicate(json.value))
	{
	}

	Json& Json::operator=(Json&& json) noexcept
	{
		if (this == &json)
			return *this;
		JsonTree::Free(value, parsed);
		value = json.value;
		parsed = json.parsed;
		json.value = nullptr;
		json.parsed = nullptr;
		return *this;
	}

	Json& Json::operator=(const Json& json)
	{
		// Duplicated before the old value goes, so `x = x` keeps the tree.
		JsonBase* copy = Duplicate(json.value);
		JsonTree::Free(value, parsed);
		value = copy;
		parsed = nullptr;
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

	void Json::Parse(const Char_8* data, UInt_64 size, UInt_64 extra)
	{
		if (!size)
			return;
		parsed = new ParsedTree();
		try
		{
			Scan scan(data, size, extra);
			scan.chunks.record = parsed;
			scan.slotChunks.record = parsed;
			Parse(scan, data);
			parsed->textSize = (UInt_64)(scan.at - data);
		}
		catch (...)
		{
			// A failed allocation: the constructor will not complete, so nothing
			// would free what was built.
			SlotChunks::Settle();
			JsonTree::Free(value, parsed);
			value = nullptr;
			parsed = nullptr;
			throw;
		}
		// The parse's chunks are retired with the scan; what it gave back on the
		// way is counted off before the tree is sealed.
		if (value)
		{
			SlotChunks::Seal(*parsed);
			return;
		}
		SlotChunks::Unhold(*parsed, false);
		delete parsed;
		parsed = nullptr;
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
		obj->extra = scan.extra;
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

		UInt_64 count = scan.members.Size() - base;
		// A member whose name is not lent (an empty name) has no chunk that a
		// change of it could mark, so its tree is walked when freed.
		ParsedTree& record = *scan.chunks.record;
		for (UInt_64 i = 0; record.whole && i < count; ++i)
			record.whole = scan.members.At(base)[i].LentId();
		obj->rawSize = ObjSlots(count, scan.extra);
		obj->vars = NewSlots<JsonVar>(obj->rawSize, scan.members.At(base), count, scan.slotChunks, obj->sharedSlots);
		obj->size = count;
		scan.members.Forget(base);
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
				UInt_64 hash = FNV_BASIS;
				while (p < scan.end && !(ClassOf(*p) & (QUOTE | CLOSE)))
					hash = (hash ^ (Byte)*p++) * FNV_PRIME;
				if (p == scan.end || ClassOf(*p) == CLOSE)
					continue;
				var.ReturnId();
				bool lent = false;
				var.id = p > name ? StrLoan::Lend(scan.chunks, name, (UInt_64)(p - name), lent) : Str_8();
				var.SetLentId(lent);
				var.hashId = p > name ? hash : 0;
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
			if (!CanNest(scan.depth, scan.stopped))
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
		arr->extra = scan.extra;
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
				if (!CanNest(scan.depth, scan.stopped))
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

		UInt_64 count = scan.elements.size() - base;
		arr->rawSize = ArraySlots(count, scan.extra);
		arr->data = NewSlots<JsonBase*>(arr->rawSize, scan.elements.data() + base, count, scan.slotChunks, arr->sharedSlots);
		arr->size = count;
		scan.elements.resize(base);
		--scan.depth;
	}

	namespace
	{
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
		// A parsed tree is most often written much as it was read.
		return value ? JsonText::Of(value, 0, compact, parsed ? parsed->textSize : 0) : Str_8();
	}
}
