#include "nqs/json/internal/JsonChars.h"

#include "JsonArena.h"

namespace nqs::internal
{
	void JsonChars::GiveBack()
	{
		SlotChunks::Give(lent.data, Size() + 1);
	}
}
