#pragma once

// Not part of the library's interface: the storage of JSON member names and
// string values, which the public JSON classes hold privately.

#include "nqs/Str.h"
#include "nqs/Types.h"

#include <new>
#include <type_traits>
#include <utility>

namespace nqs::internal
{
	/// The text of a JSON name or string value: an ordinary owned `Str_8`, or
	/// a piece lent from a parse's shared chunks, which goes back to its chunk
	/// when the text is destroyed or replaced. A lent piece holds the bytes and
	/// a zero after them; it is never handed out for changing: `Own` first
	/// copies it into a string of its own, which it stays from then on. Copies
	/// are owned strings; a move takes the piece or the string and leaves the
	/// source a null `Str_8`.
	class JsonChars
	{
	private:
		// The lent form, laid out as `Str_8` is (its length, then its buffer):
		// the two share their first members, so the length and the bytes are
		// read the same way whichever form is held. A lent length carries the
		// top bit, which no string's length can reach.
		struct Piece
		{
			UInt_64 size;
			Char_8* data;
		};

		static constexpr UInt_64 LENT = 1ull << 63;

		union
		{
			Str_8 own;
			Piece lent;
		};

		static_assert(std::is_standard_layout_v<Str_8> && sizeof(Str_8) == sizeof(Piece));

		// Gives the lent piece back to its chunk.
		void GiveBack();

		void Destroy()
		{
			if (Lent())
				GiveBack();
			else
				own.~Str_8();
		}

		void Take(JsonChars& from)
		{
			if (from.Lent())
			{
				lent = from.lent;
				new (&from.own) Str_8();
			}
			else
			{
				new (&own) Str_8(std::move(from.own));
			}
		}

	public:
		/// A null `Str_8`.
		JsonChars()
			: own()
		{
		}

		/// Takes `text`.
		JsonChars(Str_8 text)
			: own(std::move(text))
		{
		}

		/// Lends `piece`, `size` bytes and a zero after them cut from a parse's
		/// chunks; `size` is not 0. The piece goes back when this text goes.
		static JsonChars Lend(Char_8* piece, UInt_64 size)
		{
			JsonChars text;
			text.lent = {size | LENT, piece};
			return text;
		}

		JsonChars(const JsonChars& text)
			: own(text.Copy())
		{
		}

		JsonChars(JsonChars&& text) noexcept
		{
			Take(text);
		}

		JsonChars& operator=(const JsonChars& text)
		{
			if (this != &text)
			{
				Str_8 copy = text.Copy();
				Destroy();
				new (&own) Str_8(std::move(copy));
			}
			return *this;
		}

		JsonChars& operator=(JsonChars&& text) noexcept
		{
			if (this != &text)
			{
				Destroy();
				Take(text);
			}
			return *this;
		}

		~JsonChars()
		{
			Destroy();
		}

		/// True while the bytes are a piece lent from a parse.
		bool Lent() const
		{
			return lent.size & LENT;
		}

		/// The count of bytes, without the zero after them.
		UInt_64 Size() const
		{
			return lent.size & ~LENT;
		}

		/// The bytes; null for a null string. Not for changing.
		const Char_8* Data() const
		{
			return lent.data;
		}

		/// An owned copy.
		Str_8 Copy() const
		{
			return Lent() ? Str_8(lent.data, Size()) : own;
		}

		/// The text as a string of its own, for changing in place: a lent piece
		/// is copied out and given back first.
		Str_8& Own()
		{
			if (Lent())
			{
				Str_8 copy(lent.data, Size());
				GiveBack();
				new (&own) Str_8(std::move(copy));
			}
			return own;
		}
	};
}
