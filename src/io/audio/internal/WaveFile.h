#pragma once

// Loading a wave file straight from the file: the samples are read into the
// audio in blocks, without first holding the whole file in memory.

#include "nqs/io/File.h"
#include "nqs/io/audio/Audio.h"

namespace nqs::internal
{
	/// Samples of more than this many bytes are read from a file in blocks of
	/// at most this size (whole frames), each block's peak taken while it is
	/// still in the processor's cache. Fewer, larger reads cost less: each read
	/// costs about a microsecond of its own, and a block of 64 KiB took a
	/// third more time than one of 256 KiB or more.
	constexpr UInt_64 WAVE_SPLIT_SIZE = 256 * 1024;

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
