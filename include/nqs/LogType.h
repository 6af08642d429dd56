#pragma once

#include "nqs/Types.h"

namespace nqs
{
	/// The kind of a log record. A `SUCCESS` record means that nothing is
	/// pending. A record's text form names its kind with the word quoted below.
	enum LogType : UInt_8
	{
		SUCCESS = 0, ///< "Success": the last call went well. Never archived, never shown.
		ERR = 1,     ///< "Error": an operation failed and returned its neutral value.
		WARN = 2,    ///< "Warning": a condition the caller may live with, such as a timeout.
		INFO = 3     ///< "Information": shown as soon as it is raised.
	};
}
