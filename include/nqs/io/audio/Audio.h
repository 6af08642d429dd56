#pragma once

#include "nqs/Array.h"
#include "nqs/DataType.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/Vector.h"
#include "nqs/io/Resource.h"
#include "nqs/io/audio/AudioCodec.h"

namespace nqs
{
	/// Interleaved PCM samples of one `DataType` with their sample rate,
	/// channel count, frame count, length in seconds and one stored peak
	/// sample, named after the file they came from.
	///
	/// The audio owns two buffers: the samples (`frames` frames of `channels`
	/// samples, each `byteDepth` bytes in host order) and the peak (`byteDepth`
	/// bytes, one value of `dataType`). Both exist or neither does: an audio is
	/// empty, with no buffers, after `Audio()`, `Release()`, a move away or a
	/// rejected raw-sample construction, and every operation accepts an empty
	/// audio without reading the absent buffers. Copies are deep.
	///
	/// Files are read and written through the process-wide registry of
	/// `AudioCodec`s, chosen by the hash of the file's extension; `Initialize`
	/// fills it before other threads use audio, and it is only read afterwards.
	/// `HasCodec(ext)` (the extension without the dot, or its `Str_8::Hash_64`)
	/// says whether a codec is registered; `AddCodec(codec)` appends one, or
	/// returns false and changes nothing when its extension is registered
	/// already; `GetCodec(ext)` gives the codec, or null, and the pointer is
	/// invalid after the next `AddCodec`.
	///
	/// Conversions between sample types cover `SINT_8`, `SINT_16`, `SINT_32`,
	/// `SINT_64` and `FLOAT`, mapping full scale onto full scale and clamping to
	/// the target's range; channel layouts cover mono, stereo, 5.1 and 7.1.
	class Audio : public Resource, public internal::CodecRegistry<AudioCodec, Audio>
	{
	private:
		UInt_64 sampleRate;
		DataType dataType;
		UInt_8 byteDepth;
		UInt_8 channels;
		UInt_64 frames;
		float length;
		Byte* data;
		Byte* peak;

		void Free();
		void MakeEmpty(UInt_8 emptyByteDepth);
		// Copies every field but the buffers.
		void CopyLayout(const Audio& audio);
		void CopyFrom(const Audio& audio);
		void TakeFrom(Audio& audio);

		void SInt_16_to_SInt_8(Byte* newData, Byte* newPeak) const;
		void Float_to_SInt_8(Byte* newData, Byte* newPeak) const;
		void SInt_32_to_SInt_8(Byte* newData, Byte* newPeak) const;
		void SInt_64_to_SInt_8(Byte* newData, Byte* newPeak) const;
		void SInt_8_to_SInt_16(Byte* newData, Byte* newPeak) const;
		void Float_to_SInt_16(Byte* newData, Byte* newPeak) const;
		void SInt_32_to_SInt_16(Byte* newData, Byte* newPeak) const;
		void SInt_64_to_SInt_16(Byte* newData, Byte* newPeak) const;
		void SInt_8_to_Float(Byte* newData, Byte* newPeak) const;
		void SInt_16_to_Float(Byte* newData, Byte* newPeak) const;
		void SInt_32_to_Float(Byte* newData, Byte* newPeak) const;
		void SInt_64_to_Float(Byte* newData, Byte* newPeak) const;
		void SInt_8_to_SInt_32(Byte* newData, Byte* newPeak) const;
		void SInt_16_to_SInt_32(Byte* newData, Byte* newPeak) const;
		void Float_to_SInt_32(Byte* newData, Byte* newPeak) const;
		void SInt_64_to_SInt_32(Byte* newData, Byte* newPeak) const;
		void SInt_8_to_SInt_64(Byte* newData, Byte* newPeak) const;
		void SInt_16_to_SInt_64(Byte* newData, Byte* newPeak) const;
		void Float_to_SInt_64(Byte* newData, Byte* newPeak) const;
		void SInt_32_to_SInt_64(Byte* newData, Byte* newPeak) const;

		// Converts every sample and the peak to `newDataType` into the two new
		// buffers; false (nothing written) for a pair outside the five types.
		bool ConvertTo(DataType newDataType, Byte* newData, Byte* newPeak) const;

		void ToMono(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;
		void Mono_to_Stereo(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;
		void Five_One_to_Stereo(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;
		void Seven_One_to_Stereo(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;
		void Mono_to_Five_One(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;
		void Stereo_to_Five_One(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;
		void Seven_One_to_Five_One(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;
		void Mono_to_Seven_One(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;
		void Stereo_to_Seven_One(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;
		void Five_One_to_Seven_One(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;

		// Converts `newFrameCount` frames from `frameOffset` on into `newChannels`
		// channels in `newData`; false (nothing written) for an unsupported layout.
		bool RemapTo(UInt_8 newChannels, UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const;

		// One frame of `newChannels` channels into `frame`; false (and `frame`
		// empty) for an unsupported layout, which the caller reports.
		bool FrameAs(UInt_8 newChannels, UInt_64 frameIndex, Array<Byte>& frame) const;

	public:
		/// No id, rate 0, `FLOAT` with byte depth 0, no channels or frames, no buffers.
		Audio();

		/// Loads the file through the codec of its extension; the id is the file
		/// name without its extension. A missing codec or a rejected file leaves
		/// an empty audio with that id.
		explicit Audio(const Str_8& filePath);

		/// Loads the file, then converts it with `ToDataType(type)`.
		Audio(const Str_8& filePath, DataType type);

		/// Copies `frames` frames of samples from `data`. The peak is allocated but
		/// left uninitialised, and nothing computes it: `SetPeak` gives it its
		/// value, which conversions carry over and float channel mixing divides by.
		/// No channels, a type without a byte depth, or a size past 64 bits is
		/// refused, here and in the raw-sample forms below, with an error record
		/// and an empty audio that keeps the id.
		Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, UInt_64 frames, const Byte* data);

		/// Takes as many whole frames as the bytes hold and copies every byte.
		/// Bytes after the last whole frame are not kept; the peak is as above.
		///@{
		Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, const Serializer<UInt_64>& data);
		Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, const Vector<Byte>& data);
		Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, const Array<Byte>& data);
		///@}

		/// Room for `frames` frames and the peak, neither initialised.
		Audio(Str_8 id, UInt_64 sampleRate, DataType dataType, UInt_8 channels, UInt_64 frames);

		/// The source is left empty with `FLOAT` and byte depth 4.
		/// The id moves too: the source keeps an empty id and hash 0.
		///@{
		Audio(Audio&& audio) noexcept;
		Audio& operator=(Audio&& audio) noexcept;
		///@}

		/// A deep copy of the samples and the peak, id included: an assignment
		/// replaces this audio's id as well.
		///@{
		Audio(const Audio& audio);
		Audio& operator=(const Audio& audio);
		///@}

		~Audio() override;

		/// A new heap copy of the whole audio, owned by the caller.
		Audio* Clone() const override;

		/// Frees both buffers and resets every field but the id.
		void Release() override;

		/// The `GetSize()` sample bytes, owned by the audio; null when it is empty.
		///@{
		operator const Byte*() const;
		operator Byte*();
		///@}

		/// Frames per second, the sample type, one sample's bytes and bits, the
		/// samples in a frame, the frames, and the samples in all (channels ×
		/// frames). An empty audio has 0 channels and frames.
		///@{
		UInt_64 GetSampleRate() const;
		DataType GetDataType() const;
		UInt_8 GetByteDepth() const;
		UInt_8 GetBitDepth() const;
		UInt_8 GetChannels() const;
		UInt_64 GetFrameCount() const;
		UInt_64 GetSampleCount() const;
		///@}

		/// Bytes of one frame; it fits 8 bits for the layouts files carry.
		UInt_8 GetFrameSize() const;

		/// Bytes of all the samples: channels × byte depth × frames.
		UInt_64 GetSize() const;

		/// Seconds, frames over rate in single precision, set when the samples
		/// are made: 0 without frames, infinite for frames at a rate of 0.
		float GetLength() const;

		/// The frame at `frameIndex`, which must be below the frame count.
		Byte* GetFrame(UInt_64 frameIndex) const;

		/// Copies `size` bytes, at most the byte depth, into the peak.
		void SetPeak(UInt_64 size, const Byte* newPeak);

		/// The peak's byte depth bytes, one value of the sample type, owned by the
		/// audio; null when it is empty. Reading a WAV file stores its largest
		/// sample; an NQA file carries its own.
		Byte* GetPeak() const;

		/// Writes the audio through the codec of the path's extension. False when
		/// there is no such codec, the codec cannot encode, or the file cannot be
		/// opened or wholly written; the file then ends at the encoded bytes.
		bool Export(const Str_8& filePath) const;

		/// Writes the audio through the codec of `ext` (without the dot) into
		/// `file`, which the caller has opened for writing and keeps open: from
		/// its start, ending it at the encoded bytes, the same bytes and records
		/// as `Export(filePath)`. The file is never opened again by its path, so
		/// a file created exclusively, or without following links, is the one
		/// written. False, with a record, also when `file` is not open or has a
		/// mapped view.
		bool Export(File& file, const Str_8& ext) const;

		/// Converts every sample and the peak in place; a pair outside the five
		/// types leaves the audio as it is, with a record.
		void ToDataType(DataType newDataType);

		/// A converted copy without id; the same type gives a full copy.
		Audio GetAsDataType(DataType newDataType) const;

		/// The sample at `sampleIndex` (counted in samples across the
		/// interleaved buffer) in the named type; 0 for a type outside the five.
		/// `sampleIndex` must be below `GetSampleCount()`: nothing checks it. The
		/// integer forms follow the conversion rule; the float form divides in
		/// single precision, and `SINT_32` by 2^31 rather than 2^31 - 1, so it may
		/// differ in the last bits from a conversion to `FLOAT`.
		///@{
		SInt_8 SampleAsSInt_8(UInt_64 sampleIndex) const;
		SInt_16 SampleAsSInt_16(UInt_64 sampleIndex) const;
		SInt_32 SampleAsSInt_32(UInt_64 sampleIndex) const;
		SInt_64 SampleAsSInt_64(UInt_64 sampleIndex) const;
		float SampleAsFloat(UInt_64 sampleIndex) const;
		///@}

		/// The peak in the named type; 0 for a type outside the five or no peak.
		/// The rules are those of the sample forms above.
		///@{
		SInt_8 PeakAsSInt_8() const;
		SInt_16 PeakAsSInt_16() const;
		SInt_32 PeakAsSInt_32() const;
		SInt_64 PeakAsSInt_64() const;
		float PeakAsFloat() const;
		///@}

		/// Converts to 1, 2, 6 or 8 channels in place; the peak stays. An
		/// unsupported layout leaves the audio as it is, with a record.
		void ToChannels(UInt_8 newChannels);

		/// A converted copy without id; the same layout gives a full copy.
		Audio GetAsChannels(UInt_8 newChannels) const;

		/// One frame of the named layout; empty, with a record, when the layout is unsupported.
		/// `frameIndex` must be below the frame count. The audio's own layout is
		/// a plain copy, for any sample type; the others need one of the five
		/// types. An empty audio gives an empty frame without a record.
		///@{
		Array<Byte> FrameAsMono(UInt_64 frameIndex) const;
		Array<Byte> FrameAsStereo(UInt_64 frameIndex) const;
		Array<Byte> FrameAsFive_One(UInt_64 frameIndex) const;
		Array<Byte> FrameAsSeven_One(UInt_64 frameIndex) const;
		///@}
	};
}
