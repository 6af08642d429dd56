/*
 * Supplies four-component arithmetic in which the plain operators work component by component and
 * return new values, and the compound operators assign the plain operators' results back. The
 * length is the root of the squared length, taken by a helper that also accepts integer
 * components. Access by index is range-checked and reports errors through the raise macro.
 */
#pragma once

#include "nqs/Raise.h"
#include "nqs/Types.h"
#include "nqs/Vec2.h"
#include "nqs/Vec3.h"
#include "nqs/internal/VecMath.h"

namespace nqs
{
	/// A four-component value: homogeneous points, colours, and the bone
	/// indices (`Vec4<UInt_8>`) and weights of a vertex. Plain public
	/// components, no heap data.
	template<typename T>
	class Vec4
	{
	public:
		T x;
		T y;
		T z;
		T w;

		/// The zero vector.
		constexpr Vec4()
			: x(0), y(0), z(0), w(0)
		{
		}

		constexpr Vec4(T x, T y, T z, T w)
			: x(x), y(y), z(z), w(w)
		{
		}

		/// Every component set to `scalar`.
		constexpr explicit Vec4(T scalar)
			: x(scalar), y(scalar), z(scalar), w(scalar)
		{
		}

		/// Exact, component by component.
		constexpr bool operator==(const Vec4& vec) const { return x == vec.x && y == vec.y && z == vec.z && w == vec.w; }
		// A floating-point NaN component makes a vector unequal even to itself.
		constexpr bool operator!=(const Vec4& vec) const { return !(*this == vec); }

		// For `UInt_8` the sum is formed as int and narrowed back, so 200 + 100 gives 44.
		constexpr Vec4 operator+(const Vec4& vec) const { return Vec4(x + vec.x, y + vec.y, z + vec.z, w + vec.w); }
		constexpr Vec4 operator-(const Vec4& vec) const { return Vec4(x - vec.x, y - vec.y, z - vec.z, w - vec.w); }
		constexpr Vec4 operator*(const Vec4& vec) const { return Vec4(x * vec.x, y * vec.y, z * vec.z, w * vec.w); }
		// With integer components no divisor may be zero, and quotients truncate: 7 / 2 gives 3.
		constexpr Vec4 operator/(const Vec4& vec) const { return Vec4(x / vec.x, y / vec.y, z / vec.z, w / vec.w); }
		constexpr Vec4 operator+(T scalar) const { return Vec4(x + scalar, y + scalar, z + scalar, w + scalar); }
		constexpr Vec4 operator-(T scalar) const { return Vec4(x - scalar, y - scalar, z - scalar, w - scalar); }
		constexpr Vec4 operator*(T scalar) const { return Vec4(x * scalar, y * scalar, z * scalar, w * scalar); }
		constexpr Vec4 operator/(T scalar) const { return Vec4(x / scalar, y / scalar, z / scalar, w / scalar); }

		constexpr Vec4& operator+=(const Vec4& vec) { return *this = *this + vec; }
		constexpr Vec4& operator-=(const Vec4& vec) { return *this = *this - vec; }
		constexpr Vec4& operator*=(const Vec4& vec) { return *this = *this * vec; }
		constexpr Vec4& operator/=(const Vec4& vec) { return *this = *this / vec; }
		constexpr Vec4& operator+=(T scalar) { return *this = *this + scalar; }
		constexpr Vec4& operator-=(T scalar) { return *this = *this - scalar; }
		constexpr Vec4& operator*=(T scalar) { return *this = *this * scalar; }
		// `scalar` is a copy, so `v /= v.x` divides all four components by the old `x`.
		constexpr Vec4& operator/=(T scalar) { return *this = *this / scalar; }

		/// The first three or two components.
		constexpr operator Vec3<T>() const { return Vec3<T>(x, y, z); }
		// The rest is dropped without dividing by `w`: (2, 4, 6, 2) gives (2, 4).
		constexpr operator Vec2<T>() const { return Vec2<T>(x, y); }

		/// 0 to 3 give `x`, `y`, `z`, `w`; any other index raises an error and gives `x`.
		T operator[](UInt_64 index) const
		{
			// The index is unsigned, so a negative argument wraps to a huge value and is caught
			// here too.
			if (index > 3)
			{
				NQS_RAISE(ERR, 0, internal::RangeMsg(index, "Vector 4"));
				return x;
			}
			return index == 3 ? w : index == 2 ? z : index ? y : x;
		}

		T& operator[](UInt_64 index)
		{
			if (index > 3)
			{
				NQS_RAISE(ERR, 0, internal::RangeMsg(index, "Vector 4"));
				// The reference needs a real target, so a write through a bad index lands in `x`.
				return x;
			}
			return index == 3 ? w : index == 2 ? z : index ? y : x;
		}

		T GetDotProduct(const Vec4& vec) const { return x * vec.x + y * vec.y + z * vec.z + w * vec.w; }
		// Integer results lose their fraction: (1, 1, 1, 0) has squared length 3 and magnitude 1.
		T GetMagnitude() const { return internal::Root(GetMagnitude2()); }
		T GetMagnitude2() const { return x * x + y * y + z * z + w * w; }
	};

	using Vec4_f = Vec4<float>;
	using Vec4_d = Vec4<double>;
	using Vec4_u8 = Vec4<UInt_8>;
}
