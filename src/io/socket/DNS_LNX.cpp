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
		// Appends `value` in lower-case hexadecimal without leading zeros.
		Char_8* HexWord(Char_8* at, UInt_32 value)
		{
			static const Char_8 digits[] = "0123456789abcdef";
			int shift = 12;
			while (shift > 0 && !(value >> shift))
				shift -= 4;
			for (; shift >= 0; shift -= 4)
				*at++ = digits[(value >> shift) & 0xF];
			return at;
		}

		Char_8* DecimalByte(Char_8* at, UInt_32 value)
		{
			if (value >= 100)
				*at++ = (Char_8)('0' + value / 100);
			if (value >= 10)
				*at++ = (Char_8)('0' + value / 10 % 10);
			*at++ = (Char_8)('0' + value % 10);
			return at;
		}

		// The text the platform's inet_ntop writes for an IPv6 address (RFC 5952:
		// the first of the longest runs of two or more zero words becomes "::",
		// and the mapped or compatible IPv4 forms end in dotted decimal), without
		// its formatted printing, which dominated a numeric resolution.
		UInt_64 FormatV6(const in6_addr& address, Char_8* text)
		{
			const Byte* bytes = address.s6_addr;
			UInt_32 words[8];
			for (int i = 0; i < 8; ++i)
				words[i] = (UInt_32)bytes[2 * i] << 8 | bytes[2 * i + 1];
			int best = -1, bestLength = 0;
			for (int i = 0; i < 8;)
			{
				if (words[i])
				{
					++i;
					continue;
				}
				int start = i;
				while (i < 8 && !words[i])
					++i;
				if (i - start > bestLength)
				{
					best = start;
					bestLength = i - start;
				}
			}
			if (bestLength < 2)
				best = -1;
			Char_8* at = text;
			for (int i = 0; i < 8; ++i)
			{
				if (best != -1 && i >= best && i < best + bestLength)
				{
					if (i == best)
						*at++ = ':';
					continue;
				}
				if (i)
					*at++ = ':';
				if (i == 6 && best == 0 && (bestLength == 6 || (bestLength == 5 && words[5] == 0xFFFF)))
				{
					for (int k = 12; k < 16; ++k)
					{
						at = DecimalByte(at, bytes[k]);
						if (k < 15)
							*at++ = '.';
					}
					break;
				}
				at = HexWord(at, words[i]);
			}
			if (best != -1 && best + bestLength == 8)
				*at++ = ':';
			*at = 0;
			return (UInt_64)(at - text);
		}

		// An address as numeric text, exactly as long as what the conversion wrote.
		Str_8 ToText(int family, const void* address)
		{
			Char_8 text[INET6_ADDRSTRLEN];
			if (family == AF_INET6)
				return Str_8(text, FormatV6(*(const in6_addr*)address, text));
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
