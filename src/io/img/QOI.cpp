#include "nqs/io/img/QOI.h"

#include "nqs/Raise.h"
#include "nqs/Util.h"
#include "nqs/io/img/Img.h"

#include <bit>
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

		constexpr UInt_32 longestRun = 62;
		constexpr UInt_64 headerSize = 14;
		constexpr Byte endMarker[8] = {0, 0, 0, 0, 0, 0, 0, 1};

		// The codec's record code. Every refusal of either side carries it: each
		// is the input refused whole before anything is written, and the message
		// says which check refused it.
		constexpr UInt_64 codeRefused = 0;

		// A pixel word: the bytes R, G, B, A as they lie in the image and in the
		// RGBA operation, loaded, compared and stored whole. The channel shifts
		// below take red as its low byte.
		static_assert(std::endian::native == std::endian::little, "pixel words are read and written little-endian");

		constexpr UInt_32 opaqueBlack = 0xFF000000u;

		inline UInt_32 Load32(const Byte* at)
		{
			UInt_32 value;
			std::memcpy(&value, at, 4);
			return value;
		}

		inline void Store32(Byte* at, UInt_32 value)
		{
			std::memcpy(at, &value, 4);
		}

		inline void StoreBE32(Byte* at, UInt_32 value)
		{
			at[0] = (Byte)(value >> 24);
			at[1] = (Byte)(value >> 16);
			at[2] = (Byte)(value >> 8);
			at[3] = (Byte)value;
		}

		// The decoder holds a pixel spread one channel to a 16-bit lane (red in
		// the lowest), each lane below 256: a channel's change of DIFF or LUMA
		// (as its value modulo 256, below 256) and a LUMA second byte's part
		// (below 16) then add to all three lanes at once without one reaching the
		// next, and one mask brings each back modulo 256.
		constexpr UInt_64 laneMask = 0x00FF00FF00FF00FFull;
		constexpr UInt_64 alphaLane = 0x00FF000000000000ull;

		constexpr UInt_64 Spread(UInt_32 r, UInt_32 g, UInt_32 b, UInt_32 a)
		{
			return (UInt_64)(r & 0xFF) | (UInt_64)(g & 0xFF) << 16 | (UInt_64)(b & 0xFF) << 32 | (UInt_64)(a & 0xFF) << 48;
		}

		// The spread pixel as the four bytes R, G, B, A of one word.
		inline UInt_32 Gather(UInt_64 px)
		{
			UInt_64 pairs = px | px >> 8; // R G in bits 0-15, B A in bits 32-47
			return ((UInt_32)pairs & 0xFFFF) | ((UInt_32)(pairs >> 16) & 0xFFFF0000u);
		}

		// The colour-index position (r × 3 + g × 5 + b × 7 + a × 11) mod 64 with one
		// multiply: the top lane of the product gathers the four products, and no
		// lower lane reaches 2^16 (at most 255 × 23), so nothing carries into it.
		inline UInt_32 SpreadIndexOf(UInt_64 px)
		{
			return (UInt_32)((px * 0x000300050007000Bull) >> 48) & 63;
		}

		// The same position of a pixel word: its bytes are spread first, in the
		// lane order R, B, G, A, which the multiplier's lanes follow.
		inline UInt_32 IndexOf(UInt_32 px)
		{
			UInt_64 spread = (px & 0x00FF00FFu) | (UInt_64)(px & 0xFF00FF00u) << 24;
			return (UInt_32)((spread * 0x000300070005000Bull) >> 48) & 63;
		}

		// What DIFF and LUMA add to the spread pixel: by tag byte the change of
		// DIFF, or LUMA's green change with red's and blue's part of it (minus
		// the bias 8); by a LUMA second byte its red and blue parts. Other bytes
		// add nothing.
		struct ChangeTables
		{
			UInt_64 byTag[256];
			UInt_64 bySecond[256];
		};

		constexpr ChangeTables MakeChangeTables()
		{
			ChangeTables tables{};
			for (UInt_32 op = 0; op < 256; ++op)
			{
				if ((op & 0xC0) == QOI_OP_DIFF)
					tables.byTag[op] = Spread(((op >> 4) & 3) - 2, ((op >> 2) & 3) - 2, (op & 3) - 2, 0);
				else if ((op & 0xC0) == QOI_OP_LUMA)
				{
					UInt_32 vg = (op & 0x3F) - 32;
					tables.byTag[op] = Spread(vg - 8, vg, vg - 8, 0);
				}
				tables.bySecond[op] = Spread(op >> 4, 0, op & 0x0F, 0);
			}
			return tables;
		}

		constexpr ChangeTables changes = MakeChangeTables();

		// Writes the whole stream of `pixels` (of `channels` bytes each, 3 or 4)
		// into `out`, which holds the worst case; the bytes written.
		template<UInt_8 CHANNELS>
		UInt_64 EncodeOps(const Byte* pixels, UInt_64 count, Byte* out)
		{
			UInt_32 index[64] = {};
			UInt_32 prev = opaqueBlack;
			Byte* o = out;
			UInt_32 run = 0;
			const Byte* end = pixels + count * CHANNELS;
			// An RGB pixel is read as one word with the next pixel's red, which
			// the alpha then covers; the last has no next pixel to read.
			const Byte* lastWide = CHANNELS == 4 ? end : end - CHANNELS;
			for (const Byte* p = pixels; p < end; p += CHANNELS)
			{
				UInt_32 px;
				if constexpr (CHANNELS == 4)
					px = Load32(p);
				else if (p < lastWide)
					px = Load32(p) | opaqueBlack;
				else
					px = p[0] | (UInt_32)p[1] << 8 | (UInt_32)p[2] << 16 | opaqueBlack;
				if (px == prev)
				{
					++run;
					if (run == longestRun || p + CHANNELS == end)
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
				if (index[h] == px)
					*o++ = (Byte)(QOI_OP_INDEX | h);
				else
				{
					index[h] = px;
					if ((px ^ prev) >> 24 == 0)
					{
						// The differences wrap in 8 bits; biased by the bottom of
						// their range they are in range exactly when they are
						// small unsigned values, so one compare tests all three.
						UInt_32 dr = (Byte)(px - prev + 2);
						UInt_32 dg = (Byte)((px >> 8) - (prev >> 8) + 2);
						UInt_32 db = (Byte)((px >> 16) - (prev >> 16) + 2);
						UInt_32 lg = (Byte)(dg + 30); // vg + 32
						UInt_32 lr = (Byte)(dr - dg + 8); // vr - vg + 8
						UInt_32 lb = (Byte)(db - dg + 8); // vb - vg + 8
						// Every change DIFF writes LUMA could write too. Between
						// the two the pixels decide at random, so both are made and
						// the shorter kept without a jump: two bytes are stored (the
						// worst-case room allows a pixel five), and the cursor passes
						// the second only for LUMA.
						if (lg < 64 && (lr | lb) < 16)
						{
							UInt_32 isDiff = (dr | dg | db) < 4;
							UInt_32 diff = QOI_OP_DIFF | dr << 4 | dg << 2 | db;
							UInt_32 luma = (QOI_OP_LUMA | lg) | (lr << 4 | lb) << 8;
							UInt_32 both = luma ^ ((luma ^ diff) & (0 - isDiff));
							o[0] = (Byte)both;
							o[1] = (Byte)(both >> 8);
							o += 2 - isDiff;
						}
						else
						{
							Store32(o, px << 8 | QOI_OP_RGB);
							o += 4;
						}
					}
					else
					{
						o[0] = QOI_OP_RGBA;
						Store32(o + 1, px);
						o += 5;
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
			// Entries are kept spread; an INDEX operation takes one as it is.
			UInt_64 index[64] = {};
			UInt_64 px = Spread(0, 0, 0, 255);
			const Byte* p = ops;
			Byte* o = out;
			Byte* end = out + count * 4;
			while (o < end)
			{
				if (p >= opsEnd)
				{
					// Out of operations: the last pixel fills the rest.
					UInt_32 word = Gather(px);
					for (; o < end; o += 4)
						Store32(o, word);
					break;
				}
				UInt_32 op = *p;
				if ((Byte)(op - QOI_OP_DIFF) < QOI_OP_RUN - QOI_OP_DIFF)
				{
					// DIFF or LUMA, most operations of a photograph, in no order a
					// jump could foretell: both are one addition, and LUMA's second
					// byte (read either way; the end marker stands behind the last
					// operation) counts only under its tag.
					UInt_64 isLuma = op >> 7;
					px = (px + changes.byTag[op] + (changes.bySecond[p[1]] & (0 - isLuma))) & laneMask;
					p += 1 + isLuma;
				}
				else if (op < QOI_OP_DIFF)
				{
					px = index[op];
					++p;
				}
				else if (op == QOI_OP_RGB)
				{
					px = Spread(p[1], p[2], p[3], 0) | (px & alphaLane);
					p += 4;
				}
				else if (op == QOI_OP_RGBA)
				{
					px = Spread(p[1], p[2], p[3], p[4]);
					p += 5;
				}
				else
				{
					// A run: this pixel and (op & 0x3F) more, never past the image.
					++p;
					UInt_32 word = Gather(px);
					UInt_64 repeat = (UInt_64)(op & 0x3F) + 1;
					UInt_64 room = (UInt_64)(end - o) / 4;
					repeat = repeat < room ? repeat : room;
					for (UInt_64 i = 0; i < repeat; ++i, o += 4)
						Store32(o, word);
					index[SpreadIndexOf(px)] = px;
					continue;
				}
				index[SpreadIndexOf(px)] = px;
				Store32(o, Gather(px));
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
			NQS_RAISE(ERR, codeRefused, "Image without pixels cannot be encoded.");
			return false;
		}
		if (res.x > 0xFFFFFFFF || res.y > 0xFFFFFFFF || res.x * res.y > qoiMaxPixels)
		{
			NQS_RAISE(ERR, codeRefused, "Image of " + Str_8::FromNum(res.x) + " x " + Str_8::FromNum(res.y) +
				" pixels is above the QOI limit.");
			return false;
		}
		Img scratch;
		const Img* img = EncodableForm(in, scratch);
		if (!img->IsValid() || img->GetByteDepth() != 1 || (img->GetChannels() != 3 && img->GetChannels() != 4))
		{
			NQS_RAISE(ERR, codeRefused, "Image of " + Str_8::FromNum(in->GetByteDepth()) + "-byte samples and " +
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
			NQS_RAISE(ERR, codeRefused, "Given data is not in the qoif format.");
			return false;
		}
		if (in.Remaining() < headerSize + sizeof(endMarker))
		{
			NQS_RAISE(ERR, codeRefused, "Given data is shorter than the QOI header and end marker.");
			return false;
		}
		in.SetOffset(in.GetOffset() + 4);
		UInt_64 width = in.Read<UInt_32>();
		UInt_64 height = in.Read<UInt_32>();
		in.Read<Byte>();
		in.Read<Byte>();
		if (!width || !height || width * height > qoiMaxPixels)
		{
			NQS_RAISE(ERR, codeRefused, "Resolution of " + Str_8::FromNum(width) + " x " + Str_8::FromNum(height) +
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
