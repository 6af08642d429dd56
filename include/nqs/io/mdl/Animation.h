#pragma once

#include "nqs/Array.h"
#include "nqs/Mat4.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/io/mdl/AnimBone.h"

namespace nqs
{
	/// A named set of animated bones that gives, for a time, one transform per
	/// bone. `hashId` is always `Str_8::Hash_64` of `id`; `duration` is kept for
	/// the caller and takes no part in interpolation.
	class Animation
	{
	private:
		UInt_64 hashId;
		Str_8 id;
		float duration;
		Array<AnimBone> animated;

	public:
		Animation();
		Animation(Str_8 id, float duration);

		/// `size` animated bones without an id (255) or key frames.
		Animation(Str_8 id, float duration, UInt_64 size);
		Animation(Str_8 id, float duration, Array<AnimBone> animated);

		Animation(const Animation& anim) = default;
		Animation& operator=(const Animation& anim) = default;

		/// The source is left with hash 0, an empty id, duration 0 and no animated bones.
		Animation(Animation&& anim) noexcept;
		Animation& operator=(Animation&& anim) noexcept;

		UInt_64 GetHashId() const;

		/// Stores `newId` and its hash.
		void SetId(Str_8 newId);
		Str_8 GetId() const;
		float GetDuration() const;

		Array<AnimBone> GetAnimated() const;
		Array<AnimBone>& GetAnimated();

		/// `boneCount` transforms, one per bone id: each animated bone's pose at
		/// `elapsed`, identity for the others. Times are neither wrapped nor
		/// clamped: before its first key frame a bone holds its first pose, after
		/// its last its last. At `elapsed` 0 every bone takes its first key
		/// frame. An animated bone whose id is not below `boneCount`, or that has
		/// no key frames, is skipped.
		Array<Mat4<float>> Interpolate(UInt_64 boneCount, float elapsed) const;
	};
}
