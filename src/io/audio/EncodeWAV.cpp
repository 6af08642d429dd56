#include "nqs/io/audio/WAV.h"

#include "internal/Sample.h"
#include "internal/WaveFormat.h"
#include "nqs/Raise.h"
#include "nqs/system/CPU.h"

#include <cstring>
#include <utility>

// A wave is a RIFF "WAVE" form of a format chunk, a fact chunk for float
// samples, and the data chunk, all little-endian. The format chunk is the
// plain one for PCM of one or two channels at 8 or 16 bits; every other
// layout takes the extensible one, as Microsoft asks of more channels or
// deeper samples than that.

namespace nqs
{
	using internal::Store;

	static_assert(CPU::GetEndianness() == LE, "wave samples are little-endian and are copied as they lie");

	namespace
	{
		using internal::WAVE_EXTENSIBLE_FORMAT_SIZE;
		using internal::WAVE_EXTENSION_SIZE;
		using internal::WAVE_FORMAT_EXTENSIBLE;
		using internal::WAVE_FORMAT_FLOAT;
		using internal::WAVE_FORMAT_PCM;
		using internal::WAVE_GUID_TAIL;
		using internal::WAVE_PLAIN_FORMAT_SIZE;

		// "RIFF", the size of the rest, "WAVE".
		constexpr UInt_64 RIFF_HEADER_SIZE = 12;
		constexpr UInt_64 CHUNK_HEADER_SIZE = 8;
		// The fact chunk holds the frame count.
		constexpr UInt_32 FACT_SIZE = 4;

		// The RIFF size field counts every byte after it in 32 bits; so does the data chunk's.
		constexpr UInt_64 MAX_CHUNK_SIZE = 0xFFFFFFFF;

		// The speaker masks of the layouts the channel conversions know:
		// mono is front centre, stereo front left and right, 5.1 adds centre,
		// low frequency and the back pair, 7.1 the side pair instead of the
		// back one. Other counts name no speakers.
		UInt_32 ChannelMask(UInt_8 channels)
		{
			switch (channels)
			{
				case 1:
					return 0x4;
				case 2:
					return 0x3;
				case 6:
					return 0x3F;
				case 8:
					return 0x63F;
				default:
					return 0;
			}
		}

		// How a wave holds one sample type. The decoder gives each of these
		// back as the same type; every other type has no wave form it would
		// read back as itself (64-bit integers are no PCM other readers take,
		// and unsigned samples would come back signed), so those are refused.
		struct WaveSample
		{
			UInt_16 bits;
			bool isFloat;
		};

		bool WaveSampleOf(DataType type, WaveSample& sample)
		{
			switch (type)
			{
				case SINT_8:
					sample = {8, false};
					return true;
				case SINT_16:
					sample = {16, false};
					return true;
				case SINT_24:
					sample = {24, false};
					return true;
				case SINT_32:
					sample = {32, false};
					return true;
				case FLOAT:
					sample = {32, true};
					return true;
				case DOUBLE:
					sample = {64, true};
					return true;
				default:
					return false;
			}
		}

		const Char_8* TypeName(DataType type)
		{
			static const Char_8* const NAMES[] = {"LDOUBLE", "DOUBLE", "SINT_64", "UINT_64", "FLOAT", "SINT_32",
				"UINT_32", "SINT_24", "UINT_24", "SINT_16", "UINT_16", "SINT_8", "UINT_8"};
			return type < sizeof(NAMES) / sizeof(NAMES[0]) ? NAMES[type] : "unknown";
		}

		// Writes little-endian fields one after another.
		struct Writer
		{
			Byte* at;

			void Bytes(const void* src, UInt_64 size)
			{
				std::memcpy(at, src, size);
				at += size;
			}

			void U16(UInt_16 v)
			{
				Store<UInt_16>(at, v);
				at += 2;
			}

			void U32(UInt_32 v)
			{
				Store<UInt_32>(at, v);
				at += 4;
			}

			void Chunk(const Char_8 id[4], UInt_32 size)
			{
				Bytes(id, 4);
				U32(size);
			}
		};

		// 8-bit samples are unsigned in a wave, silence at 128: flipping the top
		// bit of the signed sample gives that.
		void CopyFlipped(const Byte* src, UInt_64 count, Byte* dst)
		{
			for (UInt_64 i = 0; i < count; ++i)
				dst[i] = (Byte)(src[i] ^ 0x80);
		}
	}

	bool EncodeWAV(const AudioCodec*, Serializer<UInt_64>& out, const Audio* in)
	{
		WaveSample sample;
		if (!WaveSampleOf(in->GetDataType(), sample))
		{
			NQS_RAISE(ERR, 0, Str_8("Wave cannot hold samples of type ") + TypeName(in->GetDataType()) + ".");
			return false;
		}
		UInt_8 channels = in->GetChannels();
		if (!channels)
		{
			NQS_RAISE(ERR, 0, "Audio without channels cannot be encoded as a wave.");
			return false;
		}
		UInt_64 rate = in->GetSampleRate();
		UInt_32 blockAlign = (UInt_32)channels * (sample.bits / 8);
		// A wave keeps its rate and bytes per second in 32 bits each; libsndfile
		// and sox refuse to open a wave of no rate at all.
		if (!rate || rate > MAX_CHUNK_SIZE / blockAlign)
		{
			NQS_RAISE(ERR, 0, "Wave cannot hold a sample rate of " + Str_8::FromNum(rate) + " Hz with " +
				Str_8::FromNum(blockAlign) + "-byte frames.");
			return false;
		}

		const Byte* samples = *in;
		// An audio without buffers has no frames to store.
		UInt_64 frames = samples ? in->GetFrameCount() : 0;
		bool extensible = channels > 2 || sample.bits > 16;
		UInt_32 formatSize = extensible ? WAVE_EXTENSIBLE_FORMAT_SIZE : WAVE_PLAIN_FORMAT_SIZE;
		UInt_64 headerSize = RIFF_HEADER_SIZE + CHUNK_HEADER_SIZE + formatSize +
			(sample.isFloat ? CHUNK_HEADER_SIZE + FACT_SIZE : 0) + CHUNK_HEADER_SIZE;
		// The RIFF size counts the header after its own field, the samples and
		// a pad byte. The header's size is even, so the largest even data chunk
		// is one byte short of the limit as well. Compared by division, so that
		// no frame count can overflow.
		if (frames > (MAX_CHUNK_SIZE - (headerSize - 8) - 1) / blockAlign)
		{
			NQS_RAISE(ERR, 0, "Audio of " + Str_8::FromNum(frames) + " " + Str_8::FromNum(blockAlign) +
				"-byte frames is larger than a wave holds.");
			return false;
		}
		UInt_64 dataSize = frames * blockAlign;
		// A chunk of odd size is followed by a pad byte that its size does not count.
		UInt_64 pad = dataSize % 2;
		UInt_64 fileSize = headerSize + dataSize + pad;

		// Sized once; every write below lands inside it.
		Serializer<UInt_64> result(LE, fileSize);
		Writer w{result};
		w.Chunk("RIFF", (UInt_32)(fileSize - 8));
		w.Bytes("WAVE", 4);
		w.Chunk("fmt ", formatSize);
		// The plain tag is only for 8- and 16-bit samples, which are integers.
		w.U16(extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM);
		w.U16(channels);
		w.U32((UInt_32)rate);
		w.U32((UInt_32)(rate * blockAlign));
		w.U16((UInt_16)blockAlign);
		w.U16(sample.bits);
		if (extensible)
		{
			w.U16(WAVE_EXTENSION_SIZE);
			w.U16(sample.bits);
			w.U32(ChannelMask(channels));
			w.U16(sample.isFloat ? WAVE_FORMAT_FLOAT : WAVE_FORMAT_PCM);
			w.Bytes(WAVE_GUID_TAIL, sizeof(WAVE_GUID_TAIL));
		}
		if (sample.isFloat)
		{
			w.Chunk("fact", FACT_SIZE);
			w.U32((UInt_32)frames);
		}
		w.Chunk("data", (UInt_32)dataSize);
		if (sample.bits == 8)
			CopyFlipped(samples, dataSize, w.at);
		else if (dataSize)
			std::memcpy(w.at, samples, dataSize);
		if (pad)
			w.at[dataSize] = 0;

		result.SetOffset(fileSize);
		out = std::move(result);
		return true;
	}
}
