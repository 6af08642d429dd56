#pragma once

// The element loops that every square matrix template shares, over `N × N`
// elements stored column by column. Not part of the library's interface.

#include "nqs/Math.h"
#include "nqs/Types.h"

namespace nqs::internal
{
	template<UInt_8 N, typename T>
	bool Equal(const T* a, const T* b)
	{
		for (UInt_8 i = 0; i < N * N; ++i)
			if (!Math::ComCmp(a[i], b[i]))
				return false;
		return true;
	}

	template<UInt_8 N, typename T>
	void Scale(T* out, const T* in, T scalar)
	{
		for (UInt_8 i = 0; i < N * N; ++i)
			out[i] = in[i] * scalar;
	}

	/// Element i takes element (i mod N) × N + i div N.
	template<UInt_8 N, typename T>
	void Transpose(T* out, const T* in)
	{
		for (UInt_8 i = 0; i < N * N; ++i)
			out[i] = in[(i % N) * N + i / N];
	}

	/// out = a · b: element c·N + r is the sum over k of a[k·N + r] × b[c·N + k],
	/// the products added in the order of k, starting from the first. `out` must
	/// not be `a` or `b`.
	template<UInt_8 N, typename T>
	void Product(T* out, const T* a, const T* b)
	{
		for (UInt_8 c = 0; c < N; ++c)
			for (UInt_8 r = 0; r < N; ++r)
			{
				T sum = a[r] * b[c * N];
				for (UInt_8 k = 1; k < N; ++k)
					sum += a[k * N + r] * b[c * N + k];
				out[c * N + r] = sum;
			}
	}

	/// out = M·v for a column vector of N components, added in the order of the columns.
	template<UInt_8 N, typename T>
	void Apply(T* out, const T* m, const T* v)
	{
		for (UInt_8 r = 0; r < N; ++r)
		{
			T sum = m[r] * v[0];
			for (UInt_8 c = 1; c < N; ++c)
				sum += m[c * N + r] * v[c];
			out[r] = sum;
		}
	}

	/// The N × N elements left when stored column `column` and row `row` are
	/// removed, in increasing index order. An index past the matrix removes
	/// nothing; the output then takes only the first (N − 1)² that remain.
	template<UInt_8 N, typename T>
	void Cut(T* out, const T* in, UInt_8 column, UInt_8 row)
	{
		UInt_8 taken = 0;
		for (UInt_8 i = 0; i < N * N && taken < (N - 1) * (N - 1); ++i)
			if (i / N != column && i % N != row)
				out[taken++] = in[i];
	}

	/// (−1)^(i div N + i mod N) × minor i. The sign is exactly ±1, so it is
	/// applied directly rather than through a power.
	template<UInt_8 N, typename T>
	void Cofactor(T* out, const T* minors)
	{
		for (UInt_8 i = 0; i < N * N; ++i)
			out[i] = ((i / N + i % N) % 2) ? -minors[i] : minors[i];
	}

	/// The expansion along the first stored column: the sum over k of
	/// m[k] × cofactor k.
	template<UInt_8 N, typename T>
	T Expand(const T* m, const T* cofactors)
	{
		T sum = m[0] * cofactors[0];
		for (UInt_8 k = 1; k < N; ++k)
			sum += m[k] * cofactors[k];
		return sum;
	}

	/// The cosine and sine of `degrees`, by the series at the precision the
	/// rotation builders use.
	template<typename T>
	void CosSin(T degrees, T* cos, T* sin)
	{
		T rads = Math::Rads(degrees);
		*cos = Math::Cos(rads, (T)0.001);
		*sin = Math::Sin(rads, (T)0.001);
	}
}
