#pragma once

#include "nqs/Array.h"
#include "nqs/Endianness.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/internal/Refusal.h"
#include "nqs/io/File.h"

#include <utility>

namespace nqs::internal
{
	/// The code of every record the registry and the codec records raise: none
	/// of their failures is numbered, each is told by its message.
	constexpr UInt_64 CODEC_REGISTRY_CODE = 0;

	/// Where an export is written: either the file at a path, opened for
	/// writing (created when missing) only when the encoder asks for it, so
	/// that a resource the format refuses leaves no file behind, and released
	/// with the target; or a file the caller opened and keeps, which is
	/// written from its start and never opened again by name, so that whatever
	/// now lies at its path (a link planted since, say) plays no part. Export
	/// routes never open a file themselves: how and where the file is opened
	/// is decided here alone.
	class ExportFile
	{
	private:
		Str_8 path;
		File owned;
		// The caller's file, or null to open `path` into `owned`.
		File* given;
		bool tried;

	public:
		explicit ExportFile(Str_8 path);

		/// Into `file`, open for writing without a view; it must outlive the target.
		explicit ExportFile(File& file);

		ExportFile(const ExportFile&) = delete;
		ExportFile& operator=(const ExportFile&) = delete;

		/// The file, at its start; null when it cannot be opened, which the
		/// file layer has raised. Later calls give the same file, or null again.
		File* Open();

		/// Ends the file at its position, so that a longer file written before
		/// keeps no old tail; true when the file then holds exactly `size` bytes.
		bool Finish(UInt_64 size);
	};

	/// What every media codec holds: a display name, the extension (without the
	/// dot) with its `Str_8::Hash_64` as the registry key, the byte order of its
	/// files, an optional encoder and decoder of `Resource` over a serializer,
	/// and optional routes straight between a file and a resource. `Self` is
	/// the public codec class, so the callbacks receive the codec they were
	/// registered with. A moved-from record has moved-from texts, hash 0, `LE`
	/// and no callbacks.
	///
	/// `Encode` and `Decode` are defined in one library source file and
	/// instantiated there for each codec, so the record they raise names that
	/// file rather than a header.
	template<typename Self, typename Resource>
	class CodecRecord
	{
	public:
		using EncodeCb = bool (*)(const Self* codec, Serializer<UInt_64>& out, const Resource* in);
		using DecodeCb = bool (*)(const Self* codec, Serializer<UInt_64>& in, Resource* out);

		/// Loads the open file `in`, at its start, into `out`. False when it
		/// leaves the file to the decoder, untouched and without a record; true
		/// when it has loaded the file or raised the record of its refusal.
		using LoadFileCb = bool (*)(const Self* codec, File& in, Resource* out);

		/// Writes `in` into `out`, opening it only once the format has
		/// accepted `in`; false (with a record raised) when it cannot.
		using ExportFileCb = bool (*)(const Self* codec, ExportFile& out, const Resource* in);

	private:
		Str_8 id;
		UInt_64 hashExt;
		Str_8 ext;
		Endianness endianness;
		EncodeCb encodeCb;
		DecodeCb decodeCb;
		LoadFileCb loadFileCb;
		ExportFileCb exportFileCb;

	public:
		CodecRecord()
			: hashExt(0), endianness(LE), encodeCb(nullptr), decodeCb(nullptr), loadFileCb(nullptr),
			  exportFileCb(nullptr)
		{
		}

		CodecRecord(Str_8 id, Str_8 ext, Endianness end, EncodeCb encodeCb, DecodeCb decodeCb,
			LoadFileCb loadFileCb = nullptr, ExportFileCb exportFileCb = nullptr)
			: id(std::move(id)), hashExt(Str_8::Hash_64(ext)), ext(std::move(ext)), endianness(end),
			  encodeCb(encodeCb), decodeCb(decodeCb), loadFileCb(loadFileCb), exportFileCb(exportFileCb)
		{
		}

		CodecRecord(CodecRecord&& codec) noexcept
			: id(std::move(codec.id)), hashExt(codec.hashExt), ext(std::move(codec.ext)),
			  endianness(codec.endianness), encodeCb(codec.encodeCb), decodeCb(codec.decodeCb),
			  loadFileCb(codec.loadFileCb), exportFileCb(codec.exportFileCb)
		{
			codec.Forget();
		}

		CodecRecord& operator=(CodecRecord&& codec) noexcept
		{
			// Moving into itself would otherwise end by forgetting what it just took.
			if (this == &codec)
				return *this;
			id = std::move(codec.id);
			hashExt = codec.hashExt;
			ext = std::move(codec.ext);
			endianness = codec.endianness;
			encodeCb = codec.encodeCb;
			decodeCb = codec.decodeCb;
			loadFileCb = codec.loadFileCb;
			exportFileCb = codec.exportFileCb;
			codec.Forget();
			return *this;
		}

		CodecRecord(const CodecRecord& codec) = default;
		CodecRecord& operator=(const CodecRecord& codec) = default;

		Str_8 GetId() const
		{
			return id;
		}

		UInt_64 GetHashExt() const
		{
			return hashExt;
		}

		Str_8 GetExt() const
		{
			return ext;
		}

		Endianness GetEndianness() const
		{
			return endianness;
		}

		LoadFileCb GetLoadFileCb() const
		{
			return loadFileCb;
		}

		ExportFileCb GetExportFileCb() const
		{
			return exportFileCb;
		}

		bool Encode(Serializer<UInt_64>& out, const Resource* in) const;
		bool Decode(Serializer<UInt_64>& in, Resource* out) const;

	protected:
		// Only the codecs that have always shown their callbacks forward these.
		EncodeCb GetEncodeCb() const
		{
			return encodeCb;
		}

		DecodeCb GetDecodeCb() const
		{
			return decodeCb;
		}

	private:
		// The texts are left to their own moves; the rest returns to the default state.
		void Forget()
		{
			hashExt = 0;
			endianness = LE;
			encodeCb = nullptr;
			decodeCb = nullptr;
			loadFileCb = nullptr;
			exportFileCb = nullptr;
		}
	};

	/// The registry of one resource's codecs, a base of the resource class
	/// (`Audio`, `Img`, `Mdl`), which so has these static members: an array
	/// filled in registration order (by `Initialize`, before other threads use
	/// the resource, and only read afterwards) and searched by the
	/// `Str_8::Hash_64` of an extension, compared exactly, letter case included.
	/// `Codec` derives from `CodecRecord<Codec, Resource>`.
	template<typename Codec, typename Resource>
	class CodecRegistry
	{
	private:
		static Array<Codec> codecs;

	public:
		/// True when a codec has the extension, given as its hash or as text without the dot.
		static bool HasCodec(UInt_64 hashExt)
		{
			return GetCodec(hashExt);
		}

		static bool HasCodec(const Str_8& ext)
		{
			return GetCodec(Str_8::Hash_64(ext));
		}

		/// Appends `codec`; false, and nothing changes (no record), when its
		/// extension is registered already.
		static bool AddCodec(Codec codec)
		{
			if (HasCodec(codec.GetHashExt()))
				return false;
			codecs.Push(std::move(codec));
			return true;
		}

		/// The codec registered first for the extension, or null. The pointer is
		/// invalid after the next `AddCodec`.
		static const Codec* GetCodec(UInt_64 hashExt)
		{
			for (UInt_64 i = 0; i < codecs.Size(); ++i)
				if (codecs[i].GetHashExt() == hashExt)
					return &codecs[i];
			return nullptr;
		}

		static const Codec* GetCodec(const Str_8& ext)
		{
			return GetCodec(Str_8::Hash_64(ext));
		}

	protected:
		/// Opens the file at `filePath` and loads it into `out`, named after the
		/// file, through the codec of its extension: by the codec's load route
		/// when it has one and takes the file, otherwise by its decoder over the
		/// whole file, read in the codec's byte order. Refused, for the resource
		/// to raise, only when no codec has the extension; the file layer and the
		/// codec raise their own records.
		static Refusal LoadFrom(const Str_8& filePath, Resource* out);

		/// Writes `in` into the file at `filePath` through the codec of the
		/// path's extension: by the codec's export route when it has one,
		/// otherwise by its encoder into a serializer of the codec's byte order,
		/// written once the encoding is done. Refused with a record when no
		/// codec has the extension, without one when the codec refused (and
		/// raised) or the file could not be opened or wholly written.
		static Refusal ExportTo(const Str_8& filePath, const Resource* in);

		/// As `ExportTo` a path, into the open file `file` through the codec of
		/// `ext` (without the dot): the file is written from its start and ends
		/// at the encoded bytes; it stays open, and its path is never used.
		/// Refused with a record, before anything is encoded, when no codec has
		/// the extension or when `file` is not open or has a mapped view, through
		/// which nothing can be written.
		static Refusal ExportTo(File& file, const Str_8& ext, const Resource* in);

	private:
		// The route of `codec` into `out`, by its export route or its encoder.
		static Refusal ExportWith(const Codec* codec, internal::ExportFile& out, const Resource* in);
	};
}
