#pragma once

// The NQM codec straight between a file and a model, the routes the "Nadir
// Quell Model" codec registers for `Mdl`: the same decoder and encoder as
// `DecodeNQM` and `EncodeNQM`, with the same results and records, but the
// bytes pass through one bounded buffer (the index array moves between the
// file and the model directly) instead of a whole image of the file in memory.

#include "nqs/internal/CodecRecord.h"
#include "nqs/io/BaseFile.h"
#include "nqs/io/File.h"
#include "nqs/io/mdl/Mdl.h"
#include "nqs/io/mdl/MdlCodec.h"

namespace nqs::internal
{
	/// Decodes `file`, open for reading and at its start, into `mdl`, as
	/// `DecodeNQM` decodes the same bytes. Counts are believed against the
	/// file's size when the call begins; a file that then ends early (it
	/// shrank while read) is refused as data ending inside a record. An
	/// unopened file is empty data.
	bool LoadNQM(BaseFile& file, Mdl* mdl);

	/// The load route: `LoadNQM`, which always takes the file.
	bool LoadNQMFile(const MdlCodec* codec, File& file, Mdl* mdl);

	/// The export route: writes `mdl` as NQM into `out`, which then holds
	/// exactly the encoded bytes. A model the format cannot hold is refused,
	/// with `EncodeNQM`'s record, before the file is opened. False when it is
	/// refused, the file cannot be opened or does not take every byte.
	bool ExportNQM(const MdlCodec* codec, ExportFile& out, const Mdl* mdl);
}
