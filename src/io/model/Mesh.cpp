/*
 * Holds one mesh's vertices and optional triangle indices under an id, with the id's 64-bit hash
 * kept beside it. Whatever sets the id sets the hash too, so the two agree. Calculate derives
 * tangents and bitangents from positions and UVs and stores them in the vertices; changing the
 * geometry does not trigger it, so callers must run it again.
 */
#include "nqs/io/mdl/Mesh.h"

#include <cmath>
#include <utility>

namespace nqs
{
	Mesh::Mesh()
		: hashId(0)
	{
		AddType("Mesh");
	}

	Mesh::Mesh(Str_8 id, Array<Vertex_f> vertices, Array<UInt_32> indices)
		: hashId(id.Hash_64()), id(std::move(id)), vertices(std::move(vertices)), indices(std::move(indices))
	{
		AddType("Mesh");
	}

	Mesh::Mesh(Str_8 id, Array<Vertex_f> vertices)
		: hashId(id.Hash_64()), id(std::move(id)), vertices(std::move(vertices))
	{
		AddType("Mesh");
	}

	Mesh::Mesh(const Mesh& mesh)
		: BaseObj(mesh), hashId(mesh.hashId), id(mesh.id), vertices(mesh.vertices), indices(mesh.indices)
	{
	}

	Mesh& Mesh::operator=(const Mesh& mesh)
	{
		if (this == &mesh)
			return *this;
		BaseObj::operator=(mesh);
		hashId = mesh.hashId;
		id = mesh.id;
		vertices = mesh.vertices;
		indices = mesh.indices;
		return *this;
	}

	// The base constructor takes over the BaseObj part alone, so the members declared here can
	// still be read from the source afterwards.
	Mesh::Mesh(Mesh&& mesh) noexcept
		: BaseObj(std::move(mesh)), hashId(mesh.hashId), id(std::move(mesh.id)), vertices(std::move(mesh.vertices)),
		  indices(std::move(mesh.indices))
	{
		mesh.hashId = 0;
	}

	Mesh& Mesh::operator=(Mesh&& mesh) noexcept
	{
		if (this == &mesh)
			return *this;
		BaseObj::operator=(std::move(mesh));
		hashId = mesh.hashId;
		id = std::move(mesh.id);
		vertices = std::move(mesh.vertices);
		indices = std::move(mesh.indices);
		mesh.hashId = 0;
		return *this;
	}

	// Drops the geometry but keeps the id and its hash.
	void Mesh::Release()
	{
		vertices.Clear();
		indices.Clear();
	}

	UInt_64 Mesh::GetHashId() const
	{
		return hashId;
	}

	void Mesh::SetId(Str_8 newId)
	{
		// Hash first: the move below may leave newId empty.
		hashId = newId.Hash_64();
		id = std::move(newId);
	}

	Str_8 Mesh::GetId() const
	{
		return id;
	}

	void Mesh::SetVertices(const Array<Vertex_f>& newVertices)
	{
		vertices = newVertices;
	}

	const Array<Vertex_f>& Mesh::GetVertices() const
	{
		return vertices;
	}

	Array<Vertex_f>& Mesh::GetVertices()
	{
		return vertices;
	}

	void Mesh::SetIndices(const Array<UInt_32>& newIndices)
	{
		indices = newIndices;
	}

	const Array<UInt_32>& Mesh::GetIndices() const
	{
		return indices;
	}

	Array<UInt_32>& Mesh::GetIndices()
	{
		return indices;
	}

	bool Mesh::HasIndices() const
	{
		return indices.Size();
	}

	// Triangles are handled one by one and overwrite what they find, so a vertex shared through
	// indices keeps the frame of its last triangle, not an average.
	void Mesh::Calculate()
	{
		UInt_64 count = vertices.Size();
		if (!HasIndices())
		{
			// The size test keeps the unsigned count - 3 from wrapping. With 7 vertices, i takes 0
			// and 3, and the leftover vertex 6 is untouched.
			for (UInt_64 i = 0; count >= 3 && i <= count - 3; i += 3)
				Calculate(vertices[i], vertices[i + 1], vertices[i + 2]);
			return;
		}
		for (UInt_64 j = 0; indices.Size() >= 3 && j <= indices.Size() - 3; j += 3)
		{
			UInt_32 a = indices[j], b = indices[j + 1], c = indices[j + 2];
			// One index out of range skips the whole triangle.
			if (a < count && b < count && c < count)
				Calculate(vertices[a], vertices[b], vertices[c]);
		}
	}

	void Mesh::Calculate(Vertex_f& vert1, Vertex_f& vert2, Vertex_f& vert3)
	{
		// Solves edge = deltaU * tan + deltaV * bTan for both edges. Edges (2,0,0) and (0,2,0)
		// with UV deltas (1,0) and (0,1) give f = 1, tan (2,0,0) and bTan (0,2,0): the results are
		// not normalised.
		Vec3_f edge1 = vert2.pos - vert1.pos;
		Vec3_f edge2 = vert3.pos - vert1.pos;
		Vec2_f deltaUV1 = vert2.uv - vert1.uv;
		Vec2_f deltaUV2 = vert3.uv - vert1.uv;

		// Texture coordinates that span no area give no direction: a zero frame
		// is safer for a shader than an infinite or undefined one.
		float f = 1.0f / (deltaUV1.x * deltaUV2.y - deltaUV2.x * deltaUV1.y);
		Vec3_f tan(0.0f);
		Vec3_f bTan(0.0f);
		if (std::isfinite(f))
		{
			tan = (edge1 * deltaUV2.y - edge2 * deltaUV1.y) * f;
			bTan = (edge2 * deltaUV1.x - edge1 * deltaUV2.x) * f;
		}
		vert1.tan = vert2.tan = vert3.tan = tan;
		vert1.bTan = vert2.bTan = vert3.bTan = bTan;
	}
}
