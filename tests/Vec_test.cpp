#include "nqs/Quat.h"
#include "nqs/Serializer.h"
#include "nqs/Vec2.h"
#include "nqs/Vec3.h"
#include "nqs/Vec4.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace nqs;

namespace
{
	// The test on this fixture counts the records in Seen from zero, so the list must be empty
	// when it starts.
	class VecIndex : public nqs_test::ScratchDirTest
	{
	};

	// What the textbook slerp gives, computed with the C library.
	Quat_f ReferenceSlerp(const Quat_f& a, const Quat_f& b, float t)
	{
		// Needs unit quaternions that are neither equal nor opposite: at a dot product of 1 or -1
		// the sine is zero and the division fails. A negative dot product is used as it is,
		// without switching to the shorter arc.
		double c = a.Dot(b);
		double theta = std::acos(c);
		double s = std::sin(theta);
		double ra = std::sin((1 - t) * theta) / s, rb = std::sin(t * theta) / s;
		return Quat_f((float)(a.w * ra + b.w * rb), (float)(a.x * ra + b.x * rb), (float)(a.y * ra + b.y * rb),
			(float)(a.z * ra + b.z * rb));
	}

	void ExpectNear(const Quat_f& got, const Quat_f& expected, float tolerance, const char* why)
	{
		EXPECT_NEAR(got.w, expected.w, tolerance) << why;
		EXPECT_NEAR(got.x, expected.x, tolerance) << why;
		EXPECT_NEAR(got.y, expected.y, tolerance) << why;
		EXPECT_NEAR(got.z, expected.z, tolerance) << why;
	}

	void ExpectNear(const Vec3_f& got, const Vec3_f& expected, float tolerance, const char* why)
	{
		EXPECT_NEAR(got.x, expected.x, tolerance) << why;
		EXPECT_NEAR(got.y, expected.y, tolerance) << why;
		EXPECT_NEAR(got.z, expected.z, tolerance) << why;
	}

	std::vector<Byte> BytesOf(const Serializer<>& ser)
	{
		// The conversion yields the start of the buffer, so all written bytes are copied wherever
		// the cursor stands.
		const Byte* data = ser;
		return std::vector<Byte>(data, data + ser.Size());
	}
}

TEST_F(VecIndex, OutOfRangeRaisesAndYieldsTheFirstComponent)
{
	const Vec3_f v3(1, 2, 3);
	EXPECT_EQ(v3[2], 3.0f);
	EXPECT_EQ(v3[5], 1.0f);
	// A fatal assertion, because the next line would index an empty list if no record had been
	// made.
	ASSERT_EQ(nqs_test::Seen().size(), 1u);
	const Log& log = nqs_test::Seen()[0];
	EXPECT_EQ(log.GetType(), ERR);
	EXPECT_EQ(log.GetCode(), 0u);
	ASSERT_EQ(log.GetTags().Size(), 4u);
	EXPECT_TRUE(log.GetTags()[0] == "NQS");
	EXPECT_TRUE(log.GetTags()[1] == "include/nqs/Vec3.h") << nqs_test::Narrow(log.GetTags()[1]);
	EXPECT_TRUE(log.GetTags()[2] == "operator[]") << nqs_test::Narrow(log.GetTags()[2]);
	EXPECT_TRUE(log.GetMsg() == "Index of, \"5\" is out of range for a Vector 3.") << nqs_test::Narrow(log.GetMsg());

	Vec2_u64 v2(7, 8);
	v2[2] = 9; // the reference form hands out x
	EXPECT_EQ(v2, Vec2_u64(9, 8));
	ASSERT_EQ(nqs_test::Seen().size(), 2u);
	EXPECT_TRUE(nqs_test::Seen()[1].GetMsg() == "Index of, \"2\" is out of range for a Vector 2.");

	Quat_f q(4, 5, 6, 7);
	EXPECT_EQ(q[0], 4.0f);
	EXPECT_EQ(q[3], 7.0f);
	EXPECT_EQ(Vec4_f(1, 2, 3, 4)[3], 4.0f);
	// The valid indexes just used, the last one included, must add no record to the two already
	// there.
	EXPECT_EQ(nqs_test::Seen().size(), 2u);
}

TEST_F(VecIndex, OutOfRangeRecordsNameTheHeaderAsTheRepositoryDoes)
{
	// This file is built as a program outside the library is, seeing the
	// headers under their full path; without that the check proves nothing.
	ASSERT_EQ(__FILE__[0], '/') << __FILE__;
	Vec2_f v2(1, 2);
	Vec3_f v3(1, 2, 3);
	Vec4_f v4(1, 2, 3, 4);
	Quat_f q(1, 2, 3, 4);
	const struct
	{
		const char* header;
		float (*index)(Vec2_f&, Vec3_f&, Vec4_f&, Quat_f&);
		const char* why;
	} cases[] = {
		{"include/nqs/Vec2.h", [](Vec2_f& a, Vec3_f&, Vec4_f&, Quat_f&) { return a[2]; }, "Vec2, the reference form"},
		{"include/nqs/Vec3.h", [](Vec2_f&, Vec3_f& a, Vec4_f&, Quat_f&) { return a[3]; }, "Vec3, the reference form"},
		{"include/nqs/Vec4.h", [](Vec2_f&, Vec3_f&, Vec4_f& a, Quat_f&) { return a[4]; }, "Vec4, the reference form"},
		{"include/nqs/Quat.h", [](Vec2_f&, Vec3_f&, Vec4_f&, Quat_f& a) { return a[4]; }, "Quat, the reference form"},
		{"include/nqs/Vec2.h", [](Vec2_f& a, Vec3_f&, Vec4_f&, Quat_f&) { return std::as_const(a)[9]; }, "Vec2, the value form"},
		{"include/nqs/Vec3.h", [](Vec2_f&, Vec3_f& a, Vec4_f&, Quat_f&) { return std::as_const(a)[9]; }, "Vec3, the value form"},
		{"include/nqs/Vec4.h", [](Vec2_f&, Vec3_f&, Vec4_f& a, Quat_f&) { return std::as_const(a)[9]; }, "Vec4, the value form"},
		{"include/nqs/Quat.h", [](Vec2_f&, Vec3_f&, Vec4_f&, Quat_f& a) { return std::as_const(a)[9]; }, "Quat, the value form"},
	};
	for (const auto& c : cases)
	{
		nqs_test::Seen().clear();
		EXPECT_EQ(c.index(v2, v3, v4, q), 1.0f) << c.why << ": the first component stands in";
		ASSERT_EQ(nqs_test::Seen().size(), 1u) << c.why;
		const Log& log = nqs_test::Seen()[0];
		ASSERT_EQ(log.GetTags().Size(), 4u) << c.why;
		EXPECT_EQ(nqs_test::Narrow(log.GetTags()[1]), c.header) << c.why;
		EXPECT_EQ(nqs_test::Narrow(log.GetTags()[2]), "operator[]") << c.why;
	}
}

TEST(Vec, ArithmeticAndGeometry)
{
	Vec3_f a(1, 2, 3), b(4, 6, 8);
	EXPECT_EQ(a + b, Vec3_f(5, 8, 11));
	EXPECT_EQ(b - a, Vec3_f(3, 4, 5));
	EXPECT_EQ(a * 2.0f, Vec3_f(2, 4, 6));
	// With b - a = (3, 4, 5) and t = 2 both sides are (7, 10, 13), a point beyond b.
	EXPECT_EQ(Vec3_f::Lerp(a, b, 2), a + (b - a) * 2.0f); // extrapolates: t is not clamped
	EXPECT_EQ(Vec3_f(2.0f), Vec3_f(2, 2, 2));
	EXPECT_EQ(Vec3_f(1, 0, 0).GetCross(Vec3_f(0, 1, 0)), Vec3_f(0, 0, 1));
	EXPECT_EQ(a.GetDot(b), 40.0f);
	EXPECT_EQ(Vec3_f(3, 4, 12).GetMagnitude(), 13.0f);
	EXPECT_EQ(Vec2_u64(3, 4).GetMagnitude(), 5u);
	EXPECT_EQ(Vec4_f(1, 2, 3, 4).GetDotProduct(Vec4_f(1, 1, 1, 1)), 10.0f);
	EXPECT_EQ((Vec2_f)Vec3_f(1, 2, 3), Vec2_f(1, 2));
	EXPECT_EQ((Vec3_f)Vec4_f(1, 2, 3, 4), Vec3_f(1, 2, 3));
	EXPECT_EQ(Vec3_f().GetNorm(), Vec3_f()); // the zero vector stays zero
	EXPECT_NEAR(Vec3_f(3, 0, 4).GetNorm().GetMagnitude(), 1.0f, 1e-7f);
	EXPECT_TRUE(Vec2_u64(3, 4) <= Vec2_u64(3, 5));
	// The order is neither lexicographic nor by length, both of which would make this true: the
	// equal x components alone are enough to make < fail.
	EXPECT_FALSE(Vec2_u64(3, 4) < Vec2_u64(3, 5));

	// Angles across the whole range, against the C library.
	for (float degrees = 0; degrees <= 180; degrees += 7.5f)
	{
		float r = Math::Rads(degrees);
		Vec3_f dir(std::cos(r), std::sin(r), 0);
		// The lengths 2 and 3 make sure the angle does not depend on unit input.
		EXPECT_NEAR(Vec3_f(2, 0, 0).GetAngle(dir * 3.0f), r, 2e-6f) << degrees;
	}
	ExpectNear(Vec3_f(2, 3, 0).GetProjection(Vec3_f(1, 0, 0)), Vec3_f(2, 0, 0), 0, "projection");
	ExpectNear(Vec3_f(2, 3, 0).GetPerpendicular(Vec3_f(1, 0, 0)), Vec3_f(0, 3, 0), 0, "perpendicular");
	// The dot product with the normal is -1, so v - 2 * (-1) * n gives (1, 1, 0).
	ExpectNear(Vec3_f(1, -1, 0).GetReflection(Vec3_f(0, 1, 0)), Vec3_f(1, 1, 0), 0, "reflection");
	ExpectNear(Vec3_f(180, 90, 0).GetRads().GetDegr(), Vec3_f(180, 90, 0), 1e-4f, "degrees round trip");
}

TEST(Quat, ConstructionMatrixAndMagnitude)
{
	EXPECT_EQ(Quat_f(), Quat_f(0, 0, 0, 0));
	for (UInt_8 i = 0; i < 16; ++i)
		EXPECT_EQ(Quat_f(1, 0, 0, 0).ToMatrix().data[i], Mat4_f::Identity().data[i]) << (int)i;

	// As written, the power through an unreduced exponential made this 1.855.
	Quat_f q(0.99995f, 0.01f, 0, 0);
	EXPECT_NEAR(q.GetMagnitude(), std::sqrt(0.99995f * 0.99995f + 0.0001f), 1e-6f);
	EXPECT_NEAR(Quat_f(1, 2, 3, 4).GetNormalized().GetMagnitude(), 1.0f, 1e-6f);
	EXPECT_EQ(Quat_f().GetNormalized(), Quat_f());

	// The Euler builder turns vectors as the matrix builder does, and the matrix
	// it gives is that rotation's transpose; from the matrix, the same quaternion.
	const Vec3_f euler(30, 40, 50);
	Quat_f rot(euler);
	Vec3_f v(1, 2, 3);
	// With w = 0 the vector is a direction, which a translation in the matrix would leave alone.
	Vec4_f byMatrix = Mat4_f::Rotate(euler) * Vec4_f(1, 2, 3, 0);
	ExpectNear(rot * v, (Vec3_f)byMatrix, 2e-3f, "Euler quaternion against the matrix builder");
	Vec4_f byTranspose = rot.ToMatrix().GetTranspose() * Vec4_f(1, 2, 3, 0);
	ExpectNear(rot * v, (Vec3_f)byTranspose, 1e-5f, "ToMatrix holds the transpose");
	ExpectNear(Quat_f(rot.ToMatrix()), rot, 1e-6f, "ToQuaternion undoes ToMatrix");
	// At 170 degrees w is cos 85°, about 0.087, so the trace of the rotation part, 4w² - 1, is
	// about -0.97. Each axis in turn then makes a different diagonal element the largest.
	for (const Quat_f& turn : {Quat_f(Vec3_f(1, 0, 0), 170), Quat_f(Vec3_f(0, 1, 0), 170), Quat_f(Vec3_f(0, 0, 1), 170)})
	{
		Quat_f back(turn.ToMatrix());
		// q and -q are the same rotation, so the sign is aligned before the components are
		// compared.
		ExpectNear(back.Dot(turn) < 0 ? -back : back, turn, 1e-5f, "every branch of ToQuaternion");
	}

	Vec3_f axis;
	float angle = 0;
	// The axis goes in with length 2 and must come back with length 1, the angle in degrees.
	Quat_f(Vec3_f(0, 2, 0), 120).ToAxisAngle(&axis, &angle);
	ExpectNear(axis, Vec3_f(0, 1, 0), 1e-6f, "axis");
	EXPECT_NEAR(angle, 120.0f, 1e-4f);
	// A power multiplies the angle: 30 degrees to the third power is 90.
	ExpectNear(Quat_f(Vec3_f(0, 0, 1), 30) ^ 3.0f, Quat_f(Vec3_f(0, 0, 1), 90), 1e-6f, "power of a rotation");
	ExpectNear(rot * rot.GetInverse(), Quat_f(1, 0, 0, 0), 1e-6f, "inverse");
	EXPECT_EQ(Quat_f(1, 2, 3, 4).GetConjugate(), Quat_f(1, -2, -3, -4));
}

TEST(Quat, Slerp)
{
	const Quat_f q = Quat_f(Vec3_f(1, 2, 3), 40);
	EXPECT_EQ(Quat_f::Slerp(q, q, 0.3f), q);
	EXPECT_EQ(Quat_f::Slerp(q, -q, 0.7f), q); // |dot| ≥ 1: no interpolation

	// 90 degrees apart about z: the dot product is cos 45°.
	const Quat_f a(1, 0, 0, 0), b = Quat_f(Vec3_f(0, 0, 1), 90);
	ASSERT_NEAR(a.Dot(b), std::cos(Math::Rads(45.0f)), 1e-6f);
	ExpectNear(Quat_f::Slerp(a, b, 0), a, 2e-4f, "t = 0 gives the start");
	ExpectNear(Quat_f::Slerp(a, b, 1), b, 2e-4f, "t = 1 gives the finish");
	ExpectNear(Quat_f::Slerp(a, b, 0.5f), Quat_f(Vec3_f(0, 0, 1), 45), 2e-4f, "halfway");
	// Against the textbook formula, from far apart to neighbouring rotations,
	// where the dot product is near 1 and an arc cosine series is weakest.
	const struct
	{
		Quat_f to;
		const char* why;
	} cases[] = {
		{Quat_f(Vec3_f(-1, 0, 2), 150), "far apart"},
		{Quat_f(Vec3_f(1, 2, 3), 70), "near"},
		{Quat_f(Vec3_f(0, 1, 0), 10), "10 degrees from the identity's neighbour"},
		{Quat_f(Vec3_f(1, 2, 3), 41), "one degree apart"},
	};
	for (const auto& c : cases)
		for (float t = 0; t <= 1; t += 0.125f)
			ExpectNear(Quat_f::Slerp(q, c.to, t), ReferenceSlerp(q, c.to, t), 2e-5f, c.why);
	const Quat_f identity(1, 0, 0, 0), tenAboutY = Quat_f(Vec3_f(0, 1, 0), 10);
	ExpectNear(Quat_f::Slerp(identity, tenAboutY, 0), identity, 2e-6f, "t = 0 near the identity");
	ExpectNear(Quat_f::Slerp(identity, tenAboutY, 1), tenAboutY, 2e-6f, "t = 1 near the identity");
}

namespace
{
	// The textbook formula in long double, taken from the dot product of the
	// type itself, as `Slerp` takes it.
	template<typename T>
	Quat<T> TextbookSlerp(const Quat<T>& a, const Quat<T>& b, T t)
	{
		long double c = a.Dot(b);
		long double theta = std::acos(c), s = std::sin(theta);
		long double ra = std::sin((1 - (long double)t) * theta) / s, rb = std::sin((long double)t * theta) / s;
		return Quat<T>((T)(a.w * ra + b.w * rb), (T)(a.x * ra + b.x * rb), (T)(a.y * ra + b.y * rb),
			(T)(a.z * ra + b.z * rb));
	}

	// Every pair of the table, at t from 0 to 1, within the type's epsilon of
	// the textbook formula (the components are at most 1 in magnitude).
	template<typename T>
	void ExpectTextbookSlerp()
	{
		using Q = Quat<T>;
		using V = Vec3<T>;
		const Q q = Q(V(1, 2, 3), 40);
		const struct
		{
			Q from, to;
			const char* why;
		} cases[] = {
			{q, Q(V(-1, 0, 2), 150), "far apart"},
			{q, Q(V(1, 2, 3), 41), "one degree apart"},
			{q, Q(V(1, 2, 3), (T)40.15), "near parallel: the sine of the half angle is just above 0.001"},
			{Q(1, 0, 0, 0), Q(V(0, 1, 0), 10), "from the identity"},
			{q, Q(V(3, -1, 1), 100), "past a right angle: the dot product is negative, the arc is the longer"},
			{q, -Q(V(1, 2, 3), 41), "near opposite: ratios near a hundred cancel"},
			{q, -Q(V(1, 2, 3), (T)40.2), "nearer opposite: ratios near six hundred"},
			{Q(V(0, 0, 1), 90), -Q(V(1, 0, 0), 1), "opposite across the axes"},
		};
		for (const auto& c : cases)
		{
			long double sin = std::sqrt(1 - (long double)c.from.Dot(c.to) * c.from.Dot(c.to));
			ASSERT_GE(sin, 0.001L) << c.why << ": the pair must interpolate, not average";
			for (int step = 0; step <= 20; ++step)
			{
				T t = (T)step / 20;
				Q got = Q::Slerp(c.from, c.to, t), expected = TextbookSlerp(c.from, c.to, t);
				constexpr T eps = std::numeric_limits<T>::epsilon();
				EXPECT_NEAR(got.w, expected.w, eps) << c.why << " at t = " << t;
				EXPECT_NEAR(got.x, expected.x, eps) << c.why << " at t = " << t;
				EXPECT_NEAR(got.y, expected.y, eps) << c.why << " at t = " << t;
				EXPECT_NEAR(got.z, expected.z, eps) << c.why << " at t = " << t;
			}
		}

		// Closer than that, the mean of the two stands in.
		const Q a(V(1, 2, 3), 40), b(V(1, 2, 3), (T)40.1);
		ASSERT_LT(std::sqrt(1 - (long double)a.Dot(b) * a.Dot(b)), 0.001L);
		Q mean = Q::Slerp(a, b, (T)0.9);
		EXPECT_EQ(mean.w, a.w * (T)0.5 + b.w * (T)0.5);
		EXPECT_EQ(mean.x, a.x * (T)0.5 + b.x * (T)0.5);
		EXPECT_EQ(mean.y, a.y * (T)0.5 + b.y * (T)0.5);
		EXPECT_EQ(mean.z, a.z * (T)0.5 + b.z * (T)0.5);
	}
}

TEST(Quat, SlerpWithinEpsilonOfTheTextbook)
{
	ExpectTextbookSlerp<float>();
	ExpectTextbookSlerp<double>();
}

TEST(VecSerializer, ComponentsInTheirOrder)
{
	Serializer<> be(BE);
	be.WriteVec3(Vec3_f(1, 2, 3));
	// Each component is an IEEE single with its high byte first: 1 is 3F800000, 2 is 40000000 and
	// 3 is 40400000.
	EXPECT_EQ(BytesOf(be), (std::vector<Byte>{0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0}));
	EXPECT_EQ(be.GetOffset(), 12u);

	for (Endianness order : {LE, BE})
	{
		Serializer<> ser(order);
		ser.WriteVec2(Vec2_f(-1.5f, 2.25f));
		ser.WriteVec3(Vec3_f(4, 5, 6));
		for (float f : {7.0f, 8.0f, 9.0f, 10.0f})
			ser.Write(f);
		for (float f : {11.0f, 12.0f, 13.0f, 14.0f}) // w first
			ser.Write(f);
		// The type of the loop variable makes each write one byte wide; with int these would take
		// up more room than ReadVec4<UInt_8> consumes.
		for (UInt_8 b : {1, 2, 3, 4})
			ser.Write(b);
		for (int i = 0; i < 16; ++i)
			ser.Write((float)i);
		// In order of writing: two, three and four floats, the quaternion, four single bytes and
		// sixteen matrix floats, 120 bytes with no padding between them.
		EXPECT_EQ(ser.Size(), 8u + 12 + 16 + 16 + 4 + 64);

		// Writing left the cursor at the end, and reads start from the cursor.
		ser.SetOffset(0);
		EXPECT_EQ(ser.ReadVec2<float>(), Vec2_f(-1.5f, 2.25f));
		EXPECT_EQ(ser.ReadVec3<float>(), Vec3_f(4, 5, 6));
		EXPECT_EQ(ser.ReadVec4<float>(), Vec4_f(7, 8, 9, 10));
		EXPECT_EQ(ser.ReadQuat<float>(), Quat_f(11, 12, 13, 14));
		EXPECT_EQ(ser.ReadVec4<UInt_8>(), Vec4<UInt_8>(1, 2, 3, 4));
		Mat4_f m = ser.ReadMat4<float>();
		for (int i = 0; i < 16; ++i)
			EXPECT_EQ(m.data[i], (float)i);
		// Shows that each read consumed exactly the width that was written.
		EXPECT_EQ(ser.GetOffset(), ser.Size());
	}
}
