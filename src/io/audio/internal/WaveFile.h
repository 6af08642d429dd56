#pragma once

// Loading a wave file straight from the file: the samples are read into the
// audio in blocks, without first holding the whole file in memory.

#include "nqs/io/File.h"
#include "nqs/io/audio/Audio.h"

namespace nqs::internal
{
	/// Samples of at least this many bytes are read by several threads at once.
	/// One thread copies from the page cache at about the memory's speed per
	/// core, so threads side by side take a fraction of the time (3 threads:
	/// about 0.6 of one thread's time for 11 MB). Starting a thread costs tens
	/// of microseconds, and below 1 MiB one thread alone was as fast.
	constexpr UInt_64 WAVE_SPLIT_SIZE = 1024 * 1024;

	/// Fills `out` from the well-formed wave file `file`, keeping its id, exactly
	/// as the wave decoder would from the file's bytes, and raises nothing.
	/// False, with `out` untouched, for a file it leaves to the decoder: one
	/// that is not a whole wave container, names a format the decoder refuses,
	/// has very many chunks, or changes while it is read.
	bool LoadWave(File& file, Audio& out);

	/// The "Waveform Audio" codec's load route: `LoadWave` for a codec of
	/// little-endian files, false for any other.
	bool LoadWaveFile(const AudioCodec* codec, File& file, Audio* out);
}
