#pragma once

#include "nqs/Str.h"
#include "nqs/io/socket/IP.h"

namespace nqs
{
	/// The platform-neutral face of host name resolution: static operations
	/// only, no state. A platform without a resolver resolves nothing, so the
	/// base forms return an empty string in the null state.
	class BaseDNS
	{
	public:
		/// Resolves nothing: the null string, whatever the family and name.
		///@{
		static Str_8 Resolve(IP type, const Str_8& hostname)
		{
			(void)type;
			(void)hostname;
			return {};
		}

		static Str_8 Resolve(const Str_8& hostname)
		{
			(void)hostname;
			return {};
		}
		///@}
	};
}
