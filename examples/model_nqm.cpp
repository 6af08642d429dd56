// model_nqm OUT.nqm: builds a model (a quad mesh, a two-bone skeleton and a
// one-second animation), exports it as NQM and loads it back.

#include <nqs/Array.h>
#include <nqs/Log.h>
#include <nqs/Mat4.h>
#include <nqs/NQS.h>
#include <nqs/Quat.h>
#include <nqs/Version.h>
#include <nqs/io/Console.h>
#include <nqs/io/mdl/Mdl.h>

using namespace nqs;

static Mdl Build()
{
	// Two triangles sharing the edge from vertex 1 to vertex 2, every vertex
	// wholly bound to bone 1, the one the animation moves.
	Array<Vertex_f> vertices = {
		Vertex_f({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}),
		Vertex_f({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f}),
		Vertex_f({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f}),
		Vertex_f({1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f})};
	for (UInt_64 i = 0; i < vertices.Size(); ++i)
	{
		vertices[i].bones = Vec4<UInt_8>(1, 0, 0, 0);
		vertices[i].weights = Vec4_f(1.0f, 0.0f, 0.0f, 0.0f);
	}
	Mesh quad("Quad", vertices, {0, 1, 2, 3, 2, 1});
	quad.Calculate();

	// Bone ids index the per-bone transform arrays: 0 to n - 1, parents first.
	// The bind pose comes twice, relative to the parent and inverted in model
	// space, the two forms skinning needs.
	Bone root("Root", 0, Mat4_f::Identity(), Mat4_f::Identity());
	root.AddBone(Bone("Hinge", 1, Mat4_f::Translate({0.0f, 1.0f, 0.0f}), Mat4_f::Translate({0.0f, -1.0f, 0.0f})));

	// Angles are in degrees: the hinge turns a quarter around z in one second.
	Vec3_f one(1.0f);
	Array<KeyFrame> keys = {KeyFrame(0.0f, 0.0f, {}, Quat_f(1.0f, 0.0f, 0.0f, 0.0f), one),
		KeyFrame(1.0f, 1.0f, {}, Quat_f(Vec3_f(0.0f, 0.0f, 1.0f), 90.0f), one)};
	Animation swing("Swing", 1.0f, {AnimBone(1, keys)});

	return Mdl("Door", {quad}, root, {swing});
}

static bool Run(const Str_8& path)
{
	Mdl built = Build();
	if (!built.Export(path))
		return false;

	// The decoder refuses a damaged file with an error record, keeping what
	// it had read, so the pending record is checked as well as the content.
	Mdl loaded(path);
	if (Log::GetLastLog().GetType() == ERR || loaded.GetMeshes().Size() != 1)
		return false;

	const Mesh& mesh = loaded.GetMeshes()[0];
	Console::Write_8(path + ": mesh " + mesh.GetId() + " with " + Str_8::FromNum(mesh.GetVertices().Size()) +
		" vertices and " + Str_8::FromNum(mesh.GetIndices().Size()) + " indices, " +
		Str_8::FromNum(loaded.GetSkeleton().GetBoneCount()) + " bones, " +
		Str_8::FromNum(loaded.GetAnimations().Size()) + " animation", true);

	// One transform per bone id half-way through: what a renderer hands its
	// skinning shader each frame.
	Array<Mat4_f> pose = loaded.GetAnimations()[0].Interpolate(loaded.GetSkeleton().GetBoneCount(), 0.5f);
	return mesh.GetIndices().Size() == 6 && loaded.GetSkeleton().GetBoneCount() == 2 && pose.Size() == 2;
}

int main(int argc, char** argv)
{
	Initialize("model_nqm", "Release", Version(1, 0, 0));
	Log::EnableImmediateMode(true);

	bool ok = argc == 2 && Run(argv[1]);
	if (argc != 2)
		Console::Write_8("usage: model_nqm OUT.nqm", true);

	Uninitialize();
	return ok ? 0 : 1;
}
