#include "nqs/io/img/Img.h"

#include "internal/ImgAdopt.h"

#include "nqs/Raise.h"
#include "nqs/Util.h"
#include "nqs/io/File.h"

#include <utility>

namespace nqs
{
	namespace
	{
		// Byte depth × width × channels × height, or false when it does not fit in 64 bits.
		bool BlockSize(UInt_8 byteDepth, UInt_8 channels, const Vec2_u64& resolution, UInt_64& size)
		{
			// The product of two 8-bit values is at most 65025, so only the two multiplications by
			// the resolution can overflow. For example 4 bytes per pixel at 2^31 x 2^31 is 2^64,
			// one more than fits.
			UInt_64 pixel = (UInt_64)byteDepth * channels;
			return !__builtin_mul_overflow(pixel, resolution.x, &size) && !__builtin_mul_overflow(size, resolution.y, &size);
		}
	}

	Img::Img()
		: hashId(0), byteDepth(0), channels(0), resolution(0, 0), size(0), data(nullptr)
	{
		AddType("Img");
	}

	Img::Img(const Str_8& filePath)
		: Img()
	{
		internal::Refusal refused = LoadFrom(filePath, this);
		NQS_RAISE_REFUSAL(refused);
	}

	Img::Img(Str_8 id, UInt_8 byteDepth, UInt_8 channels, const Vec2_u64& resolution, const Byte* data)
		: Img(std::move(id), byteDepth, channels, resolution)
	{
		// `data` must hold at least `size` bytes. After an overflow the delegated constructor has
		// left `size` at 0, so nothing is copied.
		Util::Copy(this->data, data, size);
	}

	// Allocates the block without filling it. The hash has to be taken before `id` is moved from,
	// and members initialise in the order of their declaration, not of this list.
	Img::Img(Str_8 id, UInt_8 byteDepth, UInt_8 channels, const Vec2_u64& resolution)
		: hashId(id.Hash_64()), id(std::move(id)), byteDepth(byteDepth), channels(channels), resolution(resolution),
		  size(0), data(nullptr)
	{
		AddType("Img");
		if (!BlockSize(byteDepth, channels, resolution, size))
		{
			NQS_RAISE(ERR, 0, "Image of " + Str_8::FromNum(resolution.x) + " x " + Str_8::FromNum(resolution.y) +
				" pixels is too large to hold.");
			// An overflowing product leaves a wrapped value in `size`, so everything goes back to
			// the empty state.
			Release();
			return;
		}
		if (size)
			data = new Byte[size];
	}

	Img internal::ImgAdopt::Make(Str_8 id, UInt_8 byteDepth, UInt_8 channels, const Vec2_u64& resolution, Byte* block)
	{
		Img img;
		img.SetId(std::move(id));
		img.byteDepth = byteDepth;
		img.channels = channels;
		img.resolution = resolution;
		BlockSize(byteDepth, channels, resolution, img.size);
		img.data = block;
		return img;
	}

	Img::Img(const Img& img)
		: BaseObj(img), hashId(img.hashId), id(img.id), byteDepth(img.byteDepth), channels(img.channels),
		  resolution(img.resolution), size(img.size), data(img.size ? new Byte[img.size] : nullptr)
	{
		Util::Copy(data, img.data, size);
	}

	Img::Img(Img&& img) noexcept
		: BaseObj(std::move(img)), hashId(img.hashId), id(std::move(img.id)), byteDepth(img.byteDepth),
		  channels(img.channels), resolution(img.resolution), size(img.size), data(img.data)
	{
		img.byteDepth = 0;
		img.channels = 0;
		img.resolution = Vec2_u64(0, 0);
		img.size = 0;
		img.data = nullptr;
	}

	// Copies the pixels and format but not the id: the target keeps its own.
	Img& Img::operator=(const Img& img)
	{
		if (this == &img)
			return *this;
		// The new block is made before the old one is freed, so a failed allocation leaves this
		// image as it was.
		Byte* copy = img.size ? new Byte[img.size] : nullptr;
		Util::Copy(copy, img.data, img.size);
		BaseObj::operator=(img);
		delete[] data;
		byteDepth = img.byteDepth;
		channels = img.channels;
		resolution = img.resolution;
		size = img.size;
		data = copy;
		return *this;
	}

	Img& Img::operator=(Img&& img) noexcept
	{
		if (this == &img)
			return *this;
		BaseObj::operator=(std::move(img));
		delete[] data;
		byteDepth = img.byteDepth;
		channels = img.channels;
		resolution = img.resolution;
		size = img.size;
		data = img.data;
		// The source gives up the block; otherwise both destructors would free it.
		img.byteDepth = 0;
		img.channels = 0;
		img.resolution = Vec2_u64(0, 0);
		img.size = 0;
		img.data = nullptr;
		return *this;
	}

	Img::~Img()
	{
		delete[] data;
	}

	void Img::Release()
	{
		delete[] data;
		data = nullptr;
		byteDepth = 0;
		channels = 0;
		resolution = Vec2_u64(0, 0);
		size = 0;
	}

	Img::operator const Byte*() const { return data; }
	Img::operator Byte*() { return data; }

	UInt_64 Img::GetHashId() const { return hashId; }

	void Img::SetId(Str_8 newId)
	{
		hashId = newId.Hash_64();
		id = std::move(newId);
	}

	Str_8 Img::GetId() const { return id; }
	UInt_8 Img::GetByteDepth() const { return byteDepth; }
	UInt_8 Img::GetBitDepth() const { return (UInt_8)(byteDepth * 8); }
	UInt_8 Img::GetChannels() const { return channels; }
	Vec2_u64 Img::GetResolution() const { return resolution; }
	UInt_64 Img::GetSize() const { return size; }
	bool Img::IsValid() const { return size != 0; }

	// Null means that the image is empty or the index is out of range. A 3 x 2 image of 3-byte
	// pixels has `size` 18, so indices 0 to 5 pass and index 5 lies at byte 15.
	Byte* Img::PixelAt(UInt_64 index) const
	{
		// `size` is exactly width × height pixels, so the bound holds without a product that could wrap.
		UInt_64 pixel = (UInt_64)byteDepth * channels;
		if (!pixel || index >= size / pixel)
			return nullptr;
		return data + index * pixel;
	}

	void Img::SetPixel(UInt_64 index, const Byte* pixel)
	{
		if (Byte* at = PixelAt(index))
			Util::Copy(at, pixel, (UInt_64)byteDepth * channels);
	}

	// An index out of range leaves `pixel` untouched, so the caller cannot tell it from a read.
	void Img::GetPixel(UInt_64 index, Byte* pixel) const
	{
		if (const Byte* at = PixelAt(index))
			Util::Copy(pixel, at, (UInt_64)byteDepth * channels);
	}

	void Img::SetPixel(UInt_64 x, UInt_64 y, const Byte* pixel)
	{
		// Both coordinates are tested because the flat index alone would accept a wrong one: at
		// width 3, (3, 0) would become index 3, which is (0, 1).
		if (x < resolution.x && y < resolution.y)
			SetPixel(y * resolution.x + x, pixel);
	}

	void Img::GetPixel(UInt_64 x, UInt_64 y, Byte* pixel) const
	{
		if (x < resolution.x && y < resolution.y)
			GetPixel(y * resolution.x + x, pixel);
	}

	bool Img::Export(const Str_8& filePath) const
	{
		internal::Refusal refused = ExportTo(filePath, this);
		return NQS_RAISE_REFUSAL(refused);
	}

	bool Img::Export(File& file, const Str_8& ext) const
	{
		internal::Refusal refused = ExportTo(file, ext, this);
		return NQS_RAISE_REFUSAL(refused);
	}
}
