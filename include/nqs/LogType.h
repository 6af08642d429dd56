#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// The kind of a log record. A `SUCCESS` record means that nothing is pending.
	enum LogType : UInt_8
	{
		SUCCESS = 0,
		ERR = 1,
		WARN = 2,
		INFO = 3
	};
}
