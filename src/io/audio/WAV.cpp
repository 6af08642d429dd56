#include "nqs/io/audio/WAV.h"

#include "../internal/RIFFWalk.h"
#include "internal/Sample.h"
#include "nqs/Raise.h"
#include "nqs/io/RIFF.h"
#include "nqs/system/CPU.h"

#include <cstring>
#include <limits>

namespace nqs
{
	using internal::Load;
	using internal::RIFFEnd;
	using internal::RIFFSpan;
	using internal::Store;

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

		// Copies `count` samples of type `T` and stores their largest value as the
		// peak: one pass, which the compiler vectorises. The peak starts at the
		// type's lowest value, and a NaN never replaces it. 8-bit samples are
		// unsigned in the file, silence at 128: flipping the top bit makes them signed.
		template<typename T, bool FLIP = false>
		void CopyWithPeak(const Byte* src, UInt_64 count, Byte* dst, Byte* peak)
		{
			T top = std::numeric_limits<T>::lowest();
			for (UInt_64 i = 0; i < count; ++i)
			{
				T v = Load<T>(src + i * sizeof(T));
				if constexpr (FLIP)
					v = (T)(v ^ (T)0x80);
				Store<T>(dst + i * sizeof(T), v);
				top = v > top ? v : top;
			}
			Store<T>(peak, top);
		}

		// 24-bit samples keep their three bytes, least significant first; they
		// are compared sign-extended from bit 23.
		void CopyWithPeak24(const Byte* src, UInt_64 count, Byte* dst, Byte* peak)
		{
			std::memcpy(dst, src, count * 3);
			SInt_32 top = -8388608;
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
	}

	bool DecodeWAV(const AudioCodec*, Serializer<UInt_64>& in, Audio* out)
	{
		// The container is walked where it lies, so the samples are copied once,
		// from the file's bytes into the audio.
		UInt_64 start = in.GetOffset();
		WaveChunks wave;
		UInt_64 used;
		RIFFEnd end = internal::WalkRIFF((const Byte*)in + start, in.Remaining(), in.GetEndianness(), wave.form, used,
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
		if (wave.format.size < FORMAT_SIZE)
		{
			NQS_RAISE(ERR, 13, "Wave format chunk of " + Str_8::FromNum(wave.format.size) + " bytes is shorter than 16 bytes.");
			return false;
		}

		const Byte* format = wave.format.data;
		UInt_16 code = Load<UInt_16>(format);
		if (code != 1 && code != 3)
		{
			UInt_64 recordCode;
			Str_8 msg;
			RefuseFormat(code, recordCode, msg);
			NQS_RAISE(ERR, recordCode, msg);
			return false;
		}
		UInt_16 channels = Load<UInt_16>(format + 2);
		UInt_32 sampleRate = Load<UInt_32>(format + 4);
		UInt_16 bitsPerSample = Load<UInt_16>(format + 14);
		if (!channels)
		{
			NQS_RAISE(ERR, 14, "Wave has no channels.");
			return false;
		}
		if (channels > MAX_CHANNELS)
		{
			NQS_RAISE(ERR, 15, "Wave has " + Str_8::FromNum(channels) + " channels, more than 255.");
			return false;
		}
		// Kept in 16 bits: a depth of 258 bytes is not one of 2.
		UInt_16 byteDepth = bitsPerSample / 8;
		DataType type;
		if (!TypeOf(byteDepth, code == 3, type))
			return false;
		if ((UInt_64)byteDepth * channels > MAX_FRAME_SIZE)
		{
			NQS_RAISE(ERR, 16,
				"Wave frame of " + Str_8::FromNum((UInt_64)byteDepth * channels) + " bytes is larger than 255 bytes.");
			return false;
		}

		UInt_64 frames = wave.samples.size / byteDepth / channels;
		*out = Audio(out->GetId(), sampleRate, type, (UInt_8)channels, frames);
		CopySamples(type, wave.samples.data, out->GetSampleCount(), *out, out->GetPeak());
		return true;
	}
}
