#include "nqs/io/mdl/NQM.h"

#include "nqs/Raise.h"
#include "nqs/Version.h"

#include <cstring>
#include <utility>

namespace nqs
{
	namespace
	{
		// Fixed record sizes of the format, in bytes.
		constexpr UInt_64 VERSION_SIZE = 12;
		constexpr UInt_64 HEADER_SIZE = VERSION_SIZE + 8; // version and mesh count
		constexpr UInt_64 VERTEX_SIZE = 52;
		constexpr UInt_64 INDEX_SIZE = 4;
		constexpr UInt_64 BONE_TAIL_SIZE = 1 + 64 + 64; // parent id and two transforms, after the name
		constexpr UInt_64 ANIMATION_HEAD_SIZE = 4 + 1; // duration and animated bone count, after the id
		constexpr UInt_64 ANIM_BONE_HEAD_SIZE = 1 + 8; // bone id and key frame count
		constexpr UInt_64 KEY_FRAME_SIZE = 48;

		// The least bytes a record can take, so that a count is believed only
		// when what remains could hold that many records: an empty name's
		// terminator and the counts of the parts that follow it.
		constexpr UInt_64 MIN_MESH_SIZE = 1 + 8 + 8 + 1 + 8;
		constexpr UInt_64 MIN_ANIMATION_SIZE = 1 + ANIMATION_HEAD_SIZE;

		// Counts the format stores in one byte.
		constexpr UInt_64 MAX_BONES = 255;
		constexpr UInt_64 MAX_ANIMATED = 255;

		const Version NQM_VERSION(1, 0, 0);

		const Char_8* const ENDS_EARLY = "The NQM data ends inside a record.";
		const Char_8* const CLAIMS_TOO_MUCH = "The NQM data counts more records than it holds.";
		const Char_8* const INDEX_OUTSIDE = "A mesh index of the NQM data lies outside its vertices.";
		const Char_8* const BONE_ORDER = "Invalid bone order.";
		const Char_8* const BAD_SKELETON =
			"Cannot encode a skeleton whose bones are not numbered 0 to n - 1, parents first, or that has more than "
			"255 bones.";
		const Char_8* const ZERO_IN_NAME = "Cannot encode a name holding a zero character.";

		// Reads in little-endian order while it lives, whatever order the data
		// came with, and gives the data its order back.
		class LittleEndian
		{
		private:
			Serializer<UInt_64>& data;
			Endianness old;

		public:
			explicit LittleEndian(Serializer<UInt_64>& data)
				: data(data), old(data.GetEndianness())
			{
				data.SetEndianness(LE);
			}

			~LittleEndian()
			{
				data.SetEndianness(old);
			}

			LittleEndian(const LittleEndian&) = delete;
			LittleEndian& operator=(const LittleEndian&) = delete;
		};

		// The vertex and index arrays are the bulk of a file. Their room is
		// checked (reading) or made (writing) once for the whole array, and then
		// they move straight between the arrays and the buffer, in the format's
		// little-endian order, without a bounds check and a cursor update per
		// field.

		template<typename T>
		void Store(Byte*& out, T value)
		{
			if constexpr (CPU::GetEndianness() == LE)
				std::memcpy(out, &value, sizeof(T));
			else
			{
				const Byte* bytes = reinterpret_cast<const Byte*>(&value);
				for (UInt_64 i = 0; i < sizeof(T); ++i)
					out[i] = bytes[sizeof(T) - 1 - i];
			}
			out += sizeof(T);
		}

		template<typename T>
		T Load(const Byte* in)
		{
			T value;
			if constexpr (CPU::GetEndianness() == LE)
				std::memcpy(&value, in, sizeof(T));
			else
			{
				Byte* bytes = reinterpret_cast<Byte*>(&value);
				for (UInt_64 i = 0; i < sizeof(T); ++i)
					bytes[i] = in[sizeof(T) - 1 - i];
			}
			return value;
		}

		// ---- Decoding ----

		// A zero-terminated name; false when the data ends before the terminator.
		bool ReadName(Serializer<UInt_64>& data, Str_8& name)
		{
			UInt_64 before = data.Remaining();
			name = data.ReadStr<Char_8>();
			return before > name.Size();
		}

		// Each reader returns null on success or the message of its refusal.

		// A 64-bit count of records of at least `recordSize` bytes each, believed
		// only when the bytes that remain could hold that many.
		const Char_8* ReadCount(Serializer<UInt_64>& data, UInt_64 recordSize, UInt_64& count)
		{
			if (data.Remaining() < 8)
				return ENDS_EARLY;
			count = data.Read<UInt_64>();
			return count > data.Remaining() / recordSize ? CLAIMS_TOO_MUCH : nullptr;
		}

		const Char_8* ReadVertices(Serializer<UInt_64>& data, Mesh& mesh)
		{
			UInt_64 count;
			if (const Char_8* failure = ReadCount(data, VERTEX_SIZE, count))
				return failure;
			Array<Vertex_f> vertices(count);
			const Byte* in = (const Byte*)data + data.GetOffset();
			for (UInt_64 i = 0; i < count; ++i)
			{
				Vertex_f& vert = vertices[i];
				const Byte* at = in + i * VERTEX_SIZE;
				vert.pos = Vec3_f(Load<float>(at), Load<float>(at + 4), Load<float>(at + 8));
				vert.normal = Vec3_f(Load<float>(at + 12), Load<float>(at + 16), Load<float>(at + 20));
				vert.uv = Vec2_f(Load<float>(at + 24), Load<float>(at + 28));
				vert.bones = Vec4_u8(at[32], at[33], at[34], at[35]);
				vert.weights = Vec4_f(Load<float>(at + 36), Load<float>(at + 40), Load<float>(at + 44), Load<float>(at + 48));
			}
			data.SetOffset(data.GetOffset() + count * VERTEX_SIZE);
			mesh.GetVertices() = std::move(vertices);
			return nullptr;
		}

		// Indices are checked against the vertices here, once, so that nothing
		// using a loaded mesh reads outside its vertices.
		const Char_8* ReadIndices(Serializer<UInt_64>& data, Mesh& mesh)
		{
			UInt_64 count;
			if (const Char_8* failure = ReadCount(data, INDEX_SIZE, count))
				return failure;
			Array<UInt_32> indices(count);
			const Byte* in = (const Byte*)data + data.GetOffset();
			UInt_64 vertexCount = mesh.GetVertices().Size();
			UInt_32* out = indices;
			UInt_32 highest = 0;
			for (UInt_64 i = 0; i < count; ++i)
			{
				out[i] = Load<UInt_32>(in + i * INDEX_SIZE);
				highest = out[i] > highest ? out[i] : highest;
			}
			data.SetOffset(data.GetOffset() + count * INDEX_SIZE);
			if (count && highest >= vertexCount)
				return INDEX_OUTSIDE;
			mesh.GetIndices() = std::move(indices);
			return nullptr;
		}

		// The first bone replaces the skeleton; every later one joins the earlier
		// bone its parent id names, with its position as its id.
		const Char_8* ReadSkeleton(Serializer<UInt_64>& data, Bone& skeleton)
		{
			if (data.Remaining() < 1)
				return ENDS_EARLY;
			UInt_8 count = data.Read<UInt_8>();
			for (UInt_64 b = 0; b < count; ++b)
			{
				Str_8 name;
				if (!ReadName(data, name) || data.Remaining() < BONE_TAIL_SIZE)
					return ENDS_EARLY;
				UInt_8 parentId = data.Read<UInt_8>();
				Mat4_f localBindTrans = data.ReadMat4<float>();
				Mat4_f invBindTrans = data.ReadMat4<float>();
				if (!b)
				{
					skeleton = Bone(std::move(name), 0, localBindTrans, invBindTrans);
					continue;
				}
				Bone* parent = skeleton.GetBone(parentId);
				if (!parent)
					return BONE_ORDER;
				parent->AddBone(Bone(std::move(name), (UInt_8)b, localBindTrans, invBindTrans));
			}
			return nullptr;
		}

		const Char_8* ReadAnimBone(Serializer<UInt_64>& data, AnimBone& anim)
		{
			if (data.Remaining() < 1)
				return ENDS_EARLY;
			UInt_8 boneId = data.Read<UInt_8>();
			UInt_64 count;
			if (const Char_8* failure = ReadCount(data, KEY_FRAME_SIZE, count))
				return failure;
			anim = AnimBone(boneId, count);
			Array<KeyFrame>& frames = anim.GetKeyFrames();
			for (UInt_64 f = 0; f < count; ++f)
			{
				float num = data.Read<float>();
				float timeStamp = data.Read<float>();
				Vec3_f pos = data.ReadVec3<float>();
				Quat_f rot = data.ReadQuat<float>();
				Vec3_f scale = data.ReadVec3<float>();
				frames[f] = KeyFrame(num, timeStamp, pos, rot, scale);
			}
			return nullptr;
		}

		const Char_8* ReadAnimations(Serializer<UInt_64>& data, Array<Animation>& animations)
		{
			UInt_64 count;
			if (const Char_8* failure = ReadCount(data, MIN_ANIMATION_SIZE, count))
				return failure;
			animations = Array<Animation>(count);
			for (UInt_64 a = 0; a < count; ++a)
			{
				Str_8 id;
				if (!ReadName(data, id) || data.Remaining() < ANIMATION_HEAD_SIZE)
					return ENDS_EARLY;
				float duration = data.Read<float>();
				UInt_8 animatedCount = data.Read<UInt_8>();
				if (animatedCount > data.Remaining() / ANIM_BONE_HEAD_SIZE)
					return CLAIMS_TOO_MUCH;
				animations[a] = Animation(std::move(id), duration, (UInt_64)animatedCount);
				Array<AnimBone>& animated = animations[a].GetAnimated();
				for (UInt_64 k = 0; k < animatedCount; ++k)
					if (const Char_8* failure = ReadAnimBone(data, animated[k]))
						return failure;
			}
			return nullptr;
		}

		const Char_8* ReadMesh(Serializer<UInt_64>& data, Mesh& mesh, Mdl& mdl)
		{
			Str_8 id;
			if (!ReadName(data, id))
				return ENDS_EARLY;
			mesh.SetId(std::move(id));
			if (const Char_8* failure = ReadVertices(data, mesh))
				return failure;
			if (const Char_8* failure = ReadIndices(data, mesh))
				return failure;
			if (const Char_8* failure = ReadSkeleton(data, mdl.GetSkeleton()))
				return failure;
			return ReadAnimations(data, mdl.GetAnimations());
		}

		const Char_8* ReadMeshes(Serializer<UInt_64>& data, Mdl& mdl)
		{
			UInt_64 count;
			if (const Char_8* failure = ReadCount(data, MIN_MESH_SIZE, count))
				return failure;
			Array<Mesh>& meshes = mdl.GetMeshes();
			meshes = Array<Mesh>(count);
			for (UInt_64 i = 0; i < count; ++i)
				if (const Char_8* failure = ReadMesh(data, meshes[i], mdl))
					return failure;
			return nullptr;
		}

		// ---- Encoding ----

		bool HoldsZero(const Str_8& name)
		{
			const Char_8* chars = name;
			for (UInt_64 i = 0; i < name.Size(); ++i)
				if (!chars[i])
					return true;
			return false;
		}

		// The bones of a skeleton by id, each with its parent's id.
		struct BoneSlot
		{
			const Bone* bone = nullptr;
			UInt_8 parentId = 0;
		};

		// Places `bone` and its subtree in `slots` by id; false when an id comes
		// twice, a child's id is not above its parent's, or there are more bones
		// than the count byte can say.
		bool Place(const Bone& bone, const Bone* parent, BoneSlot* slots, UInt_64& count)
		{
			if (++count > MAX_BONES || slots[bone.GetId()].bone || (parent && bone.GetId() <= parent->GetId()))
				return false;
			slots[bone.GetId()] = {&bone, parent ? parent->GetId() : (UInt_8)0};
			const Array<Bone>& children = bone.GetChildren();
			for (UInt_64 i = 0; i < children.Size(); ++i)
				if (!Place(children[i], &bone, slots, count))
					return false;
			return true;
		}

		// The const accessors of animations hand out copies; the encoder only
		// reads, so it looks at the arrays in place.
		const Array<AnimBone>& AnimatedOf(const Animation& anim)
		{
			return const_cast<Animation&>(anim).GetAnimated();
		}

		const Array<KeyFrame>& KeyFramesOf(const AnimBone& anim)
		{
			return const_cast<AnimBone&>(anim).GetKeyFrames();
		}

		void WriteMat4(Serializer<UInt_64>& data, const Mat4_f& mat)
		{
			const float* elements = mat;
			for (UInt_64 i = 0; i < 16; ++i)
				data.Write<float>(elements[i]);
		}

		// The skeleton and animation sections, which follow every mesh record.
		// Null on success, or the reason the model cannot be written.
		const Char_8* EncodeTail(const Mdl& mdl, Serializer<UInt_64>& tail)
		{
			BoneSlot slots[256];
			UInt_64 boneCount = 0;
			if (!Place(mdl.GetSkeleton(), nullptr, slots, boneCount))
				return BAD_SKELETON;
			for (UInt_64 b = 0; b < boneCount; ++b)
				if (!slots[b].bone)
					return BAD_SKELETON;

			const Array<Animation>& animations = mdl.GetAnimations();
			UInt_64 size = 1 + 8;
			for (UInt_64 b = 0; b < boneCount; ++b)
			{
				Str_8 name = slots[b].bone->GetName();
				if (HoldsZero(name))
					return ZERO_IN_NAME;
				size += name.Size() + 1 + BONE_TAIL_SIZE;
			}
			for (UInt_64 a = 0; a < animations.Size(); ++a)
			{
				const Animation& anim = animations[a];
				const Array<AnimBone>& animated = AnimatedOf(anim);
				if (HoldsZero(anim.GetId()))
					return ZERO_IN_NAME;
				if (animated.Size() > MAX_ANIMATED)
					return "Cannot encode an animation of more than 255 animated bones.";
				size += anim.GetId().Size() + 1 + ANIMATION_HEAD_SIZE;
				for (UInt_64 k = 0; k < animated.Size(); ++k)
					size += ANIM_BONE_HEAD_SIZE + KEY_FRAME_SIZE * KeyFramesOf(animated[k]).Size();
			}

			tail = Serializer<UInt_64>(LE, size);
			tail.Write<UInt_8>((UInt_8)boneCount);
			for (UInt_64 b = 0; b < boneCount; ++b)
			{
				const Bone& bone = *slots[b].bone;
				tail.WriteStr(bone.GetName());
				tail.Write<UInt_8>(slots[b].parentId);
				WriteMat4(tail, bone.GetLocalBindTrans());
				WriteMat4(tail, bone.GetInvBindTrans());
			}
			tail.Write<UInt_64>(animations.Size());
			for (UInt_64 a = 0; a < animations.Size(); ++a)
			{
				const Animation& anim = animations[a];
				const Array<AnimBone>& animated = AnimatedOf(anim);
				tail.WriteStr(anim.GetId());
				tail.Write<float>(anim.GetDuration());
				tail.Write<UInt_8>((UInt_8)animated.Size());
				for (UInt_64 k = 0; k < animated.Size(); ++k)
				{
					const Array<KeyFrame>& frames = KeyFramesOf(animated[k]);
					tail.Write<UInt_8>(animated[k].GetBoneId());
					tail.Write<UInt_64>(frames.Size());
					for (UInt_64 f = 0; f < frames.Size(); ++f)
					{
						const KeyFrame& frame = frames[f];
						Quat_f rot = frame.GetRot();
						tail.Write<float>(frame.GetNum());
						tail.Write<float>(frame.GetTimeStamp());
						tail.WriteVec3<float>(frame.GetPos());
						tail.Write<float>(rot.w);
						tail.Write<float>(rot.x);
						tail.Write<float>(rot.y);
						tail.Write<float>(rot.z);
						tail.WriteVec3<float>(frame.GetScale());
					}
				}
			}
			return nullptr;
		}

		void WriteMesh(Serializer<UInt_64>& data, const Mesh& mesh)
		{
			const Array<Vertex_f>& vertices = mesh.GetVertices();
			const Array<UInt_32>& indices = mesh.GetIndices();
			data.WriteStr(mesh.GetId());
			data.Write<UInt_64>(vertices.Size());
			Byte* out = (Byte*)data + data.GetOffset();
			for (UInt_64 i = 0; i < vertices.Size(); ++i)
			{
				const Vertex_f& vert = vertices[i];
				Store(out, vert.pos.x);
				Store(out, vert.pos.y);
				Store(out, vert.pos.z);
				Store(out, vert.normal.x);
				Store(out, vert.normal.y);
				Store(out, vert.normal.z);
				Store(out, vert.uv.x);
				Store(out, vert.uv.y);
				Store(out, vert.bones.x);
				Store(out, vert.bones.y);
				Store(out, vert.bones.z);
				Store(out, vert.bones.w);
				Store(out, vert.weights.x);
				Store(out, vert.weights.y);
				Store(out, vert.weights.z);
				Store(out, vert.weights.w);
			}
			data.SetOffset(data.GetOffset() + vertices.Size() * VERTEX_SIZE);
			data.Write<UInt_64>(indices.Size());
			out = (Byte*)data + data.GetOffset();
			const UInt_32* index = indices;
			for (UInt_64 i = 0; i < indices.Size(); ++i)
				Store(out, index[i]);
			data.SetOffset(data.GetOffset() + indices.Size() * INDEX_SIZE);
		}
	}

	bool EncodeNQM(const MdlCodec*, Serializer<UInt_64>& data, const Mdl* mdl)
	{
		const Array<Mesh>& meshes = mdl->GetMeshes();
		Serializer<UInt_64> tail(LE);
		if (const Char_8* failure = EncodeTail(*mdl, tail))
		{
			NQS_RAISE(ERR, 0, failure);
			return false;
		}

		UInt_64 size = HEADER_SIZE;
		for (UInt_64 i = 0; i < meshes.Size(); ++i)
		{
			const Mesh& mesh = meshes[i];
			if (HoldsZero(mesh.GetId()))
			{
				NQS_RAISE(ERR, 0, ZERO_IN_NAME);
				return false;
			}
			size += mesh.GetId().Size() + 1 + 8 + VERTEX_SIZE * mesh.GetVertices().Size() + 8 +
				INDEX_SIZE * mesh.GetIndices().Size() + tail.Size();
		}

		// The format has nowhere to keep a skeleton or animations but after a mesh.
		if (!meshes.Size() && (mdl->GetSkeleton().GetChildren().Size() || mdl->GetAnimations().Size() ||
			mdl->GetSkeleton().GetHashName()))
		{
			NQS_RAISE(ERR, 0, "Cannot encode a skeleton or animations without a mesh to carry them.");
			return false;
		}

		// One allocation for the whole file; every write below lands inside it.
		// An empty serializer gets a buffer that is not cleared first, since
		// every byte of it is written.
		if (!data.Size() && !data.GetOffset())
			data = Serializer<UInt_64>(LE, size);
		else if (data.Size() < data.GetOffset() + size)
			data.Resize(data.GetOffset() + size);
		data.SetEndianness(LE);
		data.WriteVersion(NQM_VERSION);
		data.Write<UInt_64>(meshes.Size());
		for (UInt_64 i = 0; i < meshes.Size(); ++i)
		{
			WriteMesh(data, meshes[i]);
			data.WriteSer(tail);
		}
		return true;
	}

	bool DecodeNQM(const MdlCodec*, Serializer<UInt_64>& data, Mdl* mdl)
	{
		LittleEndian order(data);
		if (data.Remaining() < VERSION_SIZE)
		{
			NQS_RAISE(ERR, 0, "The NQM data is too short for its version.");
			return false;
		}
		Version version = data.ReadVersion();
		if (version != NQM_VERSION)
		{
			NQS_RAISE(ERR, 0, "Cannot decode NQM file version " + Str_8::FromNum(version.major) + "." +
				Str_8::FromNum(version.minor) + "." + Str_8::FromNum(version.patch) + "; only version 1.0.0 is read.");
			return false;
		}
		if (const Char_8* failure = ReadMeshes(data, *mdl))
		{
			NQS_RAISE(ERR, 0, failure);
			return false;
		}
		return true;
	}
}
