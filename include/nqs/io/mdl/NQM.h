#pragma once

#include "nqs/Serializer.h"
#include "nqs/Types.h"
#include "nqs/io/mdl/Mdl.h"
#include "nqs/io/mdl/MdlCodec.h"

namespace nqs
{
	/// The library's own model format, NQM (little-endian, version 1.0.0): a
	/// header, then one record per mesh, each followed by the skeleton and the
	/// animations of the whole model.

	/// Writes `mdl` at `data`'s cursor, growing `data` once for the whole file,
	/// and leaves `data` little-endian. Refuses, with a record and false, a
	/// model the format cannot hold: more than 255 bones or animated bones in
	/// one animation, bone ids that are not 0 to n - 1 with every parent before
	/// its children, or a name holding a zero character. `codec` is not used.
	bool EncodeNQM(const MdlCodec* codec, Serializer<UInt_64>& data, const Mdl* mdl);

	/// Reads a model from `data`'s cursor into `mdl`, whatever `data`'s byte
	/// order. Refuses, with a record and false, another version (the model
	/// unchanged), data that ends early or claims more than it holds, an index
	/// outside its mesh's vertices and a bone whose parent comes later; the
	/// model then holds what was read before. `codec` is not used.
	bool DecodeNQM(const MdlCodec* codec, Serializer<UInt_64>& data, Mdl* mdl);
}
