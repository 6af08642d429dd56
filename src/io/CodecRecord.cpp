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
		: path(std::move(path)), tried(false)
	{
	}

	File* ExportFile::Open()
	{
		if (!tried)
		{
			tried = true;
			file = File(path, WRITE, CREATE_PERSISTENT);
		}
		return file.IsValid() ? &file : nullptr;
	}

	bool ExportFile::Finish(UInt_64 size)
	{
		if (!file.IsValid())
			return false;
		file.TruncateHere();
		return file.Size() == size;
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
