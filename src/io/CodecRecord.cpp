#include "nqs/internal/CodecRecord.h"

#include "nqs/Raise.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/mdl/Mdl.h"

namespace nqs::internal
{
	template<typename Self, typename Resource>
	bool CodecRecord<Self, Resource>::Encode(Serializer<UInt_64>& out, const Resource* in) const
	{
		if (!encodeCb)
		{
			NQS_RAISE(ERR, CODEC_REGISTRY_CODE, "Encoding is not supported for the " + id + " format.");
			return false;
		}
		return encodeCb(static_cast<const Self*>(this), out, in);
	}

	template<typename Self, typename Resource>
	bool CodecRecord<Self, Resource>::Decode(Serializer<UInt_64>& in, Resource* out) const
	{
		if (!decodeCb)
		{
			NQS_RAISE(ERR, CODEC_REGISTRY_CODE, "Decoding is not supported for the " + id + " format.");
			return false;
		}
		return decodeCb(static_cast<const Self*>(this), in, out);
	}

	ExportFile::ExportFile(Str_8 path)
		: path(std::move(path)), given(nullptr), tried(false)
	{
	}

	ExportFile::ExportFile(File& file)
		: given(&file), tried(false)
	{
	}

	File* ExportFile::Open()
	{
		File* file = given ? given : &owned;
		if (!tried)
		{
			tried = true;
			if (given)
				given->SeekBeginning();
			else
				owned = File(path, WRITE, CREATE_PERSISTENT);
		}
		return file->IsValid() ? file : nullptr;
	}

	bool ExportFile::Finish(UInt_64 size)
	{
		File* file = given ? given : &owned;
		if (!tried || !file->IsValid())
			return false;
		file->TruncateHere();
		return file->Size() == size;
	}

	namespace
	{
		Refusal CodecNotFound(const Str_8& ext)
		{
			return Refusal(CODEC_REGISTRY_CODE, "Codec not found for file extension, \"" + ext + "\".");
		}
	}

	template<typename Codec, typename Resource>
	Array<Codec> CodecRegistry<Codec, Resource>::codecs;

	template<typename Codec, typename Resource>
	Refusal CodecRegistry<Codec, Resource>::LoadFrom(const Str_8& filePath, Resource* out)
	{
		out->SetId(BaseFile::ParseName_8(filePath));
		File file(filePath, READ, OPEN);
		Str_8 ext = file.GetExtension();
		const Codec* codec = GetCodec(ext);
		if (!codec)
			return CodecNotFound(ext);
		if (file.IsValid() && codec->GetLoadFileCb())
		{
			if (codec->GetLoadFileCb()(codec, file, out))
				return {};
			file.SeekBeginning();
		}
		// A file that did not open has said so; asking it for its size would only add a second record.
		Serializer<UInt_64> in = file.ReadSerializer_64(codec->GetEndianness(), file.IsValid() ? file.Size() : 0);
		file.Release();
		// A rejected file has raised its own record and leaves the resource as the decoder left it.
		codec->Decode(in, out);
		return {};
	}

	template<typename Codec, typename Resource>
	Refusal CodecRegistry<Codec, Resource>::ExportTo(const Str_8& filePath, const Resource* in)
	{
		Str_8 ext = BaseFile::ParseExt_8(filePath);
		const Codec* codec = GetCodec(ext);
		if (!codec)
			return CodecNotFound(ext);
		ExportFile out(filePath);
		return ExportWith(codec, out, in);
	}

	template<typename Codec, typename Resource>
	Refusal CodecRegistry<Codec, Resource>::ExportTo(File& file, const Str_8& ext, const Resource* in)
	{
		const Codec* codec = GetCodec(ext);
		if (!codec)
			return CodecNotFound(ext);
		// The file layer would refuse each write without a word.
		if (!file.IsValid() || file.IsMapped())
			return Refusal(CODEC_REGISTRY_CODE, "Cannot export into a file that is not open or has a mapped view.");
		ExportFile out(file);
		return ExportWith(codec, out, in);
	}

	template<typename Codec, typename Resource>
	Refusal CodecRegistry<Codec, Resource>::ExportWith(const Codec* codec, ExportFile& out, const Resource* in)
	{
		if (codec->GetExportFileCb())
			return codec->GetExportFileCb()(codec, out, in) ? Refusal() : Refusal::Unrecorded();
		// The whole encoding is made before the file is touched, so a refused
		// resource leaves any file at the path as it was.
		Serializer<UInt_64> data(codec->GetEndianness());
		if (!codec->Encode(data, in))
			return Refusal::Unrecorded();
		File* file = out.Open();
		if (!file)
			return Refusal::Unrecorded();
		file->WriteSerializer_64(data);
		// The file layer has raised its record when it took fewer bytes.
		return out.Finish(data.Size()) ? Refusal() : Refusal::Unrecorded();
	}

	template class CodecRecord<AudioCodec, Audio>;
	template class CodecRecord<ImgCodec, Img>;
	template class CodecRecord<MdlCodec, Mdl>;
	template class CodecRegistry<AudioCodec, Audio>;
	template class CodecRegistry<ImgCodec, Img>;
	template class CodecRegistry<MdlCodec, Mdl>;
}
