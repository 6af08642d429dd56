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
		// An address as numeric text, exactly as long as what the conversion wrote.
		Str_8 ToText(int family, const void* address)
		{
			Char_8 text[INET6_ADDRSTRLEN];
			if (!::inet_ntop(family, address, text, sizeof(text)))
				return Str_8("");
			return Str_8(text);
		}

		// The first entry's address as numeric text; an empty string for a
		// family that has no text form here.
		Str_8 FirstAddress(const addrinfo* result)
		{
			if (result->ai_family == AF_INET6)
				return ToText(AF_INET6, &((const sockaddr_in6*)result->ai_addr)->sin6_addr);
			if (result->ai_family == AF_INET)
				return ToText(AF_INET, &((const sockaddr_in*)result->ai_addr)->sin_addr);
			return {};
		}

		// A null string asks the resolver for the empty name, which it refuses like any other unknown host.
		const Char_8* NameOf(const Str_8& hostname)
		{
			return hostname ? (const Char_8*)hostname : "";
		}

		// The family whose numeric text `hostname` is, or AF_UNSPEC. The resolver
		// takes such a text as the address itself and lists it first, so parsing
		// it here gives the same answer without the resolver's set-up and sorting.
		// `family` AF_UNSPEC accepts either.
		int NumericFamily(int family, const Char_8* name, in6_addr& address)
		{
			if (family != AF_INET6 && ::inet_pton(AF_INET, name, &address) == 1)
				return AF_INET;
			if (family != AF_INET && ::inet_pton(AF_INET6, name, &address) == 1)
				return AF_INET6;
			return AF_UNSPEC;
		}
	}

	namespace
	{
		// Both public forms end here; it shares their name, so the records it
		// raises carry the function name "Resolve" as theirs would.
		Str_8 Resolve(const Str_8& hostname, const addrinfo* hints)
		{
			in6_addr address;
			int family = NumericFamily(hints ? hints->ai_family : AF_UNSPEC, NameOf(hostname), address);
			if (family != AF_UNSPEC)
			{
				Str_8 text = ToText(family, &address);
				Log::Raise(Log());
				return text;
			}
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

		int FamilyOf(IP type)
		{
			if (type == IP::V6)
				return AF_INET6;
			if (type == IP::V4)
				return AF_INET;
			return AF_UNSPEC;
		}
	}

	Str_8 DNS::Resolve(IP type, const Str_8& hostname)
	{
		addrinfo hints = {};
		hints.ai_family = FamilyOf(type);
		return nqs::Resolve(hostname, &hints);
	}

	Str_8 DNS::Resolve(const Str_8& hostname)
	{
		return nqs::Resolve(hostname, nullptr);
	}

	bool DNS::IsNumeric(IP type, const Str_8& hostname)
	{
		in6_addr address;
		return NumericFamily(FamilyOf(type), NameOf(hostname), address) != AF_UNSPEC;
	}
}
