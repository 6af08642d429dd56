// The standard grammar: JSON as RFC 8259 defines it, read exactly, and
// refused at the first byte that breaks it with the line, the column and the
// reason. It builds its tree through the parse's scan state, as the forgiving
// grammar does, so that both trees are made, freed and written alike.

#include "JsonScan.h"

#include "nqs/Fnv1a.h"

#include <charconv>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <string>
#include <system_error>

namespace nqs
{
	namespace
	{
		bool IsDigit(Char_8 c)
		{
			return c >= '0' && c <= '9';
		}

		// The four whitespace bytes of the grammar.
		bool IsSpace(Char_8 c)
		{
			return c == ' ' || c == '\n' || c == '\r' || c == '\t';
		}

		// The bytes a string takes as they are: from 0x20 to 0x7F, but for the
		// quote and the backslash.
		constexpr struct PlainBytes
		{
			bool of[256] = {};

			constexpr PlainBytes()
			{
				for (UInt_64 c = 0x20; c < 0x80; ++c)
					of[c] = c != '"' && c != '\\';
			}
		} PLAIN;

		// The first byte from `p` on that a string cannot take as it is: a quote,
		// a backslash, a byte below 0x20 or one above 0x7F (the start of a UTF-8
		// sequence, checked apart); `end` when there is none. Sixteen bytes are
		// looked at a time while sixteen are left.
		const Char_8* SkipPlain(const Char_8* p, const Char_8* end)
		{
			const __m128i quote = _mm_set1_epi8('"');
			const __m128i backslash = _mm_set1_epi8('\\');
			const __m128i space = _mm_set1_epi8(0x20);
			while (end - p >= 16)
			{
				__m128i bytes = _mm_loadu_si128((const __m128i*)p);
				// Bytes above 0x7F are negative as signed bytes, so one signed
				// comparison finds them with the control bytes.
				__m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
					_mm_cmplt_epi8(bytes, space));
				if (int mask = _mm_movemask_epi8(special))
					return p + __builtin_ctz((unsigned)mask);
				p += 16;
			}
			while (p < end && PLAIN.of[(Byte)*p])
				++p;
			return p;
		}

		// The length of the valid UTF-8 sequence of more than one byte at `p`, or
		// 0: no overlong form, no surrogate, nothing past U+10FFFF, nothing cut
		// short by `end`.
		UInt_64 SequenceLength(const Char_8* at, const Char_8* end)
		{
			const Byte* p = (const Byte*)at;
			UInt_64 left = (UInt_64)(end - at);
			Byte lead = p[0];
			if (lead < 0xC2)
				return 0;
			if (lead < 0xE0)
				return left >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
			if (lead < 0xF0)
			{
				Byte low = lead == 0xE0 ? 0xA0 : 0x80;
				Byte high = lead == 0xED ? 0x9F : 0xBF;
				return left >= 3 && p[1] >= low && p[1] <= high && (p[2] & 0xC0) == 0x80 ? 3 : 0;
			}
			if (lead < 0xF5)
			{
				Byte low = lead == 0xF0 ? 0x90 : 0x80;
				Byte high = lead == 0xF4 ? 0x8F : 0xBF;
				return left >= 4 && p[1] >= low && p[1] <= high && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80 ? 4 : 0;
			}
			return 0;
		}

		// The value of four hexadecimal digits at `p`, or -1.
		SInt_32 Hex4(const Char_8* p)
		{
			SInt_32 value = 0;
			for (UInt_64 i = 0; i < 4; ++i)
			{
				Char_8 c = p[i];
				SInt_32 digit;
				if (c >= '0' && c <= '9')
					digit = c - '0';
				else if (c >= 'a' && c <= 'f')
					digit = c - 'a' + 10;
				else if (c >= 'A' && c <= 'F')
					digit = c - 'A' + 10;
				else
					return -1;
				value = value * 16 + digit;
			}
			return value;
		}

		void PutCodePoint(std::string& out, UInt_32 cp)
		{
			if (cp < 0x80)
			{
				out.push_back((Char_8)cp);
			}
			else if (cp < 0x800)
			{
				out.push_back((Char_8)(0xC0 | (cp >> 6)));
				out.push_back((Char_8)(0x80 | (cp & 0x3F)));
			}
			else if (cp < 0x10000)
			{
				out.push_back((Char_8)(0xE0 | (cp >> 12)));
				out.push_back((Char_8)(0x80 | ((cp >> 6) & 0x3F)));
				out.push_back((Char_8)(0x80 | (cp & 0x3F)));
			}
			else
			{
				out.push_back((Char_8)(0xF0 | (cp >> 18)));
				out.push_back((Char_8)(0x80 | ((cp >> 12) & 0x3F)));
				out.push_back((Char_8)(0x80 | ((cp >> 6) & 0x3F)));
				out.push_back((Char_8)(0x80 | (cp & 0x3F)));
			}
		}

		// Of eight bytes of text, read as one little-endian word: how many of
		// them, from the first, are digits, and their value as a whole number.
		// A byte is a digit when its difference from '0' is below 10; the test
		// adds within each byte's seven low bits, so no carry crosses bytes.
		UInt_64 DigitRun(UInt_64 word, UInt_64& value)
		{
			constexpr UInt_64 ones = 0x0101010101010101ull;
			UInt_64 digit = word ^ (0x30 * ones);
			UInt_64 other = (((digit & (0x7F * ones)) + 0x76 * ones) | digit) & (0x80 * ones);
			UInt_64 count = other ? (UInt_64)__builtin_ctzll(other) / 8 : 8;
			if (!count)
				return 0;
			// The digits moved to the top, zeros below them, and then pairs,
			// fours and eights of digits joined by multiplication.
			UInt_64 top = digit << (8 * (8 - count));
			top = (top * 10 + (top >> 8)) & (0xFF * 0x0001000100010001ull);
			top = (top * 100 + (top >> 16)) & (0xFFFF * 0x0000000100000001ull);
			value = (top * 10000 + (top >> 32)) & 0xFFFFFFFFull;
			return count;
		}

		// Powers of ten a float holds exactly: 5^10 still fits its 24 bits.
		constexpr float EXACT_TENS[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

		// Whole powers of ten up to 10^8.
		constexpr UInt_64 POWERS_OF_TEN[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

		// The doubles nearest the powers of ten from 10^-54 to 10^38: with a
		// mantissa below 2^53 they reach every float of the normal range.
		constexpr SInt_64 LOWEST_SCALE = -54;
		constexpr double NEAR_TENS[] = {
			1e-54, 1e-53, 1e-52, 1e-51, 1e-50, 1e-49, 1e-48, 1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40,
			1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25,
			1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10,
			1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
			1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26,
			1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38};
		constexpr SInt_64 HIGHEST_SCALE = LOWEST_SCALE + (SInt_64)(sizeof(NEAR_TENS) / sizeof(double)) - 1;
		static_assert(HIGHEST_SCALE == 38);

		// How many of a double's steps from a float's midpoint the double must
		// lie to be rounded to a float directly. The double is at most two
		// steps from the number (see NearDouble); four times that is margin.
		constexpr UInt_64 MIDPOINT_MARGIN = 8;

		// The nearest float to `mantissa` times ten to `scale`, through a
		// double near it, when that is surely the same float; false when it
		// cannot be told so, and the caller converts in full.
		//
		// The mantissa is below 2^53, so exact in a double; the power of ten is
		// the double nearest it, and the product is rounded once more. Each of
		// the two roundings is off by at most 2^-53 of its value, so the double
		// is off by at most 2^-52 of the number and a sliver more: two steps of
		// the double's own binade and that sliver, whichever binade the number
		// is in.
		//
		// Rounding the double to a float then gives the number's float unless a
		// float rounding boundary lies between the two. Within a binade the
		// boundaries are the floats' midpoints, the doubles whose 29 bits below
		// a float's are 1 and 28 zeros; a power of two is a float, not a
		// boundary, and the nearest midpoint across it is 2^27 steps away. So a
		// double further than the margin from that pattern is rounded directly.
		// Only results well inside the normal range are taken (at least 2^-125
		// and at most 2^127), so that neither the double's nor the float's
		// range edge is ever near: the edges, zeros and infinities are left to
		// the full conversion.
		bool NearDouble(UInt_64 mantissa, SInt_64 scale, float& magnitude)
		{
			if (mantissa >= (1ull << 53) || scale < LOWEST_SCALE || scale > HIGHEST_SCALE)
				return false;
			double near = (double)mantissa * NEAR_TENS[scale - LOWEST_SCALE];
			if (!(near >= 0x1p-125 && near <= 0x1p127))
				return false;
			UInt_64 bits;
			std::memcpy(&bits, &near, sizeof(bits));
			UInt_64 low = bits & ((1ull << 29) - 1);
			if (low - ((1ull << 28) - MIDPOINT_MARGIN) <= 2 * MIDPOINT_MARGIN)
				return false;
			magnitude = (float)near;
			return true;
		}

		// Members at which an object starts to find repeated names through a
		// table rather than by comparing with every earlier member.
		constexpr UInt_64 LINEAR_MEMBERS = 16;

		// The members of one large object by the hash of their names: open
		// addressing with linear probing; each slot holds a hash and the
		// member's place on the stack plus one, 0 marking a free slot.
		class NameTable
		{
		private:
			std::vector<std::pair<UInt_64, UInt_64>> slots;
			UInt_64 count = 0;

			void Place(UInt_64 hash, UInt_64 place)
			{
				UInt_64 mask = slots.size() - 1;
				UInt_64 i = hash & mask;
				while (slots[i].second)
					i = (i + 1) & mask;
				slots[i] = {hash, place};
			}

		public:
			/// The place of the member named by `hash`, or `place` after it is
			/// added under that hash.
			UInt_64 Find(UInt_64 hash, UInt_64 place)
			{
				if ((count + 1) * 2 > slots.size())
				{
					std::vector<std::pair<UInt_64, UInt_64>> old = std::move(slots);
					slots.assign(old.empty() ? 64 : old.size() * 2, {0, 0});
					for (const std::pair<UInt_64, UInt_64>& slot : old)
						if (slot.second)
							Place(slot.first, slot.second);
				}
				UInt_64 mask = slots.size() - 1;
				for (UInt_64 i = hash & mask; slots[i].second; i = (i + 1) & mask)
					if (slots[i].first == hash)
						return slots[i].second - 1;
				Place(hash, place + 1);
				++count;
				return place;
			}
		};
	}

	struct Json::StandardReader
	{
		Scan& scan;
		const Char_8* data;
		const Char_8* at;
		const Char_8* end;
		JsonError& error;
		// The decoded bytes of a string that holds escapes; reused by every one.
		std::string decoded;

		StandardReader(Scan& scan, const Char_8* data, JsonError& error)
			: scan(scan), data(data), at(data), end(scan.end), error(error)
		{
		}

		// Records the fault at `where`, with its line and column; always false.
		bool Fault(const Char_8* where, const Char_8* reason)
		{
			UInt_64 line = 1;
			const Char_8* lineStart = data;
			for (const Char_8* p = data; (p = (const Char_8*)std::memchr(p, '\n', (std::size_t)(where - p))); ++p)
			{
				++line;
				lineStart = p + 1;
			}
			error.offset = (UInt_64)(where - data);
			error.line = line;
			error.column = (UInt_64)(where - lineStart) + 1;
			error.reason = reason;
			return false;
		}

		void SkipSpace()
		{
			// Most often there is none, or a single space.
			if (at < end && (Byte)*at > ' ')
				return;
			while (at < end && IsSpace(*at))
				++at;
		}

		// A string from just after its opening quote, left in `text` and `size`:
		// the source's own bytes when it holds no escape, else the decoded bytes.
		bool String(const Char_8*& text, UInt_64& size)
		{
			const Char_8* start = at;
			const Char_8* p = at;
			while (true)
			{
				p = SkipPlain(p, end);
				if (p == end)
					return Fault(end, "the text ends inside a string");
				Byte c = (Byte)*p;
				if (c == '"')
				{
					text = start;
					size = (UInt_64)(p - start);
					at = p + 1;
					return true;
				}
				if (c == '\\')
					break;
				if (c < 0x20)
					return Fault(p, "a byte below 0x20 in a string must be escaped");
				UInt_64 length = SequenceLength(p, end);
				if (!length)
					return Fault(p, "the text is not valid UTF-8");
				p += length;
			}

			decoded.assign(start, p);
			while (true)
			{
				Byte c = (Byte)*p;
				if (c == '"')
					break;
				if (c == '\\')
				{
					if (end - p < 2)
						return Fault(end, "the text ends inside a string");
					Char_8 kind = p[1];
					Char_8 plain;
					switch (kind)
					{
					case '"': plain = '"'; break;
					case '\\': plain = '\\'; break;
					case '/': plain = '/'; break;
					case 'b': plain = '\b'; break;
					case 'f': plain = '\f'; break;
					case 'n': plain = '\n'; break;
					case 'r': plain = '\r'; break;
					case 't': plain = '\t'; break;
					case 'u':
					{
						SInt_32 unit = end - p >= 6 ? Hex4(p + 2) : -1;
						if (unit < 0)
							return Fault(p, "a \\u escape needs four hexadecimal digits");
						UInt_32 cp = (UInt_32)unit;
						if (cp >= 0xDC00 && cp <= 0xDFFF)
							return Fault(p, "a lone surrogate in a \\u escape");
						if (cp >= 0xD800 && cp <= 0xDBFF)
						{
							// A high surrogate is only half of a code point: the
							// low half must follow it straight away.
							SInt_32 low = end - p >= 12 && p[6] == '\\' && p[7] == 'u' ? Hex4(p + 8) : -1;
							if (low < 0xDC00 || low > 0xDFFF)
								return Fault(p, "a lone surrogate in a \\u escape");
							cp = 0x10000 + ((cp - 0xD800) << 10) + ((UInt_32)low - 0xDC00);
							p += 6;
						}
						PutCodePoint(decoded, cp);
						p += 6;
						goto next;
					}
					default:
						return Fault(p, "an unknown escape in a string");
					}
					decoded.push_back(plain);
					p += 2;
				}
				else if (c < 0x20)
				{
					return Fault(p, "a byte below 0x20 in a string must be escaped");
				}
				else if (c >= 0x80)
				{
					UInt_64 length = SequenceLength(p, end);
					if (!length)
						return Fault(p, "the text is not valid UTF-8");
					decoded.append(p, length);
					p += length;
				}
				else
				{
					decoded.push_back((Char_8)c);
					++p;
				}
			next:
				// The plain run up to the next byte that needs a look goes in whole.
				const Char_8* run = SkipPlain(p, end);
				decoded.append(p, run);
				p = run;
				if (p == end)
					return Fault(end, "the text ends inside a string");
			}
			text = decoded.data();
			size = decoded.size();
			at = p + 1;
			return true;
		}

		// A number by the full grammar, to the nearest float. Most numbers are
		// small whole ones: up to seven digits with no fraction or exponent
		// after them, which a float holds exactly. They are read here, where
		// the value is read; any other is read by the call that follows.
		bool Number(float& number)
		{
			const Char_8* p = at;
			bool negative = *p == '-';
			if (negative)
				++p;
			if (p < end && *p >= '1' && *p <= '9')
			{
				UInt_32 whole = (UInt_32)(*p - '0');
				const Char_8* q = p + 1;
				const Char_8* last = end - p > 7 ? p + 7 : end;
				while (q < last && IsDigit(*q))
					whole = whole * 10 + (UInt_32)(*q++ - '0');
				if (q == end || (!IsDigit(*q) && *q != '.' && *q != 'e' && *q != 'E'))
				{
					number = negative ? -(float)whole : (float)whole;
					at = q;
					return true;
				}
			}
			return FullNumber(number);
		}

		[[gnu::noinline]] bool FullNumber(float& number)
		{
			const Char_8* start = at;
			const Char_8* p = at;
			bool negative = *p == '-';
			if (negative)
				++p;
			if (p == end || !IsDigit(*p))
				return Fault(p, "a number needs a digit here");
			// The digits as a whole number while they are few enough that a
			// float holds it exactly, and the power of ten of the first digit
			// that is not 0, for a result beyond the float range.
			UInt_64 mantissa = 0;
			UInt_64 digits = 0;
			SInt_64 fractionDigits = 0;
			SInt_64 leading = 0; // the first nonzero digit's power of ten
			bool nonzero = false;
			if (*p == '0')
			{
				++p;
				if (p < end && IsDigit(*p))
					return Fault(p, "a number must not start with a leading zero");
			}
			else
			{
				const Char_8* whole = p;
				while (p < end && IsDigit(*p))
				{
					if (digits < 19)
						mantissa = mantissa * 10 + (UInt_64)(*p - '0');
					++digits;
					++p;
				}
				leading = (SInt_64)(p - whole) - 1;
				nonzero = true;
			}
			if (p < end && *p == '.')
			{
				++p;
				if (p == end || !IsDigit(*p))
					return Fault(p, "a number needs a digit here");
				const Char_8* fraction = p;
				// After a whole part that is not 0, up to eight fraction digits
				// at once while the mantissa still takes them all.
				if (nonzero && end - p >= 8 && digits <= 11)
				{
					UInt_64 word, value = 0;
					std::memcpy(&word, p, sizeof(word));
					UInt_64 count = DigitRun(word, value);
					mantissa = mantissa * POWERS_OF_TEN[count] + value;
					digits += count;
					p += count;
				}
				while (p < end && IsDigit(*p))
				{
					if (!nonzero && *p != '0')
					{
						nonzero = true;
						leading = -(SInt_64)(p - fraction) - 1;
					}
					if (digits < 19)
						mantissa = mantissa * 10 + (UInt_64)(*p - '0');
					if (digits || *p != '0')
						++digits;
					++p;
				}
				fractionDigits = (SInt_64)(p - fraction);
			}
			SInt_64 exponent = 0;
			if (p < end && (*p == 'e' || *p == 'E'))
			{
				++p;
				bool down = p < end && *p == '-';
				if (p < end && (*p == '+' || *p == '-'))
					++p;
				if (p == end || !IsDigit(*p))
					return Fault(p, "a number needs a digit here");
				while (p < end && IsDigit(*p))
				{
					// Far past any float's range, more digits change nothing.
					if (exponent < 100000000)
						exponent = exponent * 10 + (*p - '0');
					++p;
				}
				if (down)
					exponent = -exponent;
			}
			at = p;

			// Digits that are all 0 are a zero whatever the exponent.
			if (!mantissa)
			{
				number = negative ? -0.0f : 0.0f;
				return true;
			}
			// Few digits and a small power of ten: both exact in a float, so one
			// multiplication or division rounds correctly.
			SInt_64 scale = exponent - fractionDigits;
			if (digits <= 7 && scale >= -10 && scale <= 10)
			{
				float magnitude = (float)mantissa;
				magnitude = scale < 0 ? magnitude / EXACT_TENS[-scale] : magnitude * EXACT_TENS[scale];
				number = negative ? -magnitude : magnitude;
				return true;
			}
			float near;
			if (digits <= 19 && NearDouble(mantissa, scale, near))
			{
				number = negative ? -near : near;
				return true;
			}
			std::from_chars_result read = std::from_chars(start, p, number, std::chars_format::general);
			if (read.ec == std::errc::result_out_of_range)
			{
				// Beyond the float range: an infinity when at least 1, else a zero.
				float magnitude = nonzero && leading + exponent >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
				number = negative ? -magnitude : magnitude;
			}
			return true;
		}

		bool Literal(const Char_8* word, UInt_64 size)
		{
			if ((UInt_64)(end - at) < size || std::memcmp(at, word, size))
				return Fault(at, "expected a value");
			at += size;
			return true;
		}

		// The value at `at`, which is not whitespace, into `out`; a container is
		// put there before its children are read, so that what was read of it
		// is held in the tree when the text is refused.
		[[gnu::always_inline]] bool Value(JsonBase*& out)
		{
			if (at == end)
				return Fault(end, "expected a value");
			switch (*at)
			{
			case '{':
				return Object(out);
			case '[':
				return Array(out);
			case '"':
			{
				++at;
				const Char_8* text;
				UInt_64 size;
				if (!String(text, size))
					return false;
				JsonStr* str = scan.Make<JsonStr>();
				if (size)
					scan.LendInto(str->value, text, size);
				out = str;
				return true;
			}
			case 't':
				if (!Literal("true", 4))
					return false;
				out = scan.Make<JsonBool>(true);
				return true;
			case 'f':
				if (!Literal("false", 5))
					return false;
				out = scan.Make<JsonBool>(false);
				return true;
			case 'n':
				if (!Literal("null", 4))
					return false;
				out = scan.Make<JsonBase>();
				return true;
			default:
			{
				if (*at != '-' && !IsDigit(*at))
					return Fault(at, "expected a value");
				float number = 0;
				if (!Number(number))
					return false;
				out = scan.Make<JsonNum>(number);
				return true;
			}
			}
		}

		static_assert(Json::MAX_DEPTH == 1024, "the refusal below names the limit");

		bool Nest()
		{
			if (scan.depth < Json::MAX_DEPTH)
				return true;
			return Fault(at, "nesting is deeper than 1024 levels");
		}

		// Containers are read out of line: the values within them are read
		// in line, where most of the reading is.
		[[gnu::noinline]] bool Object(JsonBase*& out)
		{
			if (!Nest())
				return false;
			JsonObj* obj = scan.Make<JsonObj>();
			out = obj;
			++at;
			++scan.depth;
			UInt_64 base = scan.members.Size();
			bool read = Members(base);
			scan.CloseObject(obj, base);
			--scan.depth;
			return read;
		}

		bool Members(UInt_64 base)
		{
			SkipSpace();
			if (at < end && *at == '}')
			{
				++at;
				return true;
			}
			NameTable table;
			while (true)
			{
				if (at == end || *at != '"')
					return Fault(at, "expected a member name in double quotes");
				++at;
				// A name is most often short and plain: its hash is taken while
				// its closing quote is looked for, so that its bytes are read
				// once. Any other name is read as every string is.
				const Char_8* name = at;
				UInt_64 size;
				UInt_64 hash = Fnv1a_64::BASIS;
				const Char_8* p = at;
				while (p < end && PLAIN.of[(Byte)*p])
					hash = Fnv1a_64::Step(hash, (Byte)*p++);
				if (p < end && *p == '"')
				{
					size = (UInt_64)(p - name);
					at = p + 1;
					if (!size)
						hash = 0;
				}
				else
				{
					if (!String(name, size))
						return false;
					hash = Fnv1a_64::Of((const Byte*)name, size);
				}

				// A repeated name gives its new value to the member first named.
				UInt_64 place = scan.members.Size();
				UInt_64 count = place - base;
				UInt_64 found = place;
				if (count < LINEAR_MEMBERS)
				{
					for (UInt_64 i = base; i < place; ++i)
						if (scan.members[i].hashId == hash)
						{
							found = i;
							break;
						}
				}
				else
				{
					if (count == LINEAR_MEMBERS)
						for (UInt_64 i = base; i < place; ++i)
							table.Find(scan.members[i].hashId, i);
					found = table.Find(hash, place);
				}
				if (found == place)
				{
					JsonVar& var = scan.members.Push();
					if (size)
						scan.LendNameInto(var.id, name, size, hash);
					var.hashId = hash;
				}
				else
				{
					JsonTree::Destroy(scan.members[found].Value());
					scan.members[found].SetRaw(nullptr);
				}

				SkipSpace();
				if (at == end || *at != ':')
					return Fault(at, "expected ':' after a member name");
				++at;
				SkipSpace();
				// The member is reached by its place: a nested object may move
				// the stack.
				JsonBase* value = nullptr;
				bool read = Value(value);
				scan.members[found].SetRaw(value);
				if (!read)
					return false;
				bool more = false;
				if (!AfterItem('}', "expected ',' or '}' after a member", more))
					return false;
				if (!more)
					return true;
			}
		}

		// After a member or an element: a comma means another follows (`more`),
		// `close` ends the container; anything else is the fault `reason`.
		bool AfterItem(Char_8 close, const Char_8* reason, bool& more)
		{
			SkipSpace();
			if (at < end && *at == ',')
			{
				++at;
				SkipSpace();
				more = true;
				return true;
			}
			if (at < end && *at == close)
			{
				++at;
				return true;
			}
			return Fault(at, reason);
		}

		[[gnu::noinline]] bool Array(JsonBase*& out)
		{
			if (!Nest())
				return false;
			JsonArray* arr = scan.Make<JsonArray>();
			out = arr;
			++at;
			++scan.depth;
			UInt_64 base = scan.elements.size();
			bool read = Elements();
			scan.CloseArray(arr, base);
			--scan.depth;
			return read;
		}

		bool Elements()
		{
			SkipSpace();
			if (at < end && *at == ']')
			{
				++at;
				return true;
			}
			while (true)
			{
				JsonBase* element = nullptr;
				bool read = Value(element);
				if (element)
					scan.elements.push_back(element);
				if (!read)
					return false;
				bool more = false;
				if (!AfterItem(']', "expected ',' or ']' after an element", more))
					return false;
				if (!more)
					return true;
			}
		}

		bool Document(JsonBase*& root)
		{
			// A byte order mark says only that the text is UTF-8, which it must be.
			if (end - at >= 3 && !std::memcmp(at, "\xEF\xBB\xBF", 3))
				at += 3;
			SkipSpace();
			if (!Value(root))
				return false;
			SkipSpace();
			if (at != end)
				return Fault(at, "unexpected text after the value");
			return true;
		}
	};

	bool Json::ParseStandard(Scan& scan, const Char_8* data)
	{
		StandardReader reader(scan, data, error);
		bool read = reader.Document(value);
		scan.at = reader.at;
		return read;
	}
}
