#pragma once

#include "nqs/Array.h"
#include "nqs/BaseObj.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/io/mdl/Animation.h"
#include "nqs/io/mdl/Bone.h"
#include "nqs/io/mdl/MdlCodec.h"
#include "nqs/io/mdl/Mesh.h"

namespace nqs
{
	/// A model: named meshes with one skeleton (a default bone when there is
	/// none) and a list of animations. It loads from and exports to files
	/// through the registry of model codecs, chosen by the file's extension:
	/// `HasCodec` tells whether a registered codec has the extension (as text
	/// or as its `Str_8::Hash_64`), `AddCodec` registers a codec at the end
	/// (false, changing nothing, when its extension is registered already) and
	/// `GetCodec` gives the codec registered first for the extension, or null.
	/// Extensions match exactly, letter case included; the pointer is good
	/// until the next `AddCodec`.
	///
	/// The model owns its meshes, skeleton and animations; copies are deep, and a
	/// move leaves the source with hash 0 and nothing in it. `hashId` is always
	/// `Str_8::Hash_64` of `id`.
	class Mdl : public BaseObj, public internal::CodecRegistry<MdlCodec, Mdl>
	{
	private:
		UInt_64 hashId;
		Str_8 id;
		Array<Mesh> meshes;
		Bone skeleton;
		Array<Animation> animations;

	public:
		/// No id (hash 0), no meshes, a default skeleton, no animations.
		Mdl();

		/// Loads the file: the model is named after the file, and the codec of the
		/// file's extension decodes its bytes. Without a codec, a record and an
		/// empty model with that name; a decoder that refuses the data leaves
		/// what it had read.
		explicit Mdl(const Str_8& filePath);

		/// A model of the parts given, which it takes over; a skeleton not given
		/// is a default bone, animations not given none.
		///@{
		Mdl(Str_8 id, Array<Mesh> meshes, Bone skeleton, Array<Animation> animations);
		Mdl(Str_8 id, Array<Mesh> meshes, Bone skeleton);
		Mdl(Str_8 id, Array<Mesh> meshes);
		///@}

		/// Deep copies of every part.
		///@{
		Mdl(const Mdl& mdl);
		Mdl& operator=(const Mdl& mdl);
		///@}

		/// Takes every part; the source is left with hash 0 and nothing in it.
		///@{
		Mdl(Mdl&& mdl) noexcept;
		Mdl& operator=(Mdl&& mdl) noexcept;
		///@}

		~Mdl() override = default;

		/// Empties the meshes and animations and resets the skeleton; the id stays.
		void Release();

		/// `Str_8::Hash_64` of the id; 0 for none.
		UInt_64 GetHashId() const;

		/// Stores `newId` and its hash.
		void SetId(Str_8 newId);

		/// A copy of the id.
		Str_8 GetId() const;

		/// The meshes, owned by the model; the reference lives as long as it.
		///@{
		const Array<Mesh>& GetMeshes() const;
		Array<Mesh>& GetMeshes();
		///@}

		/// The first mesh with the id (or the id's hash), or null. The pointer is
		/// good until the meshes change.
		///@{
		Mesh* GetMesh(UInt_64 hashId);
		Mesh* GetMesh(const Str_8& id);
		///@}

		/// The root bone, owned by the model.
		///@{
		const Bone& GetSkeleton() const;
		Bone& GetSkeleton();
		///@}

		/// The first animation with the id's hash, or null. The pointer is good
		/// until the animations change.
		Animation* GetAnimation(UInt_64 hashId);

		/// The animations, owned by the model.
		///@{
		const Array<Animation>& GetAnimations() const;
		Array<Animation>& GetAnimations();
		///@}

		/// Fills the tangents and bitangents of every mesh, as `Mesh::Calculate`.
		void Calculate();

		/// Encodes the model with the codec of the path's extension and writes the
		/// file, which then holds exactly the encoded bytes. False, with a record
		/// raised, when there is no codec or encoder, the codec refuses the model,
		/// or the file cannot be opened or wholly written.
		bool Export(const Str_8& filePath) const;

		/// Writes the model through the codec of `ext` (without the dot) into
		/// `file`, which the caller has opened for writing and keeps open: from
		/// its start, ending it at the encoded bytes, the same bytes and records
		/// as `Export(filePath)`. The file is never opened again by its path.
		/// False, with a record, also when `file` is not open or has a mapped view.
		bool Export(File& file, const Str_8& ext) const;
	};
}
