// wav_convert IN.wav: reads a WAV file and converts its samples to mono
// 32-bit float, the form a mixer or an analysis works in.

#include <nqs/DataType.h>
#include <nqs/Log.h>
#include <nqs/NQS.h>
#include <nqs/Version.h>
#include <nqs/io/Console.h>
#include <nqs/io/audio/Audio.h>

using namespace nqs;

static void Describe(const Str_8& what, const Audio& audio)
{
	Console::Write_8(what + ": " + Str_8::FromNum(audio.GetSampleRate()) + " Hz, " +
		Str_8::FromNum(audio.GetChannels()) + " channels, " + Str_8::FromNum(audio.GetBitDepth()) +
		" bits, " + Str_8::FromNum(audio.GetFrameCount()) + " frames, peak " +
		Str_8::FromNum(audio.PeakAsFloat(), 5), true);
}

static bool Convert(const Str_8& in)
{
	Audio audio(in);

	// A rejected file leaves an empty audio; the reason is in the log.
	if (!audio.GetFrameCount() || Log::GetLastLog().GetType() == ERR)
		return false;
	Describe(in, audio);

	// A conversion that cannot serve the audio (a layout other than mono,
	// stereo, 5.1 or 7.1) leaves it as it was and raises an error record.
	audio.ToDataType(FLOAT);
	audio.ToChannels(1);
	if (audio.GetDataType() != FLOAT || audio.GetChannels() != 1)
		return false;
	Describe("converted", audio);

	// Samples are interleaved frame by frame; in mono, sample i is frame i.
	float first = audio.SampleAsFloat(0);
	Console::Write_8("first sample " + Str_8::FromNum(first, 5), true);
	return true;
}

int main(int argc, char** argv)
{
	Initialize("wav_convert", "Release", Version(1, 0, 0));
	Log::EnableImmediateMode(true);

	bool ok = argc == 2 && Convert(argv[1]);
	if (argc != 2)
		Console::Write_8("usage: wav_convert IN.wav", true);

	Uninitialize();
	return ok ? 0 : 1;
}
