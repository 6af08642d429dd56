// The two JSON readers on the same bytes. What the standard reader takes, it
// writes in standard text and reads back into the same tree, value for value
// and bit for bit, compact or indented, but for a number beyond the float
// range: read as an infinity, it has no standard text and comes back null.
// The forgiving reader takes any bytes without a fault and writes, copies and
// reads back its own text.

#include "nqs/Log.h"
#include "nqs/json/Json.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace nqs;

namespace
{
	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}

	bool SameBytes(const Str_8& a, const Str_8& b)
	{
		return a.Size() == b.Size() && (!a.Size() || !std::memcmp((const Char_8*)a, (const Char_8*)b, a.Size()));
	}

	// Whether two trees hold the same values, names and order, compared without
	// recursion; numbers by their bits, so that -0 and 0 differ. With
	// `written`, `b` was read from the standard text of `a`, in which an
	// infinity is null.
	bool Same(const JsonBase* a, const JsonBase* b, bool written = false)
	{
		std::vector<std::pair<const JsonBase*, const JsonBase*>> pairs{{a, b}};
		while (!pairs.empty())
		{
			auto [x, y] = pairs.back();
			pairs.pop_back();
			if (!x || !y)
			{
				if (x != y)
					return false;
				continue;
			}
			if (written && x->GetType() == NUM && !std::isfinite((float)*static_cast<const JsonNum*>(x)))
			{
				if (y->GetType() != NULLOBJ)
					return false;
				continue;
			}
			if (x->GetType() != y->GetType())
				return false;
			switch (x->GetType())
			{
			case OBJ:
			{
				const JsonObj* p = static_cast<const JsonObj*>(x);
				const JsonObj* q = static_cast<const JsonObj*>(y);
				if (p->Size() != q->Size())
					return false;
				const JsonVar* pv = *p;
				const JsonVar* qv = *q;
				for (UInt_64 i = 0; i < p->Size(); ++i)
				{
					if (pv[i].GetHashId() != qv[i].GetHashId() || !SameBytes(pv[i].GetId(), qv[i].GetId()))
						return false;
					pairs.push_back({pv[i].GetValue(), qv[i].GetValue()});
				}
				break;
			}
			case ARRAY:
			{
				const JsonArray* p = static_cast<const JsonArray*>(x);
				const JsonArray* q = static_cast<const JsonArray*>(y);
				if (p->Size() != q->Size())
					return false;
				JsonBase* const* pe = *p;
				JsonBase* const* qe = *q;
				for (UInt_64 i = 0; i < p->Size(); ++i)
					pairs.push_back({pe[i], qe[i]});
				break;
			}
			case NUM:
			{
				float f = *static_cast<const JsonNum*>(x);
				float g = *static_cast<const JsonNum*>(y);
				if (std::memcmp(&f, &g, sizeof f))
					return false;
				break;
			}
			case BOOL:
				if ((bool)*static_cast<const JsonBool*>(x) != (bool)*static_cast<const JsonBool*>(y))
					return false;
				break;
			case STR:
				if (!SameBytes(*static_cast<const JsonStr*>(x), *static_cast<const JsonStr*>(y)))
					return false;
				break;
			default:
				break;
			}
		}
		return true;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	Log::SetRaisedCallback(nullptr);
	UInt_64 extra = size ? data[0] % 8 : 0;
	bool compact = size && (data[size - 1] & 1);

	Json forgiving((const Char_8*)data, (UInt_64)size, extra, JsonSyntax::FORGIVING);
	Log::GetLastLog();
	Check(!forgiving.GetError());
	Json forgivingCopy(forgiving);
	Check(Same(forgivingCopy.GetValue(), forgiving.GetValue()));
	Str_8 forgivingText = forgiving.ToStr(compact);
	Check(SameBytes(forgivingText, forgiving.ToStr(compact, JsonSyntax::FORGIVING)));
	Json forgivingAgain(forgivingText, extra);
	Log::GetLastLog();

	Json standard((const Char_8*)data, (UInt_64)size, extra, JsonSyntax::STANDARD);
	Log::GetLastLog();
	if (!standard.GetValue())
		return 0;
	Str_8 text = standard.ToStr(compact, JsonSyntax::STANDARD);
	Json again(text, extra, JsonSyntax::STANDARD);
	Check(again.GetValue() && !again.GetError());
	Check(Same(standard.GetValue(), again.GetValue(), true));
	Check(SameBytes(again.ToStr(compact, JsonSyntax::STANDARD), text));
	return 0;
}
