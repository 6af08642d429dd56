#pragma once

// Copying a wave's samples into an audio while taking their peak, in one pass
// over them. The peak is the largest sample value in the type's own order:
// signed integers, or floating-point comparison, where a NaN never replaces
// the peak and of two equal values the first one seen stays (which only
// tells +0 from -0). Each instruction set gives exactly what the serial rule
// gives, which a test holds every set to.

#include "FloatToInt.h"
#include "nqs/DataType.h"
#include "nqs/Types.h"

namespace nqs::internal
{
	/// How a copy's stores treat the caches.
	enum class SampleStores
	{
		// Through them, as plain stores: what was copied is in cache after.
		CACHED,
		// Around them, straight to memory: a copy larger than the caches then
		// neither reads every destination line first nor evicts its own source.
		STREAMING
	};

	/// Copies of at least this many bytes stream their stores. Source and
	/// copy together then pass the last-level cache of most processors
	/// (8 to 32 MiB), so that each store would first read a line from memory
	/// and later write it back: a 60-second stereo float wave (23 MB) decoded
	/// from memory in 0.8 of the time with streaming stores. Below it, both
	/// stay in cache, and the 16-bit wave (11.5 MB) gained nothing.
	constexpr UInt_64 STREAMING_COPY_SIZE = 16 * 1024 * 1024;

	/// Copies the `count` samples of `type` at `src` to `dst` (in place when
	/// `src` is `dst`) and raises the peak at `peak`, which holds a value of the
	/// type, to the largest of them, with the instructions of `set`, which must
	/// run here. `SINT_8` samples are the file's unsigned bytes, silence at 128,
	/// stored signed; `SINT_24` ones are three bytes, least significant first.
	/// Does nothing for a type a wave cannot hold. Copies of at least
	/// `STREAMING_COPY_SIZE` bytes stream their stores.
	void CopyWithPeak(DataType type, const Byte* src, UInt_64 count, Byte* dst, Byte* peak, VectorSet set);

	/// The same with the stores of `stores`. Streaming applies only where
	/// samples are stored and `dst` lies on a sample boundary; in place
	/// without a change to make, nothing is stored either way.
	void CopyWithPeak(DataType type, const Byte* src, UInt_64 count, Byte* dst, Byte* peak, VectorSet set,
		SampleStores stores);

	/// The same, one sample after another: each stored sample that is greater
	/// than the peak so far becomes the peak.
	void CopyWithPeakSerial(DataType type, const Byte* src, UInt_64 count, Byte* dst, Byte* peak);

	/// For samples whose peak was taken in pieces out of order (by several
	/// threads): when the peak of the `count` samples at `data` (already
	/// stored) is a floating-point zero, it takes the sign of the first zero
	/// sample, as the serial rule from the type's lowest value gives.
	void SettleZeroPeak(DataType type, const Byte* data, UInt_64 count, Byte* peak);
}
