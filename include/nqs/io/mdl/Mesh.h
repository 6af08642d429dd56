#pragma once

#include "nqs/Array.h"
#include "nqs/BaseObj.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/io/mdl/Vertex.h"

namespace nqs
{
	/// A named triangle mesh: vertices and, optionally, 32-bit indices into them
	/// taken three at a time. Without indices the vertices themselves are taken
	/// three at a time.
	///
	/// The mesh owns both arrays; copies are deep. A move takes the arrays and the
	/// id and leaves the source with hash 0. `hashId` is always `Str_8::Hash_64`
	/// of `id`.
	class Mesh : public BaseObj
	{
	private:
		UInt_64 hashId;
		Str_8 id;
		Array<Vertex_f> vertices;
		Array<UInt_32> indices;

		// The tangent and bitangent of one triangle, stored into all three vertices.
		static void Calculate(Vertex_f& vert1, Vertex_f& vert2, Vertex_f& vert3);

	public:
		Mesh();
		Mesh(Str_8 id, Array<Vertex_f> vertices, Array<UInt_32> indices);
		Mesh(Str_8 id, Array<Vertex_f> vertices);

		Mesh(const Mesh& mesh);
		Mesh& operator=(const Mesh& mesh);

		/// The source is left with hash 0, an empty id and no arrays.
		Mesh(Mesh&& mesh) noexcept;
		Mesh& operator=(Mesh&& mesh) noexcept;

		~Mesh() override = default;

		/// Empties both arrays; the id stays.
		void Release();

		UInt_64 GetHashId() const;

		/// Stores `newId` and its hash.
		void SetId(Str_8 newId);
		Str_8 GetId() const;

		/// Copies `newVertices`.
		void SetVertices(const Array<Vertex_f>& newVertices);
		const Array<Vertex_f>& GetVertices() const;
		Array<Vertex_f>& GetVertices();

		/// Copies `newIndices`. Each index must be below the vertex count.
		void SetIndices(const Array<UInt_32>& newIndices);
		const Array<UInt_32>& GetIndices() const;
		Array<UInt_32>& GetIndices();

		bool HasIndices() const;

		/// Fills every vertex's tangent and bitangent from the positions and
		/// texture coordinates of the triangles, in order: a vertex shared by
		/// several triangles keeps the values of the last one. The vectors are
		/// neither normalised nor averaged, and normals are not touched.
		///
		/// A triangle naming a vertex that does not exist is skipped, and so is a
		/// last incomplete triangle. A triangle whose texture coordinates are
		/// degenerate (they span no area) gets a zero tangent and bitangent.
		void Calculate();
	};

	// Two constant unit quads, made of two triangles sharing the edge from vertex
	// 1 to vertex 2. Each source file including this header has its own copy.

	/// A unit quad at depth 1 with its corner at the origin.
	static const Mesh portraitGui("PortraitGui",
		{
			Vertex_f({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f}),
			Vertex_f({0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f}),
			Vertex_f({1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f}),
			Vertex_f({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 1.0f})
		},
		{0, 1, 2, 3, 2, 1});

	/// A unit quad centred on the origin in the plane z = 0.
	static const Mesh portrait("Portrait",
		{
			Vertex_f({-0.5f, -0.5f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f}),
			Vertex_f({-0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f}),
			Vertex_f({0.5f, -0.5f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f}),
			Vertex_f({0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 1.0f})
		},
		{0, 1, 2, 3, 2, 1});
}
