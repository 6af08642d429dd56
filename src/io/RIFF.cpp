#include "nqs/io/RIFF.h"

#include "nqs/Raise.h"
#include "nqs/io/File.h"
#include "internal/RIFFWalk.h"

namespace nqs
{
	using internal::RIFFEnd;
	using internal::RIFFSpan;

	namespace
	{
		// The code of every record the container reader raises: none of its
		// refusals is numbered, each is told by its message.
		constexpr UInt_64 RIFF_CODE = 0;

		const Char_8* const TRUNCATED_MSG = "RIFF chunk runs past the end of the data.";
	}

	RIFF::RIFF() = default;

	RIFF::RIFF(const Str_8& filePath)
	{
		File file(filePath, READ, OPEN);
		Serializer<UInt_64> data = file.ReadSerializer_64(LE, file.IsValid() ? file.Size() : 0);
		file.Release();
		bool whole;
		if (!Parse(data, whole))
			NQS_RAISE(ERR, RIFF_CODE, "File at file path, \"" + filePath + "\", is not a valid RIFF file.");
		else if (!whole)
			NQS_RAISE(ERR, RIFF_CODE, TRUNCATED_MSG);
	}

	RIFF::RIFF(Serializer<UInt_64>& data)
	{
		bool whole;
		if (!Parse(data, whole))
			NQS_RAISE(ERR, RIFF_CODE, "Data is not in RIFF format.");
		else if (!whole)
			NQS_RAISE(ERR, RIFF_CODE, TRUNCATED_MSG);
	}

	RIFF::RIFF(const RIFF& riff) = default;

	bool RIFF::Parse(Serializer<UInt_64>& data, bool& whole)
	{
		const Byte* bytes = (const Byte*)data + data.GetOffset();
		internal::RIFFBytes source(bytes, data.Remaining());
		Endianness order = data.GetEndianness();
		Byte form[4];

		// The chunks are counted first so that the list is allocated once: a
		// container of many small chunks costs time linear in its size.
		UInt_64 count = 0;
		RIFFEnd end = internal::WalkRIFF(source, order, form, [&count](const RIFFSpan&) {
			++count;
			return true;
		});
		whole = end == RIFFEnd::WHOLE;
		if (end == RIFFEnd::NOT_RIFF)
			return false;

		type = Str_8((const Char_8*)form, 4);
		chunks.Resize(count);
		UInt_64 i = 0;
		internal::WalkRIFF(source, order, form, [this, bytes, &i](const RIFFSpan& span) {
			chunks[i++] = RIFF_Chunk(Str_8((const Char_8*)span.id, 4), Serializer<UInt_64>(LE, bytes + span.at, span.size, 0));
			return true;
		});
		// A container, whole or not, is read to the end of the data.
		data.SetOffset(data.GetOffset() + source.Size());
		return true;
	}

	RIFF::operator const RIFF_Chunk*() const
	{
		return chunks;
	}

	Str_8 RIFF::GetType() const
	{
		return type;
	}

	bool RIFF::HasChunk(UInt_64 hashId) const
	{
		for (UInt_64 i = 0; i < chunks.Size(); ++i)
			if (chunks[i].GetHashId() == hashId)
				return true;
		return false;
	}

	bool RIFF::HasChunk(const Str_8& id) const
	{
		return HasChunk(Str_8::Hash_64(id));
	}

	// Among duplicate ids the first chunk wins; no match gives a default chunk, whose IsValid is
	// false.
	RIFF_Chunk RIFF::GetChunk(UInt_64 hashId) const
	{
		for (UInt_64 i = 0; i < chunks.Size(); ++i)
			if (chunks[i].GetHashId() == hashId)
				return chunks[i];
		return RIFF_Chunk();
	}

	RIFF_Chunk RIFF::GetChunk(const Str_8& id) const
	{
		return GetChunk(Str_8::Hash_64(id));
	}
}
