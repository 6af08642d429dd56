#pragma once

#include "nqs/Mat3.h"
#include "nqs/Math.h"
#include "nqs/Types.h"
#include "nqs/Vec3.h"
#include "nqs/Vec4.h"
#include "nqs/internal/MatOps.h"

#include <type_traits>
#include <utility>
#include <xmmintrin.h>

namespace nqs
{
	/// A 4 × 4 matrix of `T`, stored column by column: row r, column c is
	/// `data[c * 4 + r]`, and files hold it in that order. Holds nothing but
	/// its elements. Every formula works by storage index in a fixed order, so
	/// results repeat to the last bit; the SSE forms of the float products add
	/// their products in the same order as the scalar ones. Rotation builders
	/// take degrees.
	template<typename T>
	class Mat4
	{
	public:
		T data[16];

		/// The zero matrix (not the identity).
		constexpr Mat4()
			: data{}
		{
		}

		/// The 16 elements at `data`, in storage order.
		explicit Mat4(const T* data)
		{
			for (UInt_8 i = 0; i < 16; ++i)
				this->data[i] = data[i];
		}

		operator const T*() const { return data; }
		operator T*() { return data; }

		/// Element by element with `Math::ComCmp`.
		bool operator==(const Mat4& mat) const { return internal::Equal<4>(data, mat.data); }
		bool operator!=(const Mat4& mat) const { return !(*this == mat); }

		/// The column vector M·v: component r is the sum over c of data[c·4 + r] × v[c], c in order.
		Vec4<T> operator*(const Vec4<T>& vec) const
		{
			T out[4];
			if constexpr (std::is_same_v<T, float>)
			{
				__m128 sum = _mm_mul_ps(_mm_loadu_ps(data), _mm_set1_ps(vec.x));
				sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(data + 4), _mm_set1_ps(vec.y)));
				sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(data + 8), _mm_set1_ps(vec.z)));
				sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(data + 12), _mm_set1_ps(vec.w)));
				_mm_storeu_ps(out, sum);
			}
			else
			{
				T in[4] = {vec.x, vec.y, vec.z, vec.w};
				internal::Apply<4>(out, data, in);
			}
			return Vec4<T>(out[0], out[1], out[2], out[3]);
		}

		Mat4 operator*(T scalar) const
		{
			Mat4 result;
			internal::Scale<4>(result.data, data, scalar);
			return result;
		}

		Mat4& operator*=(T scalar) { return *this = *this * scalar; }

		/// this · mat: element c·4 + r is the sum over k of this[k·4 + r] × mat[c·4 + k], k in order.
		Mat4 operator*(const Mat4& mat) const
		{
			Mat4 result;
			if constexpr (std::is_same_v<T, float>)
			{
				__m128 col0 = _mm_loadu_ps(data);
				__m128 col1 = _mm_loadu_ps(data + 4);
				__m128 col2 = _mm_loadu_ps(data + 8);
				__m128 col3 = _mm_loadu_ps(data + 12);
				for (UInt_8 c = 0; c < 4; ++c)
				{
					const float* m = mat.data + c * 4;
					__m128 sum = _mm_mul_ps(col0, _mm_set1_ps(m[0]));
					sum = _mm_add_ps(sum, _mm_mul_ps(col1, _mm_set1_ps(m[1])));
					sum = _mm_add_ps(sum, _mm_mul_ps(col2, _mm_set1_ps(m[2])));
					sum = _mm_add_ps(sum, _mm_mul_ps(col3, _mm_set1_ps(m[3])));
					_mm_storeu_ps(result.data + c * 4, sum);
				}
			}
			else
				internal::Product<4>(result.data, data, mat.data);
			return result;
		}

		Mat4& operator*=(const Mat4& mat) { return *this = *this * mat; }

		/// The elements whose index i has i div 4 ≠ `row` and i mod 4 ≠ `column`,
		/// in increasing order: read column by column, `row` names the column
		/// removed and `column` the row removed.
		Mat3<T> Cut(UInt_8 row, UInt_8 column) const
		{
			Mat3<T> result;
			internal::Cut<4>(result.data, data, row, column);
			return result;
		}

		/// The first three elements of rows 0, 1 and 2.
		Vec3<T> GetRight() const { return Vec3<T>(data[0], data[4], data[8]); }
		Vec3<T> GetUp() const { return Vec3<T>(data[1], data[5], data[9]); }
		Vec3<T> GetForward() const { return Vec3<T>(data[2], data[6], data[10]); }

		Mat4 GetTranspose() const
		{
			Mat4 result;
			internal::Transpose<4>(result.data, data);
			return result;
		}

		void Transpose() { *this = GetTranspose(); }

		/// Minor i is the determinant of Cut(i div 4, i mod 4).
		Mat4 GetMinor() const
		{
			Mat4 result;
			Minors(result.data);
			return result;
		}

		void Minor() { *this = GetMinor(); }

		Mat4 GetCofactor() const
		{
			Mat4 minors = GetMinor();
			Mat4 result;
			internal::Cofactor<4>(result.data, minors.data);
			return result;
		}

		void Cofactor() { *this = GetCofactor(); }

		/// The expansion along the first column: the sum over k of data[k] × cofactor k.
		T GetDeterminant() const
		{
			return internal::Expand<4>(data, GetCofactor().data);
		}

		Mat4 GetAdjugate() const { return GetCofactor().GetTranspose(); }
		void Adjugate() { *this = GetAdjugate(); }

		/// The adjugate times 1 / determinant; the zero matrix when the
		/// determinant compares equal to 0.
		Mat4 GetInverse() const
		{
			if constexpr (std::is_same_v<T, float>)
				return InverseSse();
			T minors[16];
			Minors(minors);
			T cofactors[16];
			internal::Cofactor<4>(cofactors, minors);
			T det = internal::Expand<4>(data, cofactors);
			if (Math::ComCmp(det, (T)0))
				return Mat4();
			T scale = 1 / det;
			Mat4 result;
			for (UInt_8 i = 0; i < 16; ++i)
				result.data[i] = cofactors[(i % 4) * 4 + i / 4] * scale;
			return result;
		}

		/// As `GetInverse`, but a singular matrix is left unchanged.
		void Inverse()
		{
			if (!Math::ComCmp(GetDeterminant(), (T)0))
				*this = GetInverse();
		}

		static Mat4 Identity()
		{
			Mat4 result;
			result.data[0] = 1;
			result.data[5] = 1;
			result.data[10] = 1;
			result.data[15] = 1;
			return result;
		}

		static Mat4 Scale(const Vec3<T>& scale) { return Embed(Mat3<T>::Scale(scale)); }

		static Mat4 Translate(const Vec3<T>& pos)
		{
			Mat4 result = Identity();
			result.data[12] = pos.x;
			result.data[13] = pos.y;
			result.data[14] = pos.z;
			return result;
		}

		/// About x, y and z, by `angle` degrees: the 3 × 3 rotation in the
		/// upper-left block, 1 at index 15.
		static Mat4 PitchRotate(T angle) { return Embed(Mat3<T>::PitchRotate(angle)); }
		static Mat4 YawRotate(T angle) { return Embed(Mat3<T>::YawRotate(angle)); }
		static Mat4 RollRotate(T angle) { return Embed(Mat3<T>::RollRotate(angle)); }

		/// Yaw(y) · Roll(z) · Pitch(x): a column vector is pitched, then rolled, then yawed.
		static Mat4 Rotate(const Vec3<T>& vec) { return YawRotate(vec.y) * RollRotate(vec.z) * PitchRotate(vec.x); }

		/// Left-handed perspective, `fov` the vertical field of view in degrees:
		/// after division by w (the view-space z), depth runs from 0 at `zNear`
		/// to 1 at `zFar`, and y is negated.
		static Mat4 LH_Perspective(T fov, T aspect, T zNear, T zFar)
		{
			Mat4 result = Frustum(fov, aspect);
			result.data[10] = zFar / (zFar - zNear);
			result.data[11] = 1;
			result.data[14] = -(zFar * zNear) / (zFar - zNear);
			return result;
		}

		/// Right-handed perspective: the camera looks down −z, so w takes −z
		/// (index 11 is −1) and the depth terms change sign to keep depth running
		/// from 0 at `zNear` to 1 at `zFar`; y is negated as in the left-handed form.
		static Mat4 RH_Perspective(T fov, T aspect, T zNear, T zFar)
		{
			Mat4 result = Frustum(fov, aspect);
			result.data[10] = zFar / (zNear - zFar);
			result.data[11] = -1;
			result.data[14] = (zFar * zNear) / (zNear - zFar);
			return result;
		}

		/// x from −1 at `left` to 1 at `right`, y from −1 at `top` to 1 at
		/// `bottom`, depth from 0 at `zNear` to 1 at `zFar`.
		static Mat4 LH_Orthographic(T left, T right, T top, T bottom, T zNear, T zFar)
		{
			Mat4 result;
			result.data[0] = 2 / (right - left);
			result.data[5] = 2 / (bottom - top);
			result.data[10] = 1 / (zFar - zNear);
			result.data[12] = -(right + left) / (right - left);
			result.data[13] = -(bottom + top) / (bottom - top);
			result.data[14] = -zNear / (zFar - zNear);
			result.data[15] = 1;
			return result;
		}

	private:
		// GetInverse for float, four cofactors to an instruction. Lane C of
		// vector R holds cofactor C·4 + R, which is element R·4 + C of the
		// adjugate: each vector is a column of the result. Every lane repeats
		// the operations of `Minors`, `internal::Cofactor` and the scaling in
		// their order, so the result is the scalar one to the last bit.
		Mat4 InverseSse() const
		{
			__m128 rows[4] = {_mm_loadu_ps(data), _mm_loadu_ps(data + 4), _mm_loadu_ps(data + 8), _mm_loadu_ps(data + 12)};
			_MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
			// Per row r, over the removed column C: the first column left (1, 0, 0, 0)
			// and the pair after it, (2, 3), (2, 3), (1, 3), (1, 2).
			__m128 first[4], pairA[4], pairB[4];
			for (UInt_8 r = 0; r < 4; ++r)
			{
				first[r] = _mm_shuffle_ps(rows[r], rows[r], _MM_SHUFFLE(0, 0, 0, 1));
				pairA[r] = _mm_shuffle_ps(rows[r], rows[r], _MM_SHUFFLE(1, 1, 2, 2));
				pairB[r] = _mm_shuffle_ps(rows[r], rows[r], _MM_SHUFFLE(2, 3, 3, 3));
			}
			__m128 pairs[6];
			for (UInt_8 q = 0; q < 6; ++q)
			{
				UInt_8 r = ROW_PAIRS[q][0], s = ROW_PAIRS[q][1];
				pairs[q] = _mm_sub_ps(_mm_mul_ps(pairA[r], pairB[s]), _mm_mul_ps(pairB[r], pairA[s]));
			}
			const __m128 evenSigns = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
			const __m128 oddSigns = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f);
			__m128 cofactors[4];
			for (UInt_8 R = 0; R < 4; ++R)
			{
				const UInt_8* rowsLeft = ROWS[R];
				const UInt_8* rowPair = ROW_PAIR[R];
				__m128 minor = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(first[rowsLeft[0]], pairs[rowPair[0]]),
											  _mm_mul_ps(first[rowsLeft[1]], pairs[rowPair[1]])),
					_mm_mul_ps(first[rowsLeft[2]], pairs[rowPair[2]]));
				cofactors[R] = _mm_xor_ps(minor, R % 2 ? oddSigns : evenSigns);
			}
			float det = data[0] * _mm_cvtss_f32(cofactors[0]);
			for (UInt_8 k = 1; k < 4; ++k)
				det += data[k] * _mm_cvtss_f32(cofactors[k]);
			if (Math::ComCmp(det, 0.0f))
				return Mat4();
			__m128 scale = _mm_set1_ps(1 / det);
			Mat4 result;
			for (UInt_8 c = 0; c < 4; ++c)
				_mm_storeu_ps(result.data + c * 4, _mm_mul_ps(cofactors[c], scale));
			return result;
		}

		// What both perspectives share: x scaled by the field of view and the
		// aspect, y by the field of view and negated.
		static Mat4 Frustum(T fov, T aspect)
		{
			T t = Math::Tan(Math::Rads(fov) / 2, (T)0.001);
			Mat4 result;
			result.data[0] = 1 / (aspect * t);
			result.data[5] = -1 / t;
			return result;
		}

		// `mat` as the upper-left block of a matrix whose last row and column
		// are those of the identity.
		static Mat4 Embed(const Mat3<T>& mat)
		{
			Mat4 result;
			for (UInt_8 c = 0; c < 3; ++c)
				for (UInt_8 r = 0; r < 3; ++r)
					result.data[c * 4 + r] = mat.data[c * 3 + r];
			result.data[15] = 1;
			return result;
		}

		// All sixteen minors, each exactly the determinant `Cut(i / 4, i % 4)`
		// gives: that 3 × 3 determinant expands along its first column into
		// three 2 × 2 determinants of the columns after it, and only 18
		// distinct 2 × 2 determinants occur among all the minors. Each is
		// computed once, with the same operands in the same order as the
		// nested form, so the results match it to the last bit.
		void Minors(T* out) const
		{
			T pairs[18];
			[&]<UInt_8... P>(std::integer_sequence<UInt_8, P...>) {
				((pairs[P] = PairDeterminant<P / 6, P % 6>()), ...);
			}(std::make_integer_sequence<UInt_8, 18>());
			[&]<UInt_8... I>(std::integer_sequence<UInt_8, I...>) {
				((out[I] = MinorFrom<I>(pairs)), ...);
			}(std::make_integer_sequence<UInt_8, 16>());
		}

		// The column pairs (1, 2), (1, 3), (2, 3), and the row pairs (0, 1),
		// (0, 2), (0, 3), (1, 2), (1, 3), (2, 3).
		static constexpr UInt_8 COLUMN_PAIRS[3][2] = {{1, 2}, {1, 3}, {2, 3}};
		static constexpr UInt_8 ROW_PAIRS[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
		// For each removed column: the first column left and the pair after it.
		static constexpr UInt_8 FIRST_COLUMN[4] = {1, 0, 0, 0};
		static constexpr UInt_8 COLUMN_PAIR[4] = {2, 2, 1, 0};
		// For each removed row: the rows left, and the row pairs (r1, r2), (r0, r2), (r0, r1).
		static constexpr UInt_8 ROWS[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
		static constexpr UInt_8 ROW_PAIR[4][3] = {{5, 4, 3}, {5, 2, 1}, {4, 2, 0}, {3, 1, 0}};

		// The 2 × 2 determinant of column pair P and row pair Q, in the order
		// `Mat2::GetDeterminant` computes it for the cut that holds them.
		template<UInt_8 P, UInt_8 Q>
		T PairDeterminant() const
		{
			constexpr UInt_8 a = COLUMN_PAIRS[P][0] * 4, b = COLUMN_PAIRS[P][1] * 4;
			constexpr UInt_8 r = ROW_PAIRS[Q][0], s = ROW_PAIRS[Q][1];
			return data[a + r] * data[b + s] - data[b + r] * data[a + s];
		}

		// Minor I: the first column left after removing column I / 4 times the
		// signed pair determinants of the two columns after it, rows taken in order.
		template<UInt_8 I>
		T MinorFrom(const T* pairs) const
		{
			constexpr UInt_8 first = FIRST_COLUMN[I / 4] * 4, d = COLUMN_PAIR[I / 4] * 6;
			constexpr UInt_8 r0 = first + ROWS[I % 4][0], r1 = first + ROWS[I % 4][1], r2 = first + ROWS[I % 4][2];
			constexpr UInt_8 p0 = d + ROW_PAIR[I % 4][0], p1 = d + ROW_PAIR[I % 4][1], p2 = d + ROW_PAIR[I % 4][2];
			return (data[r0] * pairs[p0] - data[r1] * pairs[p1]) + data[r2] * pairs[p2];
		}
	};

	using Mat4_f = Mat4<float>;
	using Mat4_d = Mat4<double>;
}
