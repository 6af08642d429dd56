#include "nqs/io/mdl/Mdl.h"

#include "nqs/Raise.h"
#include "nqs/io/File.h"

#include <utility>

namespace nqs
{
	namespace
	{
		// The first of `items` whose id hashes to `hashId`, or null.
		template<typename T>
		T* FirstWithHash(Array<T>& items, UInt_64 hashId)
		{
			for (UInt_64 i = 0; i < items.Size(); ++i)
				if (items[i].GetHashId() == hashId)
					return &items[i];
			return nullptr;
		}
	}

	Mdl::Mdl()
		: hashId(0)
	{
		AddType("Mdl");
	}

	Mdl::Mdl(const Str_8& filePath)
		: hashId(0)
	{
		AddType("Mdl");
		internal::Refusal refused = LoadFrom(filePath, this);
		NQS_RAISE_REFUSAL(refused);
	}

	Mdl::Mdl(Str_8 id, Array<Mesh> meshes, Bone skeleton, Array<Animation> animations)
		: hashId(id.Hash_64()), id(std::move(id)), meshes(std::move(meshes)), skeleton(std::move(skeleton)),
		  animations(std::move(animations))
	{
		AddType("Mdl");
	}

	Mdl::Mdl(Str_8 id, Array<Mesh> meshes, Bone skeleton)
		: Mdl(std::move(id), std::move(meshes), std::move(skeleton), Array<Animation>())
	{
	}

	Mdl::Mdl(Str_8 id, Array<Mesh> meshes)
		: Mdl(std::move(id), std::move(meshes), Bone(), Array<Animation>())
	{
	}

	Mdl::Mdl(const Mdl& mdl) = default;
	Mdl& Mdl::operator=(const Mdl& mdl) = default;

	Mdl::Mdl(Mdl&& mdl) noexcept
		: BaseObj(std::move(mdl)), hashId(mdl.hashId), id(std::move(mdl.id)), meshes(std::move(mdl.meshes)),
		  skeleton(std::move(mdl.skeleton)), animations(std::move(mdl.animations))
	{
		mdl.hashId = 0;
	}

	Mdl& Mdl::operator=(Mdl&& mdl) noexcept
	{
		if (this == &mdl)
			return *this;
		BaseObj::operator=(std::move(mdl));
		hashId = mdl.hashId;
		id = std::move(mdl.id);
		meshes = std::move(mdl.meshes);
		skeleton = std::move(mdl.skeleton);
		animations = std::move(mdl.animations);
		mdl.hashId = 0;
		return *this;
	}

	void Mdl::Release()
	{
		meshes.Clear();
		skeleton = Bone();
		animations.Clear();
	}

	UInt_64 Mdl::GetHashId() const
	{
		return hashId;
	}

	void Mdl::SetId(Str_8 newId)
	{
		hashId = newId.Hash_64();
		id = std::move(newId);
	}

	Str_8 Mdl::GetId() const
	{
		return id;
	}

	const Array<Mesh>& Mdl::GetMeshes() const
	{
		return meshes;
	}

	Array<Mesh>& Mdl::GetMeshes()
	{
		return meshes;
	}

	Mesh* Mdl::GetMesh(UInt_64 hashId)
	{
		return FirstWithHash(meshes, hashId);
	}

	Mesh* Mdl::GetMesh(const Str_8& id)
	{
		return GetMesh(id.Hash_64());
	}

	const Bone& Mdl::GetSkeleton() const
	{
		return skeleton;
	}

	Bone& Mdl::GetSkeleton()
	{
		return skeleton;
	}

	Animation* Mdl::GetAnimation(UInt_64 hashId)
	{
		return FirstWithHash(animations, hashId);
	}

	const Array<Animation>& Mdl::GetAnimations() const
	{
		return animations;
	}

	Array<Animation>& Mdl::GetAnimations()
	{
		return animations;
	}

	void Mdl::Calculate()
	{
		for (UInt_64 i = 0; i < meshes.Size(); ++i)
			meshes[i].Calculate();
	}

	bool Mdl::Export(const Str_8& filePath) const
	{
		internal::Refusal refused = ExportTo(filePath, this);
		return NQS_RAISE_REFUSAL(refused);
	}

	bool Mdl::Export(File& file, const Str_8& ext) const
	{
		internal::Refusal refused = ExportTo(file, ext, this);
		return NQS_RAISE_REFUSAL(refused);
	}
}
