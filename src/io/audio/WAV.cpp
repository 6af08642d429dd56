#include "nqs/io/audio/WAV.h"

#include "../internal/RIFFWalk.h"
#include "internal/Sample.h"
#include "internal/WaveFile.h"
#include "nqs/Raise.h"
#include "nqs/io/File.h"
#include "nqs/io/RIFF.h"
#include "nqs/system/CPU.h"
#include "nqs/system/Thread.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <sched.h>

namespace nqs
{
	using internal::Load;
	using internal::RIFF_CHUNK_HEADER_SIZE;
	using internal::RIFF_HEADER_SIZE;
	using internal::RIFFEnd;
	using internal::RIFFSpan;
	using internal::Store;
	using internal::WAVE_SPLIT_SIZE;

	static_assert(CPU::GetEndianness() == LE, "wave samples are little-endian and are copied as they lie");

	namespace
	{
		// The fields of the format chunk that are read; extension fields after them are ignored.
		constexpr UInt_32 FORMAT_SIZE = 16;

		// The audio keeps its channel count and frame size in 8 bits.
		constexpr UInt_64 MAX_CHANNELS = 255;
		constexpr UInt_64 MAX_FRAME_SIZE = 255;

		// The first "fmt " and "data" chunks where they lie in the container.
		struct WaveChunks
		{
			const Byte* form = nullptr;
			RIFFSpan format{};
			RIFFSpan samples{};
			bool hasFormat = false;
			bool hasSamples = false;
		};

		// The compressions that waves name and this decoder refuses, with the
		// code and message of each refusal.
		struct Compression
		{
			UInt_16 format;
			UInt_64 code;
			const Char_8* msg;
		};

		constexpr Compression COMPRESSIONS[] = {
			{2, 3, "Microsoft ADPCM compression unsupported."},
			{6, 4, "ITU G.711 a-law compression unsupported."},
			{7, 5, "ITU G.711 Âµ-law compression unsupported."},
			{17, 6, "IMA ADPCM compression unsupported."},
			{22, 7, "TU G.723 ADPCM (Yamaha) compression unsupported."},
			{49, 8, "GSM 6.10 compression unsupported."},
			{64, 9, "ITU G.721 ADPCM compression unsupported."},
			{80, 10, "MPEG compression unsupported."},
			{0xFFFF, 11, "Experimental compression unsupported."},
		};

		// The refusal of a format code other than PCM and float.
		void RefuseFormat(UInt_16 format, UInt_64& code, Str_8& msg)
		{
			for (const Compression& known : COMPRESSIONS)
				if (known.format == format)
				{
					code = known.code;
					msg = known.msg;
					return;
				}
			code = 12;
			msg = "Wave has unknown compression of " + Str_8::FromNum(format) + ".";
		}

		// The sample type of a byte depth; false for a depth the audio cannot hold.
		bool TypeOf(UInt_16 byteDepth, bool isFloat, DataType& type)
		{
			switch (byteDepth)
			{
				case 1:
					type = SINT_8;
					return true;
				case 2:
					type = SINT_16;
					return true;
				case 3:
					type = SINT_24;
					return true;
				case 4:
					type = isFloat ? FLOAT : SINT_32;
					return true;
				case 8:
					type = isFloat ? DOUBLE : SINT_64;
					return true;
				default:
					return false;
			}
		}

		// Raises `top` to the largest of the `count` samples at `src`, storing each
		// (flipped to signed when `FLIP`) at `dst` when `STORE`. A NaN never
		// replaces the peak. A scan alone keeps 64 bytes of running maxima,
		// independent of each other, so that the compiler makes it a few vector
		// maxima per cache line; a copy is bound by its stores and keeps one.
		template<typename T, bool FLIP, bool STORE>
		T Scan(const Byte* src, UInt_64 count, Byte* dst, T top)
		{
			constexpr UInt_64 LANES = STORE ? 1 : 64 / sizeof(T);
			T lanes[LANES];
			for (UInt_64 j = 0; j < LANES; ++j)
				lanes[j] = top;
			UInt_64 i = 0;
			for (; i + LANES <= count; i += LANES)
				for (UInt_64 j = 0; j < LANES; ++j)
				{
					T v = Load<T>(src + (i + j) * sizeof(T));
					if constexpr (FLIP)
						v = (T)(v ^ (T)0x80);
					if constexpr (STORE)
						Store<T>(dst + (i + j) * sizeof(T), v);
					lanes[j] = v > lanes[j] ? v : lanes[j];
				}
			for (; i < count; ++i)
			{
				T v = Load<T>(src + i * sizeof(T));
				if constexpr (FLIP)
					v = (T)(v ^ (T)0x80);
				if constexpr (STORE)
					Store<T>(dst + i * sizeof(T), v);
				top = v > top ? v : top;
			}
			for (UInt_64 j = 0; j < LANES; ++j)
				top = lanes[j] > top ? lanes[j] : top;
			return top;
		}

		// Copies `count` samples of type `T` (in place when `src` is `dst`) and
		// raises the peak to the largest of them, in one pass. 8-bit samples are
		// unsigned in the file, silence at 128: flipping the top bit makes them signed.
		template<typename T, bool FLIP = false>
		void CopyWithPeak(const Byte* src, UInt_64 count, Byte* dst, Byte* peak)
		{
			T top = Load<T>(peak);
			// In place, samples that need no flip are already where they belong.
			if (src == dst && !FLIP)
				top = Scan<T, false, false>(src, count, dst, top);
			else
				top = Scan<T, FLIP, true>(src, count, dst, top);
			Store<T>(peak, top);
		}

		// 24-bit samples keep their three bytes, least significant first; they
		// are compared sign-extended from bit 23.
		void CopyWithPeak24(const Byte* src, UInt_64 count, Byte* dst, Byte* peak)
		{
			if (src != dst)
				std::memcpy(dst, src, count * 3);
			SInt_32 top = (SInt_32)((UInt_32)peak[0] << 8 | (UInt_32)peak[1] << 16 | (UInt_32)peak[2] << 24) >> 8;
			for (UInt_64 i = 0; i < count; ++i)
			{
				const Byte* s = src + i * 3;
				SInt_32 v = (SInt_32)((UInt_32)s[0] << 8 | (UInt_32)s[1] << 16 | (UInt_32)s[2] << 24) >> 8;
				top = v > top ? v : top;
			}
			peak[0] = (Byte)top;
			peak[1] = (Byte)(top >> 8);
			peak[2] = (Byte)(top >> 16);
		}

		// The peak before the first sample: the type's lowest value, so that the
		// peak ends as the largest sample.
		void StartPeak(DataType type, Byte* peak)
		{
			switch (type)
			{
				case SINT_8:
					Store<SInt_8>(peak, std::numeric_limits<SInt_8>::lowest());
					break;
				case SINT_16:
					Store<SInt_16>(peak, std::numeric_limits<SInt_16>::lowest());
					break;
				case SINT_24:
					peak[0] = 0x00;
					peak[1] = 0x00;
					peak[2] = 0x80;
					break;
				case SINT_32:
					Store<SInt_32>(peak, std::numeric_limits<SInt_32>::lowest());
					break;
				case SINT_64:
					Store<SInt_64>(peak, std::numeric_limits<SInt_64>::lowest());
					break;
				case FLOAT:
					Store<float>(peak, std::numeric_limits<float>::lowest());
					break;
				case DOUBLE:
					Store<double>(peak, std::numeric_limits<double>::lowest());
					break;
				default:
					break;
			}
		}

		void CopySamples(DataType type, const Byte* src, UInt_64 count, Byte* dst, Byte* peak)
		{
			switch (type)
			{
				case SINT_8:
					CopyWithPeak<SInt_8, true>(src, count, dst, peak);
					break;
				case SINT_16:
					CopyWithPeak<SInt_16>(src, count, dst, peak);
					break;
				case SINT_24:
					CopyWithPeak24(src, count, dst, peak);
					break;
				case SINT_32:
					CopyWithPeak<SInt_32>(src, count, dst, peak);
					break;
				case SINT_64:
					CopyWithPeak<SInt_64>(src, count, dst, peak);
					break;
				case FLOAT:
					CopyWithPeak<float>(src, count, dst, peak);
					break;
				case DOUBLE:
					CopyWithPeak<double>(src, count, dst, peak);
					break;
				default:
					break;
			}
		}

		// What a format chunk describes.
		struct WaveFormat
		{
			DataType type;
			UInt_16 channels;
			UInt_32 sampleRate;
			UInt_16 byteDepth;
		};

		enum class Verdict
		{
			ACCEPTED,
			// Refused with the record `code` and `msg`.
			REFUSED,
			// Refused without a record: a byte depth no sample type has.
			SILENT
		};

		// Reads the `size` bytes of a format chunk into `format`, or says why it is refused.
		Verdict ReadFormat(const Byte* data, UInt_32 size, WaveFormat& format, UInt_64& code, Str_8& msg)
		{
			if (size < FORMAT_SIZE)
			{
				code = 13;
				msg = "Wave format chunk of " + Str_8::FromNum(size) + " bytes is shorter than 16 bytes.";
				return Verdict::REFUSED;
			}
			UInt_16 formatCode = Load<UInt_16>(data);
			if (formatCode != 1 && formatCode != 3)
			{
				RefuseFormat(formatCode, code, msg);
				return Verdict::REFUSED;
			}
			format.channels = Load<UInt_16>(data + 2);
			format.sampleRate = Load<UInt_32>(data + 4);
			// Kept in 16 bits: a depth of 258 bytes is not one of 2.
			format.byteDepth = Load<UInt_16>(data + 14) / 8;
			if (!format.channels)
			{
				code = 14;
				msg = "Wave has no channels.";
				return Verdict::REFUSED;
			}
			if (format.channels > MAX_CHANNELS)
			{
				code = 15;
				msg = "Wave has " + Str_8::FromNum(format.channels) + " channels, more than 255.";
				return Verdict::REFUSED;
			}
			if (!TypeOf(format.byteDepth, formatCode == 3, format.type))
				return Verdict::SILENT;
			UInt_64 frameSize = (UInt_64)format.byteDepth * format.channels;
			if (frameSize > MAX_FRAME_SIZE)
			{
				code = 16;
				msg = "Wave frame of " + Str_8::FromNum(frameSize) + " bytes is larger than 255 bytes.";
				return Verdict::REFUSED;
			}
			return Verdict::ACCEPTED;
		}

		// A new audio with the id `id`, room for the whole frames of `dataSize`
		// bytes and the peak at its starting value.
		Audio MakeAudio(const Str_8& id, const WaveFormat& format, UInt_64 dataSize)
		{
			Audio audio(id, format.sampleRate, format.type, (UInt_8)format.channels,
				dataSize / format.byteDepth / format.channels);
			StartPeak(format.type, audio.GetPeak());
			return audio;
		}

		// A wave file is read in blocks that stay in cache while their peak is taken.
		constexpr UInt_64 LOAD_BLOCK = 64 * 1024;

		// A file of more chunks than this is left to the general path, so that
		// walking it by reads stays cheap.
		constexpr UInt_64 LOAD_MAX_CHUNKS = 64;

		// A 60-second stereo wave loaded in 0.6 of one thread's time with 2
		// threads and in 0.35-0.4 with 4; 6 or 8 reached only 0.3, not worth
		// taking so many of a machine's cores to read one file.
		constexpr UInt_64 LOAD_MAX_THREADS = 4;

		// The samples of a wave being read into a new audio, a block at a time
		// by whichever thread takes the next block: a thread that is slow to
		// start or is held up by others on the machine then only delays the
		// block it holds, and none waits for a range left to it.
		struct SampleLoad
		{
			File* file;
			DataType type;
			UInt_16 byteDepth;
			// Where the samples start in the file.
			UInt_64 at;
			Byte* dst;
			UInt_64 size;
			// Whole frames per block, so each block stands alone.
			UInt_64 block;
			std::atomic<UInt_64> next;
			// The file held fewer bytes than its chunks said: it changed under us.
			std::atomic<bool> cut;
		};

		// One thread's share of a load: the peak of the blocks it read, from the
		// type's lowest value.
		struct SampleReader
		{
			SampleLoad* load;
			Byte peak[8];
		};

		// Reads blocks until none is left, taking the peak of each while it is
		// still in cache.
		UInt_32 ReadBlocks(void* arg)
		{
			SampleReader& reader = *(SampleReader*)arg;
			SampleLoad& load = *reader.load;
			while (!load.cut.load(std::memory_order_relaxed))
			{
				UInt_64 from = load.next.fetch_add(1, std::memory_order_relaxed) * load.block;
				if (from >= load.size)
					break;
				UInt_64 want = load.size - from < load.block ? load.size - from : load.block;
				Byte* dst = load.dst + from;
				if (load.file->ReadAt(load.at + from, dst, want) != want)
				{
					load.cut.store(true, std::memory_order_relaxed);
					break;
				}
				CopySamples(load.type, dst, want / load.byteDepth, dst, reader.peak);
			}
			return 0;
		}

		// Raises the audio's peak `peak` to a reader's peak `other`, through the
		// sample copy: it reads samples as the file holds them, so an 8-bit
		// sample gets its top bit back first.
		void JoinPeak(DataType type, const Byte* other, Byte* peak)
		{
			Byte sample[8];
			std::memcpy(sample, other, 8);
			if (type == SINT_8)
				sample[0] ^= 0x80;
			CopySamples(type, sample, 1, sample, peak);
		}

		// How many threads read `size` bytes of samples: never more than the
		// cores this process may run on (its affinity, not the machine's count,
		// so a pinned process does not start threads that only take turns).
		UInt_64 ThreadsFor(UInt_64 size)
		{
			if (size < WAVE_SPLIT_SIZE)
				return 1;
			cpu_set_t allowed;
			UInt_64 cores = ::sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? (UInt_64)CPU_COUNT(&allowed) : 1;
			UInt_64 threads = cores < LOAD_MAX_THREADS ? cores : LOAD_MAX_THREADS;
			return threads ? threads : 1;
		}

		// Reads the samples at `at` of the file into the new audio and takes
		// their peak; false when the file held fewer bytes. The calling thread
		// reads too, so a thread that cannot be started only costs speed.
		bool ReadSamples(File& file, UInt_64 at, const WaveFormat& format, Audio& audio)
		{
			UInt_64 frameSize = (UInt_64)format.byteDepth * format.channels;
			SampleLoad load{&file, format.type, format.byteDepth, at, audio, audio.GetSize(),
				LOAD_BLOCK / frameSize * frameSize, {0}, {false}};
			UInt_64 count = ThreadsFor(load.size);
			SampleReader readers[LOAD_MAX_THREADS];
			Thread helpers[LOAD_MAX_THREADS - 1] = {Thread(0), Thread(0), Thread(0)};
			for (UInt_64 i = 0; i < count; ++i)
			{
				readers[i].load = &load;
				StartPeak(format.type, readers[i].peak);
				// A helper that cannot be started leaves its blocks to the others.
				if (i)
					helpers[i - 1].Start(ReadBlocks, &readers[i]);
			}
			ReadBlocks(&readers[0]);
			for (UInt_64 i = 1; i < count; ++i)
				helpers[i - 1].Join(0);
			if (load.cut)
				return false;
			for (UInt_64 i = 0; i < count; ++i)
				JoinPeak(format.type, readers[i].peak, audio.GetPeak());
			return true;
		}
	}

	bool DecodeWAV(const AudioCodec*, Serializer<UInt_64>& in, Audio* out)
	{
		// The container is walked where it lies, so the samples are copied once,
		// from the file's bytes into the audio.
		UInt_64 start = in.GetOffset();
		const Byte* bytes = (const Byte*)in + start;
		WaveChunks wave;
		UInt_64 used;
		RIFFEnd end = internal::WalkRIFF(bytes, in.Remaining(), in.GetEndianness(), wave.form, used,
			[&wave](const RIFFSpan& span) {
				if (!wave.hasFormat && std::memcmp(span.id, "fmt ", 4) == 0)
				{
					wave.format = span;
					wave.hasFormat = true;
				}
				else if (!wave.hasSamples && std::memcmp(span.id, "data", 4) == 0)
				{
					wave.samples = span;
					wave.hasSamples = true;
				}
			});
		if (end != RIFFEnd::WHOLE)
		{
			// The container reader raises its own record for what the walk found.
			in.SetOffset(start);
			RIFF report(in);
		}
		in.SetOffset(start + used);

		if (!wave.form || std::memcmp(wave.form, "WAVE", 4) != 0)
		{
			NQS_RAISE(ERR, 0, "Data is not in WAVE format.");
			return false;
		}
		if (!wave.hasFormat)
		{
			NQS_RAISE(ERR, 1, "Wave does not have a format chunk.");
			return false;
		}
		if (!wave.hasSamples)
		{
			NQS_RAISE(ERR, 2, "Wave does not have a data chunk.");
			return false;
		}
		WaveFormat format;
		UInt_64 code;
		Str_8 msg;
		Verdict verdict = ReadFormat(wave.format.data, wave.format.size, format, code, msg);
		if (verdict == Verdict::REFUSED)
			NQS_RAISE(ERR, code, msg);
		if (verdict != Verdict::ACCEPTED)
			return false;

		*out = MakeAudio(out->GetId(), format, wave.samples.size);
		CopySamples(format.type, wave.samples.data, out->GetSampleCount(), *out, out->GetPeak());
		return true;
	}

	// Reads the chunk headers where they lie in the file, then the samples
	// straight into the audio, block by block. Anything unusual gives up
	// before `out` is touched and leaves the file to the general path, which
	// reports it.
	bool internal::LoadWave(File& file, Audio& out)
	{
		UInt_64 size = file.Size();
		Byte header[RIFF_HEADER_SIZE];
		if (size < RIFF_HEADER_SIZE || file.ReadAt(0, header, RIFF_HEADER_SIZE) != RIFF_HEADER_SIZE ||
			std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
			return false;

		UInt_64 formatAt = 0, dataAt = 0;
		UInt_32 formatSize = 0, dataSize = 0;
		bool hasFormat = false, hasData = false;
		UInt_64 at = RIFF_HEADER_SIZE;
		for (UInt_64 chunks = 0; at < size; ++chunks)
		{
			Byte chunk[RIFF_CHUNK_HEADER_SIZE];
			if (chunks == LOAD_MAX_CHUNKS || size - at < RIFF_CHUNK_HEADER_SIZE ||
				file.ReadAt(at, chunk, RIFF_CHUNK_HEADER_SIZE) != RIFF_CHUNK_HEADER_SIZE)
				return false;
			UInt_32 chunkSize = Load<UInt_32>(chunk + 4);
			UInt_64 start = at + RIFF_CHUNK_HEADER_SIZE;
			if (size - start < chunkSize)
				return false;
			if (!hasFormat && std::memcmp(chunk, "fmt ", 4) == 0)
			{
				formatAt = start;
				formatSize = chunkSize;
				hasFormat = true;
			}
			else if (!hasData && std::memcmp(chunk, "data", 4) == 0)
			{
				dataAt = start;
				dataSize = chunkSize;
				hasData = true;
			}
			at = start + chunkSize;
			if (chunkSize % 2 && at < size)
				++at;
		}

		Byte formatBytes[FORMAT_SIZE];
		if (!hasFormat || !hasData || formatSize < FORMAT_SIZE || file.ReadAt(formatAt, formatBytes, FORMAT_SIZE) != FORMAT_SIZE)
			return false;
		WaveFormat format;
		UInt_64 code;
		Str_8 msg;
		if (ReadFormat(formatBytes, formatSize, format, code, msg) != Verdict::ACCEPTED)
			return false;

		Audio audio = MakeAudio(out.GetId(), format, dataSize);
		if (!ReadSamples(file, dataAt, format, audio))
			return false;
		out = std::move(audio);
		return true;
	}
}
