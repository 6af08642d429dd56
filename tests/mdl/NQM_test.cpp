#include "../../src/io/model/internal/NQMFile.h"
#include "nqs/io/File.h"
#include "nqs/io/mdl/Mdl.h"
#include "nqs/io/mdl/NQM.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace nqs;
using namespace nqs_test;

namespace
{
	// Little-endian bytes of a hand-made NQM file.
	struct Bytes
	{
		std::string s;

		// Copies the value's memory as it stands, so the bytes are little-endian only on a
		// little-endian host. The type of the argument sets the width: a count must be passed as
		// UInt_64 and an index as UInt_32.
		template<typename T>
		Bytes& Put(T value)
		{
			s.append((const char*)&value, sizeof(T));
			return *this;
		}

		Bytes& U8(UInt_8 v) { return Put(v); }
		Bytes& U64(UInt_64 v) { return Put(v); }
		Bytes& F32(float v) { return Put(v); }
		// The added 1 takes in the terminating zero, which is what ends a name in the format.
		Bytes& Text(const char* text) { s.append(text, std::strlen(text) + 1); return *this; }

		// Three version numbers of 4 bytes and a count of 8 make a header of 20 bytes.
		Bytes& Header(UInt_32 major, UInt_32 minor, UInt_32 patch, UInt_64 meshes)
		{
			return Put(major).Put(minor).Put(patch).U64(meshes);
		}

		// A mesh record's id, vertices and indices: `vertices` plain vertices.
		Bytes& MeshHead(const char* id, UInt_64 vertices, std::vector<UInt_32> indices = {})
		{
			Text(id).U64(vertices);
			// A vertex takes 13 words of 4 bytes, 52 bytes in all; the values just count up.
			for (UInt_64 i = 0; i < vertices * 13; ++i)
				F32((float)i);
			U64(indices.size());
			for (UInt_32 index : indices)
				Put(index);
			return *this;
		}

		// A bone record whose local bind transform carries `marker` in element 12.
		Bytes& BoneRec(const char* name, UInt_8 parent, float marker)
		{
			Text(name).U8(parent);
			// Elements 0, 5, 10 and 15 form the diagonal, so this is an identity matrix apart from
			// the marker. The second matrix, the inverse bind transform, is all zeros.
			for (UInt_64 i = 0; i < 16; ++i)
				F32(i == 12 ? marker : i % 5 == 0 ? 1.0f : 0.0f);
			for (UInt_64 i = 0; i < 16; ++i)
				F32(0.0f);
			return *this;
		}
	};

	Serializer<UInt_64> SerOf(const std::string& bytes, Endianness end = LE)
	{
		return Serializer<UInt_64>(end, (const Byte*)bytes.data(), bytes.size(), 0);
	}

	// The codec argument is null, so decoding here needs no registered codec. On failure the model
	// may hold what was read before the error.
	bool Decode(const std::string& bytes, Mdl& mdl)
	{
		Serializer<UInt_64> ser = SerOf(bytes);
		return DecodeNQM(nullptr, ser, &mdl);
	}

	std::string Encode(const Mdl& mdl)
	{
		Serializer<UInt_64> ser;
		// A refused model gives an empty string. Callers that go on to use the bytes check for it
		// first, since otherwise a loop over their length would test nothing.
		if (!EncodeNQM(nullptr, ser, &mdl))
			return "";
		return std::string((const char*)(const Byte*)ser, ser.Size());
	}

	float Elem(const Mat4_f& mat, UInt_64 i)
	{
		return ((const float*)mat)[i];
	}

	Mat4_f Marked(float value)
	{
		Mat4_f mat = Mat4_f::Identity();
		((float*)mat)[12] = value;
		return mat;
	}

	// Compares all 64 bytes, which is stricter than comparing floats: 0 and -0 count as different.
	void ExpectSameMat(const Mat4_f& got, const Mat4_f& want)
	{
		EXPECT_EQ(std::memcmp((const float*)got, (const float*)want, 16 * sizeof(float)), 0);
	}

	// Tangents and bitangents are not compared. A failed ASSERT leaves only this helper and not
	// the calling test, but it does keep the loop from indexing past the shorter array.
	void ExpectSameMesh(const Mesh& got, const Mesh& want)
	{
		EXPECT_EQ(got.GetId(), want.GetId());
		EXPECT_EQ(got.GetHashId(), want.GetHashId());
		EXPECT_TRUE(got.GetIndices() == want.GetIndices());
		ASSERT_EQ(got.GetVertices().Size(), want.GetVertices().Size());
		for (UInt_64 i = 0; i < got.GetVertices().Size(); ++i)
		{
			const Vertex_f& a = got.GetVertices()[i];
			const Vertex_f& b = want.GetVertices()[i];
			EXPECT_TRUE(a.pos == b.pos && a.normal == b.normal && a.uv == b.uv) << i;
			EXPECT_TRUE(a.bones == b.bones && a.weights == b.weights) << i;
		}
	}

	// Walks both trees in step, so the order of children has to match as well as their content.
	void ExpectSameBone(const Bone& got, const Bone& want)
	{
		EXPECT_EQ(got.GetName(), want.GetName());
		EXPECT_EQ(got.GetHashName(), want.GetHashName());
		EXPECT_EQ(got.GetId(), want.GetId());
		ExpectSameMat(got.GetLocalBindTrans(), want.GetLocalBindTrans());
		ExpectSameMat(got.GetInvBindTrans(), want.GetInvBindTrans());
		ASSERT_EQ(got.GetChildren().Size(), want.GetChildren().Size()) << Narrow(got.GetName());
		for (UInt_64 i = 0; i < got.GetChildren().Size(); ++i)
			ExpectSameBone(got.GetChildren()[i], want.GetChildren()[i]);
	}

	void ExpectSameAnimation(const Animation& got, const Animation& want)
	{
		EXPECT_EQ(got.GetId(), want.GetId());
		EXPECT_EQ(got.GetDuration(), want.GetDuration());
		Array<AnimBone> a = got.GetAnimated();
		Array<AnimBone> b = want.GetAnimated();
		ASSERT_EQ(a.Size(), b.Size());
		for (UInt_64 i = 0; i < a.Size(); ++i)
		{
			EXPECT_EQ(a[i].GetBoneId(), b[i].GetBoneId());
			Array<KeyFrame> fa = a[i].GetKeyFrames();
			Array<KeyFrame> fb = b[i].GetKeyFrames();
			ASSERT_EQ(fa.Size(), fb.Size());
			for (UInt_64 f = 0; f < fa.Size(); ++f)
			{
				EXPECT_EQ(fa[f].GetNum(), fb[f].GetNum());
				EXPECT_EQ(fa[f].GetTimeStamp(), fb[f].GetTimeStamp());
				EXPECT_TRUE(fa[f].GetPos() == fb[f].GetPos());
				EXPECT_TRUE(fa[f].GetRot() == fb[f].GetRot());
				EXPECT_TRUE(fa[f].GetScale() == fb[f].GetScale());
				// A key frame record holds 12 floats: number, time, position, rotation and scale.
				// The transform is not among them, so equal bytes here show that decoding worked
				// it out again from the other values.
				ExpectSameMat(fa[f].GetTrans(), fb[f].GetTrans());
			}
		}
	}

	// Spreads one number over the fields so that swapped fields or vertices show up: seed 2 gives
	// position (2, 3, 4) and texture coordinates (0.5, -1). The seed also becomes a bone id of one
	// byte, so it has to stay between 0 and 255.
	Vertex_f Vert(float seed)
	{
		Vertex_f vert(Vec3_f(seed, seed + 1, seed + 2), Vec3_f(0.0f, seed, 1.0f), Vec2_f(seed / 4, 1 - seed));
		vert.bones = Vec4<UInt_8>((UInt_8)seed, 1, 2, 3);
		vert.weights = Vec4<float>(0.5f, 0.25f, 0.125f, seed);
		return vert;
	}

	KeyFrame Frame(float num, float time, float y, const Quat_f& rot)
	{
		return KeyFrame(num, time, Vec3_f(0.0f, y, 0.0f), rot, Vec3_f(1.0f + num));
	}

	// Three meshes (one without indices, one without vertices), a skeleton
	// three levels deep numbered parents first but not depth-first, and two
	// animations.
	Mdl Sample()
	{
		Array<Mesh> meshes = {
			Mesh("body", {Vert(0), Vert(1), Vert(2), Vert(3)}, {0, 1, 2, 3, 2, 1}),
			Mesh("loose", {Vert(4), Vert(5), Vert(6)}),
			Mesh("empty", Array<Vertex_f>()),
		};
		// By id the bones run root, arm, leg, hand, while a depth-first walk meets hand before
		// leg. An encoder that wrote them in walking order would mix up the ids, because a decoded
		// bone's id is its place in the file. The markers 1 to 4 and their negatives tell the
		// eight matrices apart.
		Bone root("root", 0, Marked(1), Marked(-1));
		Bone arm("arm", 1, Marked(2), Marked(-2));
		// The hand has to go in before arm is added, because root keeps its own copy of arm.
		arm.AddBone(Bone("hand", 3, Marked(3), Marked(-3)));
		root.AddBone(arm);
		root.AddBone(Bone("leg", 2, Marked(4), Marked(-4)));

		const Quat_f turn(0.0f, 0.0f, 0.0f, 1.0f);
		Array<Animation> animations = {
			Animation("walk", 2.0f,
				Array<AnimBone>{AnimBone(1, Array<KeyFrame>{Frame(0, 0, 1, Quat_f(1, 0, 0, 0)), Frame(1, 2, 3, turn)}),
					AnimBone(3, Array<KeyFrame>{Frame(0, 0.5f, 2, turn)})}),
			Animation("rest", 0.0f, Array<AnimBone>{AnimBone(0)}),
		};
		return Mdl("sample", meshes, root, animations);
	}

	// A model larger than the file route's read buffer, with a bone name
	// longer than it, so that records and names cross its refills.
	Mdl Big()
	{
		constexpr UInt_64 VERTICES = 60000;
		Array<Vertex_f> vertices(VERTICES);
		Array<UInt_32> indices(3 * VERTICES);
		// The remainder keeps the seed at 96 or less, within the one-byte bone id.
		for (UInt_64 i = 0; i < VERTICES; ++i)
			vertices[i] = Vert((float)(i % 97));
		// The step shares no factor with 60000, so the indices jump about and use each vertex
		// exactly three times, and the remainder keeps them in range.
		for (UInt_64 i = 0; i < indices.Size(); ++i)
			indices[i] = (UInt_32)((i * 7919) % VERTICES);
		Mdl mdl = Sample();
		mdl.GetMeshes()[1] = Mesh("many", std::move(vertices), std::move(indices));
		// Child 1 is the leg, and its name becomes 3 * 2^19 = 1572864 characters long.
		mdl.GetSkeleton().GetChildren()[1].SetName(Str_8(std::string(3 << 19, 'n').c_str()));
		return mdl;
	}

	// The model's own id is left out: a loaded model takes it from the file name, while one
	// decoded from memory has no file name to take it from.
	void ExpectSameModel(const Mdl& got, const Mdl& want)
	{
		ASSERT_EQ(got.GetMeshes().Size(), want.GetMeshes().Size());
		for (UInt_64 i = 0; i < got.GetMeshes().Size(); ++i)
			ExpectSameMesh(got.GetMeshes()[i], want.GetMeshes()[i]);
		ExpectSameBone(got.GetSkeleton(), want.GetSkeleton());
		ASSERT_EQ(got.GetAnimations().Size(), want.GetAnimations().Size());
		for (UInt_64 i = 0; i < got.GetAnimations().Size(); ++i)
			ExpectSameAnimation(got.GetAnimations()[i], want.GetAnimations()[i]);
	}

	// One refused input: a label for failure output, the data, and the exact message expected.
	struct Hostile
	{
		std::string why;
		std::string bytes;
		std::string msg;
	};

	std::vector<Hostile> HostileFiles()
	{
		const std::string ENDS = "The NQM data ends inside a record.";
		const std::string CLAIMS = "The NQM data counts more records than it holds.";
		const std::string INDEX = "A mesh index of the NQM data lies outside its vertices.";
		// Times a record size that is a multiple of 4, this wraps to 0 in 64 bits: 2^62 * 52 = 13
		// * 2^64. A check that multiplied the count before comparing would let it through.
		const UInt_64 HUGE_COUNT = 1ull << 62;
		// Adds a bone count and an animation count of zero, so that the record is complete and the
		// bad index is the one thing left to refuse.
		auto tail = [](Bytes b) { return b.U8(0).U64(0); };
		const std::string padding(64, 0);
		// In the case that is one too many, 69 bytes follow the count: one vertex of 52, then 8 +
		// 1 + 8 for the empty counts. Two vertices need 104. A bone count is not refused as a
		// claim like the others; its data is reported as ending inside a record.
		return {
			{"empty data", "", "The NQM data is too short for its version."},
			{"no mesh count", Bytes().Header(1, 0, 0, 0).s.substr(0, 12), ENDS},
			{"mesh count", Bytes().Header(1, 0, 0, HUGE_COUNT).s, CLAIMS},
			{"vertex count", Bytes().Header(1, 0, 0, 1).Text("m").U64(HUGE_COUNT).s + padding, CLAIMS},
			{"vertex count just one too many", Bytes().Header(1, 0, 0, 1).Text("m").U64(2).s + std::string(52 + 8 + 1 + 8, 0), CLAIMS},
			{"index count", Bytes().Header(1, 0, 0, 1).Text("m").U64(0).U64(HUGE_COUNT).s + padding, CLAIMS},
			{"index past the vertices", tail(Bytes().Header(1, 0, 0, 1).MeshHead("m", 3, {0, 1, 3})).s, INDEX},
			{"animation count", Bytes().Header(1, 0, 0, 1).MeshHead("m", 0).U8(0).U64(HUGE_COUNT).s, CLAIMS},
			{"animated bone count", Bytes().Header(1, 0, 0, 1).MeshHead("m", 0).U8(0).U64(1).Text("a").F32(1).U8(255).s, CLAIMS},
			{"key frame count", Bytes().Header(1, 0, 0, 1).MeshHead("m", 0).U8(0).U64(1).Text("a").F32(1).U8(1).U8(0).U64(HUGE_COUNT).s, CLAIMS},
			{"bones shorter than their records", Bytes().Header(1, 0, 0, 1).MeshHead("m", 0).U8(200).s + padding, ENDS},
			{"name without terminator", Bytes().Header(1, 0, 0, 1).s + std::string(40, 'x'), ENDS},
		};
	}

	void Register()
	{
		// As start-up registers it, with its file routes.
		Mdl::AddCodec(MdlCodec("Nadir Quell Model", "nqm", LE, EncodeNQM, DecodeNQM, internal::LoadNQMFile, internal::ExportNQM));
	}

	class NQM : public ScratchDirTest
	{
	protected:
		void SetUp() override
		{
			ScratchDirTest::SetUp();
			Register();
		}

		static std::string LastError()
		{
			// Searches from the newest record backwards. An empty string means that no error was
			// logged, which is how the tests ask for success.
			for (auto it = Seen().rbegin(); it != Seen().rend(); ++it)
				if (it->GetType() == ERR)
					return Narrow(it->GetMsg());
			return "";
		}

		// The messages and functions of the error records seen, in order.
		static std::vector<std::string> Errors()
		{
			std::vector<std::string> errors;
			for (const Log& log : Seen())
				if (log.GetType() == ERR)
					errors.push_back(Narrow(log.GetTags()[2]) + ": " + Narrow(log.GetMsg()));
			return errors;
		}

		// Wants the message and the function that raised it in the same record. The function name
		// is the third of four tags, and the tag count is checked before that tag is read.
		static bool Raised(const std::string& function, const std::string& msg)
		{
			for (const Log& log : Seen())
				if (log.GetType() == ERR && Narrow(log.GetMsg()) == msg && log.GetTags().Size() == 4 &&
					Narrow(log.GetTags()[2]) == function)
					return true;
			return false;
		}
	};
}

TEST_F(NQM, RoundTripKeepsMeshesSkeletonAndAnimations)
{
	Mdl original = Sample();
	ASSERT_TRUE(original.Export("sample.nqm"));
	Mdl loaded("sample.nqm");
	// The loading constructor returns no status, so the log is the place to see whether it failed.
	EXPECT_EQ(LastError(), "");

	EXPECT_EQ(loaded.GetId(), "sample");
	EXPECT_EQ(loaded.GetHashId(), Str_8("sample").Hash_64());
	EXPECT_TRUE(loaded.HasType("Mdl"));
	ASSERT_EQ(loaded.GetMeshes().Size(), 3u);
	for (UInt_64 i = 0; i < 3; ++i)
		ExpectSameMesh(loaded.GetMeshes()[i], original.GetMeshes()[i]);
	ExpectSameBone(loaded.GetSkeleton(), original.GetSkeleton());
	ASSERT_EQ(loaded.GetAnimations().Size(), 2u);
	for (UInt_64 i = 0; i < 2; ++i)
		ExpectSameAnimation(loaded.GetAnimations()[i], original.GetAnimations()[i]);

	ASSERT_NE(loaded.GetMesh(Str_8("loose")), nullptr);
	EXPECT_EQ(loaded.GetMesh(Str_8("loose"))->GetVertices().Size(), 3u);
	EXPECT_EQ(loaded.GetMesh(Str_8("none")), nullptr);
	ASSERT_NE(loaded.GetAnimation(Str_8("rest").Hash_64()), nullptr);

	// Exporting what was loaded gives the same bytes again.
	EXPECT_EQ(Encode(loaded), Get("sample.nqm"));
}

TEST_F(NQM, EncoderWritesLittleEndianIntoAnySerializer)
{
	Mdl mdl = Sample();
	Serializer<UInt_64> ser; // big-endian by default
	ASSERT_TRUE(EncodeNQM(nullptr, ser, &mdl));
	EXPECT_EQ(ser.GetEndianness(), LE);
	// Encoding leaves the offset at the end, so decoding from the same serializer needs
	// SetOffset(0) first.
	EXPECT_EQ(ser.GetOffset(), ser.Size());
	std::string bytes((const char*)(const Byte*)ser, ser.Size());
	EXPECT_EQ(bytes.substr(0, 20), Bytes().Header(1, 0, 0, 3).s);

	// Decoding reads little-endian whatever order the data is tagged with, and leaves the tag.
	Serializer<UInt_64> tagged = SerOf(bytes, BE);
	Mdl back;
	EXPECT_TRUE(DecodeNQM(nullptr, tagged, &back));
	EXPECT_EQ(tagged.GetEndianness(), BE);
	EXPECT_EQ(back.GetMeshes().Size(), 3u);
}

TEST_F(NQM, ExportWritesExactlyTheEncodedFile)
{
	// The old file is far longer than the encoded sample, so an export that failed to cut it would
	// leave a tail of x.
	Put("small.nqm", std::string(1 << 16, 'x'));
	Mdl mdl = Sample();
	ASSERT_TRUE(mdl.Export("small.nqm"));
	EXPECT_EQ(Get("small.nqm"), Encode(mdl));
	Mdl big = Big();
	ASSERT_TRUE(big.Export("big.nqm"));
	EXPECT_EQ(Get("big.nqm"), Encode(big));

	EXPECT_FALSE(mdl.Export("missing/dir/model.nqm"));
	EXPECT_FALSE(std::filesystem::exists("missing"));

	// A file that takes no bytes: the export is not reported as done.
	if (std::filesystem::exists("/dev/full"))
	{
		// Writes to this device fail as if the disk were full. It does not exist on every
		// platform, hence the check before.
		std::filesystem::create_symlink("/dev/full", "full.nqm");
		EXPECT_FALSE(mdl.Export("full.nqm"));
		EXPECT_NE(LastError(), "");
	}

	EXPECT_FALSE(mdl.Export("model.obj"));
	EXPECT_TRUE(Raised("Export", "Codec not found for file extension, \"obj\"."));

	// Extensions are matched by case, so valid content under NQM is not decoded. The model still
	// takes its id from the file name.
	Put("upper.NQM", Get("small.nqm"));
	Mdl upper("upper.NQM");
	EXPECT_TRUE(Raised("Mdl", "Codec not found for file extension, \"NQM\"."));
	EXPECT_EQ(upper.GetId(), "upper");
	EXPECT_EQ(upper.GetMeshes().Size(), 0u);
}

TEST_F(NQM, CodecRegistryAndMissingCallbacks)
{
	EXPECT_FALSE(Mdl::AddCodec(MdlCodec("Other", "nqm", BE, nullptr, nullptr)));
	EXPECT_EQ(Mdl::GetCodec(Str_8("nqm"))->GetId(), "Nadir Quell Model");
	EXPECT_TRUE(Mdl::HasCodec(Str_8("nqm").Hash_64()));
	EXPECT_FALSE(Mdl::HasCodec(Str_8("NQM")));

	// A codec without callbacks can be registered; the error comes when it is used, and for an
	// export before the file is created.
	Mdl::AddCodec(MdlCodec("Bare Model", "bare", LE, nullptr, nullptr));
	Mdl mdl = Sample();
	EXPECT_FALSE(mdl.Export("model.bare"));
	EXPECT_TRUE(Raised("Encode", "Encoding is not supported for the Bare Model format."));
	EXPECT_FALSE(std::filesystem::exists("model.bare"));
	Put("model.bare", "anything");
	Mdl loaded("model.bare");
	EXPECT_TRUE(Raised("Decode", "Decoding is not supported for the Bare Model format."));

	// Big-endian is chosen because a moved-from codec goes back to little-endian, which would not
	// show if it had been little-endian before.
	MdlCodec codec("Moved", "mv", BE, EncodeNQM, DecodeNQM);
	MdlCodec taken(std::move(codec));
	EXPECT_EQ(codec.GetHashExt(), 0u);
	EXPECT_EQ(codec.GetEndianness(), LE);
	EXPECT_EQ(taken.GetHashExt(), Str_8("mv").Hash_64());
	EXPECT_EQ(taken.GetEndianness(), BE);
}

// A codec registered without file routes goes through the encoder and the
// decoder over a whole serializer, with the same bytes, models and records as
// the routes of the registered NQM codec; the routes move with the codec.
TEST_F(NQM, ACodecWithoutFileRoutesWritesAndReadsTheSameThroughItsCallbacks)
{
	ASSERT_TRUE(Mdl::AddCodec(MdlCodec("Model By Serializer", "nqs2", LE, EncodeNQM, DecodeNQM)));
	const MdlCodec* plain = Mdl::GetCodec(Str_8("nqs2"));
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->GetLoadFileCb(), nullptr);
	EXPECT_EQ(plain->GetExportFileCb(), nullptr);

	for (const Mdl& mdl : {Sample(), Big()})
	{
		Seen().clear();
		ASSERT_TRUE(mdl.Export("routed.nqm"));
		ASSERT_TRUE(mdl.Export("plain.nqs2"));
		EXPECT_EQ(Get("plain.nqs2"), Get("routed.nqm"));
		Mdl routed("routed.nqm");
		Mdl plainLoaded("plain.nqs2");
		EXPECT_EQ(LastError(), "");
		ExpectSameModel(plainLoaded, routed);
	}

	// A refused model: the same record from both, and neither leaves a file.
	Mdl zero("m", {Mesh(Str_8("a\0b", 3), Array<Vertex_f>())});
	Seen().clear();
	EXPECT_FALSE(zero.Export("zero.nqm"));
	EXPECT_FALSE(zero.Export("zero.nqs2"));
	EXPECT_EQ(Errors(), std::vector<std::string>(2, "EncodeNQM: Cannot encode a name holding a zero character."));
	EXPECT_FALSE(std::filesystem::exists("zero.nqm"));
	EXPECT_FALSE(std::filesystem::exists("zero.nqs2"));

	// The designed spelling and the plain one name one type.
	static_assert(std::is_same_v<EnocdeMdlCb, EncodeMdlCb>);
	EncodeMdlCb encoder = EncodeNQM;
	MdlCodec routes("Routes", "rt", LE, encoder, DecodeNQM, internal::LoadNQMFile, internal::ExportNQM);
	EXPECT_EQ(routes.GetEncodeCb(), &EncodeNQM);
	MdlCodec copy(routes);
	MdlCodec taken(std::move(routes));
	EXPECT_EQ(copy.GetLoadFileCb(), &internal::LoadNQMFile);
	EXPECT_EQ(taken.GetExportFileCb(), &internal::ExportNQM);
	EXPECT_EQ(routes.GetLoadFileCb(), nullptr) << "a moved-from codec has no callbacks";
	EXPECT_EQ(routes.GetExportFileCb(), nullptr);
}

TEST_F(NQM, OtherVersionsAreRefusedUnchanged)
{
	Mdl mdl;
	// The data is sound except for the patch number, so even that difference is enough for a
	// refusal.
	EXPECT_FALSE(Decode(Bytes().Header(1, 0, 1, 1).MeshHead("m", 0).U8(0).U64(0).s, mdl));
	// Searching backwards from position 0 can match only at the start, so this tests the beginning
	// of the message.
	EXPECT_EQ(LastError().rfind("Cannot decode NQM file version 1.0.1", 0), 0u) << LastError();
	EXPECT_TRUE(Raised("DecodeNQM", LastError()));
	EXPECT_EQ(mdl.GetMeshes().Size(), 0u);
	EXPECT_EQ(mdl.GetSkeleton().GetChildren().Size(), 0u);
}

TEST_F(NQM, BonesJoinTheParentTheyName)
{
	// root, a child of root, a child of that child, a second child of root; the
	// first bone's parent id means nothing.
	Bytes file;
	file.Header(1, 0, 0, 1).MeshHead("m", 1).U8(4);
	// The number after each name is the parent's position in the file: hand names 1 and so joins
	// arm. The last number is the marker.
	file.BoneRec("root", 77, 0).BoneRec("arm", 0, 1).BoneRec("hand", 1, 2).BoneRec("leg", 0, 3).U64(0);
	Mdl mdl;
	ASSERT_TRUE(Decode(file.s, mdl)) << LastError();
	const Bone& root = mdl.GetSkeleton();
	EXPECT_EQ(root.GetName(), "root");
	ASSERT_EQ(root.GetChildren().Size(), 2u);
	EXPECT_EQ(root.GetChildren()[0].GetName(), "arm");
	EXPECT_EQ(root.GetChildren()[1].GetName(), "leg");
	EXPECT_EQ(root.GetChildren()[1].GetId(), 3);
	ASSERT_EQ(root.GetChildren()[0].GetChildren().Size(), 1u);
	const Bone& hand = root.GetChildren()[0].GetChildren()[0];
	EXPECT_EQ(hand.GetId(), 2);
	EXPECT_EQ(Elem(hand.GetLocalBindTrans(), 12), 2.0f);

	// A parent that comes later in the file.
	Bytes later;
	later.Header(1, 0, 0, 1).MeshHead("m", 1).U8(3);
	later.BoneRec("root", 0, 0).BoneRec("arm", 2, 1).BoneRec("hand", 0, 2).U64(0);
	Mdl partial;
	EXPECT_FALSE(Decode(later.s, partial));
	EXPECT_TRUE(Raised("DecodeNQM", "Invalid bone order."));
	// The refusal comes after the mesh and the root were stored, and the model keeps both.
	ASSERT_EQ(partial.GetMeshes().Size(), 1u);
	EXPECT_EQ(partial.GetMeshes()[0].GetVertices().Size(), 1u);
	EXPECT_EQ(partial.GetSkeleton().GetName(), "root");
}

TEST_F(NQM, TheLastMeshRecordGivesTheSkeleton)
{
	Bytes file;
	file.Header(1, 0, 0, 2);
	// Each mesh record carries its own bones and animations. The extra bone and the animation
	// given here must be gone after the second record, so the later one replaces and does not add.
	file.MeshHead("a", 0).U8(2).BoneRec("first", 0, 0).BoneRec("extra", 0, 1).U64(1).Text("one").F32(1).U8(0);
	file.MeshHead("b", 0).U8(1).BoneRec("second", 0, 5).U64(0);
	Mdl mdl;
	ASSERT_TRUE(Decode(file.s, mdl)) << LastError();
	EXPECT_EQ(mdl.GetMeshes()[1].GetId(), "b");
	EXPECT_EQ(mdl.GetSkeleton().GetName(), "second");
	EXPECT_EQ(mdl.GetSkeleton().GetChildren().Size(), 0u);
	EXPECT_EQ(Elem(mdl.GetSkeleton().GetLocalBindTrans(), 12), 5.0f);
	EXPECT_EQ(mdl.GetAnimations().Size(), 0u);
}

TEST_F(NQM, RotationsAreStoredWFirst)
{
	Bytes file;
	file.Header(1, 0, 0, 1).MeshHead("m", 0).U8(0).U64(1).Text("spin").F32(1).U8(1).U8(0).U64(2);
	// In order: number, time, three of position, four of rotation, three of scale. The rotation
	// (1, 0, 0, 0) is the identity with w first; read with w last it would be a half turn about x.
	file.F32(0).F32(0).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
	// Here the rotation is (0, 0, 0, 1), a half turn about z. Reading w last would turn it into
	// the identity.
	file.F32(1).F32(1).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(1);
	Mdl mdl;
	ASSERT_TRUE(Decode(file.s, mdl)) << LastError();
	Array<KeyFrame> frames = mdl.GetAnimations()[0].GetAnimated()[0].GetKeyFrames();
	ASSERT_EQ(frames.Size(), 2u);
	EXPECT_EQ(frames[0].GetRot().w, 1.0f);
	for (UInt_64 i = 0; i < 16; ++i)
		EXPECT_EQ(Elem(frames[0].GetTrans(), i), i % 5 == 0 ? 1.0f : 0.0f) << i;
	EXPECT_EQ(frames[1].GetRot().w, 0.0f);
	EXPECT_EQ(frames[1].GetRot().z, 1.0f);
}

// Each file claims more than it holds, or breaks a rule, and is refused with
// its record before anything outsized is allocated.
TEST_F(NQM, HostileFilesAreRefused)
{
	for (const Hostile& c : HostileFiles())
	{
		Seen().clear();
		Mdl mdl;
		EXPECT_FALSE(Decode(c.bytes, mdl)) << c.why;
		EXPECT_TRUE(Raised("DecodeNQM", c.msg)) << c.why << ": " << LastError();
	}
}

// Loading a file decodes it as it is read; the result and the records must be
// those of decoding the same bytes from memory, for good files, hostile ones
// and every truncation, also when records and names run past the read buffer.
TEST_F(NQM, LoadingAFileEqualsDecodingItsBytes)
{
	std::vector<std::pair<std::string, std::string>> files;
	std::string sample = Encode(Sample());
	// Runs up to and including the full length, so the uncut sample is compared too.
	for (UInt_64 length = 0; length <= sample.size(); ++length)
		files.push_back({"sample cut at " + std::to_string(length), sample.substr(0, length)});
	for (const Hostile& c : HostileFiles())
		files.push_back({c.why, c.bytes});
	std::string big = Encode(Big());
	ASSERT_FALSE(big.empty());
	files.push_back({"big", big});
	// Cuts off as many bytes as the name has. Some data follows the name in the last record, so
	// the cut falls inside the name.
	files.push_back({"big cut inside the long bone name", big.substr(0, big.size() - 3 * (1 << 19))});
	files.push_back({"big cut inside the vertices", big.substr(0, 3 << 20)});

	for (const auto& [why, bytes] : files)
	{
		Seen().clear();
		Mdl fromMemory;
		bool decoded = Decode(bytes, fromMemory);
		// Has to be taken before Seen is cleared for the file route.
		std::vector<std::string> memoryRecords = Errors();

		Put("case.nqm", bytes);
		Seen().clear();
		Mdl fromFile("case.nqm");
		EXPECT_EQ(Errors(), memoryRecords) << why;
		EXPECT_EQ(Errors().empty(), decoded) << why;
		// Also holds for refused data: both routes must leave the same partly filled model.
		ExpectSameModel(fromFile, fromMemory);
	}
}

// A file that changes size while it is read is taken as it was when reading
// began: one that grows reads as before; one that shrinks is refused, as
// ending inside a record or counting more than it holds, and nothing is read
// past what is there.
TEST_F(NQM, AFileChangingWhileReadIsTakenAsItWas)
{
	// Sets the file's length to `length` just before read number `when`.
	class Changing : public File
	{
	public:
		UInt_64 when = 0;
		UInt_64 length = 0;
		using File::File;

		UInt_64 Read(Byte* data, UInt_64 size) override
		{
			// Counts down once per read, so 1 acts before the first read and 3 before the third.
			// After that the unsigned counter passes zero and wraps, so the file is changed only
			// once.
			if (when-- == 1)
				Truncate(length);
			return File::Read(data, size);
		}
	};

	Mdl big = Big();
	std::string bytes = Encode(big);
	const struct
	{
		const char* why;
		UInt_64 when;
		UInt_64 length;
		bool ok;
	} cases[] = {
		{"grows before the first read", 1, bytes.size() * 2, true},
		{"grows while read", 3, bytes.size() + 100, true},
		{"shrinks before the first read", 1, 100, false},
		{"shrinks while read", 2, bytes.size() / 2, false},
		{"loses its last byte", 3, bytes.size() - 1, false},
	};
	for (const auto& c : cases)
	{
		// Written again for each case, because the one before left the file at another length.
		Put("changing.nqm", bytes);
		Seen().clear();
		// Changing the length needs write access, and OPEN takes the existing file with its
		// content.
		Changing file(Str_8("changing.nqm"), READ_WRITE, OPEN);
		file.when = c.when;
		file.length = c.length;
		Mdl mdl;
		// Called directly, so that reading goes through the overridden Read of this file object.
		EXPECT_EQ(internal::LoadNQM(file, &mdl), c.ok) << c.why;
		if (c.ok)
			ExpectSameModel(mdl, big);
		else
		{
			std::string msg = LastError();
			EXPECT_TRUE(msg == "The NQM data ends inside a record." || msg == "The NQM data counts more records than it holds.")
				<< c.why << ": " << msg;
			EXPECT_TRUE(Raised("DecodeNQM", msg)) << c.why;
		}
	}
}

TEST_F(NQM, EveryTruncationIsRefused)
{
	std::string bytes = Encode(Sample());
	ASSERT_FALSE(bytes.empty());
	for (UInt_64 length = 0; length < bytes.size(); ++length)
	{
		Seen().clear();
		Mdl mdl;
		EXPECT_FALSE(Decode(bytes.substr(0, length), mdl)) << length;
		EXPECT_NE(LastError(), "") << length;
	}
	Mdl whole;
	EXPECT_TRUE(Decode(bytes, whole));
}

TEST_F(NQM, EncoderRefusesWhatTheFormatCannotHold)
{
	// Gives the model one empty mesh, because a skeleton is stored inside a mesh record.
	auto withSkeleton = [](Bone skeleton) { return Mdl("m", {Mesh("mesh", Array<Vertex_f>())}, std::move(skeleton)); };
	// The root and ids 1 to 255 make 256 bones, one more than a count byte holds. They can share
	// the name b because AddBone refuses only a bone whose name and id both match. Taking the last
	// one off leaves ids 0 to 254, which fit.
	Bone full("root", 0, Mat4_f(), Mat4_f());
	for (UInt_64 id = 1; id < 256; ++id)
		full.AddBone(Bone("b", (UInt_8)id, Mat4_f(), Mat4_f()));
	Bone most = full;
	most.GetChildren().Pop();

	// The ids 0, 1 and 2 are complete, but bone 1 hangs below bone 2 and would be written before
	// its parent, an order that decoding refuses.
	Bone childFirst("root", 0, Mat4_f(), Mat4_f());
	Bone upper("upper", 2, Mat4_f(), Mat4_f());
	upper.AddBone(Bone("lower", 1, Mat4_f(), Mat4_f()));
	childFirst.AddBone(upper);

	Bone gap("root", 0, Mat4_f(), Mat4_f());
	gap.AddBone(Bone("far", 5, Mat4_f(), Mat4_f()));

	// The names differ, so AddBone accepts the repeated id and the encoder is the one to refuse
	// it.
	Bone twice("root", 0, Mat4_f(), Mat4_f());
	twice.AddBone(Bone("one", 1, Mat4_f(), Mat4_f()));
	twice.AddBone(Bone("other", 1, Mat4_f(), Mat4_f()));

	Array<AnimBone> crowd(256);
	const struct
	{
		const char* why;
		Mdl mdl;
		bool ok;
	} cases[] = {
		{"255 bones fit the count byte", withSkeleton(most), true},
		{"256 bones do not", withSkeleton(full), false},
		{"a child numbered below its parent", withSkeleton(childFirst), false},
		{"ids with a gap", withSkeleton(gap), false},
		{"an id twice", withSkeleton(twice), false},
		{"a name holding a zero", Mdl("m", {Mesh(Str_8("a\0b", 3), Array<Vertex_f>())}), false},
		{"256 animated bones", Mdl("m", {Mesh("mesh", Array<Vertex_f>())}, Bone(), {Animation("a", 1, crowd)}), false},
		{"a skeleton and no mesh", Mdl("m", Array<Mesh>(), Bone("root", 0, Mat4_f(), Mat4_f())), false},
		{"no mesh and nothing else", Mdl("m", Array<Mesh>()), true},
	};
	for (const auto& c : cases)
	{
		Seen().clear();
		Serializer<UInt_64> ser(LE);
		EXPECT_EQ(EncodeNQM(nullptr, ser, &c.mdl), c.ok) << c.why;
		EXPECT_EQ(LastError().empty(), c.ok) << c.why << ": " << LastError();
		if (c.ok)
		{
			Mdl back;
			ser.SetOffset(0);
			EXPECT_TRUE(DecodeNQM(nullptr, ser, &back)) << c.why;
		}

		// Export writes as it encodes, and refuses the same models with the same
		// records before it creates the file.
		std::vector<std::string> records = Errors();
		// Removes what an earlier case exported, so that the file's existence tells about this
		// case alone.
		std::filesystem::remove("case.nqm");
		Seen().clear();
		EXPECT_EQ(c.mdl.Export("case.nqm"), c.ok) << c.why;
		EXPECT_EQ(Errors(), records) << c.why;
		EXPECT_EQ(std::filesystem::exists("case.nqm"), c.ok) << c.why;
		if (c.ok)
		{
			EXPECT_EQ(Get("case.nqm"), std::string((const char*)(const Byte*)ser, ser.Size())) << c.why;
		}
	}
}

TEST_F(NQM, CopiesAreDeepAndMovesEmpty)
{
	Mdl original = Sample();
	Mdl copy(original);
	copy.GetMeshes()[0].GetVertices()[0].pos.x = 42.0f;
	copy.GetSkeleton().GetChildren()[0].SetName("wing");
	EXPECT_EQ(original.GetMeshes()[0].GetVertices()[0].pos.x, 0.0f);
	EXPECT_EQ(original.GetSkeleton().GetChildren()[0].GetName(), "arm");

	Mdl assigned;
	assigned = original;
	assigned.GetAnimations()[0].SetId("run");
	EXPECT_EQ(original.GetAnimations()[0].GetId(), "walk");
	EXPECT_EQ(assigned.GetId(), "sample");

	Mdl moved(std::move(copy));
	EXPECT_EQ(copy.GetHashId(), 0u);
	EXPECT_EQ(copy.GetMeshes().Size(), 0u);
	EXPECT_EQ(moved.GetMeshes()[0].GetVertices()[0].pos.x, 42.0f);
	assigned = std::move(moved);
	EXPECT_EQ(moved.GetHashId(), 0u);

	assigned.Release();
	EXPECT_EQ(assigned.GetMeshes().Size(), 0u);
	EXPECT_EQ(assigned.GetAnimations().Size(), 0u);
	EXPECT_EQ(assigned.GetSkeleton().GetChildren().Size(), 0u);
	EXPECT_EQ(assigned.GetId(), "sample");
}
