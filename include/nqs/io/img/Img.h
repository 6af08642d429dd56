#pragma once

#include "nqs/Array.h"
#include "nqs/BaseObj.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/Vec2.h"
#include "nqs/io/img/ImgCodec.h"
#include "nqs/io/img/Resampling.h"

namespace nqs
{
	namespace internal
	{
		struct ImgAdopt;
	}

	/// An in-memory raster image: named, interleaved pixel samples of
	/// `byteDepth` bytes each (1 to 4, unsigned, little-endian), `channels`
	/// samples per pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), rows top to
	/// bottom with no padding.
	///
	/// The image owns `size` = byte depth × width × channels × height bytes of
	/// pixels (the block of a decoded PNG holds one more byte per row past
	/// them, never read); `data` is null exactly when `size` is 0. Copies are deep;
	/// assignment (copy or move) keeps the destination's own id; a move leaves
	/// the source without pixels or format. Files are read and written through
	/// the codec registry, chosen by the hash of the file's extension.
	///
	/// The registry is filled by `Initialize` and read afterwards without a
	/// lock. `HasCodec` is true when a codec has the extension, given as text
	/// or as its `Str_8::Hash_64`; `AddCodec` is false, changing nothing, when a
	/// codec with the same extension hash is registered; `GetCodec` gives the
	/// first codec with the extension hash, or null, a pointer invalid after the
	/// next `AddCodec`.
	class Img : public BaseObj, public internal::CodecRegistry<ImgCodec, Img>
	{
	private:
		// A decoder that builds the pixels in a buffer of its own hands the buffer over.
		friend struct internal::ImgAdopt;

		UInt_64 hashId;
		Str_8 id;
		UInt_8 byteDepth;
		UInt_8 channels;
		Vec2_u64 resolution;
		UInt_64 size;
		Byte* data;

	public:
		/// Empty: no id, no format, no pixels.
		Img();

		/// Loads the file through the codec of its extension; the id is the
		/// file's name. Without a codec the image stays empty; when the decoder
		/// fails the image holds what the decoder left (never heap contents).
		explicit Img(const Str_8& filePath);

		/// Copies the byte depth × width × channels × height bytes at `data`.
		Img(Str_8 id, UInt_8 byteDepth, UInt_8 channels, const Vec2_u64& resolution, const Byte* data);

		/// The pixel bytes are left uninitialised, for the caller to overwrite all
		/// of them. A format whose byte count does not fit in 64 bits is refused
		/// with a record, leaving an image without pixels or format.
		Img(Str_8 id, UInt_8 byteDepth, UInt_8 channels, const Vec2_u64& resolution);

		/// A deep copy, id included.
		Img(const Img& img);

		/// Takes the id, format and pixels; the source is left without pixels or
		/// format.
		Img(Img&& img) noexcept;

		/// Both take the format and pixels and keep the destination's id and hash
		/// id; the move leaves the source without pixels or format.
		///@{
		Img& operator=(const Img& img);
		Img& operator=(Img&& img) noexcept;
		///@}

		~Img() override;

		/// Frees the pixels and clears the format; the id stays.
		void Release();

		/// The `GetSize()` pixel bytes, owned by the image; null without pixels.
		///@{
		operator const Byte*() const;
		operator Byte*();
		///@}

		/// The id, its `Str_8::Hash_64` (0 for none), and `SetId`, which stores
		/// both.
		///@{
		UInt_64 GetHashId() const;
		void SetId(Str_8 newId);
		Str_8 GetId() const;
		///@}

		/// The format: bytes and bits per sample, samples per pixel, width and
		/// height, and the pixel bytes in all; every one 0 without pixels.
		///@{
		UInt_8 GetByteDepth() const;
		UInt_8 GetBitDepth() const;
		UInt_8 GetChannels() const;
		Vec2_u64 GetResolution() const;
		UInt_64 GetSize() const;
		///@}

		/// True when the image holds pixels.
		bool IsValid() const;

		/// One pixel of byte depth × channels bytes, at pixel number `index` (y ×
		/// width + x) or at (x, y). A position outside the image reads and writes
		/// nothing, leaving `pixel` as it was.
		///@{
		void SetPixel(UInt_64 index, const Byte* pixel);
		void GetPixel(UInt_64 index, Byte* pixel) const;
		void SetPixel(UInt_64 x, UInt_64 y, const Byte* pixel);
		void GetPixel(UInt_64 x, UInt_64 y, Byte* pixel) const;
		///@}

		/// Writes the image through the codec of the path's extension. False, with
		/// a record, when no codec or encoder serves it, or when the file cannot
		/// be opened or wholly written. The file ends at the encoded bytes.
		bool Export(const Str_8& filePath) const;

		/// Writes the image through the codec of `ext` (without the dot) into
		/// `file`, which the caller has opened for writing and keeps open: from
		/// its start, ending it at the encoded bytes, the same bytes and records
		/// as `Export(filePath)`. The file is never opened again by its path.
		/// False, with a record, also when `file` is not open or has a mapped view.
		bool Export(File& file, const Str_8& ext) const;

		/// Channel layout conversion. Grey from colour is (R + G + B) / 3 rounded
		/// down; a new alpha is the all-ones sample. The in-place forms do nothing
		/// when the layout already matches or the channel count is outside 1 to 4;
		/// the `GetAs` forms then give a copy, or an empty image.
		///@{
		void ToRGBA();
		Img GetAsRGBA() const;
		void ToRGB();
		Img GetAsRGB() const;
		void ToMonoA();
		Img GetAsMonoA() const;
		void ToMono();
		Img GetAsMono() const;
		///@}

		/// Sample width conversion, value × target max ÷ source max in single
		/// precision, truncated. Same rules for matching and unknown depths as the
		/// channel conversions.
		///@{
		void To32();
		Img GetAs32() const;
		void To24();
		Img GetAs24() const;
		void To16();
		Img GetAs16() const;
		void To8();
		Img GetAs8() const;
		///@}

		/// `NEAREST_NEIGHBOR` resamples to `newResolution`; `NONE` leaves the
		/// image alone (`Resize`) or gives an empty image (`GetResized`).
		///@{
		void Resize(Resampling method, const Vec2_u64& newResolution);
		Img GetResized(Resampling method, const Vec2_u64& newResolution) const;
		///@}

	private:
		// Channel converters: each fills `newSize` bytes of `buffer` from this image.
		void RGB_To_RGBA(UInt_64 newSize, Byte* buffer) const;
		void MonoA_To_RGBA(UInt_64 newSize, Byte* buffer) const;
		void Mono_To_RGBA(UInt_64 newSize, Byte* buffer) const;
		void RGBA_To_RGB(UInt_64 newSize, Byte* buffer) const;
		void MonoA_To_RGB(UInt_64 newSize, Byte* buffer) const;
		void Mono_To_RGB(UInt_64 newSize, Byte* buffer) const;
		void RGBA_To_MonoA(UInt_64 newSize, Byte* buffer) const;
		void RGB_To_MonoA(UInt_64 newSize, Byte* buffer) const;
		void Mono_To_MonoA(UInt_64 newSize, Byte* buffer) const;
		void RGBA_To_Mono(UInt_64 newSize, Byte* buffer) const;
		void RGB_To_Mono(UInt_64 newSize, Byte* buffer) const;
		void MonoA_To_Mono(UInt_64 newSize, Byte* buffer) const;

		// Depth converters, the same way.
		void BD24_to_BD32(UInt_64 newSize, Byte* buffer) const;
		void BD16_to_BD32(UInt_64 newSize, Byte* buffer) const;
		void BD8_to_BD32(UInt_64 newSize, Byte* buffer) const;
		void BD32_to_BD24(UInt_64 newSize, Byte* buffer) const;
		void BD16_to_BD24(UInt_64 newSize, Byte* buffer) const;
		void BD8_to_BD24(UInt_64 newSize, Byte* buffer) const;
		void BD32_to_BD16(UInt_64 newSize, Byte* buffer) const;
		void BD24_to_BD16(UInt_64 newSize, Byte* buffer) const;
		void BD8_to_BD16(UInt_64 newSize, Byte* buffer) const;
		void BD32_to_BD8(UInt_64 newSize, Byte* buffer) const;
		void BD24_to_BD8(UInt_64 newSize, Byte* buffer) const;
		void BD16_to_BD8(UInt_64 newSize, Byte* buffer) const;

		Img GetNearestNeighbor(const Vec2_u64& newResolution) const;
		void NearestNeighbor(const Vec2_u64& newResolution);

		// The worker for `channels` → `target` and its pointer, null for an unknown pair.
		using Converter = void (Img::*)(UInt_64 newSize, Byte* buffer) const;
		static Converter ChannelConverter(UInt_8 from, UInt_8 to);
		static Converter DepthConverter(UInt_8 from, UInt_8 to);

		// In place: the converted block replaces the old one.
		void ConvertChannels(UInt_8 target);
		void ConvertDepth(UInt_8 target);
		Img GetConvertedChannels(UInt_8 target) const;
		Img GetConvertedDepth(UInt_8 target) const;

		// Fills `buffer` through `channels` → `target` converter at this depth.
		void ConvertLayout(UInt_8 target, UInt_64 newSize, Byte* buffer) const;
		void ConvertSamples(UInt_8 target, UInt_64 newSize, Byte* buffer) const;

		// Writes the nearest-neighbour resample of this image into `buffer`.
		void Resample(const Vec2_u64& newResolution, Byte* buffer) const;

		// The pixel at (x, y), or null outside the image.
		Byte* PixelAt(UInt_64 index) const;
	};
}
