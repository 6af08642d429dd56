#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// A class name for run-time type identity: the identifier text, its length
	/// in bytes and its 64-bit FNV-1a hash (the library's identifier hash, equal
	/// to `Str_8::Hash_64` of the same text).
	///
	/// The identifier is neither owned nor copied: it must outlive every `Type`
	/// that points to it (the library always uses string literals). Types compare
	/// with each other and with hashes by hash, and with text by its bytes. A
	/// default `Type` has size 0, a null identifier and hash 0, and is not valid.
	class Type
	{
	private:
		UInt_64 size;
		const Char_8* id;
		UInt_64 hashId;

		// Bytes before the first zero; 0 for a null pointer.
		static UInt_64 CalcSize(const Char_8* id);

		// 64-bit FNV-1a over `size` bytes of `id`; 0 when `size` is 0.
		static UInt_64 GenHash(const Char_8* id, UInt_64 size);

	public:
		/// The default type: size 0, null identifier, hash 0.
		Type();

		/// Measures and hashes the zero-terminated `id`; a null `id` gives the default type.
		Type(const Char_8* id);

		///@{
		/// Takes the three fields; the source becomes a default `Type`.
		Type(Type&& type) noexcept;
		Type& operator=(Type&& type) noexcept;
		///@}

		///@{
		/// Copies the three fields; the identifier pointer is shared.
		Type(const Type& type);
		Type& operator=(const Type& type);
		///@}

		///@{
		/// Compares the hashes only.
		bool operator==(const Type& type) const;
		bool operator!=(const Type& type) const;
		bool operator==(UInt_64 hashId) const;
		bool operator!=(UInt_64 hashId) const;
		///@}

		///@{
		/// Equal when `str` has exactly this identifier's bytes; a null `str`
		/// equals only an empty identifier.
		bool operator==(const Char_8* str) const;
		bool operator!=(const Char_8* str) const;
		///@}

		///@{
		/// The identifier's length in bytes, its text (not owned, null for the
		/// default type) and its hash.
		UInt_64 GetSize() const;
		const Char_8* GetId() const;
		UInt_64 GetHashId() const;
		///@}

		/// True when the identifier is not empty.
		bool IsValid() const;
	};
}
