#include "nqs/io/audio/WAV.h"

#include "../internal/RIFFWalk.h"
#include "internal/Sample.h"
#include "internal/SampleCopy.h"
#include "internal/WaveFile.h"
#include "internal/WaveFormat.h"
#include "nqs/Raise.h"
#include "nqs/internal/Refusal.h"
#include "nqs/io/File.h"
#include "nqs/io/RIFF.h"
#include "nqs/system/CPU.h"
#include "nqs/system/Thread.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace nqs
{
	using internal::Load;
	using internal::RIFFEnd;
	using internal::Refusal;
	using internal::RIFFSpan;
	using internal::Store;
	using internal::WAVE_EXTENSIBLE_FORMAT_SIZE;
	using internal::WAVE_FORMAT_EXTENSIBLE;
	using internal::WAVE_FORMAT_FLOAT;
	using internal::WAVE_FORMAT_PCM;
	using internal::WAVE_GUID_TAIL;
	using internal::WAVE_PLAIN_FORMAT_SIZE;
	using internal::WAVE_SPLIT_SIZE;
	using internal::WAVE_SUB_FORMAT_AT;

	static_assert(CPU::GetEndianness() == LE, "wave samples are little-endian and are copied as they lie");

	namespace
	{
		// The most of a format chunk that is read: the extensible header. Any
		// bytes after it, and the extension of a plain tag, are ignored.
		constexpr UInt_32 FORMAT_READ_SIZE = WAVE_EXTENSIBLE_FORMAT_SIZE;

		// The audio keeps its channel count and frame size in 8 bits.
		constexpr UInt_64 MAX_CHANNELS = 255;
		constexpr UInt_64 MAX_FRAME_SIZE = 255;

		// The codes of the decoder's records, one per refusal.
		enum WaveCode : UInt_64
		{
			NOT_WAVE = 0,
			NO_FORMAT_CHUNK = 1,
			NO_DATA_CHUNK = 2,
			MS_ADPCM = 3,
			G711_A_LAW = 4,
			G711_MU_LAW = 5,
			IMA_ADPCM = 6,
			G723_ADPCM = 7,
			GSM_610 = 8,
			G721_ADPCM = 9,
			MPEG = 10,
			EXPERIMENTAL = 11,
			UNKNOWN_COMPRESSION = 12,
			SHORT_FORMAT_CHUNK = 13,
			NO_CHANNELS = 14,
			TOO_MANY_CHANNELS = 15,
			FRAME_TOO_LARGE = 16
		};

		// The first "fmt " and "data" chunks where they lie in the container.
		struct WaveChunks
		{
			RIFFSpan format{};
			RIFFSpan samples{};
			bool hasFormat = false;
			bool hasSamples = false;

			// Takes the chunk when it is the first of its kind; false for a chunk
			// after the first `limit`, so that a walk by reads stays cheap.
			bool Take(const RIFFSpan& span, UInt_64 limit)
			{
				if (!hasFormat && std::memcmp(span.id, "fmt ", 4) == 0)
				{
					format = span;
					hasFormat = true;
				}
				else if (!hasSamples && std::memcmp(span.id, "data", 4) == 0)
				{
					samples = span;
					hasSamples = true;
				}
				return ++seen <= limit;
			}

		private:
			UInt_64 seen = 0;
		};

		// The compressions that waves name and this decoder refuses, with the
		// code and message of each refusal.
		struct Compression
		{
			UInt_16 format;
			WaveCode code;
			const Char_8* msg;
		};

		constexpr Compression COMPRESSIONS[] = {
			{2, MS_ADPCM, "Microsoft ADPCM compression unsupported."},
			{6, G711_A_LAW, "ITU G.711 a-law compression unsupported."},
			{7, G711_MU_LAW, "ITU G.711 Âµ-law compression unsupported."},
			{17, IMA_ADPCM, "IMA ADPCM compression unsupported."},
			{22, G723_ADPCM, "TU G.723 ADPCM (Yamaha) compression unsupported."},
			{49, GSM_610, "GSM 6.10 compression unsupported."},
			{64, G721_ADPCM, "ITU G.721 ADPCM compression unsupported."},
			{80, MPEG, "MPEG compression unsupported."},
			{0xFFFF, EXPERIMENTAL, "Experimental compression unsupported."},
		};

		Refusal RefuseUnknown(UInt_16 format)
		{
			return Refusal(UNKNOWN_COMPRESSION, "Wave has unknown compression of " + Str_8::FromNum(format) + ".");
		}

		// The refusal of a format code other than PCM and float.
		Refusal RefuseFormat(UInt_16 format)
		{
			for (const Compression& known : COMPRESSIONS)
				if (known.format == format)
					return Refusal(known.code, known.msg);
			return RefuseUnknown(format);
		}

		Refusal RefuseShort(UInt_32 size, UInt_32 least)
		{
			return Refusal(SHORT_FORMAT_CHUNK, "Wave format chunk of " + Str_8::FromNum(size) + " bytes is shorter than " +
				Str_8::FromNum(least) + " bytes.");
		}

		// The plain format code an extensible format chunk of `size` bytes at
		// `data` carries in its sub-format GUID; its samples are then read as a
		// plain chunk of that code would have them. Only PCM and float are read;
		// any other sub-format is an unknown compression of its code, and so is
		// a GUID with the code of PCM or float but another tail: it belongs to
		// some other family of formats, whose samples need not be those of
		// the plain code. The extension's size field is not believed over the
		// chunk's own size, which alone says whether the fields are there.
		// Valid bits are not read: samples with fewer valid bits than their
		// container (20 in 24, say) are kept in the container's type, as the
		// file holds them, so their scale and their low bits stay what the
		// writer made them. The channel mask names speakers the audio does not keep.
		Refusal ReadSubFormat(const Byte* data, UInt_32 size, UInt_16& formatCode)
		{
			if (size < WAVE_EXTENSIBLE_FORMAT_SIZE)
				return RefuseShort(size, WAVE_EXTENSIBLE_FORMAT_SIZE);
			const Byte* guid = data + WAVE_SUB_FORMAT_AT;
			UInt_16 code = Load<UInt_16>(guid);
			if (std::memcmp(guid + 2, WAVE_GUID_TAIL, sizeof(WAVE_GUID_TAIL)) != 0 ||
				(code != WAVE_FORMAT_PCM && code != WAVE_FORMAT_FLOAT))
				return RefuseUnknown(code);
			formatCode = code;
			return {};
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

		// Samples are copied with the widest instructions that run here.
		void CopySamples(DataType type, const Byte* src, UInt_64 count, Byte* dst, Byte* peak)
		{
			internal::CopyWithPeak(type, src, count, dst, peak, internal::WidestVectorSet());
		}

		// What a format chunk describes.
		struct WaveFormat
		{
			DataType type;
			UInt_16 channels;
			UInt_32 sampleRate;
			UInt_16 byteDepth;
		};

		// Reads a format chunk of `size` bytes into `format`, or says why it is
		// refused; `data` holds its first `FORMAT_READ_SIZE` bytes, or all of a
		// shorter chunk. A byte depth no sample type has is refused without a record.
		Refusal ReadFormat(const Byte* data, UInt_32 size, WaveFormat& format)
		{
			if (size < WAVE_PLAIN_FORMAT_SIZE)
				return RefuseShort(size, WAVE_PLAIN_FORMAT_SIZE);
			UInt_16 formatCode = Load<UInt_16>(data);
			if (formatCode == WAVE_FORMAT_EXTENSIBLE)
				if (Refusal refused = ReadSubFormat(data, size, formatCode))
					return refused;
			if (formatCode != WAVE_FORMAT_PCM && formatCode != WAVE_FORMAT_FLOAT)
				return RefuseFormat(formatCode);
			format.channels = Load<UInt_16>(data + 2);
			format.sampleRate = Load<UInt_32>(data + 4);
			// Kept in 16 bits: a depth of 258 bytes is not one of 2.
			format.byteDepth = Load<UInt_16>(data + 14) / 8;
			if (!format.channels)
				return Refusal(NO_CHANNELS, "Wave has no channels.");
			if (format.channels > MAX_CHANNELS)
				return Refusal(TOO_MANY_CHANNELS, "Wave has " + Str_8::FromNum(format.channels) + " channels, more than 255.");
			if (!TypeOf(format.byteDepth, formatCode == WAVE_FORMAT_FLOAT, format.type))
				return Refusal::Unrecorded();
			UInt_64 frameSize = (UInt_64)format.byteDepth * format.channels;
			if (frameSize > MAX_FRAME_SIZE)
				return Refusal(FRAME_TOO_LARGE, "Wave frame of " + Str_8::FromNum(frameSize) + " bytes is larger than 255 bytes.");
			return {};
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

		// A wave file is read in blocks that stay in a core's own cache while
		// their peak is taken. Each read costs about a microsecond beside its
		// copy: 256 KiB blocks took a fifth less of the load's processor time
		// than 64 KiB ones.
		constexpr UInt_64 LOAD_BLOCK = 256 * 1024;

		// A file of more chunks than this is left to the general path, so that
		// walking it by reads stays cheap.
		constexpr UInt_64 LOAD_MAX_CHUNKS = 64;

		// A 60-second stereo wave whose file and buffer were already in memory
		// loaded in about 0.75 of one thread's time with 2 threads, 0.6 with 3
		// and 0.55 with 4, for 1.3, 1.45 and 1.7 times its processor time: each
		// thread beside the caller's costs some 40 microseconds to start and
		// join, and copies more slowly than the caller, whose caches hold the
		// data. A fourth thread gained too little time for what it cost.
		constexpr UInt_64 LOAD_MAX_THREADS = 3;

		// The blocks of one thread's region of a load: the next one not yet
		// taken, and the end.
		struct SampleRegion
		{
			std::atomic<UInt_64> next;
			UInt_64 end;
		};

		// The samples of a wave being read into a new audio, a block at a time.
		// The blocks are split into one run of neighbours per thread; each
		// thread reads its own run, then takes what is left of the others'.
		// A thread that is slow to start or is held up by others on the
		// machine then only delays the block it holds, and none waits for a
		// range left to it; and threads reading neighbouring blocks, rather
		// than each taking the next block of all, took a seventh less
		// processor time.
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
			UInt_64 regionCount;
			SampleRegion regions[LOAD_MAX_THREADS];
			// The file held fewer bytes than its chunks said: it changed under us.
			std::atomic<bool> cut;

			// Splits the blocks into `count` regions of neighbours.
			void Split(UInt_64 count)
			{
				UInt_64 blocks = (size + block - 1) / block;
				regionCount = count;
				for (UInt_64 i = 0; i < count; ++i)
				{
					regions[i].next.store(blocks * i / count, std::memory_order_relaxed);
					regions[i].end = blocks * (i + 1) / count;
				}
			}
		};

		// One thread's share of a load: its own region, and the peak of the
		// blocks it read, from the type's lowest value.
		struct SampleReader
		{
			SampleLoad* load;
			UInt_64 region;
			Byte peak[8];
		};

		// Reads the blocks of `region` until none is left, taking the peak of
		// each while it is still in cache; false when the file was cut short.
		bool ReadRegion(SampleReader& reader, SampleRegion& region)
		{
			SampleLoad& load = *reader.load;
			while (!load.cut.load(std::memory_order_relaxed))
			{
				UInt_64 taken = region.next.fetch_add(1, std::memory_order_relaxed);
				if (taken >= region.end)
					return true;
				UInt_64 from = taken * load.block;
				UInt_64 want = load.size - from < load.block ? load.size - from : load.block;
				Byte* dst = load.dst + from;
				if (load.file->ReadAt(load.at + from, dst, want) != want)
				{
					load.cut.store(true, std::memory_order_relaxed);
					return false;
				}
				CopySamples(load.type, dst, want / load.byteDepth, dst, reader.peak);
			}
			return false;
		}

		// Reads the reader's own region, then the others' in turn.
		UInt_32 ReadBlocks(void* arg)
		{
			SampleReader& reader = *(SampleReader*)arg;
			SampleLoad& load = *reader.load;
			for (UInt_64 i = 0; i < load.regionCount; ++i)
				if (!ReadRegion(reader, load.regions[(reader.region + i) % load.regionCount]))
					break;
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

		// A thread beside the caller's that reads blocks, on the system's default stack.
		struct Helper
		{
			Thread thread{0};
		};

		// True when the page holding `at` is not in memory yet.
		bool IsFresh(const Byte* at, UInt_64 page)
		{
			unsigned char resident = 1;
			void* start = (void*)((std::uintptr_t)at / page * page);
			return ::mincore(start, 1, &resident) == 0 && !(resident & 1);
		}

		// Gives the fresh pages of the `size` bytes at `dst` their memory in
		// one call. A new audio's buffer is usually fresh from the system, and
		// its pages taken one fault at a time, inside each read, cost more than
		// the copy itself (a 60-second stereo wave loaded in a new process in
		// 0.65 of the processor time); a buffer whose pages are already in
		// memory, reused by the allocator, is left alone: asking for them again
		// cost more than the whole read. Its middle and its end say which it is. A system that cannot do it (before Linux 5.14)
		// leaves the reads to fault the pages as before.
		void Prefault(Byte* dst, UInt_64 size)
		{
			long pageSize = ::sysconf(_SC_PAGESIZE);
			if (pageSize <= 0 || size < 2 * (UInt_64)pageSize)
				return;
			UInt_64 page = (UInt_64)pageSize;
			if (!IsFresh(dst + size / 2, page) && !IsFresh(dst + size - 1, page))
				return;
			std::uintptr_t from = ((std::uintptr_t)dst + page - 1) / page * page;
			std::uintptr_t to = ((std::uintptr_t)dst + size) / page * page;
			if (to > from)
				::madvise((void*)from, to - from, MADV_POPULATE_WRITE);
		}

		// Reads the samples at `at` of the file into the new audio and takes
		// their peak; false when the file held fewer bytes. The calling thread
		// reads too, so a thread that cannot be started only costs speed.
		bool ReadSamples(File& file, UInt_64 at, const WaveFormat& format, Audio& audio)
		{
			UInt_64 frameSize = (UInt_64)format.byteDepth * format.channels;
			SampleLoad load{&file, format.type, format.byteDepth, at, audio, audio.GetSize(),
				LOAD_BLOCK / frameSize * frameSize, 0, {}, {false}};
			UInt_64 count = ThreadsFor(load.size);
			load.Split(count);
			// Before the threads start: faults taken side by side by several
			// threads cost each of them more than one thread taking them all.
			Prefault(load.dst, load.size);
			SampleReader readers[LOAD_MAX_THREADS];
			Helper helpers[LOAD_MAX_THREADS - 1];
			for (UInt_64 i = 0; i < count; ++i)
			{
				readers[i].load = &load;
				readers[i].region = i;
				StartPeak(format.type, readers[i].peak);
				// A helper that cannot be started leaves its blocks to the others.
				if (i)
					helpers[i - 1].thread.Start(ReadBlocks, &readers[i]);
			}
			ReadBlocks(&readers[0]);
			for (UInt_64 i = 1; i < count; ++i)
				helpers[i - 1].thread.Join(0);
			if (load.cut)
				return false;
			for (UInt_64 i = 0; i < count; ++i)
				JoinPeak(format.type, readers[i].peak, audio.GetPeak());
			// Blocks were taken in no set order, so a zero peak may have the
			// other sign than the first zero of the file, which the decoder keeps.
			internal::SettleZeroPeak(format.type, audio, audio.GetSampleCount(), audio.GetPeak());
			return true;
		}

		// The chunks of the whole container in `source`, or the refusal of a
		// container that is not a wave or lacks one of the two chunks. A
		// container that is not whole has its own record raised by `report`.
		template<typename Source, typename Report>
		Refusal FindChunks(Source& source, Endianness order, UInt_64 limit, WaveChunks& wave, Report&& report)
		{
			Byte form[4];
			RIFFEnd end = internal::WalkRIFF(source, order, form, [&wave, limit](const RIFFSpan& span) {
				return wave.Take(span, limit);
			});
			if (end != RIFFEnd::WHOLE && !report(end))
				return Refusal::Unrecorded();
			if (end == RIFFEnd::NOT_RIFF || std::memcmp(form, "WAVE", 4) != 0)
				return Refusal(NOT_WAVE, "Data is not in WAVE format.");
			if (!wave.hasFormat)
				return Refusal(NO_FORMAT_CHUNK, "Wave does not have a format chunk.");
			if (!wave.hasSamples)
				return Refusal(NO_DATA_CHUNK, "Wave does not have a data chunk.");
			return {};
		}

		// The container is walked where it lies, so the samples are copied once,
		// from the file's bytes into the audio.
		Refusal DecodeWave(Serializer<UInt_64>& in, Audio& out)
		{
			UInt_64 start = in.GetOffset();
			const Byte* bytes = (const Byte*)in + start;
			internal::RIFFBytes source(bytes, in.Remaining());
			WaveChunks wave;
			RIFFEnd walked = RIFFEnd::WHOLE;
			Refusal refused = FindChunks(source, in.GetEndianness(), std::numeric_limits<UInt_64>::max(), wave,
				[&in, start, &walked](RIFFEnd end) {
					// The container reader raises its own record for what the walk found.
					walked = end;
					in.SetOffset(start);
					RIFF report(in);
					return true;
				});
			// Data that is not a container at all is not consumed.
			in.SetOffset(walked == RIFFEnd::NOT_RIFF ? start : start + source.Size());
			if (refused)
				return refused;
			WaveFormat format;
			if (Refusal bad = ReadFormat(bytes + wave.format.at, wave.format.size, format))
				return bad;
			out = MakeAudio(out.GetId(), format, wave.samples.size);
			CopySamples(format.type, bytes + wave.samples.at, out.GetSampleCount(), out, out.GetPeak());
			return {};
		}

		// The source over a file, by reads at an offset; nothing past the size
		// the file had when the walk began is read.
		class WaveFileBytes
		{
		private:
			File& file;
			UInt_64 size;

		public:
			explicit WaveFileBytes(File& file)
				: file(file), size(file.Size())
			{
			}

			UInt_64 Size() const
			{
				return size;
			}

			const Byte* Read(UInt_64 at, UInt_64 count, Byte* scratch)
			{
				return file.ReadAt(at, scratch, count) == count ? scratch : nullptr;
			}
		};
	}

	bool DecodeWAV(const AudioCodec*, Serializer<UInt_64>& in, Audio* out)
	{
		Refusal refused = DecodeWave(in, *out);
		return NQS_RAISE_REFUSAL(refused);
	}

	// Reads the chunk headers where they lie in the file, then the samples
	// straight into the audio, block by block. Anything unusual gives up
	// before `out` is touched and leaves the file to the general path, which
	// reports it.
	bool internal::LoadWave(File& file, Audio& out)
	{
		WaveFileBytes source(file);
		WaveChunks wave;
		// A container that is not whole is left to the decoder, which reports it.
		if (FindChunks(source, LE, LOAD_MAX_CHUNKS, wave, [](RIFFEnd) { return false; }))
			return false;
		Byte formatBytes[FORMAT_READ_SIZE];
		UInt_64 formatRead = wave.format.size < FORMAT_READ_SIZE ? wave.format.size : FORMAT_READ_SIZE;
		WaveFormat format;
		if (file.ReadAt(wave.format.at, formatBytes, formatRead) != formatRead ||
			ReadFormat(formatBytes, wave.format.size, format))
			return false;
		Audio audio = MakeAudio(out.GetId(), format, wave.samples.size);
		if (!ReadSamples(file, wave.samples.at, format, audio))
			return false;
		out = std::move(audio);
		return true;
	}

	bool internal::LoadWaveFile(const AudioCodec* codec, File& file, Audio* out)
	{
		// The samples are copied as they lie, which only little-endian files allow.
		return codec->GetEndianness() == LE && LoadWave(file, *out);
	}
}
