// The math templates against GLM on the same inputs: matrix product, inverse
// and matrix-vector product, quaternion slerp, vector normalise and cross, and
// Math::Sqrt against std::sqrt. Each pair runs over the same 256 operands;
// read the ratio of the two times of a pair.

#include "nqs/Mat4.h"
#include "nqs/Math.h"
#include "nqs/Quat.h"
#include "nqs/Vec3.h"
#include "nqs/Vec4.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>
#include <vector>

using namespace nqs;

namespace
{
	// Operands per pass. Operations on two operands pair i with (i + 1) % COUNT, so the last
	// element, 255, is paired with element 0.
	constexpr size_t COUNT = 256;

	// The same values in both libraries' types. Both store matrices column by
	// column and quaternions with the same components, so one copy feeds both.
	struct Inputs
	{
		// Each NQS vector and its glm twin run in parallel: index i holds the same values in both,
		// and the pairs of benchmarks rely on that.
		std::vector<Mat4_f> mats;
		std::vector<glm::mat4> glmMats;
		std::vector<Vec4_f> vec4s;
		std::vector<glm::vec4> glmVec4s;
		std::vector<Vec3_f> vec3s;
		std::vector<glm::vec3> glmVec3s;
		std::vector<Quat_f> quats;
		std::vector<glm::quat> glmQuats;
		std::vector<float> scalars;

		// Draws each value once and copies it to the GLM side, never drawing twice for one
		// operand. The rotation axis has its z fixed at 1, so it cannot be the zero vector.
		Inputs()
		{
			// The fixed seed repeats the same operands in every run. All kinds of operand share
			// this one generator, so an added or removed draw changes the values that follow it.
			std::mt19937 gen(2026);
			std::uniform_real_distribution<float> dist(-2, 2);
			for (size_t i = 0; i < COUNT; ++i)
			{
				Mat4_f m;
				glm::mat4 g;
				// GLM indexes by column, then row, while data is flat. Element e = 6 lands in
				// g[1][2], column 1, row 2, and in data[6].
				for (int e = 0; e < 16; ++e)
					g[e / 4][e % 4] = m.data[e] = dist(gen);
				mats.push_back(m);
				glmMats.push_back(g);
				Vec4_f v(dist(gen), dist(gen), dist(gen), dist(gen));
				vec4s.push_back(v);
				// Copied from v's members, so both sides agree whatever order the compiler
				// evaluated the four draws in.
				glmVec4s.emplace_back(v.x, v.y, v.z, v.w);
				Vec3_f u(dist(gen), dist(gen), dist(gen));
				vec3s.push_back(u);
				glmVec3s.emplace_back(u.x, u.y, u.z);
				// Unit rotations at most 120 degrees apart from their neighbours.
				Quat_f q = Quat_f(Vec3_f(dist(gen), dist(gen), 1), dist(gen) * 30);
				quats.push_back(q);
				// GLM's four-value constructor takes w first; passing x, y, z, w would build a
				// different rotation.
				glmQuats.emplace_back(q.w, q.x, q.y, q.z);
				// Lies between 1 and 2001, so every root is real and no input is zero: a draw of
				// -0.5 gives 501.
				scalars.push_back(std::fabs(dist(gen)) * 1000 + 1);
			}
		}
	};

	// Filled on the first call and const afterwards. Each benchmark calls it before its loop, so
	// the set-up stays out of the times and no benchmark can change another's operands.
	const Inputs& In()
	{
		static const Inputs inputs;
		return inputs;
	}

	void BM_Mat4Product_NQS(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				Mat4_f r = in.mats[i] * in.mats[(i + 1) % COUNT];
				// Makes the compiler produce r in full; without it the unused product could be
				// dropped and the loop would time nothing.
				benchmark::DoNotOptimize(r);
			}
		// One iteration is a pass over all COUNT operands, so the items per second count single
		// products while the reported time covers 256 of them.
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Mat4Product_GLM(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				glm::mat4 r = in.glmMats[i] * in.glmMats[(i + 1) % COUNT];
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Mat4Inverse_NQS(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				// The operand is const and the inverse comes back as a new value, so every pass
				// inverts the same matrices, not the results of the pass before.
				Mat4_f r = in.mats[i].GetInverse();
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Mat4Inverse_GLM(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				// This is GLM's general 4x4 inverse. Its affineInverse would not fit, as the
				// random matrices have no fixed last row.
				glm::mat4 r = glm::inverse(in.glmMats[i]);
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Mat4Vec_NQS(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				// The matrix stands on the left, so the vector is taken as a column, as in the GLM
				// run. Matrix i meets vector i, with no wrap.
				Vec4_f r = in.mats[i] * in.vec4s[i];
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Mat4Vec_GLM(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				glm::vec4 r = in.glmMats[i] * in.glmVec4s[i];
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_QuatSlerp_NQS(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				// The factor 0.3 is off both ends and the middle, and the GLM run must use the
				// same one. Rotations at most 120 degrees apart have a quaternion dot product of
				// at least cos 60 = 0.5, so no pair here would need a shortest-path flip.
				Quat_f r = Quat_f::Slerp(in.quats[i], in.quats[(i + 1) % COUNT], 0.3f);
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_QuatSlerp_GLM(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				// GLM's slerp without the shortest-path flip, as ours.
				glm::quat r = glm::mix(in.glmQuats[i], in.glmQuats[(i + 1) % COUNT], 0.3f);
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Vec3Norm_NQS(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				Vec3_f r = in.vec3s[i].GetNorm();
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Vec3Norm_GLM(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				// GLM scales by the inverse square root of the dot product without testing for
				// zero, so a zero vector would give NaN. Keep that in mind when changing the
				// inputs.
				glm::vec3 r = glm::normalize(in.glmVec3s[i]);
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Vec3Cross_NQS(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				// Crossing with the neighbour and not with itself matters, since a vector crossed
				// with itself is zero.
				Vec3_f r = in.vec3s[i].GetCross(in.vec3s[(i + 1) % COUNT]);
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Vec3Cross_GLM(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				glm::vec3 r = glm::cross(in.glmVec3s[i], in.glmVec3s[(i + 1) % COUNT]);
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Sqrt_NQS(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				// Taking each r out on its own also keeps the compiler from merging several roots
				// into one vector instruction, so this times single calls.
				float r = Math::Sqrt(in.scalars[i]);
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}

	void BM_Sqrt_Std(benchmark::State& state)
	{
		const Inputs& in = In();
		for (auto _ : state)
			for (size_t i = 0; i < COUNT; ++i)
			{
				// The float argument selects the float overload, so no conversion to double and
				// back is timed.
				float r = std::sqrt(in.scalars[i]);
				benchmark::DoNotOptimize(r);
			}
		state.SetItemsProcessed((int64_t)(state.iterations() * COUNT));
	}
}

// The two sides of a pair are registered together so that their rows print next to each other.
// Divide a time by 256 for one operation: 512 ns means 2 ns each.
BENCHMARK(BM_Mat4Product_NQS);
BENCHMARK(BM_Mat4Product_GLM);
BENCHMARK(BM_Mat4Inverse_NQS);
BENCHMARK(BM_Mat4Inverse_GLM);
BENCHMARK(BM_Mat4Vec_NQS);
BENCHMARK(BM_Mat4Vec_GLM);
BENCHMARK(BM_QuatSlerp_NQS);
BENCHMARK(BM_QuatSlerp_GLM);
BENCHMARK(BM_Vec3Norm_NQS);
BENCHMARK(BM_Vec3Norm_GLM);
BENCHMARK(BM_Vec3Cross_NQS);
BENCHMARK(BM_Vec3Cross_GLM);
BENCHMARK(BM_Sqrt_NQS);
BENCHMARK(BM_Sqrt_Std);
