// Access paths on a parsed document: the input's first line is the path, the
// rest the document. Whatever the path, the value found must be null or a
// value of the tree itself.

#include "nqs/Log.h"
#include "nqs/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace nqs;

namespace
{
	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}

	bool InTree(const JsonBase* value, const JsonBase* wanted)
	{
		if (value == wanted)
			return true;
		if (!value)
			return false;
		if (value->GetType() == OBJ)
		{
			const JsonObj* obj = static_cast<const JsonObj*>(value);
			const JsonVar* vars = *obj;
			for (UInt_64 i = 0; i < obj->Size(); ++i)
				if (vars[i].GetValue() && InTree(vars[i].GetValue(), wanted))
					return true;
		}
		if (value->GetType() == ARRAY)
		{
			const JsonArray* arr = static_cast<const JsonArray*>(value);
			JsonBase* const* elements = *arr;
			for (UInt_64 i = 0; i < arr->Size(); ++i)
				if (InTree(elements[i], wanted))
					return true;
		}
		return false;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	const Char_8* text = (const Char_8*)data;
	const void* newline = std::memchr(text, '\n', size);
	std::size_t pathSize = newline ? (std::size_t)((const Char_8*)newline - text) : size;
	Str_8 path = pathSize ? Str_8(text, (UInt_64)pathSize) : Str_8();
	std::size_t rest = newline ? size - pathSize - 1 : 0;
	Json doc(newline ? text + pathSize + 1 : text, (UInt_64)rest, 2);

	JsonBase* found = doc.RetrieveValue(path);
	Check(!found || InTree(doc.GetValue(), found));
	if (found)
		found->ToStr(0, false);
	Log::GetLastLog();
	return 0;
}
