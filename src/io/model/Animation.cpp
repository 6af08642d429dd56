/*
 * Stores a named animation as one key frame track per `AnimBone` and turns it into a pose for a
 * given moment. `Interpolate` asks each usable track for its surrounding frames, blends them
 * through `KeyFrame` and puts the matrix at the bone's id. The hash follows the id, so both change
 * together.
 */
#include "nqs/io/mdl/Animation.h"

#include <utility>

namespace nqs
{
	Animation::Animation()
		: hashId(0), duration(0.0f)
	{
	}

	// The hash must be taken before the string is moved from; as members initialise in declaration
	// order, `hashId` has to be declared ahead of `id`.
	Animation::Animation(Str_8 id, float duration)
		: hashId(id.Hash_64()), id(std::move(id)), duration(duration)
	{
	}

	Animation::Animation(Str_8 id, float duration, UInt_64 size)
		: hashId(id.Hash_64()), id(std::move(id)), duration(duration), animated(size)
	{
	}

	Animation::Animation(Str_8 id, float duration, Array<AnimBone> animated)
		: hashId(id.Hash_64()), id(std::move(id)), duration(duration), animated(std::move(animated))
	{
	}

	Animation::Animation(Animation&& anim) noexcept
		: hashId(anim.hashId), id(std::move(anim.id)), duration(anim.duration), animated(std::move(anim.animated))
	{
		anim.hashId = 0;
		anim.duration = 0.0f;
	}

	Animation& Animation::operator=(Animation&& anim) noexcept
	{
		if (this == &anim)
			return *this;
		hashId = anim.hashId;
		id = std::move(anim.id);
		duration = anim.duration;
		animated = std::move(anim.animated);
		anim.hashId = 0;
		anim.duration = 0.0f;
		return *this;
	}

	UInt_64 Animation::GetHashId() const
	{
		return hashId;
	}

	void Animation::SetId(Str_8 newId)
	{
		hashId = newId.Hash_64();
		id = std::move(newId);
	}

	Str_8 Animation::GetId() const
	{
		return id;
	}

	float Animation::GetDuration() const
	{
		return duration;
	}

	Array<AnimBone> Animation::GetAnimated() const
	{
		return animated;
	}

	Array<AnimBone>& Animation::GetAnimated()
	{
		return animated;
	}

	// Bones without a usable track keep the identity, and if two tracks name one bone the later
	// wins. The matrices are not combined with those of parent bones.
	Array<Mat4<float>> Animation::Interpolate(UInt_64 boneCount, float elapsed) const
	{
		Array<Mat4<float>> result(boneCount);
		for (UInt_64 i = 0; i < boneCount; ++i)
			result[i] = Mat4_f::Identity();

		for (UInt_64 i = 0; i < animated.Size(); ++i)
		{
			const AnimBone& bone = animated[i];
			// Read from the field because the const getter would copy the whole array.
			const Array<KeyFrame>& frames = bone.keyFrames;
			if (bone.GetBoneId() >= boneCount || !frames.Size())
				continue;
			Mat4_f& out = result[bone.GetBoneId()];
			if (elapsed == 0.0f)
			{
				out = frames[0].GetTrans();
				continue;
			}
			KeyFrame prev, next;
			// Negative when `elapsed` lies before the first frame: times 1 and 2 with 0.5 give
			// -0.5, which holds the first pose.
			float fraction = bone.GetPrevAndNext(prev, next, elapsed);
			// An undefined fraction (a hostile file's key frames sharing a time)
			// holds the earlier pose, as a fraction of 0 does.
			if (prev.GetNum() == next.GetNum() || !(fraction > 0.0f))
				out = prev.GetTrans();
			else
				out = KeyFrame::Interpolate(prev, next, fraction);
		}
		return result;
	}
}
