/*
 * Holds the key frames that move one bone, named by its id, and finds the two around a given
 * moment for `Animation::Interpolate` to blend.
 */
#include "nqs/io/mdl/AnimBone.h"

#include <utility>

namespace nqs
{
	AnimBone::AnimBone()
		: boneId(255)
	{
	}

	AnimBone::AnimBone(UInt_8 boneId)
		: boneId(boneId)
	{
	}

	AnimBone::AnimBone(UInt_8 boneId, UInt_64 size)
		: boneId(boneId), keyFrames(size)
	{
	}

	AnimBone::AnimBone(UInt_8 boneId, Array<KeyFrame> keyFrames)
		: boneId(boneId), keyFrames(std::move(keyFrames))
	{
	}

	AnimBone::AnimBone(AnimBone&& anim) noexcept
		: boneId(anim.boneId), keyFrames(std::move(anim.keyFrames))
	{
		anim.boneId = 255;
	}

	AnimBone& AnimBone::operator=(AnimBone&& anim) noexcept
	{
		if (this == &anim)
			return *this;
		boneId = anim.boneId;
		keyFrames = std::move(anim.keyFrames);
		anim.boneId = 255;
		return *this;
	}

	UInt_8 AnimBone::GetBoneId() const
	{
		return boneId;
	}

	Array<KeyFrame> AnimBone::GetKeyFrames() const
	{
		return keyFrames;
	}

	Array<KeyFrame>& AnimBone::GetKeyFrames()
	{
		return keyFrames;
	}

	// Key frames must be in ascending time order, since the scan stops at the first one later than
	// `elapsed`. With times 0, 1 and 2, an `elapsed` of 1.5 gives the frames at 1 and 2 and
	// returns 0.5. From the last frame's time on, both outputs are that frame; with no frames they
	// are left untouched.
	float AnimBone::GetPrevAndNext(KeyFrame& prev, KeyFrame& next, float elapsed) const
	{
		if (!keyFrames.Size())
			return 0.0f;
		UInt_64 before = 0;
		UInt_64 after = 0;
		for (UInt_64 i = 1; i < keyFrames.Size(); ++i)
		{
			after = i;
			if (keyFrames[i].GetTimeStamp() > elapsed)
				break;
			before = i;
		}
		prev = keyFrames[before];
		next = keyFrames[after];
		return (elapsed - prev.GetTimeStamp()) / (next.GetTimeStamp() - prev.GetTimeStamp());
	}
}
