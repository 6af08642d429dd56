#pragma once

// Helpers the vector and quaternion templates share; not part of the
// library's interface.

#include "nqs/Math.h"
#include "nqs/Str.h"

#include <type_traits>

namespace nqs::internal
{
	/// The square root of any component type: integers go through double.
	template<typename T>
	T Root(T from)
	{
		if constexpr (std::is_floating_point_v<T>)
			return Math::Sqrt(from);
		else
			return (T)Math::Sqrt((double)from);
	}

	/// The angle in radians, in [0, π], whose cosine is `c` (clamped to [−1, 1]).
	/// The arc sine series converges slowly near ±1, so beyond |c| = 0.5 it is
	/// taken of the half angle, acos c = 2·asin √((1 − c) / 2), whose argument
	/// stays at or below 0.5: eleven terms then reach float and near double
	/// accuracy everywhere.
	template<typename T>
	T AngleOfCos(T c)
	{
		if constexpr (!std::is_floating_point_v<T>)
			return (T)AngleOfCos((double)c);
		else
		{
			constexpr int terms = 11;
			if (c != c)
				return c;
			if (c >= 1)
				return 0;
			if (c <= -1)
				return Math::Pi<T>();
			if (Math::Abs(c) <= (T)0.5)
				return Math::ACos(c, terms);
			if (c > 0)
				return 2 * Math::ASin(Math::Sqrt((1 - c) / 2), terms);
			return Math::Pi<T>() - 2 * Math::ASin(Math::Sqrt((1 + c) / 2), terms);
		}
	}

	/// The angle between two directions in radians, in [0, π]; 0 when either
	/// is the zero vector.
	template<typename V>
	auto AngleBetween(const V& a, const V& b)
	{
		auto lengths = a.GetMagnitude() * b.GetMagnitude();
		return lengths == 0 ? lengths : AngleOfCos(a.GetDot(b) / lengths);
	}

	/// The part of `a` along `onto`; the zero vector when `onto` is.
	template<typename V>
	V Projection(const V& a, const V& onto)
	{
		auto length2 = onto.GetMagnitude2();
		return length2 == 0 ? V() : onto * (a.GetDot(onto) / length2);
	}

	/// The unit vector of `v`'s direction; the zero vector stays zero.
	template<typename V>
	V Normalised(const V& v)
	{
		auto length = v.GetMagnitude();
		if (length == 0)
			return v;
		if constexpr (std::is_floating_point_v<decltype(length)>)
			return v * (1 / length);
		else
			return v / length;
	}

	/// Radians to degrees, computed in double as `Math::Rads` is.
	template<typename T>
	T Degr(T from)
	{
		return (T)((double)from * 57.29577951308232);
	}

	/// The message of an index past the components of `what` ("Vector 3").
	inline Str_8 RangeMsg(UInt_64 index, const Char_8* what)
	{
		return "Index of, \"" + Str_8::FromNum(index) + "\" is out of range for a " + what + ".";
	}
}
