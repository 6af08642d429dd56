#pragma once

#include "nqs/Array.h"
#include "nqs/Mat4.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

namespace nqs
{
	/// One bone of a skeleton and, through its children, the tree below it. A
	/// skeleton is its root bone.
	///
	/// `id` is the bone's index in per-bone transform arrays and in vertex bone
	/// indices: 8 bits, so a skeleton names at most 256 bones. `hashName` is
	/// always `Str_8::Hash_64` of `name`. The bone owns its children; copies are
	/// deep. Searches run depth-first: a bone, then each child's subtree in the
	/// order the children were added.
	class Bone
	{
	private:
		UInt_64 hashName;
		Str_8 name;
		UInt_8 id;
		Mat4_f animTrans;
		Mat4_f localBindTrans;
		Mat4_f invBindTrans;
		Array<Bone> children;

		// The first bone, depth-first, for which `match` is true; null when none.
		template<typename Match>
		const Bone* Find(Match match) const;

	public:
		/// Hash 0, empty name, id 0, identity animated transform, zero bind transforms, no children.
		Bone();

		/// Identity animated transform, no children.
		Bone(Str_8 name, UInt_8 id, const Mat4_f& localBindTrans, const Mat4_f& invBindTrans);

		Bone(const Bone& bone);
		Bone& operator=(const Bone& bone);

		/// The source is left with hash 0, id 255, identity animated transform,
		/// zero bind transforms and no children.
		Bone(Bone&& bone) noexcept;

		/// As the move constructor, but the source is left with id 0.
		Bone& operator=(Bone&& bone) noexcept;

		UInt_64 GetHashName() const;

		/// Stores `newName` and its hash.
		void SetName(Str_8 newName);
		Str_8 GetName() const;
		UInt_8 GetId() const;

		void SetAnimTrans(const Mat4_f& newTrans);
		Mat4_f GetAnimTrans() const;
		Mat4_f GetLocalBindTrans() const;
		Mat4_f GetInvBindTrans() const;

		/// Writes each bone's animated transform at the index of its id,
		/// depth-first. A bone whose id lies outside `output` is skipped (its
		/// children are not).
		void GetAnimTransRec(Array<Mat4<float>>& output) const;

		/// This bone and all below it, in 8 bits: a full skeleton of 256 bones counts 0.
		UInt_8 GetBoneCount() const;

		/// True when this bone or one below it has both the name hash and the id.
		bool HasBone(UInt_64 hashName, UInt_8 id) const;
		bool HasBone(UInt_64 hashName) const;
		bool HasBone(UInt_8 id) const;

		/// Appends `bone` as a direct child, unless a bone with both its name hash
		/// and its id is here or below already: then nothing is added and the
		/// result is false.
		bool AddBone(Bone bone);

		/// The first bone, depth-first, with the name hash or the id; null when none.
		const Bone* GetBone(UInt_64 hashName) const;
		Bone* GetBone(UInt_64 hashName);
		const Bone* GetBone(UInt_8 id) const;
		Bone* GetBone(UInt_8 id);

		const Array<Bone>& GetChildren() const;
		Array<Bone>& GetChildren();
	};
}
