#pragma once

#include "nqs/Fnv1a.h"
#include "nqs/IndexResult.h"
#include "nqs/SearchPattern.h"
#include "nqs/Types.h"
#include "nqs/Util.h"
#include "nqs/Vector.h"

#include <charconv>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace nqs
{
	/// Owned, length-counted, zero-terminated text over the character type `T`.
	///
	/// `size` counts characters without the terminator and is the length for
	/// every member operation, so a string may hold zero characters inside it.
	/// When `data` is not null it holds exactly `size + 1` elements with a zero
	/// at `data[size]`: there is no spare capacity and every growth reallocates.
	/// `data` is null only in the default-constructed and moved-from state; an
	/// empty string made from text, by copy or by `Resize(0)` holds just the
	/// terminator. Both empty forms compare equal to "" and hash to 0; only
	/// `operator T*()` and `ToBytes()` tell them apart. Copies are deep; a move
	/// leaves the source null. Nothing checks indices.
	///
	/// Edits (`Insert`, `Remove`, `Pop`) replace the buffer with a new exact one;
	/// `Sub`, `Split`, `RemoveAll`, `ReplaceAll` and `GetReverse` build new
	/// strings and leave this one alone. Results that are put together piece by
	/// piece are measured first and allocated once.
	template<typename T, typename N = UInt_64>
	class Str
	{
	private:
		N size;
		T* data;

		// Takes ownership of `buffer`, which must hold `length + 1` elements.
		Str(T* buffer, N length, std::nullptr_t)
			: size(length), data(buffer)
		{
			data[size] = 0;
		}

		static T* Allocate(N length)
		{
			// The largest size leaves no room for the terminator: length + 1 would
			// wrap to 0 and the terminator land outside the buffer. That is an
			// allocation that cannot be made, so it fails as the new-expression
			// itself fails for a count it cannot represent.
			if (length == std::numeric_limits<N>::max())
				throw std::bad_array_new_length();
			T* buffer = new T[length + 1];
			buffer[length] = 0;
			return buffer;
		}

		static Str Concat(const T* a, N aSize, const T* b, N bSize)
		{
			T* buffer = new T[aSize + bSize + 1];
			Util::Copy(buffer, a, aSize * sizeof(T));
			Util::Copy(buffer + aSize, b, bSize * sizeof(T));
			return Str(buffer, aSize + bSize, nullptr);
		}

		void Replace(T* buffer, N length)
		{
			delete[] data;
			data = buffer;
			size = length;
			data[size] = 0;
		}

		void Append(const T* value, N count)
		{
			T* buffer = new T[size + count + 1];
			Util::Copy(buffer, data, size * sizeof(T));
			Util::Copy(buffer + size, value, count * sizeof(T));
			Replace(buffer, size + count);
		}

		// Decimal text of `n`, written from the least significant digit backwards.
		template<typename I>
		static Str IntToText(I n)
		{
			using U = std::make_unsigned_t<I>;
			T digits[21];
			N pos = 21;
			// Negating in the unsigned width gives the magnitude of the most negative value too.
			bool negative = false;
			U magnitude = (U)n;
			if constexpr (std::is_signed_v<I>)
			{
				negative = n < 0;
				if (negative)
					magnitude = (U)(U(0) - magnitude);
			}
			do
			{
				digits[--pos] = (T)(48 + magnitude % 10);
				magnitude /= 10;
			} while (magnitude);
			if (negative)
				digits[--pos] = (T)45;
			return Str(digits + pos, 21 - pos);
		}

		// ---- Helpers of the editing, search and number members ----

		// Fraction digits that are computed in the number's own precision: the
		// scaled fraction is truncated to an integer, and 10^18 - 1 is the widest
		// that the 64-bit integer holds.
		static constexpr UInt_8 MAX_COMPUTED_DECIMALS = 18;

		// From 2^63 on, every float, double and long double is a whole number
		// that the 64-bit integer part would overflow on.
		static constexpr long double WHOLE_LIMIT = 9223372036854775808.0L;

		// The code of a character as the number readers see it: an 8-bit
		// character counts as signed, as the platform's char does.
		static SInt_64 Code(T c)
		{
			return sizeof(T) == 1 ? (SInt_64)(SInt_8)c : (SInt_64)c;
		}

		static bool IsDigit(T c)
		{
			return c >= 48 && c <= 57;
		}

		// ASCII text in this string's width.
		static Str Ascii(const char* text, N length)
		{
			T* buffer = new T[length + 1];
			for (N i = 0; i < length; ++i)
				buffer[i] = (T)text[i];
			return Str(buffer, length, nullptr);
		}

		static void CopyChars(T* out, const T* in, N count)
		{
			Util::Copy(out, in, count * sizeof(T));
		}

		// Builds a new buffer of `size + count` characters: the first `index`,
		// then `chars`, then the rest. `index` is at most `size`.
		void InsertChars(N index, const T* chars, N count)
		{
			T* buffer = new T[size + count + 1];
			CopyChars(buffer, data, index);
			CopyChars(buffer + index, chars, count);
			if (index < size)
				CopyChars(buffer + index + count, data + index, size - index);
			Replace(buffer, size + count);
		}

		// The index of the first `c` at or after `from` (< size), or `size` when
		// there is none. Lets the scans skip the text between candidates at the
		// speed of the C library's character search.
		N Next(N from, T c) const
		{
			const T* at = std::char_traits<T>::find(data + from, size - from, c);
			return at ? (N)(at - data) : size;
		}

		// Split's scan: a character that breaks a partial match resets the match
		// count and is not tried again as the start of a new one. Calls
		// onPiece(begin, end) for each piece in order, the trailing rest included.
		template<typename OnPiece>
		void ScanPieces(const Str& ide, N max, OnPiece&& onPiece) const
		{
			N pieces = 0;
			N k = 0;
			N b = 0;
			// An empty pattern is never found: the whole text is one piece.
			for (N i = 0; ide.size && i < size; ++i)
			{
				if (!k && (i = Next(i, ide.data[0])) == size)
					break;
				if (data[i] != ide.data[k])
				{
					k = 0;
					continue;
				}
				if (++k < ide.size)
					continue;
				onPiece(b, i + 1 - k);
				b = i + 1;
				k = 0;
				if (max && ++pieces == max)
					break;
			}
			if (b < size)
				onPiece(b, size);
		}

		// Knuth-Morris-Pratt prefix table of a non-empty pattern: entry i is the
		// length of the longest proper prefix of ide[0..i] that also ends there.
		static std::unique_ptr<N[]> PrefixTable(const Str& ide)
		{
			std::unique_ptr<N[]> table(new N[ide.size]);
			table[0] = 0;
			N k = 0;
			for (N i = 1; i < ide.size; ++i)
			{
				while (k && ide.data[i] != ide.data[k])
					k = table[k - 1];
				if (ide.data[i] == ide.data[k])
					++k;
				table[i] = k;
			}
			return table;
		}

		// The leftmost occurrences of a non-empty `ide` that do not overlap,
		// reported by their start, in order. A partial match that breaks off falls
		// back through the prefix table, so it neither hides an occurrence that
		// begins inside it nor makes the scan quadratic.
		template<typename OnMatch>
		void ScanOccurrences(const Str& ide, const N* table, OnMatch&& onMatch) const
		{
			N k = 0;
			for (N i = 0; i < size; ++i)
			{
				if (!k && (i = Next(i, ide.data[0])) == size)
					break;
				while (k && data[i] != ide.data[k])
					k = table[k - 1];
				if (data[i] == ide.data[k])
					++k;
				if (k == ide.size)
				{
					onMatch(i + 1 - k);
					k = 0;
				}
			}
		}

		// Writes the decimal digits of `value` at `out`; returns how many.
		static N WriteDigits(T* out, UInt_64 value)
		{
			T reversed[20];
			N count = 0;
			do
			{
				reversed[count++] = (T)(48 + value % 10);
				value /= 10;
			} while (value);
			for (N i = 0; i < count; ++i)
				out[i] = reversed[count - 1 - i];
			return count;
		}

		// The exact digits of a whole number at or beyond 2^63.
		template<typename F>
		static Str WholeToText(F magnitude, bool negative)
		{
			// The largest finite value has max_exponent10 + 1 digits.
			char digits[std::numeric_limits<F>::max_exponent10 + 2];
			std::to_chars_result written = std::to_chars(digits, digits + sizeof(digits), magnitude, std::chars_format::fixed, 0);
			N count = (N)(written.ptr - digits);
			N length = count + (negative ? 1 : 0);
			T* buffer = new T[length + 1];
			N pos = 0;
			if (negative)
				buffer[pos++] = 45;
			for (N i = 0; i < count; ++i)
				buffer[pos++] = (T)digits[i];
			return Str(buffer, length, nullptr);
		}

		// Number to text in the precision of `F`: the integer part, then a
		// truncated fraction of exactly `maxDecimals` digits unless it is 0.
		template<typename F>
		static Str FloatToText(F num, UInt_8 maxDecimals)
		{
			T text[MAX_NUM_CHARS];
			if (N length = FloatToChars(text, num, maxDecimals))
				return Str(text, length);
			if (num != num)
				return Ascii("nan", 3);
			bool negative = num < 0;
			F magnitude = negative ? -num : num;
			if (magnitude > std::numeric_limits<F>::max())
				return negative ? Ascii("-inf", 4) : Ascii("inf", 3);
			// A wider path rather than a saturated one: the digits stay exact.
			return WholeToText(magnitude, negative);
		}

		// The same text written at `out`, for a finite number below 2^63 in
		// magnitude; 0, writing nothing, for any other.
		template<typename F>
		static N FloatToChars(T* out, F num, UInt_8 maxDecimals)
		{
			bool negative = num < 0;
			F magnitude = negative ? -num : num;
			if (!(magnitude < (F)WHOLE_LIMIT))
				return 0;

			SInt_64 whole = (SInt_64)magnitude;
			// Decimals past the 18th are not computed; they are written as zeros,
			// so the text is the number truncated at the 18th decimal yet still
			// carries the number of decimals asked for.
			UInt_8 computed = maxDecimals < MAX_COMPUTED_DECIMALS ? maxDecimals : MAX_COMPUTED_DECIMALS;
			F scale = 1;
			UInt_64 limit = 1;
			if (computed)
			{
				scale = 10;
				for (UInt_8 i = 1; i < computed; ++i)
					scale *= 10;
			}
			for (UInt_8 i = 0; i < computed; ++i)
				limit *= 10;
			UInt_64 fraction = (UInt_64)((magnitude - (F)whole) * scale);
			// The product can round up to the scale itself (0.99999999999999994
			// with one decimal): keep the truncation and never write more digits
			// than asked for.
			if (fraction >= limit)
				fraction = limit - 1;

			N length = 0;
			if (negative)
				out[length++] = 45;
			length += WriteDigits(out + length, (UInt_64)whole);
			if (!fraction)
				return length;
			out[length++] = 46;
			for (UInt_8 i = computed; i > 0; --i)
			{
				out[length + i - 1] = (T)(48 + fraction % 10);
				fraction /= 10;
			}
			length += computed;
			for (UInt_8 i = computed; i < maxDecimals; ++i)
				out[length++] = 48;
			return length;
		}

		// Text to number in the precision of `F`; no character is checked.
		template<typename F>
		F TextToFloat() const
		{
			if (!size)
				return 0;
			bool negative = data[0] == 45;
			// The decimal point is the first ".".
			N point = size;
			for (N i = 0; i < size; ++i)
			{
				if (data[i] == 46)
				{
					point = i;
					break;
				}
			}
			F whole = 0;
			for (N i = negative ? 1 : 0; i < point; ++i)
				whole = whole * 10 + (F)(Code(data[i]) - 48);
			F fraction = 0;
			F divisor = 1;
			// Fraction digits stop once the divisor would overflow: they can no
			// longer change the sum, and taking them gives infinity over infinity.
			constexpr F MAX_DIVISOR = std::numeric_limits<F>::max() / 10;
			for (N i = point + 1; i < size && divisor <= MAX_DIVISOR; ++i)
			{
				fraction = fraction * 10 + (F)(Code(data[i]) - 48);
				divisor *= 10;
			}
			F result = whole + fraction / divisor;
			return negative ? -result : result;
		}

	public:
		/// The null string: no buffer, size 0.
		Str()
			: size(0), data(nullptr)
		{
		}

		/// Copies exactly `size` characters (zeros among them included); a `size`
		/// of 0 measures `str` up to its first zero instead.
		Str(const T* str, N size)
			: size(size ? size : Len(str)), data(Allocate(this->size))
		{
			Util::Copy(data, str, this->size * sizeof(T));
		}

		/// Copies `str` up to its first zero; a null `str` gives the empty text.
		Str(const T* str)
			: Str(str, 0)
		{
		}

		/// A string of `size` uninitialised characters and its terminator, for the
		/// caller to fill. The largest value of `N` leaves no room for the
		/// terminator and fails as an impossible allocation does, with
		/// `std::bad_array_new_length`.
		explicit Str(N size)
			: size(size), data(Allocate(size))
		{
		}

		/// The same for a size of any other integer type, so that `Str(0)` means a
		/// size and is not taken for a null pointer. A character is not a size.
		template<typename I>
			requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, T> && !std::is_same_v<I, N>)
		explicit Str(I size)
			: Str((N)size)
		{
		}

		/// A deep copy; a copy of the null string is the empty text, not null.
		Str(const Str& str)
			: size(str.size), data(Allocate(str.size))
		{
			Util::Copy(data, str.data, size * sizeof(T));
		}

		/// Takes the source's buffer; the source is left null.
		Str(Str&& str) noexcept
			: size(str.size), data(str.data)
		{
			str.size = 0;
			str.data = nullptr;
		}

		~Str()
		{
			delete[] data;
		}

		/// Takes the source's buffer; the source is left null.
		Str& operator=(Str&& str) noexcept
		{
			if (this == &str)
				return *this;
			delete[] data;
			size = str.size;
			data = str.data;
			str.size = 0;
			str.data = nullptr;
			return *this;
		}

		///@{
		/// Replaces the text with a copy (up to the first zero for a pointer); the
		/// result is never null.
		Str& operator=(const Str& str)
		{
			if (this == &str)
				return *this;
			T* buffer = new T[str.size + 1];
			Util::Copy(buffer, str.data, str.size * sizeof(T));
			Replace(buffer, str.size);
			return *this;
		}

		Str& operator=(const T* str)
		{
			N length = Len(str);
			T* buffer = new T[length + 1];
			Util::Copy(buffer, str, length * sizeof(T));
			Replace(buffer, length);
			return *this;
		}
		///@}

		///@{
		/// Appends the text (up to the first zero for a pointer) or a number's
		/// decimal text as `FromNum` writes it, floating-point numbers with 5
		/// decimals. A string may be appended to itself.
		Str& operator+=(const T* str)
		{
			Append(str, Len(str));
			return *this;
		}

		Str& operator+=(const Str& str)
		{
			// Append copies from the old buffer before it is released, so a string appended to itself doubles.
			Append(str.data, str.size);
			return *this;
		}

		Str& operator+=(SInt_64 num) { return *this += FromNum(num); }
		Str& operator+=(UInt_64 num) { return *this += FromNum(num); }
		Str& operator+=(SInt_32 num) { return *this += FromNum(num); }
		Str& operator+=(UInt_32 num) { return *this += FromNum(num); }
		Str& operator+=(SInt_16 num) { return *this += FromNum(num); }
		Str& operator+=(UInt_16 num) { return *this += FromNum(num); }
		Str& operator+=(SInt_8 num) { return *this += FromNum(num); }
		Str& operator+=(UInt_8 num) { return *this += FromNum(num); }
		Str& operator+=(float num) { return *this += FromNum(num, 5); }
		Str& operator+=(double num) { return *this += FromNum(num, 5); }
		Str& operator+=(long double num) { return *this += FromNum(num, 5); }
		///@}

		///@{
		/// A new string: this text followed by what `+=` would append.
		Str operator+(const T* str) const { return Concat(data, size, str, Len(str)); }
		Str operator+(const Str& str) const { return Concat(data, size, str.data, str.size); }
		Str operator+(SInt_64 num) const { return *this + FromNum(num); }
		Str operator+(UInt_64 num) const { return *this + FromNum(num); }
		Str operator+(SInt_32 num) const { return *this + FromNum(num); }
		Str operator+(UInt_32 num) const { return *this + FromNum(num); }
		Str operator+(SInt_16 num) const { return *this + FromNum(num); }
		Str operator+(UInt_16 num) const { return *this + FromNum(num); }
		Str operator+(SInt_8 num) const { return *this + FromNum(num); }
		Str operator+(UInt_8 num) const { return *this + FromNum(num); }
		Str operator+(float num) const { return *this + FromNum(num, 5); }
		Str operator+(double num) const { return *this + FromNum(num, 5); }
		Str operator+(long double num) const { return *this + FromNum(num, 5); }
		///@}

		/// A new string: the zero-terminated `first` followed by `second`.
		friend Str operator+(const T* first, const Str& second)
		{
			return Concat(first, Len(first), second.data, second.size);
		}

		///@{
		/// Appends a string, exactly `size` characters of `value` (none for a
		/// `size` of 0, unlike the constructor), `value` up to its first zero, or
		/// one character. `value` may lie in this string.
		void Push(const Str& value) { Append(value.data, value.size); }
		void Push(const T* value, N size) { Append(value, size); }
		void Push(const T* value) { Append(value, Len(value)); }
		void Push(T value) { Append(&value, 1); }
		///@}

		///@{
		/// Changes the ASCII letters A-Z to a-z, or a-z to A-Z, in place; every
		/// other character is kept.
		void ToLower()
		{
			for (N i = 0; i < size; ++i)
				if (data[i] >= 65 && data[i] <= 90)
					data[i] += 32;
		}

		void ToUpper()
		{
			for (N i = 0; i < size; ++i)
				if (data[i] >= 97 && data[i] <= 122)
					data[i] -= 32;
		}
		///@}

		///@{
		/// A copy after `ToLower` or `ToUpper`; this string is unchanged.
		Str GetLower() const
		{
			Str result(*this);
			result.ToLower();
			return result;
		}

		Str GetUpper() const
		{
			Str result(*this);
			result.ToUpper();
			return result;
		}
		///@}

		///@{
		/// Equal lengths and characters, a pointer's text taken up to its first
		/// zero. The null string, the empty text and a null pointer are all equal.
		bool operator==(const T* str) const { return size == Len(str) && Util::Compare(data, str, Size(true)); }
		bool operator==(T* str) const { return *this == (const T*)str; }
		bool operator==(const Str& str) const { return size == str.size && Util::Compare(data, str.data, Size(true)); }
		bool operator!=(const T* str) const { return !(*this == str); }
		bool operator!=(T* str) const { return !(*this == (const T*)str); }
		bool operator!=(const Str& str) const { return !(*this == str); }
		///@}

		/// The characters and their terminator; null for the null string.
		operator T*() const
		{
			return data;
		}

		/// Characters, or bytes when `inBytes` is true.
		N Size(bool inBytes = false) const
		{
			return inBytes ? size * (N)sizeof(T) : size;
		}

		/// Keeps the first min(size, newSize) characters; added ones are uninitialised.
		void Resize(N newSize)
		{
			if (newSize == size)
				return;
			T* buffer = Allocate(newSize);
			Util::Copy(buffer, data, (newSize < size ? newSize : size) * sizeof(T));
			Replace(buffer, newSize);
		}

		/// Cuts the string at its first zero character, after a platform call has
		/// written zero-terminated text into a larger buffer.
		void ExactSize()
		{
			N length = Len(data);
			T* buffer = new T[length + 1];
			Util::Copy(buffer, data, length * sizeof(T));
			Replace(buffer, length);
		}

		///@{
		/// Overwrites characters from `dstOffset` on with `srcSize` characters of
		/// `src`, a string, or `src` up to its first zero; writes nothing when
		/// they would reach past `size`. The size never changes.
		void Copy(N dstOffset, const T* src, N srcSize)
		{
			if (dstOffset > size || srcSize > size - dstOffset)
				return;
			Util::Copy(data + dstOffset, src, srcSize * sizeof(T));
		}

		void Copy(N dstOffset, const Str& src) { Copy(dstOffset, src.data, src.size); }
		void Copy(N dstOffset, const T* src) { Copy(dstOffset, src, Len(src)); }
		///@}

		///@{
		/// The characters as raw bytes (`Size(true)` of them); null for the null string.
		const Byte* ToBytes() const { return (const Byte*)data; }
		Byte* ToBytes() { return (Byte*)data; }
		///@}


		// ---- Editing in place ----

		/// Puts `value` before position `index`; nothing happens for an empty `value`.
		void Insert(N index, const Str& value)
		{
			if (!value.size)
				return;
			// An index past the end appends, as `Vector::Insert` does, so no
			// character is left undefined.
			InsertChars(index < size ? index : size, value.data, value.size);
		}

		/// Puts one character before position `index`; an index at or past the end appends it.
		void Insert(N index, T value)
		{
			InsertChars(index < size ? index : size, &value, 1);
		}

		/// Removes the characters from `start` up to but not including `end` and
		/// returns them. Out of range or `start` >= `end`: changes nothing and
		/// returns a null string.
		Str Remove(N start, N end)
		{
			if (!size || start >= size || end > size || start >= end)
				return Str();
			Str removed(data + start, end - start);
			N length = size - (end - start);
			T* buffer = new T[length + 1];
			CopyChars(buffer, data, start);
			CopyChars(buffer + start, data + end, size - end);
			Replace(buffer, length);
			return removed;
		}

		/// Removes and returns the character at `index`; the zero character when out of range.
		T Remove(N index)
		{
			if (index >= size)
				return 0;
			T value = data[index];
			T* buffer = new T[size];
			CopyChars(buffer, data, index);
			CopyChars(buffer + index, data + index + 1, size - index - 1);
			Replace(buffer, size - 1);
			return value;
		}

		/// Removes and returns the last character. An empty string stays as it is
		/// and gives the zero character, as `Remove` does out of range.
		T Pop()
		{
			return size ? Remove(size - 1) : (T)0;
		}

		/// Reverses the characters in place.
		void Reverse()
		{
			for (N i = 0, j = size; size > 1 && i + 1 < j; ++i, --j)
			{
				T c = data[i];
				data[i] = data[j - 1];
				data[j - 1] = c;
			}
		}

		// ---- New strings from a string ----

		/// The characters in reverse order; a plain copy below 2 characters.
		Str GetReverse() const
		{
			Str result(*this);
			result.Reverse();
			return result;
		}

		/// The `length` characters from `index` on (to the end for a `length` of 0); a
		/// null string when `index` is past the last character or they run past the end.
		Str Sub(N index, N length = 0) const
		{
			if (index >= size)
				return Str();
			N available = size - index;
			if (!length)
				length = available;
			if (length > available)
				return Str();
			return Str(data + index, length);
		}

		/// The pieces between occurrences of `ide`, at most `max` splits (0: all).
		/// A match restarts at the character after a broken partial match, so "ab"
		/// is not found in "aab". Empty pieces are null strings; a trailing
		/// separator gives no empty last piece; an empty string gives no piece.
		Vector<Str, N> Split(const Str& ide, N max = 0) const
		{
			N count = 0;
			ScanPieces(ide, max, [&count](N, N) { ++count; });
			Vector<Str, N> result;
			if (!count)
				return result;
			// Sized once, leaving the spare slot that pushing the pieces one by one would.
			result.Resize(count + 1);
			result.Pop();
			Str* pieces = result;
			N next = 0;
			ScanPieces(ide, max, [&](N begin, N end) {
				if (begin < end)
					pieces[next] = Str(data + begin, end - begin);
				++next;
			});
			return result;
		}

		/// A copy without the occurrences of `ide` (see `ReplaceAll`).
		Str RemoveAll(const Str& ide) const
		{
			return ReplaceAll(ide, Str());
		}

		/// A copy in which the leftmost non-overlapping occurrences of `ide` are
		/// replaced by `replacer`. Every other character is kept, including those
		/// of a partial match that breaks off, and the occurrence search resumes
		/// inside such a partial match: "aab" without "ab" is "a".
		Str ReplaceAll(const Str& ide, const Str& replacer) const
		{
			if (!ide.size || ide.size > size)
				return Str(*this);
			std::unique_ptr<N[]> table = PrefixTable(ide);
			N count = 0;
			ScanOccurrences(ide, table.get(), [&count](N) { ++count; });
			if (!count)
				return Str(*this);
			Str result(size - count * ide.size + count * replacer.size);
			T* out = result.data;
			N kept = 0;
			ScanOccurrences(ide, table.get(), [&](N start) {
				CopyChars(out, data + kept, start - kept);
				out += start - kept;
				CopyChars(out, replacer.data, replacer.size);
				out += replacer.size;
				kept = start + ide.size;
			});
			CopyChars(out, data + kept, size - kept);
			return result;
		}

		// ---- Searching ----

		/// Looks for the characters of `ide` in order; they need not be adjacent
		/// ("aXb" contains "ab"). An empty pattern is never found. `LEFT_RIGHT`
		/// reports the completing position i as i - ide.size + 1 (`BEGINNING`) or
		/// i (`ENDING`); `RIGHT_LEFT` reports the completing position j (counted
		/// from 1) as j - ide.size + 1, modulo the width of `N`, or j, so a
		/// one-character pattern gives the index just after its last occurrence.
		/// `*index` is set only when found and `index` is not null.
		bool Find(const Str& ide, N* index = nullptr, SearchPattern pattern = LEFT_RIGHT, IndexResult result = BEGINNING) const
		{
			if (!ide.size)
				return false;
			if (pattern == RIGHT_LEFT)
			{
				N k = ide.size;
				for (N j = size; j >= 1; --j)
				{
					if (data[j - 1] != ide.data[k - 1] || --k)
						continue;
					if (index)
						*index = result == BEGINNING ? (N)(j - ide.size + 1) : j;
					return true;
				}
				return false;
			}
			N k = 0;
			for (N i = 0; i < size; ++i)
			{
				if (data[i] != ide.data[k] || ++k < ide.size)
					continue;
				if (index)
					*index = result == BEGINNING ? (N)(i - ide.size + 1) : i;
				return true;
			}
			return false;
		}

		/// `Find` without the index: true when the characters of `ide` appear in order.
		bool Contains(const Str& ide, SearchPattern pattern = LEFT_RIGHT) const
		{
			return Find(ide, nullptr, pattern);
		}

		// ---- Number text ----

		///@{
		/// Decimal text of an integer: "-" before the digits of a negative
		/// number, no sign or leading zeros otherwise.
		static Str FromNum(SInt_64 num) { return IntToText(num); }
		static Str FromNum(UInt_64 num) { return IntToText(num); }
		static Str FromNum(SInt_32 num) { return IntToText(num); }
		static Str FromNum(UInt_32 num) { return IntToText(num); }
		static Str FromNum(SInt_16 num) { return IntToText(num); }
		static Str FromNum(UInt_16 num) { return IntToText(num); }
		static Str FromNum(SInt_8 num) { return IntToText(num); }
		static Str FromNum(UInt_8 num) { return IntToText(num); }
		///@}

		///@{
		/// Decimal text with at most `maxDecimals` decimals, truncated, never
		/// rounded: "-" for a negative number, the integer part, then "." and
		/// exactly `maxDecimals` digits unless they are all 0. Infinities and NaN
		/// give "inf", "-inf" and "nan"; whole numbers from 2^63 on are written
		/// with their exact digits.
		static Str FromNum(float num, UInt_8 maxDecimals) { return FloatToText(num, maxDecimals); }

		static Str FromNum(double num, UInt_8 maxDecimals) { return FloatToText(num, maxDecimals); }
		static Str FromNum(long double num, UInt_8 maxDecimals) { return FloatToText(num, maxDecimals); }
		///@}

		/// Room for the text `FromNum(num, maxDecimals)` writes of a finite number below 2^63.
		static constexpr N MAX_NUM_CHARS = 1 + 20 + 1 + 255; // sign, integer digits, point, decimals

		/// Writes that text at `out`, which holds `MAX_NUM_CHARS` characters, and
		/// returns its length; 0, writing nothing, for NaN, the infinities and
		/// numbers from 2^63 on, which only `FromNum` writes.
		static N FromNum(T* out, float num, UInt_8 maxDecimals) { return FloatToChars(out, num, maxDecimals); }

		/// True for a non-empty text that starts with a digit, "-" or "." and goes
		/// on with digits and "." only. "-", "." and "1.2.3" count; "1e5" does not.
		bool IsNum() const
		{
			if (!size || (!IsDigit(data[0]) && data[0] != 45 && data[0] != 46))
				return false;
			for (N i = 1; i < size; ++i)
				if (!IsDigit(data[i]) && data[i] != 46)
					return false;
			return true;
		}

		///@{
		/// The value of decimal text: an optional leading "-", digits, the first
		/// "." and the fraction, in the precision of the result. Characters are
		/// not checked (each adds its code minus 48); an empty text gives 0.
		float ToFloat() const { return TextToFloat<float>(); }
		double ToDouble() const { return TextToFloat<double>(); }
		long double ToLDouble() const { return TextToFloat<long double>(); }
		///@}

		/// The integer value of the text, wrapping in the width of `I`. A leading
		/// "-" negates; no other character is checked, each adds its code minus 48.
		template<typename I>
		I ToDecimal() const
		{
			using U = std::make_unsigned_t<I>;
			if (!size)
				return 0;
			bool negative = data[0] == 45;
			U result = 0;
			for (N i = negative ? 1 : 0; i < size; ++i)
			{
				// An 8-bit character counts as signed, as the platform's char does.
				SInt_64 code = sizeof(T) == 1 ? (SInt_64)(SInt_8)data[i] : (SInt_64)data[i];
				result = (U)(result * 10u + (U)(code - 48));
			}
			if (negative)
				result = (U)(U(0) - result);
			return (I)result;
		}

		/// 32-bit FNV-1a of the text's bytes; 0 for an empty text.
		static UInt_32 Hash_32(const Str& str)
		{
			if (!str.size)
				return 0;
			UInt_32 h = 0x811C9DC5u;
			const Byte* bytes = str.ToBytes();
			for (N i = 0, n = str.Size(true); i < n; ++i)
				h = (h ^ bytes[i]) * 0x01000193u;
			return h;
		}

		/// 64-bit FNV-1a of the text's bytes; 0 for an empty text. The library's identifier hash.
		static UInt_64 Hash_64(const Str& str)
		{
			return Fnv1a_64::Of(str.ToBytes(), str.Size(true));
		}

		///@{
		/// The hash of this string, as the static forms give it.
		UInt_32 Hash_32() const { return Hash_32(*this); }
		UInt_64 Hash_64() const { return Hash_64(*this); }
		///@}

		/// Characters before the first zero; 0 for a null pointer.
		static N Len(const T* str)
		{
			if (!str)
				return 0;
			N count = 0;
			while (str[count])
				++count;
			return count;
		}

		/// Equal lengths and characters; null and the empty text are equal.
		static bool Cmp(const T* a, const T* b)
		{
			N length = Len(a);
			return length == Len(b) && Util::Compare(a, b, length * sizeof(T));
		}
	};

	/// UTF-8 text, one byte per element.
	using Str_8 = Str<Char_8, UInt_64>;
	/// UTF-16 text, one code unit per 4-byte wide character.
	using Str_16 = Str<Char_16, UInt_64>;
	/// Text of one code point per element.
	using Str_32 = Str<Char_32, UInt_64>;
}
