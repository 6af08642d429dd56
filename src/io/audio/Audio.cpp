#include "nqs/io/audio/Audio.h"

#include "nqs/Raise.h"
#include "nqs/io/File.h"

#include <limits>
#include <utility>

namespace nqs
{
	namespace
	{
		// Duration in seconds, in single precision; an audio without frames lasts 0
		// whatever its rate, and a rate of 0 makes frames last forever.
		float LengthOf(UInt_64 frames, UInt_64 sampleRate)
		{
			return frames ? (float)frames / (float)sampleRate : 0.0f;
		}

		// Whole frames among `size` bytes; 0 when the layout holds no samples.
		UInt_64 FramesIn(UInt_64 size, UInt_8 channels, DataType type)
		{
			UInt_8 depth = ToByteDepth(type);
			return channels && depth ? size / channels / depth : 0;
		}
	}

	Audio::Audio()
		: sampleRate(0), dataType(FLOAT), byteDepth(0), channels(0), frames(0), length(0.0f), data(nullptr),
		  peak(nullptr)
	{
		AddType("Audio");
	}

	Audio::Audio(const Str_8& filePath)
		: Audio()
	{
		internal::Refusal refused = LoadFrom(filePath, this);
		NQS_RAISE_REFUSAL(refused);
	}

	Audio::Audio(const Str_8& filePath, DataType type)
		: Audio(filePath)
	{
		ToDataType(type);
	}

	Audio::Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, UInt_64 frames)
		: Resource(std::move(id)), sampleRate(sampleRate), dataType(dataType), byteDepth(ToByteDepth(dataType)),
		  channels(channels), frames(frames), length(LengthOf(frames, sampleRate)), data(nullptr), peak(nullptr)
	{
		AddType("Audio");
		// Both counts divide sizes elsewhere: an audio without them holds no samples.
		if (!channels || !byteDepth)
		{
			NQS_RAISE(ERR, 0, "Audio needs at least one channel and a data type with a byte depth.");
			MakeEmpty(0);
			return;
		}
		if (frames > std::numeric_limits<UInt_64>::max() / channels / byteDepth)
		{
			NQS_RAISE(ERR, 0, "Audio of " + Str_8::FromNum(frames) + " frames is too large.");
			MakeEmpty(0);
			return;
		}
		data = new Byte[GetSize()];
		peak = new Byte[byteDepth];
	}

	Audio::Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, UInt_64 frames, const Byte* data)
		: Audio(std::move(id), sampleRate, dataType, channels, frames)
	{
		if (this->data)
			Util::Copy(this->data, data, GetSize());
	}

	// The bytes after the last whole frame are no part of any frame and are not kept.
	Audio::Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, const Serializer<UInt_64>& data)
		: Audio(std::move(id), sampleRate, dataType, channels, FramesIn(data.Size(), channels, dataType), data)
	{
	}

	Audio::Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, const Vector<Byte>& data)
		: Audio(std::move(id), sampleRate, dataType, channels, FramesIn(data.Size(), channels, dataType), data)
	{
	}

	Audio::Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, const Array<Byte>& data)
		: Audio(std::move(id), sampleRate, dataType, channels, FramesIn(data.Size(), channels, dataType), data)
	{
	}

	Audio::Audio(Audio&& audio) noexcept
		: Resource(std::move(audio)), data(nullptr), peak(nullptr)
	{
		AddType("Audio");
		TakeFrom(audio);
	}

	Audio& Audio::operator=(Audio&& audio) noexcept
	{
		if (this == &audio)
			return *this;
		Resource::operator=(std::move(audio));
		Free();
		TakeFrom(audio);
		return *this;
	}

	Audio::Audio(const Audio& audio)
		: Resource(audio), data(nullptr), peak(nullptr)
	{
		AddType("Audio");
		CopyFrom(audio);
	}

	Audio& Audio::operator=(const Audio& audio)
	{
		if (this == &audio)
			return *this;
		Resource::operator=(audio);
		Free();
		CopyFrom(audio);
		return *this;
	}

	Audio::~Audio()
	{
		Free();
	}

	void Audio::Free()
	{
		delete[] data;
		delete[] peak;
		data = nullptr;
		peak = nullptr;
	}

	void Audio::MakeEmpty(UInt_8 emptyByteDepth)
	{
		Free();
		sampleRate = 0;
		dataType = FLOAT;
		byteDepth = emptyByteDepth;
		channels = 0;
		frames = 0;
		length = 0.0f;
	}

	void Audio::CopyLayout(const Audio& audio)
	{
		sampleRate = audio.sampleRate;
		dataType = audio.dataType;
		byteDepth = audio.byteDepth;
		channels = audio.channels;
		frames = audio.frames;
		length = audio.length;
	}

	void Audio::CopyFrom(const Audio& audio)
	{
		CopyLayout(audio);
		if (!audio.data)
			return;
		data = new Byte[audio.GetSize()];
		Util::Copy(data, audio.data, audio.GetSize());
		peak = new Byte[byteDepth];
		Util::Copy(peak, audio.peak, byteDepth);
	}

	// The source is left empty, with the byte depth of its `FLOAT` type.
	void Audio::TakeFrom(Audio& audio)
	{
		CopyLayout(audio);
		data = audio.data;
		peak = audio.peak;
		audio.data = nullptr;
		audio.peak = nullptr;
		audio.MakeEmpty(ToByteDepth(FLOAT));
	}

	Audio* Audio::Clone() const
	{
		return new Audio(*this);
	}

	void Audio::Release()
	{
		MakeEmpty(0);
	}

	Audio::operator const Byte*() const
	{
		return data;
	}

	Audio::operator Byte*()
	{
		return data;
	}

	UInt_64 Audio::GetSampleRate() const
	{
		return sampleRate;
	}

	DataType Audio::GetDataType() const
	{
		return dataType;
	}

	UInt_8 Audio::GetByteDepth() const
	{
		return byteDepth;
	}

	UInt_8 Audio::GetBitDepth() const
	{
		return (UInt_8)(byteDepth * 8);
	}

	UInt_8 Audio::GetChannels() const
	{
		return channels;
	}

	UInt_64 Audio::GetFrameCount() const
	{
		return frames;
	}

	UInt_64 Audio::GetSampleCount() const
	{
		return (UInt_64)channels * frames;
	}

	UInt_8 Audio::GetFrameSize() const
	{
		return (UInt_8)(byteDepth * channels);
	}

	UInt_64 Audio::GetSize() const
	{
		return (UInt_64)channels * byteDepth * frames;
	}

	float Audio::GetLength() const
	{
		return length;
	}

	// Stepped by the whole frame size, which only the 8-bit accessor truncates.
	Byte* Audio::GetFrame(UInt_64 frameIndex) const
	{
		return data + frameIndex * ((UInt_64)byteDepth * channels);
	}

	void Audio::SetPeak(UInt_64 size, const Byte* newPeak)
	{
		if (peak)
			Util::Copy(peak, newPeak, size < byteDepth ? size : byteDepth);
	}

	Byte* Audio::GetPeak() const
	{
		return peak;
	}

	bool Audio::Export(const Str_8& filePath) const
	{
		internal::Refusal refused = ExportTo(filePath, this);
		return NQS_RAISE_REFUSAL(refused);
	}

	bool Audio::Export(File& file, const Str_8& ext) const
	{
		internal::Refusal refused = ExportTo(file, ext, this);
		return NQS_RAISE_REFUSAL(refused);
	}
}
