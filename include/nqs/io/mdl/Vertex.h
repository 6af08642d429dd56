#pragma once

#include "nqs/Types.h"
#include "nqs/Vec2.h"
#include "nqs/Vec3.h"
#include "nqs/Vec4.h"

namespace nqs
{
	/// One vertex of a triangle mesh: position, normal, texture coordinate, the
	/// tangent frame `Mesh::Calculate` fills in, and up to four influencing bones
	/// (bone ids) with their weights. A plain value: copies copy the fields.
	template<typename T>
	class Vertex
	{
	public:
		Vec3<T> pos;
		Vec3<T> normal;
		Vec2<T> uv;
		Vec3<T> tan;
		Vec3<T> bTan;
		Vec4<UInt_8> bones;
		Vec4<T> weights;

		/// Every component of every field 0.
		Vertex()
			: Vertex(Vec3<T>((T)0), Vec3<T>((T)0), Vec2<T>((T)0))
		{
		}

		/// The fields not given are 0.
		explicit Vertex(const Vec3<T>& pos)
			: Vertex(pos, Vec3<T>((T)0), Vec2<T>((T)0))
		{
		}

		Vertex(const Vec3<T>& pos, const Vec3<T>& normal)
			: Vertex(pos, normal, Vec2<T>((T)0))
		{
		}

		Vertex(const Vec3<T>& pos, const Vec3<T>& normal, const Vec2<T>& uv)
			: pos(pos), normal(normal), uv(uv), tan((T)0), bTan((T)0), bones((UInt_8)0), weights((T)0)
		{
		}

		Vertex(const Vertex& vert) = default;
		Vertex& operator=(const Vertex& vert) = default;
	};

	using Vertex_f = Vertex<float>;
}
