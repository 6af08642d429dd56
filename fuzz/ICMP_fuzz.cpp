// Takes arbitrary bytes as a received ICMPv6 message and as a whole IPv4
// datagram, splits each into header and payload, and reads an echo reply's
// identifier, sequence and text from the payload as the echo tool does.
// Nothing may be read past the bytes given (AddressSanitizer), and the payload
// must be exactly the bytes after the header.

#include "nqs/Serializer.h"
#include "nqs/io/socket/ICMP.h"
#include "nqs/io/socket/ICMP_EchoRequest.h"

#include <cstdint>

using namespace nqs;

namespace
{
	void Check(bool condition)
	{
		if (!condition)
			__builtin_trap();
	}

	void ReadReply(Serializer<UInt_64>& payload)
	{
		if (payload.Remaining() >= sizeof(ICMP_EchoRequest))
			payload.Read<ICMP_EchoRequest>();
		UInt_64 before = payload.Remaining();
		Str_8 text = payload.ReadStr();
		Check(text.Size() <= before);
		Check(payload.GetOffset() <= payload.Size());
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	ICMP_Header header = {};
	Serializer<UInt_64> payload;

	Serializer<UInt_64> message(LE, bytes, size, 0);
	ICMP::DecodeV6(message, header, payload);
	Check(payload.Size() == (size > sizeof(ICMP_Header) ? size - sizeof(ICMP_Header) : 0));
	ReadReply(payload);

	Serializer<UInt_64> datagram(LE, bytes, size, 0);
	ICMP::DecodeV4(datagram, header, payload);
	Check(payload.Size() <= size);
	ReadReply(payload);
	return 0;
}
