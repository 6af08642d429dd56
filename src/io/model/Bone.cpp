/*
 * Models a skeleton as a tree in which each bone owns its children by value, so copying or moving
 * a bone takes its whole subtree along. Lookups by name hash or id go through `Find`, and they see
 * only the bone they are called on and what lies below it. Animated transforms are set bone by
 * bone and gathered into one array, indexed by id, with `GetAnimTransRec`.
 */
#include "nqs/io/mdl/Bone.h"

#include <utility>

namespace nqs
{
	Bone::Bone()
		: hashName(0), id(0), animTrans(Mat4_f::Identity())
	{
	}

	Bone::Bone(Str_8 name, UInt_8 id, const Mat4_f& localBindTrans, const Mat4_f& invBindTrans)
		: hashName(name.Hash_64()), name(std::move(name)), id(id), animTrans(Mat4_f::Identity()),
		  localBindTrans(localBindTrans), invBindTrans(invBindTrans)
	{
	}

	Bone::Bone(const Bone& bone) = default;
	Bone& Bone::operator=(const Bone& bone) = default;

	Bone::Bone(Bone&& bone) noexcept
		: hashName(bone.hashName), name(std::move(bone.name)), id(bone.id), animTrans(bone.animTrans),
		  localBindTrans(bone.localBindTrans), invBindTrans(bone.invBindTrans), children(std::move(bone.children))
	{
		// A hash of 0 matches the default bone's, so the moved-from bone no longer answers to its
		// old name.
		bone.hashName = 0;
		bone.id = 255;
		bone.animTrans = Mat4_f::Identity();
		bone.localBindTrans = Mat4_f();
		bone.invBindTrans = Mat4_f();
	}

	Bone& Bone::operator=(Bone&& bone) noexcept
	{
		if (this == &bone)
			return *this;
		hashName = bone.hashName;
		name = std::move(bone.name);
		id = bone.id;
		animTrans = bone.animTrans;
		localBindTrans = bone.localBindTrans;
		invBindTrans = bone.invBindTrans;
		children = std::move(bone.children);
		bone.hashName = 0;
		bone.id = 0;
		bone.animTrans = Mat4_f::Identity();
		bone.localBindTrans = Mat4_f();
		bone.invBindTrans = Mat4_f();
		return *this;
	}

	UInt_64 Bone::GetHashName() const
	{
		return hashName;
	}

	void Bone::SetName(Str_8 newName)
	{
		hashName = newName.Hash_64();
		name = std::move(newName);
	}

	Str_8 Bone::GetName() const
	{
		return name;
	}

	UInt_8 Bone::GetId() const
	{
		return id;
	}

	void Bone::SetAnimTrans(const Mat4_f& newTrans)
	{
		animTrans = newTrans;
	}

	Mat4_f Bone::GetAnimTrans() const
	{
		return animTrans;
	}

	Mat4_f Bone::GetLocalBindTrans() const
	{
		return localBindTrans;
	}

	Mat4_f Bone::GetInvBindTrans() const
	{
		return invBindTrans;
	}

	// A bone whose id is outside `output` is skipped, but its children are still visited. Slots
	// that no bone claims keep what they held, and where ids repeat, the bone visited last stands.
	void Bone::GetAnimTransRec(Array<Mat4<float>>& output) const
	{
		if (id < output.Size())
			output[id] = animTrans;
		for (UInt_64 i = 0; i < children.Size(); ++i)
			children[i].GetAnimTransRec(output);
	}

	UInt_8 Bone::GetBoneCount() const
	{
		// Starts at 1 for the bone itself: a root with two childless children gives 3.
		UInt_8 count = 1;
		for (UInt_64 i = 0; i < children.Size(); ++i)
			count += children[i].GetBoneCount();
		return count;
	}

	// Depth first, testing a bone before its children, so the nearest ancestor wins over its
	// descendants and an earlier child's subtree over a later one's.
	template<typename Match>
	const Bone* Bone::Find(Match match) const
	{
		if (match(*this))
			return this;
		for (UInt_64 i = 0; i < children.Size(); ++i)
			if (const Bone* found = children[i].Find(match))
				return found;
		return nullptr;
	}

	bool Bone::HasBone(UInt_64 hashName, UInt_8 id) const
	{
		return Find([=](const Bone& bone) { return bone.hashName == hashName && bone.id == id; });
	}

	bool Bone::HasBone(UInt_64 hashName) const
	{
		return GetBone(hashName);
	}

	// The argument's type picks the lookup: a `UInt_8` is compared with ids, a `UInt_64` with name
	// hashes.
	bool Bone::HasBone(UInt_8 id) const
	{
		return GetBone(id);
	}

	// Refuses a bone only when both hash and id match one in this subtree; the children that
	// `bone` brings along are not compared.
	bool Bone::AddBone(Bone bone)
	{
		if (HasBone(bone.hashName, bone.id))
			return false;
		children.Push(std::move(bone));
		return true;
	}

	const Bone* Bone::GetBone(UInt_64 hashName) const
	{
		return Find([=](const Bone& bone) { return bone.hashName == hashName; });
	}

	Bone* Bone::GetBone(UInt_64 hashName)
	{
		// `as_const` selects the const overload; without it this would call itself forever.
		// Casting const away is sound because this object is not const here.
		return const_cast<Bone*>(std::as_const(*this).GetBone(hashName));
	}

	const Bone* Bone::GetBone(UInt_8 id) const
	{
		return Find([=](const Bone& bone) { return bone.id == id; });
	}

	Bone* Bone::GetBone(UInt_8 id)
	{
		return const_cast<Bone*>(std::as_const(*this).GetBone(id));
	}

	const Array<Bone>& Bone::GetChildren() const
	{
		return children;
	}

	Array<Bone>& Bone::GetChildren()
	{
		return children;
	}
}
