#include "nqs/NQS.h"

#include "nqs/GC.h"
#include "nqs/Log.h"
#include "nqs/io/Console.h"
#include "nqs/io/audio/Audio.h"
#include "nqs/io/audio/NQA.h"
#include "nqs/io/audio/WAV.h"
#include "nqs/io/img/Img.h"
#include "nqs/io/img/PNG.h"
#include "nqs/io/img/QOI.h"
#include "nqs/io/mdl/Mdl.h"
#include "nqs/io/mdl/NQM.h"

#include "io/audio/internal/WaveFile.h"
#include "io/model/internal/NQMFile.h"

#include <utility>

namespace nqs
{
	const Char_8* GetName_8() { return "Nadir Quell Suite"; }
	const Char_16* GetName_16() { return L"Nadir Quell Suite"; }
	const Char_32* GetName_32() { return U"Nadir Quell Suite"; }

	const Char_8* GetAcronym_8() { return "NQS"; }
	const Char_16* GetAcronym_16() { return L"NQS"; }
	const Char_32* GetAcronym_32() { return U"NQS"; }

	const Char_8* GetVersionId_8() { return "Release"; }
	const Char_16* GetVersionId_16() { return L"Release"; }
	const Char_32* GetVersionId_32() { return U"Release"; }

	Version GetVersion() { return Version(1, 2, 0); }

	namespace
	{
		// The program's identity, written only by Initialize on the controlling thread.
		Str_8 appName;
		Str_8 appVerId;
		Version appVer;
	}

	void Initialize(Str_8 appName, Str_8 appVerId, const Version& appVer)
	{
		nqs::appName = std::move(appName);
		nqs::appVerId = std::move(appVerId);
		nqs::appVer = appVer;

		Console::Attach();

		// The built-in codecs are registered here, in this order, as each format
		// joins the library: WAV and NQA audio, PNG and QOI images, NQM models.
		Audio::AddCodec(AudioCodec("Waveform Audio", "wav", LE, EncodeWAV, DecodeWAV, internal::LoadWaveFile, nullptr));
		Audio::AddCodec(AudioCodec("Nadir Quell Audio", "nqa", LE, EncodeNQA, DecodeNQA));
		Img::AddCodec(ImgCodec("Portable Network Graphic", "png", BE, EncodePNG, DecodePNG));
		Img::AddCodec(ImgCodec("Quite OK Image", "qoi", BE, EncodeQOI, DecodeQOI));
		Mdl::AddCodec(MdlCodec("Nadir Quell Model", "nqm", LE, EncodeNQM, DecodeNQM, internal::LoadNQMFile, internal::ExportNQM));

		GC::Start();
	}

	void Uninitialize()
	{
		GC::Stop();
		Log::OnExit();
	}

	Str_8 GetAppName_8() { return appName; }
	Str_8 GetAppVersionId_8() { return appVerId; }
	Version GetAppVersion() { return appVer; }
}
