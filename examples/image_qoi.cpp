// image_qoi IN OUT.qoi: loads a PNG or QOI image and saves it as QOI.

#include <nqs/Log.h>
#include <nqs/NQS.h>
#include <nqs/Version.h>
#include <nqs/io/Console.h>
#include <nqs/io/img/Img.h>

using namespace nqs;

static bool Convert(const Str_8& in, const Str_8& out)
{
	// The codec is chosen by the extension: "png" and "qoi" are built in.
	Img img(in);

	// A decoder that stops part-way may leave pixels behind, so the error it
	// left pending in the log is what tells a broken file from a good one.
	if (!img.IsValid() || Log::GetLastLog().GetType() == ERR)
		return false;

	Console::Write_8(in + ": " + Str_8::FromNum(img.GetResolution().x) + "x" +
		Str_8::FromNum(img.GetResolution().y) + ", " + Str_8::FromNum(img.GetChannels()) +
		" channels, " + Str_8::FromNum(img.GetBitDepth()) + " bits", true);

	// PNG gives RGB or RGBA, QOI always RGBA: with alpha added, the same
	// pixels make the same file whichever format they came from.
	img.ToRGBA();
	return img.Export(out);
}

int main(int argc, char** argv)
{
	Initialize("image_qoi", "Release", Version(1, 0, 0));

	// Every failure becomes a log record; immediate mode prints each as it is
	// raised, so a missing file shows before the decoder's complaint about it.
	Log::EnableImmediateMode(true);

	bool ok = argc == 3 && Convert(argv[1], argv[2]);
	if (argc != 3)
		Console::Write_8("usage: image_qoi IN OUT.qoi", true);

	// Writes the records kept during the run to "Logs.txt".
	Uninitialize();
	return ok ? 0 : 1;
}
