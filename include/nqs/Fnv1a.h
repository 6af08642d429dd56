#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// 64-bit FNV-1a, the library's identifier hash: the names of types,
	/// resources, codec extensions, JSON members and chunks are compared through
	/// it. The hash of no bytes is 0, not the offset basis, so that an empty
	/// name never matches a named one by accident of the basis.
	///
	/// A hash can be taken in one call, or byte by byte while the bytes are
	/// read for another purpose: start from `BASIS`, fold each byte in with
	/// `Step`, and take 0 instead when there were no bytes.
	struct Fnv1a_64
	{
		/// The value a hash starts from before its first byte.
		static constexpr UInt_64 BASIS = 0xCBF29CE484222325ull;

		/// The multiplier of each step.
		static constexpr UInt_64 PRIME = 0x100000001B3ull;

		/// The hash `hash` with one more byte folded in.
		static constexpr UInt_64 Step(UInt_64 hash, Byte byte)
		{
			return (hash ^ byte) * PRIME;
		}

		/// The hash of `size` bytes at `bytes`; 0 when `size` is 0.
		static constexpr UInt_64 Of(const Byte* bytes, UInt_64 size)
		{
			if (!size)
				return 0;
			UInt_64 hash = BASIS;
			for (UInt_64 i = 0; i < size; ++i)
				hash = Step(hash, bytes[i]);
			return hash;
		}
	};
}
