#include "nqs/io/socket/BaseICMP.h"

#include "nqs/Raise.h"
#include "nqs/Util.h"

#include <cstring>

namespace nqs
{
	BaseICMP::BaseICMP()
		: version(IP::V6)
	{
	}

	BaseICMP::BaseICMP(IP version)
		: version(version)
	{
	}

	UInt_64 BaseICMP::Send(const Str_8& address, ICMP_Header header, const Byte* data, UInt_64 size)
	{
		(void)address;
		(void)header;
		(void)data;
		(void)size;
		return 0;
	}

	UInt_64 BaseICMP::Receive(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		(void)address;
		(void)header;
		(void)data;
		return 0;
	}

	void BaseICMP::SetReceiveTimeout(UInt_64 timeout)
	{
		(void)timeout;
	}

	bool BaseICMP::IsValid() const
	{
		return false;
	}

	UInt_64 BaseICMP::SendEchoRequest(const Str_8& address, ICMP_EchoRequest er, const Byte* data, UInt_64 size)
	{
		if (!IsValid())
		{
			NQS_RAISE(WARN, 0, "Socket is not initialized.");
			return 0;
		}
		if (!data)
			size = 0;
		if (size > MAX_MESSAGE - sizeof(ICMP_Header) - sizeof(ICMP_EchoRequest))
		{
			NQS_RAISE(ERR, 0, "Message is too long.");
			return 0;
		}

		ICMP_Header header = {};
		header.type = version == IP::V6 ? 128 : 8;

		Serializer<UInt_64> payload(LE);
		payload.Write<ICMP_EchoRequest>(er);
		payload.Resize(sizeof(ICMP_EchoRequest) + size);
		Util::Copy((Byte*)payload + sizeof(ICMP_EchoRequest), data, size);

		return Send(address, header, payload, payload.Size());
	}

	IP BaseICMP::GetVersion() const
	{
		return version;
	}

	UInt_16 BaseICMP::ComputeChecksumV4(UInt_16* buffer, Size length)
	{
		// Words are copied out of the bytes so a message at any address is summed
		// without an unaligned access; the copy compiles to a plain load.
		const Byte* bytes = (const Byte*)buffer;
		UInt_64 sum = 0;
		Size i = 0;
		for (; i + 1 < length; i += 2)
		{
			UInt_16 word;
			std::memcpy(&word, bytes + i, 2);
			sum += word;
		}
		if (i < length)
			sum += bytes[i];
		// Folding until no carry is left: two folds suffice for any message an
		// IP datagram can carry, and the loop keeps longer buffers right too.
		while (sum >> 16)
			sum = (sum >> 16) + (sum & 0xFFFF);
		return (UInt_16)~sum;
	}
}
