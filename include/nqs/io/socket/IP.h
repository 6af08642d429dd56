#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// The IP version a socket speaks or a resolver is asked for. Values other
	/// than these two may be passed on: the resolver then leaves the family open
	/// and a socket treats them as IPv4.
	enum class IP : UInt_8
	{
		V4 = 0,
		V6 = 1
	};
}
