#include "nqs/io/mdl/Mdl.h"

#include "nqs/Raise.h"
#include "internal/NQMFile.h"
#include "nqs/io/File.h"
#include "nqs/io/mdl/NQM.h"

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

	Array<MdlCodec> Mdl::codecs;

	bool Mdl::HasCodec(UInt_64 hashExt)
	{
		return GetCodec(hashExt);
	}

	bool Mdl::HasCodec(const Str_8& ext)
	{
		return HasCodec(ext.Hash_64());
	}

	bool Mdl::AddCodec(MdlCodec codec)
	{
		if (HasCodec(codec.GetHashExt()))
			return false;
		codecs.Push(std::move(codec));
		return true;
	}

	const MdlCodec* Mdl::GetCodec(UInt_64 hashExt)
	{
		for (UInt_64 i = 0; i < codecs.Size(); ++i)
			if (codecs[i].GetHashExt() == hashExt)
				return &codecs[i];
		return nullptr;
	}

	const MdlCodec* Mdl::GetCodec(const Str_8& ext)
	{
		return GetCodec(ext.Hash_64());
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
		File file(filePath, READ, OPEN);
		SetId(file.GetName());
		Str_8 ext = file.GetExtension();
		const MdlCodec* codec = GetCodec(ext);
		if (!codec)
		{
			NQS_RAISE(ERR, 0, "Codec not found for file extension, \"" + ext + "\".");
			return;
		}
		// The library's own format is decoded as it is read, without an image
		// of the whole file in memory.
		if (codec->GetDecodeCb() == DecodeNQM)
		{
			internal::LoadNQM(file, this);
			return;
		}
		// A file that did not open has said so; asking it for its size would only add a second record.
		Serializer<UInt_64> data = file.ReadSerializer_64(codec->GetEndianness(), file.IsValid() ? file.Size() : 0);
		file.Release();
		codec->Decode(data, this);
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
		Str_8 ext = File::ParseExt_8(filePath);
		const MdlCodec* codec = GetCodec(ext);
		if (!codec)
		{
			NQS_RAISE(ERR, 0, "Codec not found for file extension, \"" + ext + "\".");
			return false;
		}
		// The library's own format is written as it is encoded, without an
		// image of the whole file in memory.
		if (codec->GetEncodeCb() == EncodeNQM)
			return internal::ExportNQM(*this, filePath);
		Serializer<UInt_64> data;
		if (!codec->Encode(data, this))
			return false;
		File file(filePath, WRITE, CREATE_PERSISTENT);
		if (!file.IsValid())
			return false;
		file.WriteSerializer_64(data);
		// A longer file written before must not keep its old tail.
		file.TruncateHere();
		// The file layer has raised its record when it took fewer bytes.
		return file.Size() == data.Size();
	}
}
