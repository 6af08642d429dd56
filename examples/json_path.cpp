// json_path: parses a JSON document and reaches values in it by access paths.

#include <nqs/Log.h>
#include <nqs/NQS.h>
#include <nqs/Version.h>
#include <nqs/io/Console.h>
#include <nqs/json/Json.h>

using namespace nqs;

static const Char_8 settings[] = R"({
	"window": {"title": "Viewer", "size": [1280, 720]},
	"recent": [{"path": "scene.nqm"}, {"path": "sky.qoi"}]
})";

static bool Run()
{
	// The parser never fails outright: what it cannot read it skips, so a
	// broken text shows up as values missing from the tree.
	Json json(settings, 0);
	if (!json.GetValue())
		return false;

	// A path gives null when it leads nowhere; look at the kind before the
	// class, since the kind is what says which class the value is.
	JsonBase* width = json.RetrieveValue("window.size[0]");
	JsonBase* path = json.RetrieveValue("recent[1].path");
	if (!width || width->GetType() != NUM || !path || path->GetType() != STR)
		return false;

	Console::Write_8("width " + Str_8::FromNum((float)*static_cast<JsonNum*>(width), 0), true);
	Console::Write_8("second recent file " + (Str_8)*static_cast<JsonStr*>(path), true);

	// Compact text, as it would be written back to a file.
	Console::Write_8(json.ToStr(true), true);
	return true;
}

int main()
{
	Initialize("json_path", "Release", Version(1, 0, 0));
	Log::EnableImmediateMode(true);

	bool ok = Run();

	Uninitialize();
	return ok ? 0 : 1;
}
