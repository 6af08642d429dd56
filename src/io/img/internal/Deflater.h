#pragma once

// The one place the PNG encoder meets a deflate library: libdeflate where the
// build found it, zlib's deflate otherwise. Both write the same zlib stream
// format (RFC 1950), so the files differ only in how well they compress.

#include "nqs/Types.h"

namespace nqs::internal
{
	/// Whole-buffer zlib compression at one level; the compressor's state is
	/// freed by the destructor.
	class Deflater
	{
	private:
		// libdeflate's compressor; zlib's whole-buffer path keeps none.
		[[maybe_unused]] void* state;
		SInt_32 level;

	public:
		/// The level this library writes PNG image data at by default.
		static constexpr SInt_32 defaultLevel = 6;

		/// A compressor at `level` (1 to 9 with zlib, 1 to 12 with libdeflate).
		explicit Deflater(SInt_32 level = defaultLevel);
		~Deflater();

		Deflater(const Deflater&) = delete;
		Deflater& operator=(const Deflater&) = delete;

		SInt_32 GetLevel() const { return level; }

		/// False when the compressor's state could not be allocated.
		bool IsReady() const;

		/// The most bytes `Compress` or `CompressRuns` can write for `size` bytes of input.
		UInt_64 Bound(UInt_64 size) const;

		/// The zlib stream of `size` bytes at `in`, written at `out`, which holds
		/// `capacity` bytes; the bytes written, or 0 on failure.
		UInt_64 Compress(const Byte* in, UInt_64 size, Byte* out, UInt_64 capacity);

		/// The same for input that is almost all runs of one byte value, with
		/// zlib's run-length strategy: as fast as `Compress` there, and smaller,
		/// because it codes such data in fewer, larger blocks than libdeflate.
		static UInt_64 CompressRuns(const Byte* in, UInt_64 size, Byte* out, UInt_64 capacity);

		/// The name of the library behind it, for messages and benchmarks.
		static const Char_8* Backend();
	};

	/// The CRC-32 of ISO 3309 (as PNG chunks carry it) of `size` bytes at
	/// `data`, continuing from `crc` (0 to start).
	UInt_32 Crc32(UInt_32 crc, const Byte* data, UInt_64 size);
}
