#pragma once

#include "nqs/Mat2.h"
#include "nqs/Math.h"
#include "nqs/Types.h"
#include "nqs/Vec3.h"
#include "nqs/internal/MatOps.h"

namespace nqs
{
	/// A 3 × 3 matrix of `T`, stored column by column: row r, column c is
	/// `data[c * 3 + r]`. Holds nothing but its elements. Every formula works
	/// by storage index in a fixed order, so results repeat to the last bit.
	/// Rotation builders take degrees.
	template<typename T>
	class Mat3
	{
	public:
		T data[9];

		/// The zero matrix (not the identity).
		constexpr Mat3()
			: data{}
		{
		}

		operator const T*() const { return data; }
		operator T*() { return data; }

		/// The upper-left 2 × 2 block: elements 0, 1, 3 and 4.
		operator Mat2<T>() const
		{
			Mat2<T> result;
			for (UInt_8 i = 0; i < 4; ++i)
				result.data[i] = data[(i / 2) * 3 + i % 2];
			return result;
		}

		/// Element by element with `Math::ComCmp`.
		bool operator==(const Mat3& mat) const { return internal::Equal<3>(data, mat.data); }
		bool operator!=(const Mat3& mat) const { return !(*this == mat); }

		/// The column vector M·v.
		Vec3<T> operator*(const Vec3<T>& vec) const
		{
			T in[3] = {vec.x, vec.y, vec.z};
			T out[3];
			internal::Apply<3>(out, data, in);
			return Vec3<T>(out[0], out[1], out[2]);
		}

		Mat3 operator*(T scalar) const
		{
			Mat3 result;
			internal::Scale<3>(result.data, data, scalar);
			return result;
		}

		Mat3& operator*=(T scalar) { return *this = *this * scalar; }

		/// this · mat: element c·3 + r is the sum over k of this[k·3 + r] × mat[c·3 + k], k in order.
		Mat3 operator*(const Mat3& mat) const
		{
			Mat3 result;
			internal::Product<3>(result.data, data, mat.data);
			return result;
		}

		Mat3& operator*=(const Mat3& mat) { return *this = *this * mat; }

		/// The elements whose index i has i div 3 ≠ `row` and i mod 3 ≠ `column`,
		/// in increasing order: read column by column, `row` names the column
		/// removed and `column` the row removed.
		Mat2<T> Cut(UInt_8 row, UInt_8 column) const
		{
			Mat2<T> result;
			internal::Cut<3>(result.data, data, row, column);
			return result;
		}

		Mat3 GetTranspose() const
		{
			Mat3 result;
			internal::Transpose<3>(result.data, data);
			return result;
		}

		void Transpose() { *this = GetTranspose(); }

		/// Minor i is the determinant of Cut(i div 3, i mod 3).
		Mat3 GetMinor() const
		{
			Mat3 result;
			for (UInt_8 i = 0; i < 9; ++i)
				result.data[i] = Cut(i / 3, i % 3).GetDeterminant();
			return result;
		}

		void Minor() { *this = GetMinor(); }

		Mat3 GetCofactor() const
		{
			Mat3 minors = GetMinor();
			Mat3 result;
			internal::Cofactor<3>(result.data, minors.data);
			return result;
		}

		void Cofactor() { *this = GetCofactor(); }

		/// The expansion along the first column: the sum over k of data[k] × cofactor k.
		T GetDeterminant() const
		{
			T cofactors[3];
			for (UInt_8 k = 0; k < 3; ++k)
			{
				T minor = Cut(0, k).GetDeterminant();
				cofactors[k] = k % 2 ? -minor : minor;
			}
			return internal::Expand<3>(data, cofactors);
		}

		Mat3 GetAdjugate() const { return GetCofactor().GetTranspose(); }
		void Adjugate() { *this = GetAdjugate(); }

		/// The adjugate times 1 / determinant; the zero matrix when the
		/// determinant compares equal to 0.
		Mat3 GetInverse() const
		{
			Mat3 cofactors = GetCofactor();
			T det = internal::Expand<3>(data, cofactors.data);
			if (Math::ComCmp(det, (T)0))
				return Mat3();
			return cofactors.GetTranspose() * (1 / det);
		}

		/// As `GetInverse`, but a singular matrix is left unchanged.
		void Inverse()
		{
			if (!Math::ComCmp(GetDeterminant(), (T)0))
				*this = GetInverse();
		}

		static Mat3 Identity()
		{
			Mat3 result;
			result.data[0] = 1;
			result.data[4] = 1;
			result.data[8] = 1;
			return result;
		}

		static Mat3 Scale(const Vec3<T>& scale)
		{
			Mat3 result;
			result.data[0] = scale.x;
			result.data[4] = scale.y;
			result.data[8] = scale.z;
			return result;
		}

		/// About x, by `angle` degrees.
		static Mat3 PitchRotate(T angle)
		{
			T cos, sin;
			internal::CosSin(angle, &cos, &sin);
			Mat3 result;
			result.data[0] = 1;
			result.data[4] = cos;
			result.data[5] = sin;
			result.data[7] = -sin;
			result.data[8] = cos;
			return result;
		}

		/// About y, by `angle` degrees.
		static Mat3 YawRotate(T angle)
		{
			T cos, sin;
			internal::CosSin(angle, &cos, &sin);
			Mat3 result;
			result.data[0] = cos;
			result.data[2] = -sin;
			result.data[4] = 1;
			result.data[6] = sin;
			result.data[8] = cos;
			return result;
		}

		/// About z, by `angle` degrees.
		static Mat3 RollRotate(T angle)
		{
			T cos, sin;
			internal::CosSin(angle, &cos, &sin);
			Mat3 result;
			result.data[0] = cos;
			result.data[1] = sin;
			result.data[3] = -sin;
			result.data[4] = cos;
			result.data[8] = 1;
			return result;
		}

		/// Yaw(y) · Roll(z) · Pitch(x): a column vector is pitched, then rolled, then yawed.
		static Mat3 Rotate(const Vec3<T>& vec) { return YawRotate(vec.y) * RollRotate(vec.z) * PitchRotate(vec.x); }
	};

	using Mat3_f = Mat3<float>;
	using Mat3_d = Mat3<double>;
}
