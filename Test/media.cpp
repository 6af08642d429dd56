// nqs-media: shows what the library sees in media files and converts them
// through its codecs.
//
//   nqs-media info FILE...
//   nqs-media convert [OPTION...] IN OUT
//
// Exit status 0 on success, 1 when a file cannot be read, converted or
// written, 2 on misuse. Failures are printed on standard error in the log's
// text form.

#include "nqs/Log.h"
#include "nqs/NQS.h"
#include "nqs/Str.h"
#include "nqs/Version.h"
#include "nqs/io/BaseFile.h"
#include "nqs/io/File.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/mdl/Mdl.h"
#include "nqs/json/Json.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace nqs;

namespace
{
	constexpr int FAILURE = 1;
	constexpr int MISUSE = 2;

	const char* const USAGE =
		"Usage: nqs-media info FILE...\n"
		"       nqs-media convert [OPTION...] IN OUT\n"
		"       nqs-media --help | --version\n"
		"\n"
		"info     what the library reads in each file: audio (wav, nqa), images\n"
		"         (png, qoi), models (nqm) and JSON documents (json)\n"
		"convert  loads IN and saves OUT in the format of OUT's extension:\n"
		"         audio to nqa, images to qoi, models to nqm\n"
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

	// Every error the library raises is shown on standard error at once, and
	// remembered, since a load reports its failure only through the log.
	bool failed = false;

	void ShowRecord(const Log& log)
	{
		if (log.GetType() != ERR && log.GetType() != WARN)
			return;
		if (log.GetType() == ERR)
			failed = true;
		Str_8 text = log.ToStr() + "\n";
		std::fwrite((const Char_8*)text, 1, text.Size(), stderr);
	}

	int Misuse(const std::string& why)
	{
		std::fprintf(stderr, "nqs-media: %s\nTry 'nqs-media --help'.\n", why.c_str());
		return MISUSE;
	}

	std::string Text(const Str_8& str)
	{
		return std::string((const Char_8*)str ? (const Char_8*)str : "", str.Size());
	}

	void Out(const std::string& line)
	{
		std::fwrite(line.data(), 1, line.size(), stdout);
		std::fputc('\n', stdout);
	}

	std::string Num(double value)
	{
		char buffer[64];
		std::snprintf(buffer, sizeof buffer, "%.6g", value);
		return buffer;
	}

	enum class Kind { UNKNOWN, AUDIO, IMAGE, MODEL, JSON };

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

	const char* TypeName(DataType type)
	{
		switch (type)
		{
			case DataType::LDOUBLE: return "LDOUBLE";
			case DataType::DOUBLE: return "DOUBLE";
			case DataType::SINT_64: return "SINT_64";
			case DataType::UINT_64: return "UINT_64";
			case DataType::FLOAT: return "FLOAT";
			case DataType::SINT_32: return "SINT_32";
			case DataType::UINT_32: return "UINT_32";
			case DataType::SINT_24: return "SINT_24";
			case DataType::UINT_24: return "UINT_24";
			case DataType::SINT_16: return "SINT_16";
			case DataType::UINT_16: return "UINT_16";
			case DataType::SINT_8: return "SINT_8";
			case DataType::UINT_8: return "UINT_8";
		}
		return "unknown";
	}

	// The sample types the library converts between.
	bool ParseType(const std::string& text, DataType* type)
	{
		static const struct { const char* name; DataType type; } types[] = {
			{"SINT_8", DataType::SINT_8}, {"SINT_16", DataType::SINT_16}, {"SINT_32", DataType::SINT_32},
			{"SINT_64", DataType::SINT_64}, {"FLOAT", DataType::FLOAT},
		};
		for (const auto& t : types)
			if (strcasecmp(text.c_str(), t.name) == 0)
			{
				*type = t.type;
				return true;
			}
		return false;
	}

	bool ParseCount(const std::string& text, UInt_64* value)
	{
		if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
			return false;
		*value = std::strtoull(text.c_str(), nullptr, 10);
		return *value != 0;
	}

	const char* LayoutName(UInt_8 channels)
	{
		switch (channels)
		{
			case 1: return "grey";
			case 2: return "grey and alpha";
			case 3: return "RGB";
			case 4: return "RGBA";
		}
		return "unknown";
	}

	void InfoAudio(const Str_8& path)
	{
		Audio audio(path);
		if (!audio.GetSize())
			return;
		const AudioCodec* codec = Audio::GetCodec(BaseFile::ParseExt_8(path));
		Out(Text(path) + ": " + Text(codec->GetId()));
		Out("  sample rate: " + std::to_string(audio.GetSampleRate()) + " Hz");
		Out("  type: " + std::string(TypeName(audio.GetDataType())));
		Out("  channels: " + std::to_string(audio.GetChannels()));
		Out("  frames: " + std::to_string(audio.GetFrameCount()));
		Out("  length: " + Num(audio.GetLength()) + " s");
		Out("  peak: " + Num(audio.PeakAsFloat()) + " of full scale");
	}

	void InfoImage(const Str_8& path)
	{
		Img img(path);
		if (!img.IsValid())
			return;
		const ImgCodec* codec = Img::GetCodec(BaseFile::ParseExt_8(path));
		Vec2_u64 res = img.GetResolution();
		Out(Text(path) + ": " + Text(codec->GetId()));
		Out("  resolution: " + std::to_string(res.x) + " x " + std::to_string(res.y));
		Out("  channels: " + std::to_string(img.GetChannels()) + " (" + LayoutName(img.GetChannels()) + ")");
		Out("  bit depth: " + std::to_string(img.GetBitDepth()));
	}

	void InfoModel(const Str_8& path)
	{
		Mdl mdl(path);
		const MdlCodec* codec = Mdl::GetCodec(BaseFile::ParseExt_8(path));
		if (failed)
			return;
		Out(Text(path) + ": " + Text(codec->GetId()));
		const Array<Mesh>& meshes = mdl.GetMeshes();
		Out("  meshes: " + std::to_string(meshes.Size()));
		for (UInt_64 i = 0; i < meshes.Size(); ++i)
			Out("    \"" + Text(meshes[i].GetId()) + "\": " + std::to_string(meshes[i].GetVertices().Size()) +
				" vertices, " + std::to_string(meshes[i].GetIndices().Size()) + " indices");
		Out("  bones: " + std::to_string(mdl.GetSkeleton().GetBoneCount()));
		const Array<Animation>& animations = mdl.GetAnimations();
		Out("  animations: " + std::to_string(animations.Size()));
		for (UInt_64 i = 0; i < animations.Size(); ++i)
			Out("    \"" + Text(animations[i].GetId()) + "\": " + Num(animations[i].GetDuration()) + " s");
	}

	void InfoJson(const Str_8& path)
	{
		File file(path, Mode::READ, Disposition::OPEN);
		if (!file.IsValid())
			return;
		Str_8 text = file.ReadStr_8(file.Size());
		file.Release();
		Json json(text, 5);
		const JsonBase* root = json.GetValue();
		Out(Text(path) + ": JSON");
		if (!root)
			Out("  root: none");
		else if (root->GetType() == JsonType::OBJ)
			Out("  root: object of " + std::to_string(((const JsonObj*)root)->Size()) + " members");
		else if (root->GetType() == JsonType::ARRAY)
			Out("  root: array of " + std::to_string(((const JsonArray*)root)->Size()) + " elements");
		else
			Out("  root: a single value");
	}

	int Info(const std::vector<std::string>& files)
	{
		if (files.empty())
			return Misuse("info needs at least one file");
		int status = 0;
		for (const std::string& name : files)
		{
			Str_8 path(name.c_str(), name.size());
			failed = false;
			switch (KindOf(path))
			{
				case Kind::AUDIO: InfoAudio(path); break;
				case Kind::IMAGE: InfoImage(path); break;
				case Kind::MODEL: InfoModel(path); break;
				case Kind::JSON: InfoJson(path); break;
				case Kind::UNKNOWN:
					std::fprintf(stderr, "nqs-media: %s: no codec reads files with this extension\n", name.c_str());
					failed = true;
					break;
			}
			if (failed)
				status = FAILURE;
		}
		return status;
	}

	struct Options
	{
		UInt_64 channels = 0;
		bool hasType = false;
		DataType type = DataType::FLOAT;
		UInt_8 imageChannels = 0;
		UInt_64 depth = 0;
		UInt_64 width = 0;
		UInt_64 height = 0;

		bool ForAudio() const { return channels || hasType; }
		bool ForImage() const { return imageChannels || depth || width; }
	};

	// OUT is replaced only once the new file is whole: the codec writes a
	// hidden file beside it with the same extension, which is then renamed
	// over OUT in one step.
	template<typename T>
	bool ExportBeside(const T& resource, const Str_8& out)
	{
		std::string target = Text(out);
		std::string::size_type slash = target.rfind('/');
		std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
		std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
		std::string temp = dir + "." + name + "." + std::to_string(getpid()) + ".part." + Text(BaseFile::ParseExt_8(out));
		Str_8 tempPath(temp.c_str(), temp.size());
		if (!resource.Export(tempPath) || failed)
		{
			unlink(temp.c_str());
			return false;
		}
		if (std::rename(temp.c_str(), target.c_str()) != 0)
		{
			std::fprintf(stderr, "nqs-media: cannot replace %s: %s\n", target.c_str(), std::strerror(errno));
			unlink(temp.c_str());
			return false;
		}
		return true;
	}

	int ConvertAudio(const Str_8& in, const Str_8& out, const Options& options)
	{
		if (options.ForImage())
			return Misuse("image options do not apply to audio");
		Audio audio(in);
		if (failed || !audio.GetSize())
			return FAILURE;
		if (options.hasType)
			audio.ToDataType(options.type);
		if (options.channels)
			audio.ToChannels((UInt_8)options.channels);
		if (failed)
			return FAILURE;
		return ExportBeside(audio, out) ? 0 : FAILURE;
	}

	int ConvertImage(const Str_8& in, const Str_8& out, const Options& options)
	{
		if (options.ForAudio())
			return Misuse("audio options do not apply to images");
		Img img(in);
		if (failed || !img.IsValid())
			return FAILURE;
		if (options.imageChannels == 4)
			img.ToRGBA();
		else if (options.imageChannels == 3)
			img.ToRGB();
		else if (options.imageChannels == 1)
			img.ToMono();
		switch (options.depth)
		{
			case 8: img.To8(); break;
			case 16: img.To16(); break;
			case 24: img.To24(); break;
			case 32: img.To32(); break;
		}
		if (options.width)
			img.Resize(Resampling::NEAREST_NEIGHBOR, Vec2_u64(options.width, options.height));
		return ExportBeside(img, out) ? 0 : FAILURE;
	}

	int ConvertModel(const Str_8& in, const Str_8& out, const Options& options)
	{
		if (options.ForAudio() || options.ForImage())
			return Misuse("audio and image options do not apply to models");
		Mdl mdl(in);
		if (failed)
			return FAILURE;
		return ExportBeside(mdl, out) ? 0 : FAILURE;
	}

	int Convert(const std::vector<std::string>& args)
	{
		Options options;
		std::vector<std::string> files;
		for (size_t i = 0; i < args.size(); ++i)
		{
			const std::string& arg = args[i];
			bool hasValue = i + 1 < args.size();
			if (arg == "--channels" || arg == "--type" || arg == "--depth" || arg == "--resize")
			{
				if (!hasValue)
					return Misuse(arg + " needs a value");
				const std::string& value = args[++i];
				if (arg == "--channels")
				{
					if (!ParseCount(value, &options.channels) || options.channels > 8)
						return Misuse("--channels takes 1, 2, 6 or 8");
				}
				else if (arg == "--type")
				{
					if (!ParseType(value, &options.type))
						return Misuse("--type takes SINT_8, SINT_16, SINT_32, SINT_64 or FLOAT");
					options.hasType = true;
				}
				else if (arg == "--depth")
				{
					if (!ParseCount(value, &options.depth) ||
						(options.depth != 8 && options.depth != 16 && options.depth != 24 && options.depth != 32))
						return Misuse("--depth takes 8, 16, 24 or 32");
				}
				else
				{
					std::string::size_type x = value.find('x');
					if (x == std::string::npos || !ParseCount(value.substr(0, x), &options.width) ||
						!ParseCount(value.substr(x + 1), &options.height))
						return Misuse("--resize takes WIDTHxHEIGHT, both above 0");
				}
			}
			else if (arg == "--rgba" || arg == "--rgb" || arg == "--grey" || arg == "--gray")
			{
				if (options.imageChannels)
					return Misuse("give one of --rgba, --rgb and --grey");
				options.imageChannels = arg == "--rgba" ? 4 : arg == "--rgb" ? 3 : 1;
			}
			else if (arg.size() > 1 && arg[0] == '-')
				return Misuse("unknown option " + arg);
			else
				files.push_back(arg);
		}
		if (files.size() != 2)
			return Misuse("convert needs IN and OUT");
		Str_8 in(files[0].c_str(), files[0].size());
		Str_8 out(files[1].c_str(), files[1].size());
		Kind from = KindOf(in);
		Kind to = KindOf(out);
		if (from == Kind::UNKNOWN || from == Kind::JSON)
			return Misuse("no codec reads " + files[0]);
		if (to != from)
			return Misuse("OUT must be of the same kind as IN (audio to nqa, images to qoi, models to nqm)");
		switch (from)
		{
			case Kind::AUDIO: return ConvertAudio(in, out, options);
			case Kind::IMAGE: return ConvertImage(in, out, options);
			default: return ConvertModel(in, out, options);
		}
	}

	int Run(const std::vector<std::string>& args)
	{
		if (args.empty())
			return Misuse("missing command");
		const std::string& command = args[0];
		if (command == "--help" || command == "-h")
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
		std::vector<std::string> rest(args.begin() + 1, args.end());
		if (command == "info")
			return Info(rest);
		if (command == "convert")
			return Convert(rest);
		return Misuse("unknown command " + command);
	}
}

int main(int argc, char** argv)
{
	Initialize("nqs-media", "Release", GetVersion());
	Log::SetRaisedCallback(ShowRecord);
	Log::EnableImmediateMode(true);
	// A command-line tool leaves no "Logs.txt" behind in the user's folder:
	// everything that went wrong was shown on standard error already.
	Log::SetOutputCallback(nullptr);
	int status = Run(std::vector<std::string>(argv + 1, argv + argc));
	std::fflush(stdout);
	Uninitialize();
	return status;
}
