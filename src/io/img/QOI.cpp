#include "nqs/io/img/QOI.h"

#include "nqs/Raise.h"
#include "nqs/Util.h"
#include "nqs/io/img/Img.h"

#include <cstring>

namespace nqs
{
	namespace
	{
		// Operation tags of the format; the 8-bit tags are tested before the 2-bit ones.
		constexpr Byte QOI_OP_INDEX = 0x00; // 00xxxxxx
		constexpr Byte QOI_OP_DIFF = 0x40;  // 01xxxxxx
		constexpr Byte QOI_OP_LUMA = 0x80;  // 10xxxxxx
		constexpr Byte QOI_OP_RUN = 0xC0;   // 11xxxxxx
		constexpr Byte QOI_OP_RGB = 0xFE;   // 11111110
		constexpr Byte QOI_OP_RGBA = 0xFF;  // 11111111

		constexpr UInt_64 headerSize = 14;
		constexpr Byte endMarker[8] = {0, 0, 0, 0, 0, 0, 0, 1};

		// A pixel as four bytes R, G, B, A in memory order, so that one 32-bit
		// compare or store handles it whole.
		union Pixel
		{
			struct
			{
				Byte r, g, b, a;
			} rgba;
			UInt_32 v;
		};

		inline UInt_32 IndexOf(Pixel p)
		{
			return (p.rgba.r * 3u + p.rgba.g * 5u + p.rgba.b * 7u + p.rgba.a * 11u) % 64u;
		}

		inline void StoreBE32(Byte* at, UInt_32 value)
		{
			at[0] = (Byte)(value >> 24);
			at[1] = (Byte)(value >> 16);
			at[2] = (Byte)(value >> 8);
			at[3] = (Byte)value;
		}

		// Writes the whole stream of `pixels` (of `channels` bytes each, 3 or 4)
		// into `out`, which holds the worst case; the bytes written.
		template<UInt_8 CHANNELS>
		UInt_64 EncodeOps(const Byte* pixels, UInt_64 count, Byte* out)
		{
			Pixel index[64] = {};
			Pixel prev;
			prev.v = 0;
			prev.rgba.a = 255;
			Pixel px = prev;
			Byte* o = out;
			UInt_32 run = 0;
			const Byte* end = pixels + count * CHANNELS;
			for (const Byte* p = pixels; p < end; p += CHANNELS)
			{
				if constexpr (CHANNELS == 4)
					std::memcpy(&px.v, p, 4);
				else
				{
					px.rgba.r = p[0];
					px.rgba.g = p[1];
					px.rgba.b = p[2];
				}
				if (px.v == prev.v)
				{
					++run;
					if (run == 62 || p + CHANNELS == end)
					{
						*o++ = (Byte)(QOI_OP_RUN | (run - 1));
						run = 0;
					}
					continue;
				}
				if (run)
				{
					*o++ = (Byte)(QOI_OP_RUN | (run - 1));
					run = 0;
				}
				UInt_32 h = IndexOf(px);
				if (index[h].v == px.v)
					*o++ = (Byte)(QOI_OP_INDEX | h);
				else
				{
					index[h] = px;
					if (px.rgba.a == prev.rgba.a)
					{
						// The differences wrap in 8 bits; biased by the bottom of
						// their range they are in range exactly when they are
						// small unsigned values, so one compare tests all three.
						Byte dr = (Byte)(px.rgba.r - prev.rgba.r + 2);
						Byte dg = (Byte)(px.rgba.g - prev.rgba.g + 2);
						Byte db = (Byte)(px.rgba.b - prev.rgba.b + 2);
						Byte lg = (Byte)(dg + 30);                 // vg + 32
						Byte lr = (Byte)(dr - dg + 8);             // vr - vg + 8
						Byte lb = (Byte)(db - dg + 8);             // vb - vg + 8
						if ((dr | dg | db) < 4)
							*o++ = (Byte)(QOI_OP_DIFF | dr << 4 | dg << 2 | db);
						else if (lg < 64 && (lr | lb) < 16)
						{
							*o++ = (Byte)(QOI_OP_LUMA | lg);
							*o++ = (Byte)(lr << 4 | lb);
						}
						else
						{
							*o++ = QOI_OP_RGB;
							*o++ = px.rgba.r;
							*o++ = px.rgba.g;
							*o++ = px.rgba.b;
						}
					}
					else
					{
						*o++ = QOI_OP_RGBA;
						std::memcpy(o, &px.v, 4);
						o += 4;
					}
				}
				prev = px;
			}
			return (UInt_64)(o - out);
		}

		// Fills `count` RGBA pixels at `out` from the operations in [ops, opsEnd).
		// The caller guarantees that eight readable bytes (the end marker) follow
		// `opsEnd`, so an operation that starts before it never reads past the data.
		void DecodeOps(const Byte* ops, const Byte* opsEnd, Byte* out, UInt_64 count)
		{
			Pixel index[64] = {};
			Pixel px;
			px.v = 0;
			px.rgba.a = 255;
			const Byte* p = ops;
			Byte* o = out;
			Byte* end = out + count * 4;
			while (o < end)
			{
				if (p >= opsEnd)
				{
					// Out of operations: the last pixel fills the rest.
					for (; o < end; o += 4)
						std::memcpy(o, &px.v, 4);
					break;
				}
				Byte op = *p++;
				// One jump on the 2-bit tag; the two 8-bit tags live among the runs.
				switch (op >> 6)
				{
				case QOI_OP_INDEX >> 6:
					px = index[op];
					break;
				case QOI_OP_DIFF >> 6:
					px.rgba.r = (Byte)(px.rgba.r + ((op >> 4) & 3) - 2);
					px.rgba.g = (Byte)(px.rgba.g + ((op >> 2) & 3) - 2);
					px.rgba.b = (Byte)(px.rgba.b + (op & 3) - 2);
					break;
				case QOI_OP_LUMA >> 6:
				{
					Byte second = *p++;
					int vg = (op & 0x3F) - 32;
					px.rgba.r = (Byte)(px.rgba.r + vg - 8 + ((second >> 4) & 0x0F));
					px.rgba.g = (Byte)(px.rgba.g + vg);
					px.rgba.b = (Byte)(px.rgba.b + vg - 8 + (second & 0x0F));
					break;
				}
				default:
					if (op == QOI_OP_RGB)
					{
						px.rgba.r = p[0];
						px.rgba.g = p[1];
						px.rgba.b = p[2];
						p += 3;
						break;
					}
					if (op == QOI_OP_RGBA)
					{
						std::memcpy(&px.v, p, 4);
						p += 4;
						break;
					}
					// A run: this pixel and (op & 0x3F) more, never past the image.
					UInt_64 repeat = (UInt_64)(op & 0x3F) + 1;
					UInt_64 room = (UInt_64)(end - o) / 4;
					repeat = repeat < room ? repeat : room;
					for (UInt_64 i = 0; i < repeat; ++i, o += 4)
						std::memcpy(o, &px.v, 4);
					index[IndexOf(px)] = px;
					continue;
				}
				index[IndexOf(px)] = px;
				std::memcpy(o, &px.v, 4);
				o += 4;
			}
		}

		// `in` as 8-bit RGB or RGBA: itself when it is already, otherwise a converted copy in `scratch`.
		const Img* EncodableForm(const Img* in, Img& scratch)
		{
			if (in->GetByteDepth() == 1 && (in->GetChannels() == 3 || in->GetChannels() == 4))
				return in;
			scratch = in->GetAs8();
			if (scratch.GetChannels() == 1)
				scratch.ToRGB();
			else if (scratch.GetChannels() == 2)
				scratch.ToRGBA();
			return &scratch;
		}
	}

	bool EncodeQOI(const ImgCodec*, Serializer<UInt_64>& out, const Img* in)
	{
		Vec2_u64 res = in->GetResolution();
		if (!in->IsValid())
		{
			NQS_RAISE(ERR, 0, "Image without pixels cannot be encoded.");
			return false;
		}
		if (res.x > 0xFFFFFFFF || res.y > 0xFFFFFFFF || res.x * res.y > qoiMaxPixels)
		{
			NQS_RAISE(ERR, 0, "Image of " + Str_8::FromNum(res.x) + " x " + Str_8::FromNum(res.y) +
				" pixels is above the QOI limit.");
			return false;
		}
		Img scratch;
		const Img* img = EncodableForm(in, scratch);
		if (!img->IsValid() || img->GetByteDepth() != 1 || (img->GetChannels() != 3 && img->GetChannels() != 4))
		{
			NQS_RAISE(ERR, 0, "Image of " + Str_8::FromNum(in->GetByteDepth()) + "-byte samples and " +
				Str_8::FromNum(in->GetChannels()) + " channels cannot be encoded.");
			return false;
		}
		UInt_8 channels = img->GetChannels();
		UInt_64 pixels = res.x * res.y;
		Serializer<UInt_64> stream(out.GetEndianness(), pixels * (channels + 1) + headerSize + sizeof(endMarker));
		Byte* bytes = stream;
		std::memcpy(bytes, "qoif", 4);
		StoreBE32(bytes + 4, (UInt_32)res.x);
		StoreBE32(bytes + 8, (UInt_32)res.y);
		bytes[12] = channels;
		bytes[13] = 1;
		UInt_64 length = headerSize;
		length += channels == 4 ? EncodeOps<4>(*img, pixels, bytes + length) : EncodeOps<3>(*img, pixels, bytes + length);
		std::memcpy(bytes + length, endMarker, sizeof(endMarker));
		length += sizeof(endMarker);
		// Only the bytes written reach `out`, nothing of the worst-case room after them.
		stream.Resize(length);
		stream.SetOffset(length);
		if (!out.Size())
			out = std::move(stream);
		else
			out.WriteSer(stream);
		return true;
	}

	bool DecodeQOI(const ImgCodec*, Serializer<UInt_64>& in, Img* out)
	{
		if (in.Remaining() < 4 || !Util::Compare((const Byte*)in + in.GetOffset(), "qoif", 4))
		{
			NQS_RAISE(ERR, 0, "Given data is not in the qoif format.");
			return false;
		}
		if (in.Remaining() < headerSize + sizeof(endMarker))
		{
			NQS_RAISE(ERR, 0, "Given data is shorter than the QOI header and end marker.");
			return false;
		}
		in.SetOffset(in.GetOffset() + 4);
		UInt_64 width = in.Read<UInt_32>();
		UInt_64 height = in.Read<UInt_32>();
		in.Read<Byte>();
		in.Read<Byte>();
		if (!width || !height || width * height > qoiMaxPixels)
		{
			NQS_RAISE(ERR, 0, "Resolution of " + Str_8::FromNum(width) + " x " + Str_8::FromNum(height) +
				" is unsupported.");
			return false;
		}
		*out = Img(out->GetId(), 1, 4, Vec2_u64(width, height));
		const Byte* bytes = in;
		DecodeOps(bytes + in.GetOffset(), bytes + in.Size() - sizeof(endMarker), *out, width * height);
		in.SetOffset(in.Size());
		return true;
	}
}
