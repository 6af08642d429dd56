// The JSON parser over arbitrary bytes, with every extra from 0 to 7: the tree
// must copy, print and destroy, a copy must print as the original, the nesting
// limit must hold, and the compact text must parse again without fault.

#include "nqs/Log.h"
#include "nqs/json/Json.h"

#include <cstddef>
#include <cstdint>

using namespace nqs;

namespace
{
	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}

	UInt_64 Depth(const JsonBase* value)
	{
		if (!value)
			return 0;
		UInt_64 deepest = 0;
		if (value->GetType() == OBJ)
		{
			const JsonObj* obj = static_cast<const JsonObj*>(value);
			const JsonVar* vars = *obj;
			Check(obj->Size() <= obj->RawSize());
			for (UInt_64 i = 0; i < obj->Size(); ++i)
			{
				Check(vars[i].GetHashId() != 0);
				UInt_64 d = Depth(vars[i].GetValue());
				deepest = d > deepest ? d : deepest;
			}
			return deepest + 1;
		}
		if (value->GetType() == ARRAY)
		{
			const JsonArray* arr = static_cast<const JsonArray*>(value);
			JsonBase* const* elements = *arr;
			Check(arr->Size() <= arr->RawSize());
			for (UInt_64 i = 0; i < arr->Size(); ++i)
			{
				Check(elements[i] != nullptr);
				UInt_64 d = Depth(elements[i]);
				deepest = d > deepest ? d : deepest;
			}
			return deepest + 1;
		}
		return 0;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	UInt_64 extra = size ? data[0] % 8 : 0;
	Json doc((const Char_8*)data, (UInt_64)size, extra);
	Log::GetLastLog(); // the nesting warning, so that records do not pile up
	Check(Depth(doc.GetValue()) <= Json::MAX_DEPTH);

	Json copy(doc);
	Str_8 compact = doc.ToStr(true);
	Check(copy.ToStr(true) == compact);
	Str_8 indented = copy.ToStr(false);
	Check(indented.Size() >= compact.Size());

	Json again(compact, extra);
	Log::GetLastLog();
	Check(Depth(again.GetValue()) <= Json::MAX_DEPTH);
	copy = std::move(again);
	return 0;
}
