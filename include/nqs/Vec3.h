#pragma once

#include "nqs/Math.h"
#include "nqs/Raise.h"
#include "nqs/Types.h"
#include "nqs/Vec2.h"
#include "nqs/internal/VecMath.h"

namespace nqs
{
	/// A three-component value: positions, directions, scales and Euler angles.
	/// Plain public components, no heap data. Angles are in radians unless a
	/// name says degrees.
	template<typename T>
	class Vec3
	{
	public:
		T x;
		T y;
		T z;

		/// The zero vector.
		constexpr Vec3()
			: x(0), y(0), z(0)
		{
		}

		constexpr Vec3(T x, T y, T z)
			: x(x), y(y), z(z)
		{
		}

		/// Every component set to `scalar`.
		constexpr explicit Vec3(T scalar)
			: x(scalar), y(scalar), z(scalar)
		{
		}

		/// Exact, component by component.
		constexpr bool operator==(const Vec3& vec) const { return x == vec.x && y == vec.y && z == vec.z; }
		constexpr bool operator!=(const Vec3& vec) const { return !(*this == vec); }

		constexpr Vec3 operator+(const Vec3& vec) const { return Vec3(x + vec.x, y + vec.y, z + vec.z); }
		constexpr Vec3 operator-(const Vec3& vec) const { return Vec3(x - vec.x, y - vec.y, z - vec.z); }
		constexpr Vec3 operator*(const Vec3& vec) const { return Vec3(x * vec.x, y * vec.y, z * vec.z); }
		constexpr Vec3 operator/(const Vec3& vec) const { return Vec3(x / vec.x, y / vec.y, z / vec.z); }
		constexpr Vec3 operator+(T scalar) const { return Vec3(x + scalar, y + scalar, z + scalar); }
		constexpr Vec3 operator-(T scalar) const { return Vec3(x - scalar, y - scalar, z - scalar); }
		constexpr Vec3 operator*(T scalar) const { return Vec3(x * scalar, y * scalar, z * scalar); }
		constexpr Vec3 operator/(T scalar) const { return Vec3(x / scalar, y / scalar, z / scalar); }

		constexpr Vec3& operator+=(const Vec3& vec) { return *this = *this + vec; }
		constexpr Vec3& operator-=(const Vec3& vec) { return *this = *this - vec; }
		constexpr Vec3& operator*=(const Vec3& vec) { return *this = *this * vec; }
		constexpr Vec3& operator/=(const Vec3& vec) { return *this = *this / vec; }
		constexpr Vec3& operator+=(T scalar) { return *this = *this + scalar; }
		constexpr Vec3& operator-=(T scalar) { return *this = *this - scalar; }
		constexpr Vec3& operator*=(T scalar) { return *this = *this * scalar; }
		constexpr Vec3& operator/=(T scalar) { return *this = *this / scalar; }

		/// True when every component compares so (a partial order).
		constexpr bool operator<=(const Vec3& vec) const { return x <= vec.x && y <= vec.y && z <= vec.z; }
		constexpr bool operator<(const Vec3& vec) const { return x < vec.x && y < vec.y && z < vec.z; }
		constexpr bool operator>=(const Vec3& vec) const { return x >= vec.x && y >= vec.y && z >= vec.z; }
		constexpr bool operator>(const Vec3& vec) const { return x > vec.x && y > vec.y && z > vec.z; }

		constexpr Vec3 operator-() const { return Vec3(-x, -y, -z); }

		/// The first two components.
		constexpr operator Vec2<T>() const { return Vec2<T>(x, y); }

		/// 0 gives `x`, 1 `y`, 2 `z`; any other index raises an error and gives `x`.
		T operator[](UInt_64 index) const
		{
			if (index > 2)
			{
				NQS_RAISE(ERR, 0, internal::RangeMsg(index, "Vector 3"));
				return x;
			}
			return index == 2 ? z : index ? y : x;
		}

		T& operator[](UInt_64 index)
		{
			if (index > 2)
			{
				NQS_RAISE(ERR, 0, internal::RangeMsg(index, "Vector 3"));
				return x;
			}
			return index == 2 ? z : index ? y : x;
		}

		Vec3 GetAbs() const { return Vec3(Math::Abs(x), Math::Abs(y), Math::Abs(z)); }
		void Abs() { *this = GetAbs(); }

		T GetDot(const Vec3& vec) const { return x * vec.x + y * vec.y + z * vec.z; }

		/// Right-handed: x × y = z.
		Vec3 GetCross(const Vec3& vec) const
		{
			return Vec3(y * vec.z - z * vec.y, z * vec.x - x * vec.z, x * vec.y - y * vec.x);
		}

		/// The angle between the two directions in radians, in [0, π]; 0 when
		/// either is the zero vector.
		T GetAngle(const Vec3& vec) const { return internal::AngleBetween(*this, vec); }

		/// The part of this vector along `vec`; zero when `vec` is.
		Vec3 GetProjection(const Vec3& vec) const { return internal::Projection(*this, vec); }

		/// The part of this vector at right angles to `vec`.
		Vec3 GetPerpendicular(const Vec3& vec) const { return *this - GetProjection(vec); }

		/// This direction mirrored by the surface of unit normal `normal`: v − 2(v·n)n.
		Vec3 GetReflection(const Vec3& normal) const { return *this - normal * (2 * GetDot(normal)); }

		/// The same with a two-component operand, taken as lying in the z = 0 plane.
		T GetAngle(const Vec2<T>& vec) const { return GetAngle(Flat(vec)); }
		Vec3 GetProjection(const Vec2<T>& vec) const { return GetProjection(Flat(vec)); }
		Vec3 GetPerpendicular(const Vec2<T>& vec) const { return GetPerpendicular(Flat(vec)); }
		Vec3 GetReflection(const Vec2<T>& normal) const { return GetReflection(Flat(normal)); }

		T GetMagnitude() const { return internal::Root(GetMagnitude2()); }
		T GetMagnitude2() const { return x * x + y * y + z * z; }
		T GetDistance(const Vec3& vec) const { return (*this - vec).GetMagnitude(); }
		T GetDistance2(const Vec3& vec) const { return (*this - vec).GetMagnitude2(); }

		/// The unit vector of this direction; the zero vector stays zero.
		Vec3 GetNorm() const { return internal::Normalised(*this); }

		void Norm() { *this = GetNorm(); }

		/// Every component taken from degrees to radians, and back.
		Vec3 GetRads() const { return Vec3(Math::Rads(x), Math::Rads(y), Math::Rads(z)); }
		void ToRads() { *this = GetRads(); }
		Vec3 GetDegr() const { return Vec3(internal::Degr(x), internal::Degr(y), internal::Degr(z)); }
		void ToDegr() { *this = GetDegr(); }

		/// start + (finish − start) × t; t is not clamped.
		static Vec3 Lerp(const Vec3& start, const Vec3& finish, T t) { return start + (finish - start) * t; }

	private:
		static Vec3 Flat(const Vec2<T>& vec) { return Vec3(vec.x, vec.y, 0); }
	};

	using Vec3_f = Vec3<float>;
	using Vec3_d = Vec3<double>;
}
