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

		/// The frame's number and time with the default pose of `KeyFrame()`.
		KeyFrame(float num, float timeStamp);

		/// Computes the transform.
		KeyFrame(float num, float timeStamp, const Vec3_f& pos, const Quat_f& rot, const Vec3_f& scale);

		/// Copies every field, the transform as it stands.
		///@{
		KeyFrame(const KeyFrame& keyFrame) = default;
		KeyFrame& operator=(const KeyFrame& keyFrame) = default;
		///@}

		/// The frame's number within its bone's key frames; two frames of the
		/// same number are not interpolated between.
		float GetNum() const;

		/// When the pose is reached, in the animation's time units.
		float GetTimeStamp() const;

		/// The parts of the pose. Setting one leaves the transform stale until
		/// `CalculateTransform`.
		///@{
		void SetPos(const Vec3_f& newPos);
		Vec3_f GetPos() const;
		void SetRot(const Quat_f& newRot);
		Quat_f GetRot() const;
		void SetScale(const Vec3_f& newScale);
		Vec3_f GetScale() const;
		///@}

		/// Recomposes the transform from the position, rotation and scale.
		void CalculateTransform();

		/// The transform as last composed.
		Mat4_f GetTrans() const;

		/// The pose `percentage` of the way from `prev` to `next`: positions and
		/// scales interpolated linearly, the rotation spherically and then
		/// normalised.
		static Mat4_f Interpolate(const KeyFrame& prev, const KeyFrame& next, float percentage);
	};
}
