#pragma once

#include "nqs/BaseObj.h"
#include "nqs/Str.h"
#include "nqs/Types.h"

namespace nqs
{
	/// The base of named, loadable assets: a text id and its 64-bit hash, so
	/// that resources are found and compared by number.
	///
	/// `hashId` is always `Str_8::Hash_64(id)`; 0 (an empty id) means the
	/// resource has no name and is not valid. A move leaves the source with
	/// hash 0 and no hierarchy.
	class Resource : public BaseObj
	{
	private:
		UInt_64 hashId;
		Str_8 id;

	public:
		Resource();
		explicit Resource(Str_8 id);

		Resource(Resource&& rsrc) noexcept;
		Resource& operator=(Resource&& rsrc) noexcept;
		Resource(const Resource& rsrc);
		Resource& operator=(const Resource& rsrc);

		~Resource() override = default;

		/// The type-chain comparisons of `BaseObj` stay visible beside the hash ones.
		using BaseObj::operator==;
		using BaseObj::operator!=;

		bool operator==(UInt_64 otherHashId) const;
		bool operator!=(UInt_64 otherHashId) const;

		/// A new heap copy owned by the caller.
		Resource* Clone() const override;

		/// Frees the payload of a derived resource; the id stays. Nothing to free here.
		virtual void Release();

		/// True when the resource has an id.
		virtual bool IsValid() const;

		void SetId(Str_8 newId);
		UInt_64 GetHashId() const;
		Str_8 GetId() const;
	};
}
