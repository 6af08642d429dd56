/*
 * Keeps a bone's position, rotation and scale at one moment, along with the matrix composed from
 * them. The setters change only the parts, so `CalculateTransform` must run after them before
 * `GetTrans` reflects the change. `Interpolate` blends the parts rather than the matrices and so
 * does not depend on that call.
 */
#include "nqs/io/mdl/KeyFrame.h"

namespace nqs
{
	namespace
	{
		// The order of the factors matters; stored and interpolated transforms both come through
		// here, so they agree.
		Mat4_f Compose(const Vec3_f& pos, const Quat_f& rot, const Vec3_f& scale)
		{
			return Mat4_f::Translate(pos) * rot.ToMatrix() * Mat4_f::Scale(scale);
		}
	}

	KeyFrame::KeyFrame()
		: KeyFrame(0.0f, 0.0f)
	{
	}

	KeyFrame::KeyFrame(float num, float timeStamp)
		: num(num), timeStamp(timeStamp), pos(0.0f), rot(0.0f, 0.0f, 0.0f, 0.0f), scale(1.0f),
		  trans(Mat4_f::Identity())
	{
	}

	KeyFrame::KeyFrame(float num, float timeStamp, const Vec3_f& pos, const Quat_f& rot, const Vec3_f& scale)
		: num(num), timeStamp(timeStamp), pos(pos), rot(rot), scale(scale), trans(Compose(pos, rot, scale))
	{
	}

	float KeyFrame::GetNum() const
	{
		return num;
	}

	float KeyFrame::GetTimeStamp() const
	{
		return timeStamp;
	}

	void KeyFrame::SetPos(const Vec3_f& newPos)
	{
		pos = newPos;
	}

	Vec3_f KeyFrame::GetPos() const
	{
		return pos;
	}

	void KeyFrame::SetRot(const Quat_f& newRot)
	{
		rot = newRot;
	}

	Quat_f KeyFrame::GetRot() const
	{
		return rot;
	}

	void KeyFrame::SetScale(const Vec3_f& newScale)
	{
		scale = newScale;
	}

	Vec3_f KeyFrame::GetScale() const
	{
		return scale;
	}

	void KeyFrame::CalculateTransform()
	{
		trans = Compose(pos, rot, scale);
	}

	Mat4_f KeyFrame::GetTrans() const
	{
		return trans;
	}

	Mat4_f KeyFrame::Interpolate(const KeyFrame& prev, const KeyFrame& next, float percentage)
	{
		Vec3_f pos = Vec3_f::Lerp(prev.pos, next.pos, percentage);
		// Normalised because rounding in the blend can leave the quaternion slightly off unit
		// length.
		Quat_f rot = Quat_f::Slerp(prev.rot, next.rot, percentage).GetNormalized();
		Vec3_f scale = Vec3_f::Lerp(prev.scale, next.scale, percentage);
		return Compose(pos, rot, scale);
	}
}
