/*
 * Converts images between channel counts and byte depths, and resizes them by nearest neighbour. A
 * lookup table turns a source and target format into a converter method, or null when there is
 * none; the converter then fills the block of a new image of the same resolution. The in-place
 * forms build that new image first and assign it to themselves. Channel changes work pixel by
 * pixel, depth changes sample by sample, and both read and write samples through the same
 * little-endian helpers.
 */
#include "nqs/io/img/Img.h"

#include "nqs/Math.h"

namespace nqs
{
	namespace
	{
		// Samples are unsigned little-endian integers of 1 to 4 bytes.
		UInt_64 ReadSample(const Byte* at, UInt_8 depth)
		{
			UInt_64 value = 0;
			// The lowest byte comes first: 0x34, 0x12 gives 0x1234. The cast to 64 bits keeps the
			// shift of a high byte out of the sign bit of an int.
			for (UInt_8 b = 0; b < depth; ++b)
				value |= (UInt_64)at[b] << (8 * b);
			return value;
		}

		// Bits above `depth` bytes are dropped, so callers must bring the value into range first.
		void WriteSample(Byte* at, UInt_8 depth, UInt_64 value)
		{
			for (UInt_8 b = 0; b < depth; ++b)
				at[b] = (Byte)(value >> (8 * b));
		}

		UInt_64 MaxSample(UInt_8 depth)
		{
			// 1 byte gives 255, 2 give 65535 and 3 give 16777215. From 8 bytes on, the shift would
			// be 64 or more, which is undefined.
			return depth >= 8 ? ~(UInt_64)0 : ((UInt_64)1 << (8 * depth)) - 1;
		}

		// The maxima as the single-precision values the depth conversion scales by.
		float MaxSampleF(UInt_8 depth)
		{
			// A float has 24 significant bits, so the maxima of 1 to 3 bytes are exact, while
			// 4294967295 rounds up to 4294967296.
			return (float)MaxSample(depth);
		}

		// One pixel of `from` channels to `to` channels. A grey taken from colour
		// is the mean of R, G and B rounded down; a 64-bit sum holds three samples
		// of any depth.
		void ConvertPixel(const UInt_64* in, UInt_8 from, UInt_64* out, UInt_8 to, UInt_64 max)
		{
			bool colour = from >= 3;
			bool alpha = from == 2 || from == 4;
			// For example 100, 100, 101 sum to 301 and give 100. With one or two channels the
			// first one already is the grey.
			UInt_64 grey = colour ? (in[0] + in[1] + in[2]) / 3 : in[0];
			// Alpha is the last channel of a 2- or 4-channel pixel. A source without it counts as
			// opaque, which is the largest sample value.
			UInt_64 a = alpha ? in[from - 1] : max;
			if (to >= 3)
			{
				out[0] = colour ? in[0] : grey;
				out[1] = colour ? in[1] : grey;
				out[2] = colour ? in[2] : grey;
			}
			else
				out[0] = grey;
			if (to == 2 || to == 4)
				out[to - 1] = a;
		}
	}

	namespace
	{
		// Tables of converters are indexed [from - 1][to - 1]; the diagonal converts nothing.
		template<typename C>
		C Pick(const C (&table)[4][4], UInt_8 from, UInt_8 to)
		{
			// Values outside 1 to 4 would index past the table. Null means that no conversion
			// exists, and equal formats give it too, so callers compare the formats before they
			// ask.
			if (from < 1 || from > 4 || to < 1 || to > 4)
				return nullptr;
			return table[from - 1][to - 1];
		}
	}

	Img::Converter Img::ChannelConverter(UInt_8 from, UInt_8 to)
	{
		// Rows are the source and columns the target: 3 to 1 channels reads table[2][0],
		// RGB_To_Mono.
		static constexpr Converter table[4][4] = {
			{nullptr, &Img::Mono_To_MonoA, &Img::Mono_To_RGB, &Img::Mono_To_RGBA},
			{&Img::MonoA_To_Mono, nullptr, &Img::MonoA_To_RGB, &Img::MonoA_To_RGBA},
			{&Img::RGB_To_Mono, &Img::RGB_To_MonoA, nullptr, &Img::RGB_To_RGBA},
			{&Img::RGBA_To_Mono, &Img::RGBA_To_MonoA, &Img::RGBA_To_RGB, nullptr},
		};
		return Pick(table, from, to);
	}

	// Both arguments count bytes per sample, not bits: 2 to 1 reads table[1][0], BD16_to_BD8.
	Img::Converter Img::DepthConverter(UInt_8 from, UInt_8 to)
	{
		static constexpr Converter table[4][4] = {
			{nullptr, &Img::BD8_to_BD16, &Img::BD8_to_BD24, &Img::BD8_to_BD32},
			{&Img::BD16_to_BD8, nullptr, &Img::BD16_to_BD24, &Img::BD16_to_BD32},
			{&Img::BD24_to_BD8, &Img::BD24_to_BD16, nullptr, &Img::BD24_to_BD32},
			{&Img::BD32_to_BD8, &Img::BD32_to_BD16, &Img::BD32_to_BD24, nullptr},
		};
		return Pick(table, from, to);
	}

	// Fills `newSize` bytes of `buffer` with this image's pixels in `target` channels. Both counts
	// must be 1 to 4, since a pixel is held in arrays of four samples; the converter table sees to
	// that.
	void Img::ConvertLayout(UInt_8 target, UInt_64 newSize, Byte* buffer) const
	{
		UInt_64 max = MaxSample(byteDepth);
		UInt_64 inStep = (UInt_64)byteDepth * channels;
		UInt_64 outStep = (UInt_64)byteDepth * target;
		const Byte* in = data;
		// The two positions advance by their own pixel sizes. From RGB to RGBA at 1 byte per
		// sample, the second pixel is read at byte 3 and written at byte 4.
		for (UInt_64 o = 0; o + outStep <= newSize; o += outStep, in += inStep)
		{
			UInt_64 src[4];
			UInt_64 dst[4];
			for (UInt_8 c = 0; c < channels; ++c)
				src[c] = ReadSample(in + c * byteDepth, byteDepth);
			ConvertPixel(src, channels, dst, target, max);
			for (UInt_8 c = 0; c < target; ++c)
				WriteSample(buffer + o + c * byteDepth, byteDepth, dst[c]);
		}
	}

	// Rescales each sample from the full range of the old depth to that of the new one. Channels
	// play no part, so alpha is scaled like colour.
	void Img::ConvertSamples(UInt_8 target, UInt_64 newSize, Byte* buffer) const
	{
		float inMax = MaxSampleF(byteDepth);
		float outMax = MaxSampleF(target);
		UInt_64 outMaxI = MaxSample(target);
		const Byte* in = data;
		for (UInt_64 o = 0; o + target <= newSize; o += target, in += byteDepth)
		{
			// The cast below cuts the fraction off: 32768 from 2 bytes to 1 is about 127.5 and
			// becomes 127. Samples of 4 bytes keep only their leading 24 significant bits here.
			float scaled = (float)ReadSample(in, byteDepth) / inMax * outMax;
			// The largest 32-bit sample is 2^32 in single precision, one past what the sample holds.
			UInt_64 value = scaled >= 4294967296.0f ? outMaxI : (UInt_64)scaled;
			WriteSample(buffer + o, target, value > outMaxI ? outMaxI : value);
		}
	}

	// These methods fix only the target count. The source layout is taken from the image itself,
	// so the name holds only when the converter was picked by the image's own channel count.
	void Img::RGB_To_RGBA(UInt_64 newSize, Byte* buffer) const { ConvertLayout(4, newSize, buffer); }
	void Img::MonoA_To_RGBA(UInt_64 newSize, Byte* buffer) const { ConvertLayout(4, newSize, buffer); }
	void Img::Mono_To_RGBA(UInt_64 newSize, Byte* buffer) const { ConvertLayout(4, newSize, buffer); }
	void Img::RGBA_To_RGB(UInt_64 newSize, Byte* buffer) const { ConvertLayout(3, newSize, buffer); }
	void Img::MonoA_To_RGB(UInt_64 newSize, Byte* buffer) const { ConvertLayout(3, newSize, buffer); }
	void Img::Mono_To_RGB(UInt_64 newSize, Byte* buffer) const { ConvertLayout(3, newSize, buffer); }
	void Img::RGBA_To_MonoA(UInt_64 newSize, Byte* buffer) const { ConvertLayout(2, newSize, buffer); }
	void Img::RGB_To_MonoA(UInt_64 newSize, Byte* buffer) const { ConvertLayout(2, newSize, buffer); }
	void Img::Mono_To_MonoA(UInt_64 newSize, Byte* buffer) const { ConvertLayout(2, newSize, buffer); }
	void Img::RGBA_To_Mono(UInt_64 newSize, Byte* buffer) const { ConvertLayout(1, newSize, buffer); }
	void Img::RGB_To_Mono(UInt_64 newSize, Byte* buffer) const { ConvertLayout(1, newSize, buffer); }
	void Img::MonoA_To_Mono(UInt_64 newSize, Byte* buffer) const { ConvertLayout(1, newSize, buffer); }

	// As above, only the target depth is fixed here, in bytes; the source depth is the image's
	// own.
	void Img::BD24_to_BD32(UInt_64 newSize, Byte* buffer) const { ConvertSamples(4, newSize, buffer); }
	void Img::BD16_to_BD32(UInt_64 newSize, Byte* buffer) const { ConvertSamples(4, newSize, buffer); }
	void Img::BD8_to_BD32(UInt_64 newSize, Byte* buffer) const { ConvertSamples(4, newSize, buffer); }
	void Img::BD32_to_BD24(UInt_64 newSize, Byte* buffer) const { ConvertSamples(3, newSize, buffer); }
	void Img::BD16_to_BD24(UInt_64 newSize, Byte* buffer) const { ConvertSamples(3, newSize, buffer); }
	void Img::BD8_to_BD24(UInt_64 newSize, Byte* buffer) const { ConvertSamples(3, newSize, buffer); }
	void Img::BD32_to_BD16(UInt_64 newSize, Byte* buffer) const { ConvertSamples(2, newSize, buffer); }
	void Img::BD24_to_BD16(UInt_64 newSize, Byte* buffer) const { ConvertSamples(2, newSize, buffer); }
	void Img::BD8_to_BD16(UInt_64 newSize, Byte* buffer) const { ConvertSamples(2, newSize, buffer); }
	void Img::BD32_to_BD8(UInt_64 newSize, Byte* buffer) const { ConvertSamples(1, newSize, buffer); }
	void Img::BD24_to_BD8(UInt_64 newSize, Byte* buffer) const { ConvertSamples(1, newSize, buffer); }
	void Img::BD16_to_BD8(UInt_64 newSize, Byte* buffer) const { ConvertSamples(1, newSize, buffer); }

	// Returns a plain copy when the format already matches, and an empty image without an id when
	// no converter exists.
	Img Img::GetConvertedChannels(UInt_8 target) const
	{
		if (channels == target)
			return *this;
		Converter convert = ChannelConverter(channels, target);
		if (!convert)
			return Img();
		// If the new block is too large to hold, `result` is empty and the converter gets 0 bytes
		// to fill.
		Img result(id, byteDepth, target, resolution);
		(this->*convert)(result.size, result.data);
		return result;
	}

	Img Img::GetConvertedDepth(UInt_8 target) const
	{
		if (byteDepth == target)
			return *this;
		Converter convert = DepthConverter(byteDepth, target);
		if (!convert)
			return Img();
		Img result(id, target, channels, resolution);
		(this->*convert)(result.size, result.data);
		return result;
	}

	// The in-place forms take the converted block and format; the image keeps its
	// id and type, as a move assignment does.
	void Img::ConvertChannels(UInt_8 target)
	{
		// The converter is looked up first because GetConvertedChannels returns an empty image
		// when there is none, and assigning that would destroy the pixels.
		if (channels != target && ChannelConverter(channels, target))
			*this = GetConvertedChannels(target);
	}

	void Img::ConvertDepth(UInt_8 target)
	{
		// Same guard as in ConvertChannels: an unsupported depth leaves the image as it is.
		if (byteDepth != target && DepthConverter(byteDepth, target))
			*this = GetConvertedDepth(target);
	}

	void Img::ToRGBA() { ConvertChannels(4); }
	Img Img::GetAsRGBA() const { return GetConvertedChannels(4); }
	void Img::ToRGB() { ConvertChannels(3); }
	Img Img::GetAsRGB() const { return GetConvertedChannels(3); }
	void Img::ToMonoA() { ConvertChannels(2); }
	Img Img::GetAsMonoA() const { return GetConvertedChannels(2); }
	void Img::ToMono() { ConvertChannels(1); }
	Img Img::GetAsMono() const { return GetConvertedChannels(1); }

	// The numbers are bits per sample, not per pixel, so 32 means a byte depth of 4.
	void Img::To32() { ConvertDepth(4); }
	Img Img::GetAs32() const { return GetConvertedDepth(4); }
	void Img::To24() { ConvertDepth(3); }
	Img Img::GetAs24() const { return GetConvertedDepth(3); }
	void Img::To16() { ConvertDepth(2); }
	Img Img::GetAs16() const { return GetConvertedDepth(2); }
	void Img::To8() { ConvertDepth(1); }
	Img Img::GetAs8() const { return GetConvertedDepth(1); }

	// Writes the target rows one after another into `buffer`, which must hold all of the new
	// resolution. The source must have pixels, or the clamps below would wrap around from 0.
	void Img::Resample(const Vec2_u64& newResolution, Byte* buffer) const
	{
		UInt_64 pixel = (UInt_64)byteDepth * channels;
		// Source pixels per target pixel. From width 4 to 2 the ratio is 2 and columns 0 and 2 are
		// taken; from 2 to 4 it is 0.5 and the columns are 0, 0, 1, 1.
		double ratioX = (double)resolution.x / (double)newResolution.x;
		double ratioY = (double)resolution.y / (double)newResolution.y;
		for (UInt_64 y = 0; y < newResolution.y; ++y)
		{
			UInt_64 sy = (UInt_64)Math::Floor((double)y * ratioY);
			// Rounding must never step past the last source row or column.
			sy = sy < resolution.y ? sy : resolution.y - 1;
			const Byte* row = data + sy * resolution.x * pixel;
			for (UInt_64 x = 0; x < newResolution.x; ++x)
			{
				UInt_64 sx = (UInt_64)Math::Floor((double)x * ratioX);
				sx = sx < resolution.x ? sx : resolution.x - 1;
				Util::Copy(buffer, row + sx * pixel, pixel);
				buffer += pixel;
			}
		}
	}

	Img Img::GetNearestNeighbor(const Vec2_u64& newResolution) const
	{
		// An image without pixels has nothing to sample.
		if (!size)
			return Img(id, byteDepth, channels, Vec2_u64(0, 0));
		Img result(id, byteDepth, channels, newResolution);
		// A resolution too large to hold leaves no block, yet `newResolution` keeps its large
		// values, so Resample would write through a null pointer.
		if (result.size)
			Resample(newResolution, result.data);
		return result;
	}

	void Img::NearestNeighbor(const Vec2_u64& newResolution)
	{
		*this = GetNearestNeighbor(newResolution);
	}

	// Any other method leaves the image unchanged, whereas GetResized answers it with an empty
	// image.
	void Img::Resize(Resampling method, const Vec2_u64& newResolution)
	{
		if (method == Resampling::NEAREST_NEIGHBOR)
			NearestNeighbor(newResolution);
	}

	Img Img::GetResized(Resampling method, const Vec2_u64& newResolution) const
	{
		if (method == Resampling::NEAREST_NEIGHBOR)
			return GetNearestNeighbor(newResolution);
		return Img();
	}
}
