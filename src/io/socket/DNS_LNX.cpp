#include "nqs/io/socket/DNS.h"

#include "nqs/Raise.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace nqs
{
	namespace
	{
		// The first entry's address as numeric text; an empty string for a
		// family that has no text form here.
		Str_8 FirstAddress(const addrinfo* result)
		{
			if (result->ai_family == AF_INET6)
			{
				Str_8 text((UInt_64)INET6_ADDRSTRLEN);
				text[0] = 0;
				::inet_ntop(AF_INET6, &((const sockaddr_in6*)result->ai_addr)->sin6_addr, text, INET6_ADDRSTRLEN);
				text.ExactSize();
				return text;
			}
			if (result->ai_family == AF_INET)
			{
				Str_8 text((UInt_64)INET_ADDRSTRLEN);
				text[0] = 0;
				::inet_ntop(AF_INET, &((const sockaddr_in*)result->ai_addr)->sin_addr, text, INET_ADDRSTRLEN);
				text.ExactSize();
				return text;
			}
			return {};
		}

		// A null string asks the resolver for the empty name, which it refuses like any other unknown host.
		const Char_8* NameOf(const Str_8& hostname)
		{
			return hostname ? (const Char_8*)hostname : "";
		}
	}

	namespace
	{
		// Both public forms end here; it shares their name, so the records it
		// raises carry the function name "Resolve" as theirs would.
		Str_8 Resolve(const Str_8& hostname, const addrinfo* hints)
		{
			addrinfo* result = nullptr;
			int code = ::getaddrinfo(NameOf(hostname), nullptr, hints, &result);
			if (code)
			{
				NQS_RAISE(ERR, 1, ErrnoMsg("Failed to resolve host with error #", code));
				return {};
			}
			Str_8 text = FirstAddress(result);
			::freeaddrinfo(result);
			Log::Raise(Log());
			return text;
		}
	}

	Str_8 DNS::Resolve(IP type, const Str_8& hostname)
	{
		addrinfo hints = {};
		if (type == IP::V6)
			hints.ai_family = AF_INET6;
		else if (type == IP::V4)
			hints.ai_family = AF_INET;
		else
			hints.ai_family = AF_UNSPEC;
		return nqs::Resolve(hostname, &hints);
	}

	Str_8 DNS::Resolve(const Str_8& hostname)
	{
		return nqs::Resolve(hostname, nullptr);
	}
}
