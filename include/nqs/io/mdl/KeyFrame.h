#pragma once

#include "nqs/Mat4.h"
#include "nqs/Quat.h"
#include "nqs/Vec3.h"

namespace nqs
{
	/// One timed pose of one bone: translation, rotation and scale, with the
	/// transform they compose, Translate(pos) × rotation × Scale(scale).
	///
	/// The constructors keep `trans` up to date; the setters do not, and
	/// `CalculateTransform` brings it up to date after them.
	class KeyFrame
	{
	private:
		float num;
		float timeStamp;
		Vec3_f pos;
		Quat_f rot;
		Vec3_f scale;
		Mat4_f trans;

	public:
		/// Number 0, time 0, position 0, rotation all 0, scale 1, identity transform.
		KeyFrame();
		KeyFrame(float num, float timeStamp);

		/// Computes the transform.
		KeyFrame(float num, float timeStamp, const Vec3_f& pos, const Quat_f& rot, const Vec3_f& scale);

		KeyFrame(const KeyFrame& keyFrame) = default;
		KeyFrame& operator=(const KeyFrame& keyFrame) = default;

		float GetNum() const;
		float GetTimeStamp() const;

		void SetPos(const Vec3_f& newPos);
		Vec3_f GetPos() const;
		void SetRot(const Quat_f& newRot);
		Quat_f GetRot() const;
		void SetScale(const Vec3_f& newScale);
		Vec3_f GetScale() const;

		void CalculateTransform();
		Mat4_f GetTrans() const;

		/// The pose `percentage` of the way from `prev` to `next`: positions and
		/// scales interpolated linearly, the rotation spherically and then
		/// normalised.
		static Mat4_f Interpolate(const KeyFrame& prev, const KeyFrame& next, float percentage);
	};
}
