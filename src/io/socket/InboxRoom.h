#pragma once

// The Linux side of ICMP_Inbox, shared by the inbox and the socket that fills it.

#include "nqs/io/socket/ICMP_Inbox.h"

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

namespace nqs
{
	struct ICMP_Inbox::Room
	{
		// Where a received message's parts lie in its buffer, and its sender's text.
		struct Message
		{
			ICMP_Header header;
			UInt_64 dataAt;
			UInt_64 end;
			UInt_64 addressSize;
			Char_8 address[INET6_ADDRSTRLEN];
		};

		std::unique_ptr<mmsghdr[]> records;
		std::unique_ptr<iovec[]> vectors;
		// Room for either family's address record.
		std::unique_ptr<sockaddr_in6[]> senders;
		std::unique_ptr<Byte[]> bytes;
		std::unique_ptr<Message[]> messages;

		explicit Room(UInt_64 capacity);

		Byte* Buffer(UInt_64 i) const
		{
			return bytes.get() + i * MESSAGE_SIZE;
		}
	};
}
