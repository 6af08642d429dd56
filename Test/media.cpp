// nqs-media: shows what the library sees in media files and converts them
// through its codecs.
//
//   nqs-media info FILE...
//   nqs-media convert [OPTION...] IN OUT
//
// Exit status 0 on success, 1 when a file cannot be read, converted or
// written, 2 on misuse. Failures are printed on standard error in the log's
// text form.

#include "nqs/DataType.h"
#include "nqs/Log.h"
#include "nqs/NQS.h"
#include "nqs/Raise.h"
#include "nqs/Str.h"
#include "nqs/Vec2.h"
#include "nqs/Version.h"
#include "nqs/io/BaseFile.h"
#include "nqs/io/File.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/img/QOI.h"
#include "nqs/io/mdl/Mdl.h"
#include "nqs/json/Json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/random.h>
#include <unistd.h>

using namespace nqs;

namespace
{
	constexpr int FAILURE = 1;
	constexpr int MISUSE = 2;

	const char USAGE[] =
		"Usage: nqs-media info [--forgiving] FILE...\n"
		"       nqs-media convert [OPTION...] IN OUT\n"
		"       nqs-media --help | --version\n"
		"\n"
		"info     what the library reads in each file: audio (wav, nqa), images\n"
		"         (png, qoi), models (nqm) and JSON documents (json)\n"
		"         JSON is read as standard JSON (RFC 8259), and a faulty text is\n"
		"         refused with its line and column; --forgiving reads it with the\n"
		"         library's forgiving reader instead, which takes what it can\n"
		"convert  loads IN and saves OUT through the codec of OUT's extension:\n"
		"         wav or nqa to wav or nqa, png or qoi to png or qoi, nqm to nqm\n"
		"\n"
		"Audio options:\n"
		"  --channels N   1, 2, 6 (5.1) or 8 (7.1) channels\n"
		"  --type T       sample type: SINT_8, SINT_16, SINT_32, SINT_64 or FLOAT\n"
		"Image options:\n"
		"  --rgba, --rgb, --grey   channel layout\n"
		"  --depth N      bits per sample: 8, 16, 24 or 32\n"
		"  --resize WxH   nearest-neighbour resize\n"
		"\n"
		"Exit status: 0 on success, 1 on failure, 2 on misuse.\n";

	// Whether an error was raised since the current step began: loads and
	// conversions tell of their failures only through the log.
	bool failed = false;

	void ShowRecord(const Log& log)
	{
		if (log.GetType() == ERR)
			failed = true;
		Str_8 text = log.ToStr() + "\n";
		std::fwrite(text, 1, text.Size(), stderr);
	}

	void Print(const Str_8& line)
	{
		std::fwrite(line, 1, line.Size(), stdout);
		std::fputc('\n', stdout);
	}

	int Misuse(const Str_8& why)
	{
		std::fprintf(stderr, "nqs-media: %s\nTry 'nqs-media --help'.\n", (const Char_8*)why);
		return MISUSE;
	}

	Str_8 Decimal(double value)
	{
		char text[32];
		std::snprintf(text, sizeof text, "%.6g", value);
		return text;
	}

	struct SampleType
	{
		const char* name;
		DataType type;
		bool convertible; // one of the five types the library converts between
	};

	constexpr SampleType SAMPLE_TYPES[] = {
		{"LDOUBLE", LDOUBLE, false}, {"DOUBLE", DOUBLE, false}, {"SINT_64", SINT_64, true},
		{"UINT_64", UINT_64, false}, {"FLOAT", FLOAT, true}, {"SINT_32", SINT_32, true},
		{"UINT_32", UINT_32, false}, {"SINT_24", SINT_24, false}, {"UINT_24", UINT_24, false},
		{"SINT_16", SINT_16, true}, {"UINT_16", UINT_16, false}, {"SINT_8", SINT_8, true},
		{"UINT_8", UINT_8, false},
	};

	const SampleType* FindType(DataType type)
	{
		for (const SampleType& t : SAMPLE_TYPES)
			if (t.type == type)
				return &t;
		return nullptr;
	}

	// A type that `--type` may name: one the library converts to.
	const SampleType* ParseType(const Str_8& name)
	{
		for (const SampleType& t : SAMPLE_TYPES)
			if (t.convertible && name == t.name)
				return &t;
		return nullptr;
	}

	// A whole number from 1 to `max`, or 0.
	UInt_64 ParseCount(const Str_8& text, UInt_64 max)
	{
		UInt_64 value = 0;
		for (UInt_64 i = 0; i < text.Size(); ++i)
		{
			if (text[i] < '0' || text[i] > '9' || value > max)
				return 0;
			value = value * 10 + (UInt_64)(text[i] - '0');
		}
		return value <= max ? value : 0;
	}

	enum class Kind
	{
		UNKNOWN,
		AUDIO,
		IMAGE,
		MODEL,
		JSON
	};

	Kind KindOf(const Str_8& path)
	{
		Str_8 ext = BaseFile::ParseExt_8(path);
		if (Audio::HasCodec(ext))
			return Kind::AUDIO;
		if (Img::HasCodec(ext))
			return Kind::IMAGE;
		if (Mdl::HasCodec(ext))
			return Kind::MODEL;
		if (ext == "json")
			return Kind::JSON;
		return Kind::UNKNOWN;
	}

	// The first line of a file's report: its path and the name of its format.
	template<typename R>
	void PrintFormat(const Str_8& path)
	{
		Print(path + ": " + R::GetCodec(BaseFile::ParseExt_8(path))->GetId());
	}

	bool InfoAudio(const Str_8& path)
	{
		Audio audio(path);
		if (failed || !audio.GetSize())
			return false;
		const SampleType* type = FindType(audio.GetDataType());
		PrintFormat<Audio>(path);
		Print("  sample rate: " + Str_8::FromNum(audio.GetSampleRate()) + " Hz");
		Print(Str_8("  type: ") + (type ? type->name : "unknown"));
		Print("  channels: " + Str_8::FromNum(audio.GetChannels()));
		Print("  frames: " + Str_8::FromNum(audio.GetFrameCount()));
		Print("  length: " + Decimal(audio.GetLength()) + " s");
		// The library reads the peak only in the types it converts between.
		Print("  peak: " + (type && type->convertible ? Decimal(audio.PeakAsFloat()) + " of full scale" : Str_8("not measured")));
		return true;
	}

	bool InfoImage(const Str_8& path)
	{
		static const char* const LAYOUTS[] = {"grey", "grey and alpha", "RGB", "RGBA"};
		Img img(path);
		if (failed || !img.IsValid())
			return false;
		Vec2_u64 res = img.GetResolution();
		PrintFormat<Img>(path);
		Print("  resolution: " + Str_8::FromNum(res.x) + " x " + Str_8::FromNum(res.y));
		Print("  channels: " + Str_8::FromNum(img.GetChannels()) + " (" + LAYOUTS[img.GetChannels() - 1] + ")");
		Print("  bit depth: " + Str_8::FromNum(img.GetBitDepth()));
		return true;
	}

	bool InfoModel(const Str_8& path)
	{
		Mdl mdl(path);
		if (failed)
			return false;
		PrintFormat<Mdl>(path);
		const Array<Mesh>& meshes = mdl.GetMeshes();
		Print("  meshes: " + Str_8::FromNum(meshes.Size()));
		for (UInt_64 i = 0; i < meshes.Size(); ++i)
			Print("    \"" + meshes[i].GetId() + "\": " + Str_8::FromNum(meshes[i].GetVertices().Size()) + " vertices, " +
				Str_8::FromNum(meshes[i].GetIndices().Size()) + " indices");
		Print("  bones: " + Str_8::FromNum(mdl.GetSkeleton().GetBoneCount()));
		const Array<Animation>& animations = mdl.GetAnimations();
		Print("  animations: " + Str_8::FromNum(animations.Size()));
		for (UInt_64 i = 0; i < animations.Size(); ++i)
			Print("    \"" + animations[i].GetId() + "\": " + Decimal(animations[i].GetDuration()) + " s");
		return true;
	}

	// What the parser made of the text: the root's kind and, for a container
	// or a string, its size.
	Str_8 Describe(const JsonBase* root)
	{
		if (!root)
			return "none";
		switch (root->GetType())
		{
			case OBJ: return "object of " + Str_8::FromNum(((const JsonObj*)root)->Size()) + " members";
			case ARRAY: return "array of " + Str_8::FromNum(((const JsonArray*)root)->Size()) + " elements";
			case STR: return "string of " + Str_8::FromNum(((Str_8)*(const JsonStr*)root).Size()) + " bytes";
			case BOOL: return "boolean";
			case NUM: return "number";
			case NULLOBJ: return "null";
		}
		return "unknown";
	}

	bool InfoJson(const Str_8& path, JsonSyntax syntax)
	{
		File file(path, READ, OPEN);
		Str_8 text = file.ReadStr_8(file.IsValid() ? file.Size() : 0);
		if (failed)
			return false;
		// A refused text raises its own record, with the line and column; this
		// one names the file it was in.
		Json json(text, 5, syntax);
		if (json.GetError())
		{
			NQS_RAISE(ERR, 0, "JSON file, \"" + path + "\", is not standard JSON; --forgiving reads what it can of it.");
			return false;
		}
		Print(path + ": JSON");
		Print("  root: " + Describe(json.GetValue()));
		return true;
	}

	bool NoCodec(const Str_8& path)
	{
		NQS_RAISE(ERR, 0, "Codec not found for file extension, \"" + BaseFile::ParseExt_8(path) + "\".");
		return false;
	}

	int Info(int count, char** files)
	{
		JsonSyntax syntax = JsonSyntax::STANDARD;
		int given = 0;
		for (int i = 0; i < count; ++i)
		{
			Str_8 arg(files[i]);
			if (arg == "--forgiving")
				syntax = JsonSyntax::FORGIVING;
			else if (arg.Size() > 2 && files[i][0] == '-' && files[i][1] == '-')
				return Misuse("unknown option " + arg);
			else
				++given;
		}
		if (!given)
			return Misuse("info needs at least one file");
		int status = 0;
		for (int i = 0; i < count; ++i)
		{
			Str_8 path(files[i]);
			if (path == "--forgiving")
				continue;
			failed = false;
			bool shown = false;
			switch (KindOf(path))
			{
				case Kind::AUDIO: shown = InfoAudio(path); break;
				case Kind::IMAGE: shown = InfoImage(path); break;
				case Kind::MODEL: shown = InfoModel(path); break;
				case Kind::JSON: shown = InfoJson(path, syntax); break;
				case Kind::UNKNOWN: shown = NoCodec(path); break;
			}
			if (!shown)
				status = FAILURE;
		}
		return status;
	}

	struct Options
	{
		UInt_8 channels = 0;
		const SampleType* type = nullptr;
		UInt_8 layout = 0;
		UInt_8 depth = 0;
		Vec2_u64 size;

		bool ForAudio() const { return channels || type; }
		bool ForImage() const { return layout || depth || size.x; }
	};

	// Creates a new, empty file beside `out`, exclusively, under a name no
	// one can foresee and without following a link, so that nothing placed
	// there beforehand can take the write; the codec then writes through this
	// very file and never opens it by name. It keeps OUT's extension and gets
	// the permissions any new document gets. Returns its path, or an empty
	// text with `file` unopened.
	Str_8 CreateBeside(const Str_8& out, File& file)
	{
		UInt_64 nonce = 0;
		if (getrandom(&nonce, sizeof nonce, 0) != (ssize_t)sizeof nonce)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to draw a file name with error #", errno));
			return "";
		}
		char hex[17];
		std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)nonce);
		Str_8 name = BaseFile::ParseFullName_8(out);
		UInt_64 dirSize = out.Size() - name.Size();
		Str_8 dir = dirSize ? out.Sub(0, dirSize) : Str_8("");
		Str_8 temp = dir + "." + name + "." + hex + "." + BaseFile::ParseExt_8(out);
		file = File(temp, WRITE, CREATE_SHARED, false);
		return file.IsValid() ? temp : Str_8("");
	}

	// OUT is replaced only once the new file is whole: the codec writes the
	// file made beside it, which is then renamed over OUT in one step.
	template<typename R>
	bool Save(const R& resource, const Str_8& out)
	{
		File file;
		Str_8 temp = CreateBeside(out, file);
		if (!temp.Size())
			return false;
		bool saved = resource.Export(file, BaseFile::ParseExt_8(out)) && !failed;
		file.Release();
		if (saved)
		{
			File::Rename_8(temp, BaseFile::ParseFullName_8(out));
			saved = !failed;
		}
		if (!saved)
			unlink(temp);
		return saved;
	}

	bool ConvertAudio(const Str_8& in, const Str_8& out, const Options& options)
	{
		Audio audio(in);
		if (failed || !audio.GetSize())
			return false;
		if (options.type)
			audio.ToDataType(options.type->type);
		if (options.channels)
			audio.ToChannels(options.channels);
		return !failed && Save(audio, out);
	}

	bool ConvertImage(const Str_8& in, const Str_8& out, const Options& options)
	{
		Img img(in);
		if (failed || !img.IsValid())
			return false;
		switch (options.layout)
		{
			case 1: img.ToMono(); break;
			case 3: img.ToRGB(); break;
			case 4: img.ToRGBA(); break;
		}
		switch (options.depth)
		{
			case 8: img.To8(); break;
			case 16: img.To16(); break;
			case 24: img.To24(); break;
			case 32: img.To32(); break;
		}
		if (options.size.x)
			img.Resize(Resampling::NEAREST_NEIGHBOR, options.size);
		return !failed && Save(img, out);
	}

	bool ConvertModel(const Str_8& in, const Str_8& out)
	{
		Mdl mdl(in);
		return !failed && Save(mdl, out);
	}

	// WIDTHxHEIGHT, neither 0, within what a QOI file, the larger of the two
	// image formats written, can hold; a PNG encoder refuses an image above
	// its own, smaller limit with a record.
	bool ParseSize(const Str_8& text, Vec2_u64& size)
	{
		const char* x = std::strchr(text, 'x');
		if (!x)
			return false;
		UInt_64 split = (UInt_64)(x - (const char*)text);
		size.x = split ? ParseCount(text.Sub(0, split), qoiMaxPixels) : 0;
		size.y = ParseCount(text.Sub(split + 1), qoiMaxPixels);
		return size.x && size.y && size.x <= qoiMaxPixels / size.y;
	}

	// Reads the options into `options` and IN and OUT into `files`; a misuse
	// gives its message, anything else an empty text.
	Str_8 ParseConvert(int count, char** args, Options& options, Str_8 (&files)[2])
	{
		int found = 0;
		for (int i = 0; i < count; ++i)
		{
			Str_8 arg(args[i]);
			if (arg == "--rgba" || arg == "--rgb" || arg == "--grey")
			{
				if (options.layout)
					return "give only one of --rgba, --rgb and --grey";
				options.layout = arg == "--rgba" ? 4 : arg == "--rgb" ? 3 : 1;
				continue;
			}
			bool valued = arg == "--channels" || arg == "--type" || arg == "--depth" || arg == "--resize";
			if (valued && i + 1 == count)
				return arg + " needs a value";
			if (valued)
			{
				Str_8 value(args[++i]);
				if (arg == "--channels")
				{
					options.channels = (UInt_8)ParseCount(value, 8);
					if (options.channels != 1 && options.channels != 2 && options.channels != 6 && options.channels != 8)
						return "--channels takes 1, 2, 6 or 8";
				}
				else if (arg == "--type" && !(options.type = ParseType(value)))
					return "--type takes SINT_8, SINT_16, SINT_32, SINT_64 or FLOAT";
				else if (arg == "--depth")
				{
					options.depth = (UInt_8)ParseCount(value, 32);
					if (options.depth % 8 || !options.depth)
						return "--depth takes 8, 16, 24 or 32";
				}
				else if (arg == "--resize" && !ParseSize(value, options.size))
					return "--resize takes WIDTHxHEIGHT, both above 0 and at most " + Str_8::FromNum(qoiMaxPixels) +
						" pixels in all";
				continue;
			}
			if (arg.Size() > 1 && arg[0] == '-')
				return "unknown option " + arg;
			if (found == 2)
				return "convert takes one IN and one OUT";
			files[found++] = arg;
		}
		return found == 2 ? "" : "convert needs IN and OUT";
	}

	int Convert(int count, char** args)
	{
		Options options;
		Str_8 files[2];
		Str_8 misuse = ParseConvert(count, args, options, files);
		if (misuse.Size())
			return Misuse(misuse);
		Kind from = KindOf(files[0]);
		if (from == Kind::UNKNOWN || from == Kind::JSON)
			return Misuse("no codec converts " + files[0]);
		if (KindOf(files[1]) != from)
			return Misuse("OUT must be of the same kind as IN: audio to wav or nqa, images to png or qoi, models to nqm");
		if (options.ForAudio() && from != Kind::AUDIO)
			return Misuse("--channels and --type apply to audio only");
		if (options.ForImage() && from != Kind::IMAGE)
			return Misuse("--rgba, --rgb, --grey, --depth and --resize apply to images only");
		bool done = from == Kind::AUDIO ? ConvertAudio(files[0], files[1], options)
			: from == Kind::IMAGE       ? ConvertImage(files[0], files[1], options)
										: ConvertModel(files[0], files[1]);
		return done ? 0 : FAILURE;
	}

	int Run(int argc, char** argv)
	{
		if (argc < 2)
			return Misuse("missing command");
		Str_8 command(argv[1]);
		if (command == "--help")
		{
			std::fputs(USAGE, stdout);
			return 0;
		}
		if (command == "--version")
		{
			Version v = GetVersion();
			std::printf("nqs-media %u.%u.%u\n", v.major, v.minor, v.patch);
			return 0;
		}
		if (command == "info")
			return Info(argc - 2, argv + 2);
		if (command == "convert")
			return Convert(argc - 2, argv + 2);
		return Misuse("unknown command " + command);
	}
}

int main(int argc, char** argv)
{
	// Every record is shown on standard error as it is raised, so the tool
	// leaves no "Logs.txt" behind in the user's folder: it would only repeat
	// what was shown, and replace a file of that name the user may keep.
	Log::SetOutputCallback(nullptr);
	Log::SetRaisedCallback(ShowRecord);
	Log::EnableImmediateMode(true);
	Initialize("nqs-media", "Release", GetVersion());
	int status = Run(argc, argv);
	std::fflush(stdout);
	Uninitialize();
	return status;
}
