#pragma once

// Loading a wave file straight from the file: the samples are read into the
// audio in blocks, without first holding the whole file in memory.

#include "nqs/io/File.h"
#include "nqs/io/audio/Audio.h"

namespace nqs::internal
{
	/// Fills `out` from the well-formed wave file `file`, keeping its id, exactly
	/// as the wave decoder would from the file's bytes, and raises nothing.
	/// False, with `out` untouched, for a file it leaves to the decoder: one
	/// that is not a whole wave container, names a format the decoder refuses,
	/// has very many chunks, or changes while it is read.
	bool LoadWave(File& file, Audio& out);
}
