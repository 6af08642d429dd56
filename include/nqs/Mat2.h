#pragma once

#include "nqs/Math.h"
#include "nqs/Types.h"
#include "nqs/Vec2.h"
#include "nqs/internal/MatOps.h"

namespace nqs
{
	/// A 2 × 2 matrix of `T`, stored column by column: row r, column c is
	/// `data[c * 2 + r]`. Holds nothing but its elements. Every formula works
	/// by storage index in a fixed order, so results repeat to the last bit.
	template<typename T>
	class Mat2
	{
	public:
		T data[4];

		/// The zero matrix (not the identity).
		constexpr Mat2()
			: data{}
		{
		}

		operator const T*() const { return data; }
		operator T*() { return data; }

		/// Element by element with `Math::ComCmp`.
		bool operator==(const Mat2& mat) const { return internal::Equal<2>(data, mat.data); }

		bool operator!=(const Mat2& mat) const { return !(*this == mat); }

		/// The column vector M·v.
		Vec2<T> operator*(const Vec2<T>& vec) const
		{
			T in[2] = {vec.x, vec.y};
			T out[2];
			internal::Apply<2>(out, data, in);
			return Vec2<T>(out[0], out[1]);
		}

		Mat2 operator*(T scalar) const
		{
			Mat2 result;
			internal::Scale<2>(result.data, data, scalar);
			return result;
		}

		Mat2& operator*=(T scalar) { return *this = *this * scalar; }

		/// this · mat: element c·2 + r is the sum over k of this[k·2 + r] × mat[c·2 + k], k in order.
		Mat2 operator*(const Mat2& mat) const
		{
			Mat2 result;
			internal::Product<2>(result.data, data, mat.data);
			return result;
		}

		Mat2& operator*=(const Mat2& mat) { return *this = *this * mat; }

		Mat2 GetTranspose() const
		{
			Mat2 result;
			internal::Transpose<2>(result.data, data);
			return result;
		}

		void Transpose() { *this = GetTranspose(); }

		/// Minor i is element 3 − i.
		Mat2 GetMinor() const
		{
			Mat2 result;
			for (UInt_8 i = 0; i < 4; ++i)
				result.data[i] = data[3 - i];
			return result;
		}

		void Minor() { *this = GetMinor(); }

		/// Minor i with the sign (−1)^(i div 2 + i mod 2).
		Mat2 GetCofactor() const
		{
			Mat2 minors = GetMinor();
			Mat2 result;
			internal::Cofactor<2>(result.data, minors.data);
			return result;
		}

		void Cofactor() { *this = GetCofactor(); }

		T GetDeterminant() const { return data[0] * data[3] - data[2] * data[1]; }

		Mat2 GetAdjugate() const { return GetCofactor().GetTranspose(); }
		void Adjugate() { *this = GetAdjugate(); }

		/// The adjugate times 1 / determinant; the zero matrix when the
		/// determinant compares equal to 0.
		Mat2 GetInverse() const
		{
			T det = GetDeterminant();
			if (Math::ComCmp(det, (T)0))
				return Mat2();
			return GetAdjugate() * (1 / det);
		}

		/// As `GetInverse`, but a singular matrix is left unchanged.
		void Inverse()
		{
			if (!Math::ComCmp(GetDeterminant(), (T)0))
				*this = GetInverse();
		}

		static Mat2 Identity()
		{
			Mat2 result;
			result.data[0] = 1;
			result.data[3] = 1;
			return result;
		}
	};

	using Mat2_f = Mat2<float>;
	using Mat2_d = Mat2<double>;
}
