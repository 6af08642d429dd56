// The standard JSON reader over arbitrary bytes, with every extra from 0 to 7:
// a text is either read into a whole tree with no error, or refused with no
// value and an error that points inside the text; a tree copies and writes,
// the nesting limit holds, and both its standard texts read again into a tree
// that writes the same.

#include "nqs/Log.h"
#include "nqs/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace nqs;

namespace
{
	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}

	// The deepest nesting of containers, walked without recursion.
	UInt_64 Depth(const JsonBase* root)
	{
		std::vector<std::pair<const JsonBase*, UInt_64>> open{{root, 0}};
		UInt_64 deepest = 0;
		while (!open.empty())
		{
			auto [value, depth] = open.back();
			open.pop_back();
			if (!value)
				continue;
			if (value->GetType() == OBJ)
			{
				const JsonObj* obj = static_cast<const JsonObj*>(value);
				const JsonVar* vars = *obj;
				Check(obj->Size() <= obj->RawSize());
				for (UInt_64 i = 0; i < obj->Size(); ++i)
				{
					// No name twice: a repeated one gave its value to the first.
					for (UInt_64 j = 0; j < i && j < 64; ++j)
						Check(vars[j].GetHashId() != vars[i].GetHashId());
					Check(vars[i].GetValue() != nullptr);
					open.push_back({vars[i].GetValue(), depth + 1});
				}
			}
			else if (value->GetType() == ARRAY)
			{
				const JsonArray* arr = static_cast<const JsonArray*>(value);
				JsonBase* const* elements = *arr;
				Check(arr->Size() <= arr->RawSize());
				for (UInt_64 i = 0; i < arr->Size(); ++i)
				{
					Check(elements[i] != nullptr);
					open.push_back({elements[i], depth + 1});
				}
			}
			else
			{
				continue;
			}
			deepest = depth + 1 > deepest ? depth + 1 : deepest;
		}
		return deepest;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	UInt_64 extra = size ? data[0] % 8 : 0;
	Json doc((const Char_8*)data, (UInt_64)size, extra, JsonSyntax::STANDARD);
	Log::GetLastLog(); // the refusal's record, so that records do not pile up
	const JsonError& error = doc.GetError();
	if (!doc.GetValue())
	{
		Check((bool)error && error.line >= 1 && error.column >= 1 && error.offset <= size && error.reason.Size());
		Check(doc.ToStr(true, JsonSyntax::STANDARD).Size() == 0);
		return 0;
	}
	Check(!error && error.offset == 0 && !error.reason.Size());
	Check(Depth(doc.GetValue()) <= Json::MAX_DEPTH);

	Json copy(doc);
	Str_8 compact = doc.ToStr(true, JsonSyntax::STANDARD);
	Check(copy.ToStr(true, JsonSyntax::STANDARD) == compact);
	Str_8 indented = copy.ToStr(false, JsonSyntax::STANDARD);
	Check(indented.Size() >= compact.Size());
	for (const Str_8* text : {&compact, &indented})
	{
		Json again(*text, extra, JsonSyntax::STANDARD);
		Check(again.GetValue() && !again.GetError());
		Check(again.ToStr(true, JsonSyntax::STANDARD) == compact);
	}
	return 0;
}
