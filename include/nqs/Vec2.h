#pragma once

#include "nqs/Math.h"
#include "nqs/Raise.h"
#include "nqs/Types.h"
#include "nqs/internal/VecMath.h"

namespace nqs
{
	/// A two-component value: a point, a direction or a size (`Vec2_u64` holds
	/// image resolutions). Plain public components, no heap data; copies copy
	/// the components. Angles are in radians unless a name says degrees.
	template<typename T>
	class Vec2
	{
	public:
		T x;
		T y;

		/// The zero vector.
		constexpr Vec2()
			: x(0), y(0)
		{
		}

		constexpr Vec2(T x, T y)
			: x(x), y(y)
		{
		}

		/// Every component set to `scalar`.
		constexpr explicit Vec2(T scalar)
			: x(scalar), y(scalar)
		{
		}

		/// Exact, component by component.
		constexpr bool operator==(const Vec2& vec) const { return x == vec.x && y == vec.y; }
		constexpr bool operator!=(const Vec2& vec) const { return !(*this == vec); }

		constexpr Vec2 operator+(const Vec2& vec) const { return Vec2(x + vec.x, y + vec.y); }
		constexpr Vec2 operator-(const Vec2& vec) const { return Vec2(x - vec.x, y - vec.y); }
		constexpr Vec2 operator*(const Vec2& vec) const { return Vec2(x * vec.x, y * vec.y); }
		constexpr Vec2 operator/(const Vec2& vec) const { return Vec2(x / vec.x, y / vec.y); }
		constexpr Vec2 operator+(T scalar) const { return Vec2(x + scalar, y + scalar); }
		constexpr Vec2 operator-(T scalar) const { return Vec2(x - scalar, y - scalar); }
		constexpr Vec2 operator*(T scalar) const { return Vec2(x * scalar, y * scalar); }
		constexpr Vec2 operator/(T scalar) const { return Vec2(x / scalar, y / scalar); }

		constexpr Vec2& operator+=(const Vec2& vec) { return *this = *this + vec; }
		constexpr Vec2& operator-=(const Vec2& vec) { return *this = *this - vec; }
		constexpr Vec2& operator*=(const Vec2& vec) { return *this = *this * vec; }
		constexpr Vec2& operator/=(const Vec2& vec) { return *this = *this / vec; }
		constexpr Vec2& operator+=(T scalar) { return *this = *this + scalar; }
		constexpr Vec2& operator-=(T scalar) { return *this = *this - scalar; }
		constexpr Vec2& operator*=(T scalar) { return *this = *this * scalar; }
		constexpr Vec2& operator/=(T scalar) { return *this = *this / scalar; }

		/// True when every component compares so: a resolution fits another when
		/// `res <= limit`. This is a partial order; neither `a < b` nor `b <= a`
		/// may hold.
		constexpr bool operator<=(const Vec2& vec) const { return x <= vec.x && y <= vec.y; }
		constexpr bool operator<(const Vec2& vec) const { return x < vec.x && y < vec.y; }
		constexpr bool operator>=(const Vec2& vec) const { return x >= vec.x && y >= vec.y; }
		constexpr bool operator>(const Vec2& vec) const { return x > vec.x && y > vec.y; }

		constexpr Vec2 operator-() const { return Vec2(-x, -y); }

		/// 0 gives `x`, 1 gives `y`; any other index raises an error and gives `x`.
		T operator[](UInt_64 index) const
		{
			if (index > 1)
			{
				NQS_RAISE(ERR, 0, internal::RangeMsg(index, "Vector 2"));
				return x;
			}
			return index ? y : x;
		}

		T& operator[](UInt_64 index)
		{
			if (index > 1)
			{
				NQS_RAISE(ERR, 0, internal::RangeMsg(index, "Vector 2"));
				return x;
			}
			return index ? y : x;
		}

		Vec2 GetAbs() const { return Vec2(Math::Abs(x), Math::Abs(y)); }
		void Abs() { *this = GetAbs(); }

		T GetDot(const Vec2& vec) const { return x * vec.x + y * vec.y; }

		/// The angle between the two directions in radians, in [0, π]; 0 when
		/// either is the zero vector.
		T GetAngle(const Vec2& vec) const { return internal::AngleBetween(*this, vec); }

		/// The part of this vector along `vec`; zero when `vec` is.
		Vec2 GetProjection(const Vec2& vec) const { return internal::Projection(*this, vec); }

		/// The part of this vector at right angles to `vec`.
		Vec2 GetPerpendicular(const Vec2& vec) const { return *this - GetProjection(vec); }

		/// This direction mirrored by the surface of unit normal `normal`:
		/// v − 2(v·n)n.
		Vec2 GetReflection(const Vec2& normal) const { return *this - normal * (2 * GetDot(normal)); }

		T GetMagnitude() const { return internal::Root(GetMagnitude2()); }
		T GetMagnitude2() const { return x * x + y * y; }
		T GetDistance(const Vec2& vec) const { return (*this - vec).GetMagnitude(); }
		T GetDistance2(const Vec2& vec) const { return (*this - vec).GetMagnitude2(); }

		/// The unit vector of this direction; the zero vector stays zero.
		Vec2 GetNorm() const { return internal::Normalised(*this); }

		void Norm() { *this = GetNorm(); }

		/// Every component taken from degrees to radians, and back.
		Vec2 GetRads() const { return Vec2(Math::Rads(x), Math::Rads(y)); }
		void ToRads() { *this = GetRads(); }
		Vec2 GetDegr() const { return Vec2(internal::Degr(x), internal::Degr(y)); }
		void ToDegr() { *this = GetDegr(); }

		/// start + (finish − start) × t; t is not clamped.
		static Vec2 Lerp(const Vec2& start, const Vec2& finish, T t) { return start + (finish - start) * t; }
	};

	using Vec2_f = Vec2<float>;
	using Vec2_d = Vec2<double>;
	using Vec2_u64 = Vec2<UInt_64>;
}
