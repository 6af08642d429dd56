/*
 * Checks bones, key frames and animations without touching files. A bone owns its children, and
 * lookups, counting and the collection of transforms run through the whole tree. An AnimBone holds
 * the key frames of one bone id and picks the two around a given time; Animation blends these and
 * places each result at that id in an array of matrices. Most matrices are told apart by element
 * 12 alone, which holds the x shift.
 */
#include "nqs/io/mdl/AnimBone.h"
#include "nqs/io/mdl/Animation.h"
#include "nqs/io/mdl/Bone.h"
#include "nqs/io/mdl/KeyFrame.h"

#include <gtest/gtest.h>

using namespace nqs;

namespace
{
	const Quat_f IDENTITY_ROT(1.0f, 0.0f, 0.0f, 0.0f);

	Mat4_f Marked(float value)
	{
		Mat4_f mat = Mat4_f::Identity();
		((float*)mat)[12] = value;
		return mat;
	}

	float Elem(const Mat4_f& mat, UInt_64 i)
	{
		return ((const float*)mat)[i];
	}

	void ExpectIdentity(const Mat4_f& mat)
	{
		for (UInt_64 i = 0; i < 16; ++i)
			EXPECT_FLOAT_EQ(Elem(mat, i), i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
	}

	// root(0) with children arm(1), which holds hand(2), and leg(3).
	Bone Skeleton()
	{
		Bone root("root", 0, Marked(0), Mat4_f());
		Bone arm("arm", 1, Marked(1), Mat4_f());
		EXPECT_TRUE(arm.AddBone(Bone("hand", 2, Marked(2), Mat4_f())));
		EXPECT_TRUE(root.AddBone(arm));
		EXPECT_TRUE(root.AddBone(Bone("leg", 3, Marked(3), Mat4_f())));
		return root;
	}

	// With no turn and a scale of 1, the transform's element 12 is exactly x, so a blended pose
	// can be read from one number.
	KeyFrame At(float num, float time, float x)
	{
		return KeyFrame(num, time, Vec3_f(x, 0.0f, 0.0f), IDENTITY_ROT, Vec3_f(1.0f));
	}
}

TEST(Skeleton, LookupRunsDepthFirst)
{
	Bone root = Skeleton();
	EXPECT_EQ(root.GetBoneCount(), 4);

	// The cast picks the lookup by id. A plain 2 would fit the hash overload equally well and not
	// compile.
	const Bone* hand = root.GetBone((UInt_8)2);
	ASSERT_NE(hand, nullptr);
	EXPECT_EQ(hand->GetName(), "hand");
	EXPECT_EQ(root.GetBone(Str_8("leg").Hash_64())->GetId(), 3);
	EXPECT_EQ(root.GetBone((UInt_8)9), nullptr);
	EXPECT_TRUE(root.HasBone(Str_8("hand").Hash_64(), (UInt_8)2));
	// Id 3 exists, but it belongs to leg; name hash and id must match on the same bone.
	EXPECT_FALSE(root.HasBone(Str_8("hand").Hash_64(), (UInt_8)3));

	// A second bone named like the first: the search meets the earlier one first.
	root.GetChildren()[1].AddBone(Bone("hand", 4, Mat4_f(), Mat4_f()));
	EXPECT_EQ(root.GetBone(Str_8("hand").Hash_64())->GetId(), 2);
}

TEST(Skeleton, AddBoneRefusesANameAndIdPresentBelow)
{
	Bone root = Skeleton();
	// The matching bone is a grandchild held by arm, so the check covers the whole tree below and
	// not only direct children.
	EXPECT_FALSE(root.AddBone(Bone("hand", 2, Mat4_f(), Mat4_f())));
	EXPECT_EQ(root.GetChildren().Size(), 2u);
	EXPECT_TRUE(root.AddBone(Bone("hand", 5, Mat4_f(), Mat4_f())));
	EXPECT_TRUE(root.AddBone(Bone("wrist", 2, Mat4_f(), Mat4_f())));
	EXPECT_EQ(root.GetChildren().Size(), 4u);
}

TEST(Skeleton, AnimatedTransformsLandAtTheirIds)
{
	Bone root = Skeleton();
	for (UInt_8 id = 0; id < 4; ++id)
		root.GetBone(id)->SetAnimTrans(Marked(10.0f + id));
	// A bone whose id has no place in the output is skipped, its child is not.
	root.GetBone((UInt_8)3)->SetAnimTrans(Marked(13));
	// Id 200 lies past the five places of the output. Its child has id 4 and was given no animated
	// transform, so place 4 must receive the identity a bone starts with.
	Bone stray("stray", 200, Mat4_f(), Mat4_f());
	stray.SetAnimTrans(Marked(99));
	stray.AddBone(Bone("tip", 4, Mat4_f(), Mat4_f()));
	root.AddBone(stray);

	Array<Mat4_f> output(5);
	for (UInt_64 i = 0; i < 5; ++i)
		output[i] = Mat4_f();
	root.GetAnimTransRec(output);
	for (UInt_64 id = 0; id < 4; ++id)
		EXPECT_EQ(Elem(output[id], 12), 10.0f + id);
	ExpectIdentity(output[4]);
}

TEST(Skeleton, MovedBonesAreLeftEmpty)
{
	Bone root = Skeleton();
	Bone copy(root);
	copy.GetChildren()[0].SetName("ARM");
	EXPECT_EQ(root.GetChildren()[0].GetName(), "arm");

	Bone moved(std::move(copy));
	// The move constructor leaves id 255 behind, while move assignment, checked below, leaves 0.
	EXPECT_EQ(copy.GetId(), 255);
	EXPECT_EQ(copy.GetHashName(), 0u);
	EXPECT_EQ(copy.GetChildren().Size(), 0u);
	ExpectIdentity(copy.GetAnimTrans());
	EXPECT_EQ(Elem(copy.GetLocalBindTrans(), 0), 0.0f);
	EXPECT_EQ(moved.GetBoneCount(), 4);

	Bone assigned;
	assigned = std::move(moved);
	EXPECT_EQ(moved.GetId(), 0);
	EXPECT_EQ(moved.GetHashName(), 0u);
	EXPECT_EQ(assigned.GetBone((UInt_8)2)->GetName(), "hand");

	Bone fresh;
	ExpectIdentity(fresh.GetAnimTrans());
	EXPECT_EQ(Elem(fresh.GetInvBindTrans(), 0), 0.0f);
}

TEST(Skeleton, KeyFrameComposesTranslateRotateScale)
{
	KeyFrame none;
	EXPECT_EQ(none.GetScale().y, 1.0f);
	// The default rotation is all zeros and not the identity rotation, yet the default transform
	// is the identity.
	EXPECT_EQ(none.GetRot().w, 0.0f);
	ExpectIdentity(none.GetTrans());

	// A quarter turn about z, after a scale of 2, then a shift by (1, 2, 3).
	const float h = 0.70710678f;
	// A rotation stores half its angle: h is both the cosine and the sine of 45 degrees, which
	// makes a turn of 90. Turn and scale together put 2 and -2 off the diagonal, and the shift
	// lands in elements 12 to 14.
	KeyFrame frame(1.0f, 0.5f, Vec3_f(1.0f, 2.0f, 3.0f), Quat_f(h, 0.0f, 0.0f, h), Vec3_f(2.0f));
	const float expected[16] = {0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
	for (UInt_64 i = 0; i < 16; ++i)
		EXPECT_NEAR(Elem(frame.GetTrans(), i), expected[i], 1e-5f) << "element " << i;

	// Setters leave the transform until it is recalculated.
	frame.SetPos(Vec3_f(0.0f));
	EXPECT_EQ(Elem(frame.GetTrans(), 12), 1.0f);
	frame.CalculateTransform();
	EXPECT_EQ(Elem(frame.GetTrans(), 12), 0.0f);
}

TEST(Skeleton, KeyFrameSelection)
{
	// The frames lie at times 0, 2 and 4. The fraction is (elapsed - previous) / (next -
	// previous): 3 gives (3 - 2) / (4 - 2) = 0.5. It is not clamped, so -1 gives -0.5.
	AnimBone bone(1, Array<KeyFrame>{At(0, 0, 0), At(1, 2, 2), At(2, 4, 8)});
	static const struct
	{
		float elapsed;
		float prevNum;
		float nextNum;
		float fraction;
	} cases[] = {
		{-1.0f, 0, 1, -0.5f}, // before the first frame
		{1.0f, 0, 1, 0.5f},   // between two frames
		{2.0f, 1, 2, 0.0f},   // on a frame
		{3.0f, 1, 2, 0.5f},
		{5.0f, 2, 2, 0.0f},   // after the last frame: both are the last (0 / 0 gives no number)
	};
	for (const auto& c : cases)
	{
		KeyFrame prev, next;
		float fraction = bone.GetPrevAndNext(prev, next, c.elapsed);
		EXPECT_EQ(prev.GetNum(), c.prevNum) << c.elapsed;
		EXPECT_EQ(next.GetNum(), c.nextNum) << c.elapsed;
		// When both frames are the same, the fraction may be no number, which equals nothing, so
		// it is not compared.
		if (c.prevNum != c.nextNum)
		{
			EXPECT_FLOAT_EQ(fraction, c.fraction) << c.elapsed;
		}
	}

	// Without key frames the call returns 0 and leaves both outputs as they were.
	KeyFrame untouched(7.0f, 7.0f);
	KeyFrame other = untouched;
	EXPECT_EQ(AnimBone(3).GetPrevAndNext(untouched, other, 1.0f), 0.0f);
	EXPECT_EQ(untouched.GetNum(), 7.0f);

	AnimBone moved(std::move(bone));
	EXPECT_EQ(bone.GetBoneId(), 255);
	EXPECT_EQ(moved.GetKeyFrames().Size(), 3u);
	EXPECT_EQ(AnimBone().GetBoneId(), 255);
	EXPECT_EQ(AnimBone(4, (UInt_64)2).GetKeyFrames()[1].GetScale().z, 1.0f);
}

TEST(Skeleton, AnimationInterpolatesEachBoneOnItsOwn)
{
	// The tracks are not in id order, so a result placed by track position would land on the wrong
	// bone.
	Array<AnimBone> tracks = {
		AnimBone(0, Array<KeyFrame>{At(0, 1, 4), At(1, 3, 8)}), // first frame not at time 0
		AnimBone(2, Array<KeyFrame>{At(0, 0, 5)}),              // one frame
		AnimBone(9, Array<KeyFrame>{At(0, 0, 1)}),              // id past the bone count
		AnimBone(1),                                            // no key frames
	};
	Animation anim("walk", 3.0f, tracks);

	// At 2.0 the first track is at (2 - 1) / (3 - 1) = 0.5, so x is 4 + 0.5 * 4 = 6. At 0.5 the
	// fraction would be -0.25 and x would be 3; the expected 4 shows that poses are held outside
	// the key frames.
	static const struct
	{
		float elapsed;
		float bone0;
		float bone2;
	} cases[] = {
		{0.0f, 4, 5},  // elapsed 0 takes each first frame, whatever its time
		{0.5f, 4, 5},  // before the first frame: its pose
		{2.0f, 6, 5},  // halfway: the midpoint
		{10.0f, 8, 5}, // after the last frame: its pose
	};
	for (const auto& c : cases)
	{
		// Three bones are asked for, so the track for id 9 has no place and is dropped. Bone 1 has
		// a track without key frames and gets the identity.
		Array<Mat4_f> poses = anim.Interpolate(3, c.elapsed);
		ASSERT_EQ(poses.Size(), 3u);
		EXPECT_NEAR(Elem(poses[0], 12), c.bone0, 1e-5f) << c.elapsed;
		EXPECT_NEAR(Elem(poses[0], 0), 1.0f, 1e-5f) << c.elapsed;
		ExpectIdentity(poses[1]);
		EXPECT_NEAR(Elem(poses[2], 12), c.bone2, 1e-5f) << c.elapsed;
	}

	EXPECT_EQ(anim.GetHashId(), Str_8("walk").Hash_64());
	Animation moved(std::move(anim));
	EXPECT_EQ(anim.GetHashId(), 0u);
	EXPECT_EQ(anim.GetDuration(), 0.0f);
	EXPECT_EQ(moved.GetAnimated().Size(), 4u);
	// The cast picks the constructor that takes a count. It makes that many default tracks, whose
	// id is 255 until set.
	EXPECT_EQ(Animation("idle", 1.0f, (UInt_64)2).GetAnimated()[1].GetBoneId(), 255);
}
