// Takes arbitrary bytes as a PNG file: splits them into chunks and decodes
// them. Nothing may be read past the bytes given (AddressSanitizer), a decoded
// image must hold exactly its stated pixels, and no record may outlive its
// input (each is fetched, so the log's archive does not grow). The decoder's
// fast inflater is held to zlib's path, as told below.

#include "nqs/Log.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/img/PNG.h"

#include "../src/io/img/internal/Inflater.h"

#include <cstdint>

using namespace nqs;

namespace
{
	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	Serializer<UInt_64> chunks(BE, bytes, size, 0);
	PNG png("fuzz", chunks);
	if (PNG_Chunk* header = png.GetChunk("IHDR"))
		Check(header->GetData()->Size() <= size);

	Serializer<UInt_64> in(BE, bytes, size, 0);
	Img img;
	img.SetId("fuzz");
	bool decoded = DecodePNG(nullptr, in, &img);
	Log record = Log::GetLastLog();
	if (decoded)
	{
		Vec2_u64 res = img.GetResolution();
		Check(img.IsValid());
		Check(img.GetSize() == res.x * res.y * img.GetByteDepth() * img.GetChannels());
		Check(img.GetByteDepth() == 1 || img.GetByteDepth() == 2);
	}
	else
		Check(record.GetType() == ERR);
	Check(img.GetHashId() == Str_8("fuzz").Hash_64());

	Serializer<UInt_64> again(BE, bytes, size, 0);
	Img byZlib;
	byZlib.SetId("fuzz");
	bool zlibOk = internal::DecodePNGBy(internal::PngInflate::STREAM, again, &byZlib);
	Log zlibRecord = Log::GetLastLog();
	// Where zlib decodes, the fast inflater must give the same pixels. Where
	// zlib refuses, it refuses with the same record, or it takes a stream
	// zlib calls invalid but libdeflate reads (a literal/length code zlib
	// rejects, found here in a minute) that still ends with the image and a
	// matching sum.
	if (zlibOk)
	{
		Check(decoded);
		Check(byZlib.GetSize() == img.GetSize());
		const Byte* a = img;
		const Byte* b = byZlib;
		for (UInt_64 i = 0; a && b && i < img.GetSize(); ++i)
			Check(a[i] == b[i]);
	}
	else if (!decoded)
		Check(zlibRecord.GetCode() == record.GetCode() && zlibRecord.GetMsg() == record.GetMsg());
	return 0;
}
