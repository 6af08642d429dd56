/*
 * Converts interleaved audio between channel layouts by table: each pair has a compile-time list
 * naming, for every target channel, the source channel to copy or the mix of the first two. The
 * frame loop is instantiated from such a list and a sample type, and a macro wraps each list in an
 * `Audio` member. `RemapTo` checks the pair and the type, then picks the member. The in-place,
 * copying and single-frame conversions call it with a target buffer they have made, and the peak
 * keeps its stored value.
 */
#include "nqs/io/audio/Audio.h"

#include "internal/Sample.h"
#include "nqs/Raise.h"

#include <type_traits>

namespace nqs
{
	using internal::IsProcessed;
	using internal::Load;
	using internal::Sample;
	using internal::Store;
	using internal::WithSampleType;

	namespace
	{
		// A target frame's sources, channel by channel: a source channel index,
		// or `MIX` for the mix of source channels 0 and 1.
		constexpr SInt_8 MIX = -1;

		template<UInt_8 N>
		struct Layout
		{
			SInt_8 from[N];

			constexpr bool Mixes() const
			{
				for (UInt_8 c = 0; c < N; ++c)
					if (from[c] == MIX)
						return true;
				return false;
			}
		};

		// The mix of two channels, always within the type's range. Float audio is
		// normalised by its peak, so a peak of 1 gives the plain average; integer
		// audio takes the plain average, summed wider than the type so nothing
		// overflows, and truncated toward zero.
		template<typename T>
		T Mix(T s0, T s1, T peak)
		{
			// A float peak of 0, as in silence, would divide by zero, so it falls back to the
			// plain average. With 0.5 and 0.25 at a peak of 0.75 the mix is 0.75 / 1.5 = 0.5. The
			// integers -3 and 0 give -1, not -2.
			if constexpr (std::is_floating_point_v<T>)
				return peak > 0.0f ? (s0 + s1) / (peak + peak) : (s0 + s1) / 2.0f;
			else if constexpr (sizeof(T) < 8)
				return (T)(((SInt_64)s0 + s1) / 2);
			else
				return (T)(((__int128)s0 + s1) / 2);
		}

		template<DataType D, UInt_8 N, Layout<N> L>
		void RemapFrames(const Byte* src, UInt_64 srcChannels, const Byte* peak, UInt_64 count, Byte* dst)
		{
			using T = typename Sample<D>::T;
			const UInt_64 srcStep = srcChannels * sizeof(T);
			const T top = Load<T>(peak);
			for (UInt_64 f = 0; f < count; ++f, src += srcStep, dst += N * sizeof(T))
			{
				T m = 0;
				// Reads source channels 0 and 1, so a layout with `MIX` needs at least two of
				// them; the lists for mono sources hold only 0.
				if constexpr (L.Mixes())
					m = Mix<T>(Load<T>(src), Load<T>(src + sizeof(T)), top);
				// Stereo to 5.1 turns the integer frame (10, 20) into (10, 20, 15, 15, 10, 20).
				// `dst` must not overlap `src`, or a widening would overwrite frames not yet read.
				for (UInt_8 c = 0; c < N; ++c)
					Store<T>(dst + c * sizeof(T), L.from[c] == MIX ? m : Load<T>(src + L.from[c] * sizeof(T)));
			}
		}

		// `RemapFrames` for the audio's sample type; false for a type outside the five.
		template<UInt_8 N, Layout<N> L>
		bool Remap(DataType type, const Byte* src, UInt_64 srcChannels, const Byte* peak, UInt_64 count, Byte* dst)
		{
			return WithSampleType(type, [&]<DataType D>() { RemapFrames<D, N, L>(src, srcChannels, peak, count, dst); });
		}

		// The layout pairs with a converter: mono from any wider layout, and
		// stereo, 5.1 and 7.1 each from the other three.
		bool IsSupported(UInt_8 from, UInt_8 to)
		{
			// Counts such as 3 or 4 will do as well, since the mono mix takes only channels 0 and
			// 1.
			if (to == 1)
				return from >= 2;
			auto known = [](UInt_8 n) { return n == 1 || n == 2 || n == 6 || n == 8; };
			return (to == 2 || to == 6 || to == 8) && known(from) && from != to;
		}

		// Why converting `from` channels of `type` to `to` channels is refused:
		// the layout pair, or else the sample type.
		Str_8 RefusalMsg(UInt_8 from, UInt_8 to, DataType type)
		{
			if (!IsSupported(from, to))
				return "Conversion from " + Str_8::FromNum(from) + " channels, to " + Str_8::FromNum(to) +
					" channels is unsupported.";
			return "Channel conversion is unsupported for data type " + Str_8::FromNum((UInt_8)type) + ".";
		}
	}

// The list is variadic because its commas would split it into macro arguments. The members drop
// the result of `Remap` and do not compare `channels` with their own source layout, so the caller
// has to pick the right one.
#define NQS_AUDIO_REMAPPER(name, n, ...)                                                                          \
	void Audio::name(UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const                            \
	{                                                                                                            \
		Remap<n, Layout<n>{{__VA_ARGS__}}>(dataType, GetFrame(frameOffset), channels, peak, newFrameCount, newData); \
	}

	NQS_AUDIO_REMAPPER(ToMono, 1, MIX)
	NQS_AUDIO_REMAPPER(Mono_to_Stereo, 2, 0, 0)
	NQS_AUDIO_REMAPPER(Five_One_to_Stereo, 2, 0, 1)
	NQS_AUDIO_REMAPPER(Seven_One_to_Stereo, 2, 0, 1)
	NQS_AUDIO_REMAPPER(Mono_to_Five_One, 6, 0, 0, 0, 0, 0, 0)
	NQS_AUDIO_REMAPPER(Stereo_to_Five_One, 6, 0, 1, MIX, MIX, 0, 1)
	NQS_AUDIO_REMAPPER(Seven_One_to_Five_One, 6, 0, 1, 2, 3, 4, 5)
	NQS_AUDIO_REMAPPER(Mono_to_Seven_One, 8, 0, 0, 0, 0, 0, 0, 0, 0)
	NQS_AUDIO_REMAPPER(Stereo_to_Seven_One, 8, 0, 1, MIX, MIX, 0, 1, 0, 1)
	NQS_AUDIO_REMAPPER(Five_One_to_Seven_One, 8, 0, 1, 2, 3, 4, 5, 0, 1)

#undef NQS_AUDIO_REMAPPER

	bool Audio::RemapTo(UInt_8 newChannels, UInt_64 newFrameCount, Byte* newData, UInt_64 frameOffset) const
	{
		if (!IsSupported(channels, newChannels) || !IsProcessed(dataType))
			return false;
		using Remapper = void (Audio::*)(UInt_64, Byte*, UInt_64) const;
		// Past the check the target is 1, 2, 6 or 8, so this default stands for 1. The last arm of
		// each choice below is the one source left, such as 8 for a stereo target.
		Remapper remap = &Audio::ToMono;
		if (newChannels == 2)
			remap = channels == 1 ? &Audio::Mono_to_Stereo
				: channels == 6   ? &Audio::Five_One_to_Stereo
								  : &Audio::Seven_One_to_Stereo;
		else if (newChannels == 6)
			remap = channels == 1 ? &Audio::Mono_to_Five_One
				: channels == 2   ? &Audio::Stereo_to_Five_One
								  : &Audio::Seven_One_to_Five_One;
		else if (newChannels == 8)
			remap = channels == 1 ? &Audio::Mono_to_Seven_One
				: channels == 2   ? &Audio::Stereo_to_Seven_One
								  : &Audio::Five_One_to_Seven_One;
		(this->*remap)(newFrameCount, newData, frameOffset);
		return true;
	}

	void Audio::ToChannels(UInt_8 newChannels)
	{
		if (!data || newChannels == channels)
			return;
		if (!IsSupported(channels, newChannels) || !IsProcessed(dataType))
		{
			NQS_RAISE(ERR, 0, RefusalMsg(channels, newChannels, dataType));
			return;
		}
		Byte* newData = new Byte[(UInt_64)newChannels * byteDepth * frames];
		// Reads the old `data` and takes `channels` as the source count, so both are replaced only
		// afterwards.
		RemapTo(newChannels, frames, newData, 0);
		delete[] data;
		data = newData;
		channels = newChannels;
	}

	Audio Audio::GetAsChannels(UInt_8 newChannels) const
	{
		if (newChannels == channels)
			return *this;
		if (!data)
			return Audio();
		if (!IsSupported(channels, newChannels) || !IsProcessed(dataType))
		{
			NQS_RAISE(ERR, 0, RefusalMsg(channels, newChannels, dataType));
			return Audio();
		}
		// Same frames at the same rate: the length stays too.
		Audio result;
		result.CopyLayout(*this);
		// Set before `GetSize`, which has to measure the buffer for the new count.
		result.channels = newChannels;
		result.data = new Byte[result.GetSize()];
		result.peak = new Byte[byteDepth];
		Util::Copy(result.peak, peak, byteDepth);
		RemapTo(newChannels, frames, result.data, 0);
		return result;
	}

	// True with `frame` untouched means there is no data; false means the pair or the type is
	// refused, and raising the error is left to the caller.
	bool Audio::FrameAs(UInt_8 newChannels, UInt_64 frameIndex, Array<Byte>& frame) const
	{
		if (!data)
			return true;
		// `IsSupported` refuses equal counts, so this case is settled before it.
		if (newChannels == channels)
		{
			frame = Array<Byte>(GetFrame(frameIndex), (UInt_64)newChannels * byteDepth);
			return true;
		}
		if (!IsSupported(channels, newChannels) || !IsProcessed(dataType))
			return false;
		frame = Array<Byte>((UInt_64)newChannels * byteDepth);
		return RemapTo(newChannels, 1, frame, frameIndex);
	}

	Array<Byte> Audio::FrameAsMono(UInt_64 frameIndex) const
	{
		Array<Byte> frame;
		if (!FrameAs(1, frameIndex, frame))
			NQS_RAISE(ERR, 0, RefusalMsg(channels, 1, dataType));
		return frame;
	}

	Array<Byte> Audio::FrameAsStereo(UInt_64 frameIndex) const
	{
		Array<Byte> frame;
		if (!FrameAs(2, frameIndex, frame))
			NQS_RAISE(ERR, 0, RefusalMsg(channels, 2, dataType));
		return frame;
	}

	Array<Byte> Audio::FrameAsFive_One(UInt_64 frameIndex) const
	{
		Array<Byte> frame;
		if (!FrameAs(6, frameIndex, frame))
			NQS_RAISE(ERR, 0, RefusalMsg(channels, 6, dataType));
		return frame;
	}

	Array<Byte> Audio::FrameAsSeven_One(UInt_64 frameIndex) const
	{
		Array<Byte> frame;
		if (!FrameAs(8, frameIndex, frame))
			NQS_RAISE(ERR, 0, RefusalMsg(channels, 8, dataType));
		return frame;
	}
}
