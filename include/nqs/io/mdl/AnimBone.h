#pragma once

#include "nqs/Array.h"
#include "nqs/Types.h"
#include "nqs/io/mdl/KeyFrame.h"

namespace nqs
{
	/// The key frames of one bone within an animation, in increasing time order.
	/// `boneId` is 255 when unset; a move leaves the source unset.
	class AnimBone
	{
	private:
		UInt_8 boneId;
		Array<KeyFrame> keyFrames;

		// Interpolation reads the key frames in place, without the copy `GetKeyFrames` gives.
		friend class Animation;

	public:
		AnimBone();
		explicit AnimBone(UInt_8 boneId);

		/// `size` default key frames.
		AnimBone(UInt_8 boneId, UInt_64 size);
		AnimBone(UInt_8 boneId, Array<KeyFrame> keyFrames);

		AnimBone(const AnimBone& anim) = default;
		AnimBone& operator=(const AnimBone& anim) = default;
		AnimBone(AnimBone&& anim) noexcept;
		AnimBone& operator=(AnimBone&& anim) noexcept;

		UInt_8 GetBoneId() const;

		Array<KeyFrame> GetKeyFrames() const;
		Array<KeyFrame>& GetKeyFrames();

		/// Sets `prev` to the last key frame at or before `elapsed` (the first
		/// one when `elapsed` comes before the second) and `next` to the first
		/// one after it (the last one when there is none), and returns how far
		/// `elapsed` lies between their times. Without key frames both are left
		/// as they are and the result is 0.
		float GetPrevAndNext(KeyFrame& prev, KeyFrame& next, float elapsed) const;
	};
}
