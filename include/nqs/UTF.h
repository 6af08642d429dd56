#pragma once

#include "nqs/Str.h"
#include "nqs/Types.h"

#include <type_traits>

namespace nqs
{
	/// Conversion between the three string widths through UTF-8 (RFC 3629).
	///
	/// `Str_8` holds UTF-8 bytes, `Str_16` UTF-16 code units (one per element,
	/// a code point above U+FFFF as a surrogate pair, high first) and `Str_32`
	/// one code point per element. Every result is a new exact string.
	///
	/// Decoding never reads past the `size` bytes it is given. A byte that does
	/// not start a well-formed sequence (a stray continuation byte, a sequence
	/// cut off by the end or by a byte that does not continue it, an overlong
	/// form, an encoded surrogate or a value above U+10FFFF) stands for itself,
	/// as Latin-1: the byte E9 alone decodes to U+00E9. Encoding writes U+FFFD
	/// for anything that is not a Unicode scalar value.
	class UTF
	{
	private:
		static constexpr UInt_32 REPLACEMENT = 0xFFFD;
		static constexpr UInt_32 MAX_CODE_POINT = 0x10FFFF;

		static bool IsContinuation(Byte b)
		{
			return (b & 0xC0) == 0x80;
		}

		static bool IsSurrogate(UInt_32 cp)
		{
			return cp >= 0xD800 && cp <= 0xDFFF;
		}

		// Decodes the sequence that starts at in[i] (i < size) into `cp` and
		// returns its length in bytes, 1 to 4.
		template<typename N>
		static N Decode(const Byte* in, N size, N i, UInt_32& cp)
		{
			Byte lead = in[i];
			N left = size - i - 1;
			N length = 0;
			UInt_32 min = 0;
			if (lead >= 0xC2 && lead <= 0xDF)
			{
				length = 2;
				min = 0x80;
				cp = lead & 0x1Fu;
			}
			else if (lead >= 0xE0 && lead <= 0xEF)
			{
				length = 3;
				min = 0x800;
				cp = lead & 0x0Fu;
			}
			else if (lead >= 0xF0 && lead <= 0xF4)
			{
				length = 4;
				min = 0x10000;
				cp = lead & 0x07u;
			}
			if (!length || left < length - 1)
			{
				cp = lead;
				return 1;
			}
			for (N c = 1; c < length; ++c)
			{
				if (!IsContinuation(in[i + c]))
				{
					cp = lead;
					return 1;
				}
				cp = (cp << 6) | (in[i + c] & 0x3Fu);
			}
			// Shortest form only, and only scalar values.
			if (cp < min || cp > MAX_CODE_POINT || IsSurrogate(cp))
			{
				cp = lead;
				return 1;
			}
			return length;
		}

		static UInt_64 EncodedLength(UInt_32 cp)
		{
			return cp <= 0x7F ? 1 : cp <= 0x7FF ? 2 : cp <= 0xFFFF ? 3 : 4;
		}

		// Writes the scalar value `cp` at `out`; returns the bytes written.
		static UInt_64 Encode(UInt_32 cp, Char_8* out)
		{
			if (cp <= 0x7F)
			{
				out[0] = (Char_8)cp;
				return 1;
			}
			if (cp <= 0x7FF)
			{
				out[0] = (Char_8)(0xC0 | (cp >> 6));
				out[1] = (Char_8)(0x80 | (cp & 0x3F));
				return 2;
			}
			if (cp <= 0xFFFF)
			{
				out[0] = (Char_8)(0xE0 | (cp >> 12));
				out[1] = (Char_8)(0x80 | ((cp >> 6) & 0x3F));
				out[2] = (Char_8)(0x80 | (cp & 0x3F));
				return 3;
			}
			out[0] = (Char_8)(0xF0 | (cp >> 18));
			out[1] = (Char_8)(0x80 | ((cp >> 12) & 0x3F));
			out[2] = (Char_8)(0x80 | ((cp >> 6) & 0x3F));
			out[3] = (Char_8)(0x80 | (cp & 0x3F));
			return 4;
		}

		static UInt_32 Scalar(UInt_32 value)
		{
			return value > MAX_CODE_POINT || IsSurrogate(value) ? REPLACEMENT : value;
		}

		// Calls onCodePoint(cp) for each element of a 32-bit string.
		template<typename N, typename F>
		static void ForEachCodePoint(const Str<Char_32, N>& from, F&& onCodePoint)
		{
			const Char_32* in = from;
			for (N i = 0; i < from.Size(); ++i)
				onCodePoint(Scalar((UInt_32)in[i]));
		}

		// Calls onCodePoint(cp) for each code point of a string of UTF-16 code
		// units: a high surrogate and the low one after it make one code point.
		template<typename N, typename F>
		static void ForEachCodePoint(const Str<Char_16, N>& from, F&& onCodePoint)
		{
			const Char_16* in = from;
			N size = from.Size();
			for (N i = 0; i < size; ++i)
			{
				UInt_32 unit = (UInt_32)in[i];
				if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size)
				{
					UInt_32 next = (UInt_32)in[i + 1];
					if (next >= 0xDC00 && next <= 0xDFFF)
					{
						onCodePoint(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
						++i;
						continue;
					}
				}
				// The wide character is 32 bits wide here, so an element above
				// U+FFFF is taken as the code point it names when it is one.
				onCodePoint(Scalar(unit));
			}
		}

		template<typename N, typename S>
		static Str<Char_8, N> EncodeAll(const S& from)
		{
			N length = 0;
			ForEachCodePoint(from, [&length](UInt_32 cp) { length += (N)EncodedLength(cp); });
			Str<Char_8, N> result(length);
			Char_8* out = result;
			ForEachCodePoint(from, [&out](UInt_32 cp) { out += Encode(cp, out); });
			return result;
		}

	public:
		/// Decodes `size` bytes of UTF-8 (up to the first zero byte when `size`
		/// is 0) into one 32-bit character per code point; a null `from` is the
		/// empty text.
		template<typename N = UInt_64>
		static Str<Char_32, N> To_32(const Char_8* from, std::type_identity_t<N> size = 0)
		{
			// A null pointer is the empty text, whatever size comes with it.
			if (!from)
				size = 0;
			else if (!size)
				size = Str<Char_8, N>::Len(from);
			// One character per byte at most; cut to what was produced.
			Str<Char_32, N> result(size);
			Char_32* out = result;
			const Byte* in = (const Byte*)from;
			N count = 0;
			for (N i = 0; i < size;)
			{
				UInt_32 cp;
				i += Decode(in, size, i, cp);
				out[count++] = (Char_32)cp;
			}
			result.Resize(count);
			return result;
		}

		/// Decodes like `To_32` into UTF-16 code units, one per `Char_16`.
		template<typename N = UInt_64>
		static Str<Char_16, N> To_16(const Char_8* from, std::type_identity_t<N> size = 0)
		{
			// A null pointer is the empty text, whatever size comes with it.
			if (!from)
				size = 0;
			else if (!size)
				size = Str<Char_8, N>::Len(from);
			// A pair of code units comes from four bytes, so one unit per byte is the most.
			Str<Char_16, N> result(size);
			Char_16* out = result;
			const Byte* in = (const Byte*)from;
			N count = 0;
			for (N i = 0; i < size;)
			{
				UInt_32 cp;
				i += Decode(in, size, i, cp);
				if (cp > 0xFFFF)
				{
					out[count++] = (Char_16)(0xD800 + ((cp - 0x10000) >> 10));
					out[count++] = (Char_16)(0xDC00 + ((cp - 0x10000) & 0x3FF));
				}
				else
					out[count++] = (Char_16)cp;
			}
			result.Resize(count);
			return result;
		}

		/// Encodes each code point as UTF-8; a surrogate or a value above
		/// U+10FFFF becomes U+FFFD (EF BF BD).
		template<typename N = UInt_64>
		static Str<Char_8, N> To_8(const Str<Char_32, N>& from)
		{
			return EncodeAll<N>(from);
		}

		/// Encodes UTF-16 code units as UTF-8: a high surrogate followed by a low
		/// one is one code point of 4 bytes; a surrogate without its partner
		/// becomes U+FFFD.
		template<typename N = UInt_64>
		static Str<Char_8, N> To_8(const Str<Char_16, N>& from)
		{
			return EncodeAll<N>(from);
		}
	};
}
