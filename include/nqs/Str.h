#pragma once

#include "nqs/Types.h"
#include "nqs/Util.h"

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

	public:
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

		Str(const T* str)
			: Str(str, 0)
		{
		}

		/// A string of `size` uninitialised characters and its terminator, for the caller to fill.
		explicit Str(N size)
			: size(size), data(Allocate(size))
		{
		}

		Str(const Str& str)
			: size(str.size), data(Allocate(str.size))
		{
			Util::Copy(data, str.data, size * sizeof(T));
		}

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

		friend Str operator+(const T* first, const Str& second)
		{
			return Concat(first, Len(first), second.data, second.size);
		}

		void Push(const Str& value) { Append(value.data, value.size); }
		void Push(const T* value, N size) { Append(value, size); }
		void Push(const T* value) { Append(value, Len(value)); }
		void Push(T value) { Append(&value, 1); }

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

		bool operator==(const T* str) const { return size == Len(str) && Util::Compare(data, str, Size(true)); }
		bool operator==(T* str) const { return *this == (const T*)str; }
		bool operator==(const Str& str) const { return size == str.size && Util::Compare(data, str.data, Size(true)); }
		bool operator!=(const T* str) const { return !(*this == str); }
		bool operator!=(T* str) const { return !(*this == (const T*)str); }
		bool operator!=(const Str& str) const { return !(*this == str); }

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
			T* buffer = new T[newSize + 1];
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

		/// Overwrites characters from `dstOffset` on; writes nothing when `src` would reach past `size`.
		void Copy(N dstOffset, const T* src, N srcSize)
		{
			if (dstOffset > size || srcSize > size - dstOffset)
				return;
			Util::Copy(data + dstOffset, src, srcSize * sizeof(T));
		}

		void Copy(N dstOffset, const Str& src) { Copy(dstOffset, src.data, src.size); }
		void Copy(N dstOffset, const T* src) { Copy(dstOffset, src, Len(src)); }

		const Byte* ToBytes() const { return (const Byte*)data; }
		Byte* ToBytes() { return (Byte*)data; }

		static Str FromNum(SInt_64 num) { return IntToText(num); }
		static Str FromNum(UInt_64 num) { return IntToText(num); }
		static Str FromNum(SInt_32 num) { return IntToText(num); }
		static Str FromNum(UInt_32 num) { return IntToText(num); }
		static Str FromNum(SInt_16 num) { return IntToText(num); }
		static Str FromNum(UInt_16 num) { return IntToText(num); }
		static Str FromNum(SInt_8 num) { return IntToText(num); }
		static Str FromNum(UInt_8 num) { return IntToText(num); }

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
			if (!str.size)
				return 0;
			UInt_64 h = 0xCBF29CE484222325ull;
			const Byte* bytes = str.ToBytes();
			for (N i = 0, n = str.Size(true); i < n; ++i)
				h = (h ^ bytes[i]) * 0x100000001B3ull;
			return h;
		}

		UInt_32 Hash_32() const { return Hash_32(*this); }
		UInt_64 Hash_64() const { return Hash_64(*this); }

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

	using Str_8 = Str<Char_8, UInt_64>;
	using Str_16 = Str<Char_16, UInt_64>;
	using Str_32 = Str<Char_32, UInt_64>;
}
