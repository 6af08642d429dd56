#include "nqs/io/mdl/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nqs;

namespace
{
	// A vertex in the z = 0 plane facing -z. Its tangent and bitangent start at zero, so non-zero
	// values later come from Calculate or from the test.
	Vertex_f At(float x, float y, float u, float v)
	{
		return Vertex_f(Vec3_f(x, y, 0.0f), Vec3_f(0.0f, 0.0f, -1.0f), Vec2_f(u, v));
	}

	void ExpectVec(const Vec3_f& got, float x, float y, float z)
	{
		EXPECT_FLOAT_EQ(got.x, x);
		EXPECT_FLOAT_EQ(got.y, y);
		EXPECT_FLOAT_EQ(got.z, z);
	}

	// The unit triangle: positions and texture coordinates alike, so the
	// tangent runs along x and the bitangent along y.
	Array<Vertex_f> UnitTriangle()
	{
		return {At(0, 0, 0, 0), At(1, 0, 1, 0), At(0, 1, 0, 1)};
	}
}

TEST(Mesh, VertexConstructorsZeroWhatIsNotGiven)
{
	Vertex_f vert(Vec3_f(1.0f, 2.0f, 3.0f), Vec3_f(0.0f, 1.0f, 0.0f));
	ExpectVec(vert.pos, 1, 2, 3);
	ExpectVec(vert.normal, 0, 1, 0);
	EXPECT_EQ(vert.uv.x, 0.0f);
	ExpectVec(vert.tan, 0, 0, 0);
	EXPECT_EQ(vert.bones.x + vert.bones.y + vert.bones.z + vert.bones.w, 0);
	EXPECT_EQ(vert.weights.w, 0.0f);
}

TEST(Mesh, UnitTriangleGetsTangentXAndBitangentY)
{
	Mesh mesh("tri", UnitTriangle());
	EXPECT_FALSE(mesh.HasIndices());
	mesh.Calculate();
	for (UInt_64 i = 0; i < 3; ++i)
	{
		ExpectVec(mesh.GetVertices()[i].tan, 1, 0, 0);
		ExpectVec(mesh.GetVertices()[i].bTan, 0, 1, 0);
		ExpectVec(mesh.GetVertices()[i].normal, 0, 0, -1);
	}
}

// The second triangle of the quad (3, 2, 1) maps its texture unevenly, so the
// shared vertices 1 and 2 show which triangle wrote last.
TEST(Mesh, SharedVerticesKeepTheLastTriangle)
{
	Mesh mesh("quad", {At(-0.5f, -0.5f, 0, 0), At(-0.5f, 0.5f, 0, 1), At(0.5f, -0.5f, 1, 0), At(0.5f, 0.5f, 2, 2)},
		{0, 1, 2, 3, 2, 1});
	mesh.Calculate();
	ExpectVec(mesh.GetVertices()[0].tan, 1, 0, 0);
	ExpectVec(mesh.GetVertices()[0].bTan, 0, 1, 0);
	// For triangle (3, 2, 1) the edges from vertex 3 are (0, -1) and (-1, 0), with texture steps
	// (-1, -2) and (-2, -1). The determinant is 1 - 4 = -3, so the tangent is (-2, 1) / -3 = (2/3,
	// -1/3). It is not scaled to length 1. Vertex 0 belongs to the first triangle alone and keeps
	// that frame.
	for (UInt_64 i = 1; i < 4; ++i)
	{
		ExpectVec(mesh.GetVertices()[i].tan, 2.0f / 3, -1.0f / 3, 0);
		ExpectVec(mesh.GetVertices()[i].bTan, -1.0f / 3, 2.0f / 3, 0);
	}
}

TEST(Mesh, CalculateLeavesBadTrianglesHarmless)
{
	// Calculate gives this triangle a tangent x of 1, so a 7 left in place proves that nothing was
	// written.
	const Vec3_f marker(7.0f, 7.0f, 7.0f);
	static const struct
	{
		const char* why;
		Array<UInt_32> indices;
		bool touched;
	} cases[] = {
		{"an index past the vertices skips the triangle", {0, 1, 3}, false},
		{"a last incomplete triangle is ignored", {0, 1}, false},
		{"a whole triangle before an incomplete one is used", {0, 1, 2, 0}, true},
	};
	for (const auto& c : cases)
	{
		Array<Vertex_f> vertices = UnitTriangle();
		for (UInt_64 i = 0; i < 3; ++i)
			vertices[i].tan = marker;
		Mesh mesh("m", vertices, c.indices);
		mesh.Calculate();
		EXPECT_EQ(mesh.GetVertices()[0].tan.x, c.touched ? 1.0f : 7.0f) << c.why;
	}

	// Without indices the vertices go three at a time; two left over are ignored.
	Array<Vertex_f> five = UnitTriangle();
	five.Push({At(0, 0, 0, 0), At(1, 1, 1, 1)});
	five[3].tan = marker;
	Mesh loose("loose", five);
	loose.Calculate();
	EXPECT_EQ(loose.GetVertices()[0].tan.x, 1.0f);
	EXPECT_EQ(loose.GetVertices()[3].tan.x, 7.0f);
}

TEST(Mesh, DegenerateTextureCoordinatesGiveAZeroFrame)
{
	// All three vertices share one texture point, so the determinant is 0 and dividing by it would
	// give no finite frame.
	Array<Vertex_f> vertices = {At(0, 0, 0.5f, 0.5f), At(1, 0, 0.5f, 0.5f), At(0, 1, 0.5f, 0.5f)};
	// The other tangents are zero from the start; this one shows that the zero is really written.
	vertices[1].tan = Vec3_f(7.0f, 7.0f, 7.0f);
	Mesh mesh("flat", vertices);
	mesh.Calculate();
	for (UInt_64 i = 0; i < 3; ++i)
	{
		ExpectVec(mesh.GetVertices()[i].tan, 0, 0, 0);
		ExpectVec(mesh.GetVertices()[i].bTan, 0, 0, 0);
	}
}

TEST(Mesh, ReleaseKeepsTheIdAndMoveClearsTheHash)
{
	Mesh mesh("body", UnitTriangle(), {0, 1, 2});
	EXPECT_EQ(mesh.GetHashId(), Str_8("body").Hash_64());
	EXPECT_TRUE(mesh.HasType("Mesh"));

	Mesh copy(mesh);
	copy.GetVertices()[0].pos.x = 9.0f;
	EXPECT_EQ(mesh.GetVertices()[0].pos.x, 0.0f);

	Mesh moved(std::move(copy));
	EXPECT_EQ(copy.GetHashId(), 0u);
	EXPECT_EQ(moved.GetHashId(), Str_8("body").Hash_64());
	EXPECT_EQ(moved.GetVertices().Size(), 3u);
	Mesh assigned;
	assigned = std::move(moved);
	EXPECT_EQ(moved.GetHashId(), 0u);
	EXPECT_EQ(assigned.GetId(), "body");

	// Release drops vertices and indices but keeps the id and its hash, whereas a move also clears
	// the hash of its source.
	mesh.Release();
	EXPECT_EQ(mesh.GetVertices().Size(), 0u);
	EXPECT_FALSE(mesh.HasIndices());
	EXPECT_EQ(mesh.GetId(), "body");
	EXPECT_EQ(mesh.GetHashId(), Str_8("body").Hash_64());
}

TEST(Mesh, PortraitQuadsHoldTheirIdsAndFourCornersInTwoTriangles)
{
	for (const Mesh* quad : {&portrait, &portraitGui})
	{
		ASSERT_EQ(quad->GetVertices().Size(), 4u);
		ASSERT_EQ(quad->GetIndices().Size(), 6u);
		const UInt_32 expected[] = {0, 1, 2, 3, 2, 1};
		for (UInt_64 i = 0; i < 6; ++i)
			EXPECT_EQ(quad->GetIndices()[i], expected[i]);
		ExpectVec(quad->GetVertices()[1].normal, 0, 0, -1);
		EXPECT_EQ(quad->GetVertices()[3].uv.x, 1.0f);
		EXPECT_EQ(quad->GetVertices()[3].uv.y, 1.0f);
	}
	EXPECT_EQ(portrait.GetId(), "Portrait");
	ExpectVec(portrait.GetVertices()[0].pos, -0.5f, -0.5f, 0);
	EXPECT_EQ(portraitGui.GetHashId(), Str_8("PortraitGui").Hash_64());
	ExpectVec(portraitGui.GetVertices()[2].pos, 1, 0, 1);
}
