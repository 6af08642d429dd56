#include "nqs/Mat2.h"
#include "nqs/Mat3.h"
#include "nqs/Mat4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>

using namespace nqs;

namespace
{
	// Bit for bit: −0 against 0 and differing NaNs count as different.
	template<typename T, UInt_64 N>
	bool Same(const T (&a)[N], const T (&b)[N])
	{
		// Both parameters are references to arrays, so sizeof(a) is the size of the whole array
		// and not of a pointer.
		return std::memcmp(a, b, sizeof(a)) == 0;
	}

	// Fills data in storage order and leaves elements beyond the list as the default constructor
	// set them. The list must not be longer than data, since nothing checks its length.
	template<typename M>
	M Of(std::initializer_list<float> elements)
	{
		M m;
		UInt_8 i = 0;
		for (float e : elements)
			m.data[i++] = e;
		return m;
	}

	template<typename M>
	M Random(std::mt19937& gen)
	{
		std::uniform_real_distribution<double> dist(-4, 4);
		M m;
		// e is a reference, so decltype(e) would be a reference type too; adding 0 yields the
		// plain element type for the cast from double.
		for (auto& e : m.data)
			e = (decltype(e + 0))dist(gen);
		return m;
	}

	void ExpectNear(const Vec4_f& got, const Vec4_f& expected, float tolerance, const char* why)
	{
		EXPECT_NEAR(got.x, expected.x, tolerance) << why;
		EXPECT_NEAR(got.y, expected.y, tolerance) << why;
		EXPECT_NEAR(got.z, expected.z, tolerance) << why;
		EXPECT_NEAR(got.w, expected.w, tolerance) << why;
	}
}

TEST(Mat, ProductsAddInTheScalarOrder)
{
	std::mt19937 gen(8);
	for (int round = 0; round < 200; ++round)
	{
		Mat4_f a = Random<Mat4_f>(gen), b = Random<Mat4_f>(gen);
		Mat4_f scalar;
		// Float addition is not associative, so the bits agree only if the SSE code adds its
		// products in the same order as this scalar version.
		internal::Product<4>(scalar.data, a.data, b.data);
		Mat4_f product = a * b;
		ASSERT_TRUE(Same(product.data, scalar.data)) << "the SSE product against its scalar twin";
		Mat4_f inPlace = a;
		inPlace *= b;
		ASSERT_TRUE(Same(inPlace.data, product.data)) << "a *= b against a * b";
		// Here the destination is also the right operand: a product that wrote elements back
		// before it had read them all would go wrong only in this case.
		Mat4_f squared = a;
		squared *= squared;
		Mat4_f expected = a * a;
		ASSERT_TRUE(Same(squared.data, expected.data)) << "a *= a";

		Vec4_f v((float)round, -1.5f, 0.25f, 3);
		float in[4] = {v.x, v.y, v.z, v.w}, out[4];
		internal::Apply<4>(out, a.data, in);
		Vec4_f mv = a * v;
		float got[4] = {mv.x, mv.y, mv.z, mv.w};
		ASSERT_TRUE(Same(got, out)) << "the SSE matrix-vector product against its scalar twin";

		Mat3_d c = Random<Mat3_d>(gen), d = Random<Mat3_d>(gen);
		Mat3_d cd = c * d;
		c *= d;
		ASSERT_TRUE(Same(c.data, cd.data));
	}
	EXPECT_TRUE(Mat4_f() == Of<Mat4_f>({}));
	EXPECT_EQ(Mat4_f::Identity() * Vec4_f(1, 2, 3, 4), Vec4_f(1, 2, 3, 4));
	// The w of 1 is what lets the translation act: 5+1, 6+2, 7+3.
	EXPECT_EQ(Mat4_f::Translate(Vec3_f(1, 2, 3)) * Vec4_f(5, 6, 7, 1), Vec4_f(6, 8, 10, 1));
	EXPECT_EQ(Mat3_f::Scale(Vec3_f(2, 3, 4)) * Vec3_f(1, 1, 1), Vec3_f(2, 3, 4));
}

// The direct sixteen-minor form against the nested one, Cut by Cut.
TEST(Mat, MinorsDeterminantAndInverseMatchTheCofactorExpansion)
{
	std::mt19937 gen(14);
	for (int round = 0; round < 200; ++round)
	{
		Mat4_d m = Random<Mat4_d>(gen);
		// Every fifth round plants a negative zero. As 5 and 16 share no factor, the 40 such
		// rounds reach all sixteen positions: 0, 5, 10, 15, 4 and so on.
		if (round % 5 == 0)
			m.data[round % 16] = -0.0; // signed zeros must travel the same way
		Mat4_d minors = m.GetMinor();
		Mat4_d nested;
		// i / 4 is the row and i % 4 the column, so element 6 is the determinant left after
		// cutting row 1 and column 2.
		for (UInt_8 i = 0; i < 16; ++i)
			nested.data[i] = m.Cut(i / 4, i % 4).GetDeterminant();
		ASSERT_TRUE(Same(minors.data, nested.data)) << round;

		double det = m.data[0] * nested.data[0] - m.data[1] * nested.data[1] + m.data[2] * nested.data[2] -
			m.data[3] * nested.data[3];
		ASSERT_EQ(m.GetDeterminant(), det);
		// Multiplying by the reciprocal rounds differently from dividing each element by det, so
		// the reference has to do it this way to match bit for bit.
		Mat4_d inverse = m.GetCofactor().GetTranspose() * (1 / det);
		ASSERT_TRUE(Same(m.GetInverse().data, inverse.data));
		Mat4_d inPlace = m;
		inPlace.Inverse();
		ASSERT_TRUE(Same(inPlace.data, inverse.data));
		Mat4_d identity = m * m.GetInverse();
		for (UInt_8 i = 0; i < 16; ++i)
			ASSERT_NEAR(identity.data[i], Mat4_d::Identity().data[i], 1e-9) << round;

		Mat4_f f = Random<Mat4_f>(gen);
		if (round % 5 == 0)
			f.data[(round + 3) % 16] = -0.0f;
		// Cofactors already carry their alternating signs, hence the plain sum below, where the
		// double version subtracts every second minor.
		Mat4_f fCofactors = f.GetCofactor();
		float fDet = f.data[0] * fCofactors.data[0] + f.data[1] * fCofactors.data[1] + f.data[2] * fCofactors.data[2] +
			f.data[3] * fCofactors.data[3];
		ASSERT_EQ(f.GetDeterminant(), fDet);
		ASSERT_TRUE(Same(f.GetInverse().data, (fCofactors.GetTranspose() * (1 / fDet)).data)) << "the SSE inverse";
		Mat4_f product = f * f.GetInverse();
		for (UInt_8 i = 0; i < 16; ++i)
			ASSERT_NEAR(product.data[i], Mat4_f::Identity().data[i], 1e-4f);
	}

	// With elements 1, 2, 3, 4 the determinant is -2, so the inverse and its product with the
	// matrix are exact in float.
	Mat2_f two;
	for (UInt_8 i = 0; i < 4; ++i)
		two.data[i] = (float)(i + 1);
	EXPECT_EQ(two.GetDeterminant(), 1.0f * 4 - 3.0f * 2);
	EXPECT_TRUE(Same(two.GetMinor().data, Of<Mat2_f>({4, 3, 2, 1}).data));
	EXPECT_TRUE(two * two.GetInverse() == Mat2_f::Identity());
}

TEST(Mat, SingularMatricesHaveAZeroInverseAndScalesInvertExactly)
{
	Mat4_f singular = Mat4_f::Scale(Vec3_f(1, 0, 2));
	EXPECT_TRUE(Same(singular.GetInverse().data, Mat4_f().data));
	Mat4_f kept = singular;
	kept.Inverse();
	EXPECT_TRUE(Same(kept.data, singular.data));
	Mat3_d flat = Mat3_d::Scale(Vec3_d(1, 1, 0));
	EXPECT_TRUE(Same(flat.GetInverse().data, Mat3_d().data));

	EXPECT_EQ(Mat3_f::Scale(Vec3_f(2, 3, 4)).GetDeterminant(), 24.0f);
	EXPECT_EQ(Mat4_f::Scale(Vec3_f(2, 3, 4)).GetDeterminant(), 24.0f);
	Mat4_d scale = Mat4_d::Scale(Vec3_d(2, 4, 8));
	scale.Inverse();
	EXPECT_TRUE(scale == Mat4_d::Scale(Vec3_d(0.5, 0.25, 0.125)));
}

TEST(Mat, AxisRotationsTurnByDegreesAboutTheirAxis)
{
	ExpectNear(Mat4_f::YawRotate(90) * Vec4_f(1, 0, 0, 0), Vec4_f(0, 0, -1, 0), 1e-3f, "yaw");
	ExpectNear(Mat4_f::PitchRotate(90) * Vec4_f(0, 1, 0, 0), Vec4_f(0, 0, 1, 0), 1e-3f, "pitch");
	ExpectNear(Mat4_f::RollRotate(90) * Vec4_f(1, 0, 0, 0), Vec4_f(0, 1, 0, 0), 1e-3f, "roll");
	// Thousands of degrees reduce to one turn and end.
	ExpectNear(Mat4_f::YawRotate(3690) * Vec4_f(1, 0, 0, 0), Vec4_f(0, 0, -1, 0), 1e-3f, "ten turns and a quarter");
}

TEST(Mat, EulerRotationIsPitchThenRollThenYawInMat3AndMat4)
{
	Vec3_f euler(20, 30, 40);
	Vec3_f v(1, 2, 3);
	Vec3_f by3 = Mat3_f::Rotate(euler) * v;
	Vec4_f by4 = Mat4_f::Rotate(euler) * Vec4_f(1, 2, 3, 0);
	ExpectNear(by4, Vec4_f(by3.x, by3.y, by3.z, 0), 1e-6f, "Mat3 and Mat4 rotate alike");
	Vec4_f stepwise = Mat4_f::YawRotate(30) * (Mat4_f::RollRotate(40) * (Mat4_f::PitchRotate(20) * Vec4_f(1, 2, 3, 0)));
	ExpectNear(by4, stepwise, 1e-5f, "pitch, then roll, then yaw");
}

TEST(Mat, NarrowingAndCutsKeepTheRemainingCellsAndTheAxesAreRows)
{
	Mat3_f m;
	for (UInt_8 i = 0; i < 9; ++i)
		m.data[i] = i;
	Mat2_f upper = m;
	EXPECT_TRUE(Same(upper.data, Of<Mat2_f>({0, 1, 3, 4}).data));
	EXPECT_TRUE(Same(m.Cut(1, 2).data, Of<Mat2_f>({0, 1, 6, 7}).data));
	EXPECT_TRUE(Same(m.GetTranspose().GetTranspose().data, m.data));
	EXPECT_EQ(m.GetTranspose().data[1], 3.0f);
	// An index past the matrix removes nothing and the cut takes what fits.
	EXPECT_TRUE(Same(m.Cut(9, 9).data, Of<Mat2_f>({0, 1, 2, 3}).data));

	Mat4_f n;
	for (UInt_8 i = 0; i < 16; ++i)
		n.data[i] = i;
	EXPECT_EQ(n.GetRight(), Vec3_f(0, 4, 8));
	EXPECT_EQ(n.GetUp(), Vec3_f(1, 5, 9));
	EXPECT_EQ(n.GetForward(), Vec3_f(2, 6, 10));
	EXPECT_TRUE(Same(n.Cut(0, 3).data, Of<Mat3_f>({4, 5, 6, 8, 9, 10, 12, 13, 14}).data));
}

TEST(Mat, PerspectivesMapNearAndFarToDepthZeroAndOneWithYNegated)
{
	struct Case
	{
		const char* name;
		Mat4_d proj;
		double nearZ, farZ; // view-space depth of the near and far planes
	};
	const Case cases[] = {
		{"left-handed", Mat4_d::LH_Perspective(60, 1.5, 0.1, 100), 0.1, 100},
		{"right-handed", Mat4_d::RH_Perspective(60, 1.5, 0.1, 100), -0.1, -100},
	};
	for (const Case& c : cases)
	{
		Vec4_d nearP = c.proj * Vec4_d(0, 0, c.nearZ, 1), farP = c.proj * Vec4_d(0, 0, c.farZ, 1);
		EXPECT_NEAR(nearP.z / nearP.w, 0, 1e-12) << c.name;
		EXPECT_NEAR(farP.z / farP.w, 1, 1e-12) << c.name;
		EXPECT_GT(nearP.w, 0) << c.name;
		Vec4_d up = c.proj * Vec4_d(0, 1, c.nearZ, 1);
		EXPECT_LT(up.y / up.w, 0) << c.name << ": y is negated";
	}
}

TEST(Mat, OrthographicMapsItsBoxOntoTheClipVolume)
{
	Mat4_f ortho = Mat4_f::LH_Orthographic(-2, 6, 1, 5, 1, 11);
	EXPECT_EQ(ortho * Vec4_f(-2, 1, 1, 1), Vec4_f(-1, -1, 0, 1));
	EXPECT_EQ(ortho * Vec4_f(6, 5, 11, 1), Vec4_f(1, 1, 1, 1));
}
