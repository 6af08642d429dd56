#include "nqs/io/mdl/NQM.h"

#include "nqs/Raise.h"
#include "nqs/internal/Refusal.h"
#include "nqs/Version.h"
#include "internal/NQMFile.h"
#include "nqs/io/File.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace nqs
{
	using internal::Refusal;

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

		// The code of every record the codec raises: the format numbers none of
		// its refusals, each is told by its message.
		constexpr UInt_64 NQM_CODE = 0;

		const Char_8* const ENDS_EARLY = "The NQM data ends inside a record.";
		const Char_8* const CLAIMS_TOO_MUCH = "The NQM data counts more records than it holds.";
		const Char_8* const INDEX_OUTSIDE = "A mesh index of the NQM data lies outside its vertices.";
		const Char_8* const BONE_ORDER = "Invalid bone order.";
		const Char_8* const BAD_SKELETON =
			"Cannot encode a skeleton whose bones are not numbered 0 to n - 1, parents first, or that has more than "
			"255 bones.";
		const Char_8* const ZERO_IN_NAME = "Cannot encode a name holding a zero character.";

		// Where the processor is little-endian and a vertex keeps its position,
		// normal and uv in 32 bytes and its bones and weights in the next 20 of
		// another run, as a vertex record does, a record moves in two copies.
		constexpr bool VERTEX_AS_FILE = CPU::GetEndianness() == LE && sizeof(Vec3_f) == 12 && sizeof(Vec2_f) == 8 &&
			sizeof(Vec4_u8) == 4 && sizeof(Vec4_f) == 16 && offsetof(Vertex_f, normal) == offsetof(Vertex_f, pos) + 12 &&
			offsetof(Vertex_f, uv) == offsetof(Vertex_f, pos) + 24 && offsetof(Vertex_f, weights) == offsetof(Vertex_f, bones) + 4;

		// The file route's buffer. The vertex records, the bulk of a file after
		// the indices, pass through it a batch at a time.
		constexpr UInt_64 BLOCK_SIZE = 1 << 20;
		constexpr UInt_64 VERTEX_BATCH = BLOCK_SIZE / VERTEX_SIZE;

		// Fields move between records and values in the format's little-endian
		// order, straight from or into the bytes of a record whose room was
		// checked or made once, without a bounds check and a cursor update per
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

		Mat4_f LoadMat4(const Byte* in)
		{
			Mat4_f mat;
			for (UInt_64 i = 0; i < 16; ++i)
				mat.data[i] = Load<float>(in + 4 * i);
			return mat;
		}

		// ---- Where the bytes come from ----
		//
		// A source gives the decoder the data's bytes in order:
		// - `Remaining()`: the bytes the data still holds, against which counts
		//   are believed;
		// - `Take(size)`: the next `size` bytes (at most `BLOCK_SIZE`), which are
		//   then behind the cursor; null when the data ends first;
		// - `Look(size)`: the bytes at hand after the cursor, without taking
		//   them, and `More()`: false when no more can be brought to hand;
		// - `Copy(out, size)`: the next `size` bytes into `out`; false when the
		//   data ends first.

		// The bytes of a serializer from its cursor, all of them at hand: a
		// source, and a sink (`Room`, `Put` below) once it is sized for the
		// whole encoding.
		class InMemory
		{
		private:
			Serializer<UInt_64>& data;

		public:
			explicit InMemory(Serializer<UInt_64>& data)
				: data(data)
			{
			}

			UInt_64 Remaining() const
			{
				return data.Remaining();
			}

			Byte* Take(UInt_64 size)
			{
				if (data.Remaining() < size)
					return nullptr;
				Byte* at = (Byte*)data + data.GetOffset();
				data.SetOffset(data.GetOffset() + size);
				return at;
			}

			const Byte* Look(UInt_64& size)
			{
				size = data.Remaining();
				return (const Byte*)data + data.GetOffset();
			}

			bool More()
			{
				return false;
			}

			bool Copy(Byte* out, UInt_64 size)
			{
				const Byte* at = Take(size);
				if (at && size)
					std::memcpy(out, at, size);
				return at;
			}

			Byte* Room(UInt_64 size)
			{
				return Take(size);
			}

			void Put(const Byte* bytes, UInt_64 size)
			{
				if (size)
					std::memcpy(Take(size), bytes, size);
			}
		};

		// The bytes of a file from its start, through one buffer of
		// `BLOCK_SIZE` that grows only to bring a longer name wholly to hand.
		// Nothing past the size the file had at the start is read, so a file
		// that grows meanwhile reads as it was; one that shrinks ends early,
		// and from then on holds only what has been read.
		class FileIn
		{
		private:
			BaseFile& file;
			UInt_64 left;
			Array<Byte> block;
			UInt_64 start = 0; // The bytes at hand are block[start, end).
			UInt_64 end = 0;

			// Moves the bytes at hand to the front and reads after them until
			// the block is full or the data ends.
			void Fill()
			{
				UInt_64 kept = end - start;
				if (start && kept)
					std::memmove((Byte*)block, (const Byte*)block + start, kept);
				start = 0;
				end = kept;
				UInt_64 want = block.Size() - kept < left - kept ? block.Size() - kept : left - kept;
				UInt_64 got = want;
				if (want)
					file.ReadStr_8((Char_8*)(Byte*)block + end, got);
				end += got;
				if (got < want)
					left = end;
			}

		public:
			explicit FileIn(BaseFile& file)
				: file(file), left(file.IsValid() ? file.Size() : 0), block(BLOCK_SIZE)
			{
			}

			UInt_64 Remaining() const
			{
				return left;
			}

			const Byte* Take(UInt_64 size)
			{
				if (end - start < size)
					Fill();
				if (end - start < size)
					return nullptr;
				const Byte* at = (const Byte*)block + start;
				start += size;
				left -= size;
				return at;
			}

			const Byte* Look(UInt_64& size)
			{
				if (start == end)
					Fill();
				size = end - start;
				return (const Byte*)block + start;
			}

			// The block doubles, so bringing a long name to hand stays linear in
			// its length.
			bool More()
			{
				if (end - start >= left)
					return false;
				if (end - start == block.Size())
					block.Resize(block.Size() * 2 < left ? block.Size() * 2 : left);
				UInt_64 before = end - start;
				Fill();
				return end - start > before;
			}

			// What is at hand is copied, the rest read straight into `out`.
			bool Copy(Byte* out, UInt_64 size)
			{
				if (size > left)
					return false;
				UInt_64 held = end - start < size ? end - start : size;
				if (held)
					std::memcpy(out, (const Byte*)block + start, held);
				start += held;
				left -= held;
				UInt_64 got = size - held;
				if (got)
					file.ReadStr_8((Char_8*)out + held, got);
				left -= got;
				if (held + got == size)
					return true;
				left = 0;
				return false;
			}
		};

		// ---- Decoding ----

		// A zero-terminated name; false when the data ends before the terminator.
		template<typename In>
		bool ReadName(In& in, Str_8& name)
		{
			UInt_64 scanned = 0;
			while (true)
			{
				UInt_64 size;
				const Byte* at = in.Look(size);
				const void* zero = size > scanned ? std::memchr(at + scanned, 0, size - scanned) : nullptr;
				if (zero)
				{
					UInt_64 length = (UInt_64)((const Byte*)zero - at);
					name = Str_8(length);
					Util::Copy((Char_8*)name, at, length);
					in.Take(length + 1);
					return true;
				}
				scanned = size;
				if (!in.More())
					return false;
			}
		}

		Refusal Refuse(const Char_8* msg)
		{
			return Refusal(NQM_CODE, msg);
		}

		// Each reader returns its refusal, or none when it has read its record.

		// A 64-bit count of records of at least `recordSize` bytes each, believed
		// only when the bytes that remain could hold that many.
		template<typename In>
		Refusal ReadCount(In& in, UInt_64 recordSize, UInt_64& count)
		{
			const Byte* at = in.Take(8);
			if (!at)
				return Refuse(ENDS_EARLY);
			count = Load<UInt_64>(at);
			return count > in.Remaining() / recordSize ? Refuse(CLAIMS_TOO_MUCH) : Refusal();
		}

		void LoadVertex(const Byte* at, Vertex_f& vert)
		{
			if constexpr (VERTEX_AS_FILE)
			{
				Byte* bytes = reinterpret_cast<Byte*>(&vert);
				std::memcpy(bytes + offsetof(Vertex_f, pos), at, 32);
				std::memcpy(bytes + offsetof(Vertex_f, bones), at + 32, 20);
				return;
			}
			vert.pos = Vec3_f(Load<float>(at), Load<float>(at + 4), Load<float>(at + 8));
			vert.normal = Vec3_f(Load<float>(at + 12), Load<float>(at + 16), Load<float>(at + 20));
			vert.uv = Vec2_f(Load<float>(at + 24), Load<float>(at + 28));
			vert.bones = Vec4_u8(at[32], at[33], at[34], at[35]);
			vert.weights = Vec4_f(Load<float>(at + 36), Load<float>(at + 40), Load<float>(at + 44), Load<float>(at + 48));
		}

		template<typename In>
		Refusal ReadVertices(In& in, Mesh& mesh)
		{
			UInt_64 count;
			if (Refusal failure = ReadCount(in, VERTEX_SIZE, count))
				return failure;
			Array<Vertex_f> vertices(count);
			for (UInt_64 done = 0; done < count;)
			{
				UInt_64 batch = count - done < VERTEX_BATCH ? count - done : VERTEX_BATCH;
				const Byte* at = in.Take(batch * VERTEX_SIZE);
				if (!at)
					return Refuse(ENDS_EARLY);
				for (UInt_64 i = 0; i < batch; ++i)
					LoadVertex(at + i * VERTEX_SIZE, vertices[done + i]);
				done += batch;
			}
			mesh.GetVertices() = std::move(vertices);
			return {};
		}

		// Indices are checked against the vertices here, once, so that nothing
		// using a loaded mesh reads outside its vertices.
		template<typename In>
		Refusal ReadIndices(In& in, Mesh& mesh)
		{
			UInt_64 count;
			if (Refusal failure = ReadCount(in, INDEX_SIZE, count))
				return failure;
			Array<UInt_32> indices(count);
			UInt_32* values = indices;
			if (!in.Copy((Byte*)values, count * INDEX_SIZE))
				return Refuse(ENDS_EARLY);
			UInt_32 highest = 0;
			for (UInt_64 i = 0; i < count; ++i)
			{
				if constexpr (CPU::GetEndianness() != LE)
					values[i] = __builtin_bswap32(values[i]);
				highest = values[i] > highest ? values[i] : highest;
			}
			if (count && highest >= mesh.GetVertices().Size())
				return Refuse(INDEX_OUTSIDE);
			mesh.GetIndices() = std::move(indices);
			return {};
		}

		// The first bone replaces the skeleton; every later one joins the earlier
		// bone its parent id names, with its position as its id.
		template<typename In>
		Refusal ReadSkeleton(In& in, Bone& skeleton)
		{
			const Byte* at = in.Take(1);
			if (!at)
				return Refuse(ENDS_EARLY);
			UInt_8 count = *at;
			for (UInt_64 b = 0; b < count; ++b)
			{
				Str_8 name;
				if (!ReadName(in, name) || !(at = in.Take(BONE_TAIL_SIZE)))
					return Refuse(ENDS_EARLY);
				UInt_8 parentId = at[0];
				Mat4_f localBindTrans = LoadMat4(at + 1);
				Mat4_f invBindTrans = LoadMat4(at + 1 + 64);
				if (!b)
				{
					skeleton = Bone(std::move(name), 0, localBindTrans, invBindTrans);
					continue;
				}
				Bone* parent = skeleton.GetBone(parentId);
				if (!parent)
					return Refuse(BONE_ORDER);
				parent->AddBone(Bone(std::move(name), (UInt_8)b, localBindTrans, invBindTrans));
			}
			return {};
		}

		template<typename In>
		Refusal ReadAnimBone(In& in, AnimBone& anim)
		{
			const Byte* at = in.Take(1);
			if (!at)
				return Refuse(ENDS_EARLY);
			UInt_8 boneId = *at;
			UInt_64 count;
			if (Refusal failure = ReadCount(in, KEY_FRAME_SIZE, count))
				return failure;
			anim = AnimBone(boneId, count);
			Array<KeyFrame>& frames = anim.GetKeyFrames();
			for (UInt_64 f = 0; f < count; ++f)
			{
				if (!(at = in.Take(KEY_FRAME_SIZE)))
					return Refuse(ENDS_EARLY);
				Vec3_f pos(Load<float>(at + 8), Load<float>(at + 12), Load<float>(at + 16));
				Quat_f rot(Load<float>(at + 20), Load<float>(at + 24), Load<float>(at + 28), Load<float>(at + 32));
				Vec3_f scale(Load<float>(at + 36), Load<float>(at + 40), Load<float>(at + 44));
				frames[f] = KeyFrame(Load<float>(at), Load<float>(at + 4), pos, rot, scale);
			}
			return {};
		}

		template<typename In>
		Refusal ReadAnimations(In& in, Array<Animation>& animations)
		{
			UInt_64 count;
			if (Refusal failure = ReadCount(in, MIN_ANIMATION_SIZE, count))
				return failure;
			animations = Array<Animation>(count);
			for (UInt_64 a = 0; a < count; ++a)
			{
				Str_8 id;
				const Byte* at;
				if (!ReadName(in, id) || !(at = in.Take(ANIMATION_HEAD_SIZE)))
					return Refuse(ENDS_EARLY);
				float duration = Load<float>(at);
				UInt_8 animatedCount = at[4];
				if (animatedCount > in.Remaining() / ANIM_BONE_HEAD_SIZE)
					return Refuse(CLAIMS_TOO_MUCH);
				animations[a] = Animation(std::move(id), duration, (UInt_64)animatedCount);
				Array<AnimBone>& animated = animations[a].GetAnimated();
				for (UInt_64 k = 0; k < animatedCount; ++k)
					if (Refusal failure = ReadAnimBone(in, animated[k]))
						return failure;
			}
			return {};
		}

		template<typename In>
		Refusal ReadMesh(In& in, Mesh& mesh, Mdl& mdl)
		{
			Str_8 id;
			if (!ReadName(in, id))
				return Refuse(ENDS_EARLY);
			mesh.SetId(std::move(id));
			if (Refusal failure = ReadVertices(in, mesh))
				return failure;
			if (Refusal failure = ReadIndices(in, mesh))
				return failure;
			if (Refusal failure = ReadSkeleton(in, mdl.GetSkeleton()))
				return failure;
			return ReadAnimations(in, mdl.GetAnimations());
		}

		template<typename In>
		Refusal ReadMeshes(In& in, Mdl& mdl)
		{
			UInt_64 count;
			if (Refusal failure = ReadCount(in, MIN_MESH_SIZE, count))
				return failure;
			Array<Mesh>& meshes = mdl.GetMeshes();
			meshes = Array<Mesh>(count);
			for (UInt_64 i = 0; i < count; ++i)
				if (Refusal failure = ReadMesh(in, meshes[i], mdl))
					return failure;
			return {};
		}

		template<typename In>
		Refusal ReadModel(In& in, Mdl& mdl)
		{
			const Byte* at = in.Take(VERSION_SIZE);
			if (!at)
				return Refuse("The NQM data is too short for its version.");
			Version version(Load<UInt_32>(at), Load<UInt_32>(at + 4), Load<UInt_32>(at + 8));
			if (version != NQM_VERSION)
				return Refusal(NQM_CODE, "Cannot decode NQM file version " + Str_8::FromNum(version.major) + "." +
					Str_8::FromNum(version.minor) + "." + Str_8::FromNum(version.patch) + "; only version 1.0.0 is read.");
			return ReadMeshes(in, mdl);
		}

		// The one decoder of both routes, which raises their records.
		template<typename In>
		bool DecodeNQM(In& in, Mdl* mdl)
		{
			Refusal refused = ReadModel(in, *mdl);
			return NQS_RAISE_REFUSAL(refused);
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

		// The skeleton and animation sections, which follow every mesh record,
		// or the reason the model cannot be written.
		Refusal EncodeTail(const Mdl& mdl, Serializer<UInt_64>& tail)
		{
			BoneSlot slots[256];
			UInt_64 boneCount = 0;
			if (!Place(mdl.GetSkeleton(), nullptr, slots, boneCount))
				return Refuse(BAD_SKELETON);
			for (UInt_64 b = 0; b < boneCount; ++b)
				if (!slots[b].bone)
					return Refuse(BAD_SKELETON);

			const Array<Animation>& animations = mdl.GetAnimations();
			UInt_64 size = 1 + 8;
			for (UInt_64 b = 0; b < boneCount; ++b)
			{
				Str_8 name = slots[b].bone->GetName();
				if (HoldsZero(name))
					return Refuse(ZERO_IN_NAME);
				size += name.Size() + 1 + BONE_TAIL_SIZE;
			}
			for (UInt_64 a = 0; a < animations.Size(); ++a)
			{
				const Animation& anim = animations[a];
				const Array<AnimBone>& animated = AnimatedOf(anim);
				if (HoldsZero(anim.GetId()))
					return Refuse(ZERO_IN_NAME);
				if (animated.Size() > MAX_ANIMATED)
					return Refuse("Cannot encode an animation of more than 255 animated bones.");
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
			return {};
		}

		// ---- Where the bytes go ----
		//
		// A sink takes the encoder's bytes in order:
		// - `Room(size)`: the next `size` bytes (at most `BLOCK_SIZE`), for the
		//   encoder to fill;
		// - `Put(bytes, size)`: the next `size` bytes, copied from `bytes`.
		//
		// `InMemory` above is the sink into a serializer.

		// Into a file, at its position, through one buffer of `BLOCK_SIZE`; a
		// run longer than the buffer is written from where it lies. Once the
		// file has taken no bytes, nothing more is sent.
		class FileOut
		{
		private:
			BaseFile& file;
			Array<Byte> block;
			UInt_64 used = 0;
			UInt_64 sent = 0;
			bool failed = false;

			void Send(const Byte* bytes, UInt_64 size)
			{
				while (size && !failed)
				{
					UInt_64 written = file.Write(bytes, size);
					failed = !written;
					bytes += written;
					size -= written;
					sent += written;
				}
			}

		public:
			explicit FileOut(BaseFile& file)
				: file(file), block(BLOCK_SIZE)
			{
			}

			Byte* Room(UInt_64 size)
			{
				if (BLOCK_SIZE - used < size)
					Flush();
				Byte* at = (Byte*)block + used;
				used += size;
				return at;
			}

			void Put(const Byte* bytes, UInt_64 size)
			{
				if (BLOCK_SIZE - used < size)
					Flush();
				if (size > BLOCK_SIZE)
					Send(bytes, size);
				else if (size)
				{
					std::memcpy((Byte*)block + used, bytes, size);
					used += size;
				}
			}

			// Sends what the buffer holds; the bytes the file has taken in all.
			UInt_64 Flush()
			{
				Send(block, used);
				used = 0;
				return sent;
			}
		};

		template<typename T, typename Out>
		void Put(Out& out, T value)
		{
			Byte* at = out.Room(sizeof(T));
			Store(at, value);
		}

		template<typename Out>
		void WriteName(Out& out, const Str_8& name)
		{
			out.Put((const Byte*)(const Char_8*)name, name.Size());
			Put<UInt_8>(out, 0);
		}

		void StoreVertex(Byte* out, const Vertex_f& vert)
		{
			if constexpr (VERTEX_AS_FILE)
			{
				const Byte* bytes = reinterpret_cast<const Byte*>(&vert);
				std::memcpy(out, bytes + offsetof(Vertex_f, pos), 32);
				std::memcpy(out + 32, bytes + offsetof(Vertex_f, bones), 20);
				return;
			}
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

		template<typename Out>
		void WriteMesh(Out& out, const Mesh& mesh)
		{
			const Array<Vertex_f>& vertices = mesh.GetVertices();
			const Array<UInt_32>& indices = mesh.GetIndices();
			WriteName(out, mesh.GetId());
			Put<UInt_64>(out, vertices.Size());
			for (UInt_64 done = 0; done < vertices.Size();)
			{
				UInt_64 batch = vertices.Size() - done < VERTEX_BATCH ? vertices.Size() - done : VERTEX_BATCH;
				Byte* at = out.Room(batch * VERTEX_SIZE);
				for (UInt_64 i = 0; i < batch; ++i)
					StoreVertex(at + i * VERTEX_SIZE, vertices[done + i]);
				done += batch;
			}
			Put<UInt_64>(out, indices.Size());
			const UInt_32* index = indices;
			if constexpr (CPU::GetEndianness() == LE)
				out.Put((const Byte*)index, indices.Size() * INDEX_SIZE);
			else
				for (UInt_64 i = 0; i < indices.Size(); ++i)
					Put<UInt_32>(out, index[i]);
		}

		// The one encoder of both routes, after `EncodeNQM` below has accepted
		// the model and encoded its `tail`.
		template<typename Out>
		void WriteModel(Out& out, const Mdl& mdl, const Serializer<UInt_64>& tail)
		{
			const Array<Mesh>& meshes = mdl.GetMeshes();
			Put<UInt_32>(out, NQM_VERSION.major);
			Put<UInt_32>(out, NQM_VERSION.minor);
			Put<UInt_32>(out, NQM_VERSION.patch);
			Put<UInt_64>(out, meshes.Size());
			for (UInt_64 i = 0; i < meshes.Size(); ++i)
			{
				WriteMesh(out, meshes[i]);
				out.Put((const Byte*)tail, tail.Size());
			}
		}

		// Whether the format can hold `mdl`; then `tail` holds the skeleton and
		// animation sections and `size` the length of the whole encoding.
		Refusal AcceptModel(const Mdl& mdl, Serializer<UInt_64>& tail, UInt_64& size)
		{
			const Array<Mesh>& meshes = mdl.GetMeshes();
			if (Refusal failure = EncodeTail(mdl, tail))
				return failure;
			size = HEADER_SIZE;
			for (UInt_64 i = 0; i < meshes.Size(); ++i)
			{
				const Mesh& mesh = meshes[i];
				if (HoldsZero(mesh.GetId()))
					return Refuse(ZERO_IN_NAME);
				size += mesh.GetId().Size() + 1 + 8 + VERTEX_SIZE * mesh.GetVertices().Size() + 8 +
					INDEX_SIZE * mesh.GetIndices().Size() + tail.Size();
			}
			// The format has nowhere to keep a skeleton or animations but after a mesh.
			if (!meshes.Size() &&
				(mdl.GetSkeleton().GetChildren().Size() || mdl.GetAnimations().Size() || mdl.GetSkeleton().GetHashName()))
				return Refuse("Cannot encode a skeleton or animations without a mesh to carry them.");
			return {};
		}

		// The one acceptance of both routes, which raises their refusal.
		bool EncodeNQM(const Mdl& mdl, Serializer<UInt_64>& tail, UInt_64& size)
		{
			Refusal refused = AcceptModel(mdl, tail, size);
			return NQS_RAISE_REFUSAL(refused);
		}
	}

	bool EncodeNQM(const MdlCodec*, Serializer<UInt_64>& data, const Mdl* mdl)
	{
		Serializer<UInt_64> tail(LE);
		UInt_64 size;
		if (!EncodeNQM(*mdl, tail, size))
			return false;
		// One allocation for the whole file; every write below lands inside it.
		// An empty serializer gets a buffer that is not cleared first, since
		// every byte of it is written.
		if (!data.Size() && !data.GetOffset())
			data = Serializer<UInt_64>(LE, size);
		else if (data.Size() < data.GetOffset() + size)
			data.Resize(data.GetOffset() + size);
		data.SetEndianness(LE);
		InMemory out(data);
		WriteModel(out, *mdl, tail);
		return true;
	}

	bool DecodeNQM(const MdlCodec*, Serializer<UInt_64>& data, Mdl* mdl)
	{
		// The fields are read in the format's order; the data's own tag is left alone.
		InMemory in(data);
		return DecodeNQM(in, mdl);
	}

	namespace internal
	{
		bool LoadNQM(BaseFile& file, Mdl* mdl)
		{
			FileIn in(file);
			return DecodeNQM(in, mdl);
		}

		bool LoadNQMFile(const MdlCodec*, File& file, Mdl* mdl)
		{
			LoadNQM(file, mdl);
			return true;
		}

		bool ExportNQM(const MdlCodec*, ExportFile& out, const Mdl* mdl)
		{
			Serializer<UInt_64> tail(LE);
			UInt_64 size;
			if (!EncodeNQM(*mdl, tail, size))
				return false;
			File* file = out.Open();
			if (!file)
				return false;
			FileOut sink(*file);
			WriteModel(sink, *mdl, tail);
			UInt_64 sent = sink.Flush();
			if (sent != size)
				NQS_RAISE(ERR, NQM_CODE, "Failed to write all data (" + Str_8::FromNum(sent) + "/" + Str_8::FromNum(size) + ").");
			// Ended at the encoding whatever was sent, so a longer file written before keeps no old tail.
			bool whole = out.Finish(size);
			return sent == size && whole;
		}
	}
}
