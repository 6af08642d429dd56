#pragma once

#include "nqs/Mat4.h"
#include "nqs/Math.h"
#include "nqs/Raise.h"
#include "nqs/Types.h"
#include "nqs/Vec3.h"
#include "nqs/internal/VecMath.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace nqs
{
	/// A quaternion w + xi + yj + zk, the scalar part stored (and serialised)
	/// first. Plain public components, no heap data. Products are Hamilton's;
	/// rotations follow the matrices' builders: angles in degrees, and
	/// `q * v` turns v as `Mat4::Rotate` does for the same Euler angles.
	/// `ToMatrix` holds that rotation with rows and columns exchanged (its
	/// transpose), as models store it.
	template<typename T>
	class Quat
	{
	public:
		/// The scalar part, then the vector part; this order in memory and in a
		/// serializer.
		///@{
		T w;
		T x;
		T y;
		T z;
		///@}

		/// All four components 0 (not the identity, which is Quat(1, 0, 0, 0)).
		constexpr Quat()
			: w(0), x(0), y(0), z(0)
		{
		}

		/// The components as given, scalar part first.
		constexpr Quat(T w, T x, T y, T z)
			: w(w), x(x), y(y), z(z)
		{
		}

		/// The rotation by Euler angles in degrees: `pitch` about x, then `roll`
		/// about z, then `yaw` about y, as `Mat4::Rotate(Vec3(pitch, yaw, roll))`.
		Quat(T pitch, T yaw, T roll)
			: Quat(Axis(Vec3<T>(0, 1, 0), yaw) * Axis(Vec3<T>(0, 0, 1), roll) * Axis(Vec3<T>(1, 0, 0), pitch))
		{
		}

		/// The same with the angles (pitch, yaw, roll) as x, y and z.
		explicit Quat(const Vec3<T>& euler)
			: Quat(euler.x, euler.y, euler.z)
		{
		}

		/// The rotation by `angle` degrees about `axis` (made unit length first).
		Quat(const Vec3<T>& axis, T angle)
			: Quat(Axis(axis.GetNorm(), angle))
		{
		}

		/// The rotation `ToMatrix` would give `mat`.
		explicit Quat(const Mat4<T>& mat)
			: Quat()
		{
			ToQuaternion(mat);
		}

		/// The real number `scalar`: w = scalar, x = y = z = 0.
		constexpr explicit Quat(T scalar)
			: w(scalar), x(0), y(0), z(0)
		{
		}

		/// Copies the four components.
		///@{
		constexpr Quat(const Quat& quat) = default;
		constexpr Quat& operator=(const Quat& quat) = default;
		///@}

		/// Becomes the rotation of `mat`, as `ToQuaternion`.
		Quat& operator=(const Mat4<T>& mat)
		{
			ToQuaternion(mat);
			return *this;
		}

		/// Component by component: the sum, the negation, the difference and
		/// the product with a scalar.
		///@{
		constexpr Quat operator+(const Quat& quat) const { return Quat(w + quat.w, x + quat.x, y + quat.y, z + quat.z); }
		constexpr Quat operator-() const { return Quat(-w, -x, -y, -z); }
		constexpr Quat operator-(const Quat& quat) const { return Quat(w - quat.w, x - quat.x, y - quat.y, z - quat.z); }
		constexpr Quat operator*(T scalar) const { return Quat(w * scalar, x * scalar, y * scalar, z * scalar); }
		///@}

		/// The Hamilton product: this rotation applied after `quat`'s.
		constexpr Quat operator*(const Quat& quat) const
		{
			return Quat(w * quat.w - x * quat.x - y * quat.y - z * quat.z,
				w * quat.x + x * quat.w + y * quat.z - z * quat.y,
				w * quat.y - x * quat.z + y * quat.w + z * quat.x,
				w * quat.z + x * quat.y - y * quat.x + z * quat.w);
		}

		/// `vec` turned by this unit quaternion, q·v·q*.
		Vec3<T> operator*(const Vec3<T>& vec) const
		{
			Vec3<T> axis(x, y, z);
			Vec3<T> twice = axis.GetCross(vec) * (T)2;
			return vec + twice * w + axis.GetCross(twice);
		}

		/// This quaternion to the real power `exponent`: |q|^e (cos eθ + n sin eθ)
		/// with q = |q| (cos θ + n sin θ). For a unit quaternion, `exponent`
		/// times its rotation.
		Quat operator^(T exponent) const
		{
			T magnitude = internal::Root(Dot(*this));
			if (magnitude == 0)
				return exponent == 0 ? Quat((T)1) : Quat();
			T angle = internal::AngleOfCos(w / magnitude) * exponent;
			T scale = Math::Pow(magnitude, exponent);
			T vecLength = internal::Root(x * x + y * y + z * z);
			T cos = Math::Cos(angle, Precision());
			if (vecLength == 0)
				return Quat(scale * cos, 0, 0, 0);
			T along = scale * Math::Sin(angle, Precision()) / vecLength;
			return Quat(scale * cos, x * along, y * along, z * along);
		}

		/// Exact, component by component (q and −q, the same rotation, differ).
		///@{
		constexpr bool operator==(const Quat& quat) const { return w == quat.w && x == quat.x && y == quat.y && z == quat.z; }
		constexpr bool operator!=(const Quat& quat) const { return !(*this == quat); }
		///@}

		/// 0 to 3 give `w`, `x`, `y`, `z`; any other index raises an error record
		/// ("Index of, "4" is out of range for a Quaternion.") and gives `w`.
		///@{
		T operator[](UInt_64 index) const
		{
			if (index > 3)
			{
				NQS_RAISE(ERR, 0, internal::RangeMsg(index, "Quaternion"));
				return w;
			}
			return index == 3 ? z : index == 2 ? y : index ? x : w;
		}

		T& operator[](UInt_64 index)
		{
			if (index > 3)
			{
				NQS_RAISE(ERR, 0, internal::RangeMsg(index, "Quaternion"));
				return w;
			}
			return index == 3 ? z : index == 2 ? y : index ? x : w;
		}
		///@}

		/// The unit axis and the angle in degrees, in [0, 360], of this rotation
		/// (normalised first). Without a rotation (or for the zero quaternion)
		/// the axis is x and the angle 0. Either pointer may be null.
		void ToAxisAngle(Vec3<T>* axis, T* angle) const
		{
			T magnitude = internal::Root(Dot(*this));
			T cosHalf = magnitude == 0 ? (T)1 : w / magnitude;
			T sinHalf = internal::Root(Math::Max((T)0, 1 - cosHalf * cosHalf));
			if (angle)
				*angle = internal::Degr(2 * internal::AngleOfCos(cosHalf));
			if (axis)
				*axis = sinHalf <= Precision() ? Vec3<T>(1, 0, 0) : Vec3<T>(x, y, z) / (magnitude * sinHalf);
		}

		/// Takes the rotation that `ToMatrix` would have given `mat` (the upper
		/// 3 × 3 block, which should be a rotation).
		void ToQuaternion(const Mat4<T>& mat)
		{
			const T* m = mat.data;
			T trace = m[0] + m[5] + m[10];
			if (trace > 0)
			{
				T s = Math::Sqrt(trace + 1) * 2;
				*this = Quat(s / 4, (m[9] - m[6]) / s, (m[2] - m[8]) / s, (m[4] - m[1]) / s);
			}
			else if (m[0] > m[5] && m[0] > m[10])
			{
				T s = Math::Sqrt(1 + m[0] - m[5] - m[10]) * 2;
				*this = Quat((m[9] - m[6]) / s, s / 4, (m[4] + m[1]) / s, (m[2] + m[8]) / s);
			}
			else if (m[5] > m[10])
			{
				T s = Math::Sqrt(1 + m[5] - m[0] - m[10]) * 2;
				*this = Quat((m[2] - m[8]) / s, (m[4] + m[1]) / s, s / 4, (m[9] + m[6]) / s);
			}
			else
			{
				T s = Math::Sqrt(1 + m[10] - m[0] - m[5]) * 2;
				*this = Quat((m[4] - m[1]) / s, (m[2] + m[8]) / s, (m[9] + m[6]) / s, s / 4);
			}
		}

		/// The rotation matrix, built from the components as they are (not
		/// normalised first).
		Mat4<T> ToMatrix() const
		{
			T x2 = x + x, y2 = y + y, z2 = z + z;
			T x2w = w * x2, y2w = w * y2, z2w = w * z2;
			T x2x = x * x2, y2x = x * y2, z2x = x * z2;
			T y2y = y * y2, z2y = y * z2, z2z = z * z2;

			Mat4<T> result;
			T* d = result.data;
			d[0] = 1 - (y2y + z2z);
			d[1] = y2x - z2w;
			d[2] = z2x + y2w;
			d[4] = y2x + z2w;
			d[5] = 1 - (x2x + z2z);
			d[6] = z2y - x2w;
			d[8] = z2x - y2w;
			d[9] = z2y + x2w;
			d[10] = 1 - (x2x + y2y);
			d[15] = 1;
			return result;
		}

		/// √(w² + x² + y² + z²), each square taken with `Math::Pow` and the root
		/// with the Newton iteration.
		T GetMagnitude() const
		{
			return Math::Sqrt<T>(Math::Pow(w, 2) + Math::Pow(x, 2) + Math::Pow(y, 2) + Math::Pow(z, 2));
		}

		/// Each component divided by `GetMagnitude()`, as a copy or in place; the
		/// zero quaternion stays zero, rather than becoming NaN.
		///@{
		Quat GetNormalized() const
		{
			T magnitude = GetMagnitude();
			if (magnitude == 0)
				return *this;
			return Quat(w / magnitude, x / magnitude, y / magnitude, z / magnitude);
		}

		void Normalize() { *this = GetNormalized(); }
		///@}

		/// The sum of the four products of components: the squared magnitude
		/// with itself, the cosine of half the angle between two unit rotations.
		constexpr T Dot(const Quat& quat) const { return w * quat.w + x * quat.x + y * quat.y + z * quat.z; }

		/// w − xi − yj − zk, as a copy or in place: the inverse rotation of a unit
		/// quaternion.
		///@{
		constexpr Quat GetConjugate() const { return Quat(w, -x, -y, -z); }
		constexpr void Conjugate() { *this = GetConjugate(); }
		///@}

		/// The conjugate over the squared magnitude, as a copy or in place; the
		/// zero quaternion stays zero.
		///@{
		Quat GetInverse() const
		{
			T magnitude2 = Dot(*this);
			if (magnitude2 == 0)
				return *this;
			return GetConjugate() * (1 / magnitude2);
		}

		void Inverse() { *this = GetInverse(); }
		///@}

		/// Spherical interpolation from `start` (t = 0) to `finish` (t = 1). No
		/// shortest-path correction is made and the result is not renormalised;
		/// when |start · finish| ≥ 1 the result is `start`.
		static Quat Slerp(const Quat& start, const Quat& finish, T t)
		{
			T cosHalfTheta = start.Dot(finish);
			if (Math::Abs(cosHalfTheta) >= 1)
				return start;
			// Past a right angle the ratios grow as 1 / sin, up to a thousand,
			// and the two products nearly cancel: a type's own rounding of the
			// ratios would then be a thousand times its epsilon in the result.
			// Worked one type wider, through the C library's arc cosine and sine
			// (each within an ulp of the wider type), the result is the textbook
			// formula's rounded to T. The library's series would be as accurate
			// only through many terms, at ten times the cost.
			using W = Wider;
			W cosine = cosHalfTheta;
			W halfTheta = std::acos(cosine);
			// (1 − c)(1 + c) is 1 − c² without the rounding of c² near c = ±1.
			W sinHalfTheta = std::sqrt((1 - cosine) * (1 + cosine));
			if (sinHalfTheta < (W)0.001)
				return Quat(start.w * (T)0.5 + finish.w * (T)0.5, start.x * (T)0.5 + finish.x * (T)0.5,
					start.y * (T)0.5 + finish.y * (T)0.5, start.z * (T)0.5 + finish.z * (T)0.5);
			W ratioA = std::sin((1 - (W)t) * halfTheta) / sinHalfTheta;
			W ratioB = std::sin((W)t * halfTheta) / sinHalfTheta;
			return Quat((T)(start.w * ratioA + finish.w * ratioB), (T)(start.x * ratioA + finish.x * ratioB),
				(T)(start.y * ratioA + finish.y * ratioB), (T)(start.z * ratioA + finish.z * ratioB));
		}

	private:
		// The type Slerp works in: double for float, long double for double.
		using Wider = std::conditional_t<(sizeof(T) < sizeof(double)), double, long double>;

		// The builders and the power want full accuracy from the series, not the
		// 0.001 the matrix builders use.
		static constexpr T Precision() { return std::numeric_limits<T>::epsilon(); }

		// The rotation by `degrees` about the unit vector `axis`.
		static Quat Axis(const Vec3<T>& axis, T degrees)
		{
			T half = Math::Rads(degrees) / 2;
			T sin = Math::Sin(half, Precision());
			return Quat(Math::Cos(half, Precision()), axis.x * sin, axis.y * sin, axis.z * sin);
		}
	};

	/// The quaternions of float and double components.
	///@{
	using Quat_f = Quat<float>;
	using Quat_d = Quat<double>;
	///@}
}
