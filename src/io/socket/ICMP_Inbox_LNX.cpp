/*
 * Holds the buffers and results of one batched receive. `ICMP::ReceiveMany` fills the room through
 * `recvmmsg` and sets `count`, and the accessors then read the split messages in place. The next
 * receive reuses the same buffers, so pointers handed out earlier do not keep their contents.
 */
#include "nqs/io/socket/ICMP_Inbox.h"

#include "InboxRoom.h"

#include "nqs/io/socket/ICMP.h"

#include <utility>

namespace nqs
{
	ICMP_Inbox::Room::Room(UInt_64 capacity)
		: records(new mmsghdr[capacity]()), vectors(new iovec[capacity]()), senders(new sockaddr_in6[capacity]()),
		  bytes(new Byte[capacity * MESSAGE_SIZE]), messages(new Message[capacity]())
	{
		// Each record points at its own buffer and sender for good; a receive
		// only resets what the kernel overwrites.
		for (UInt_64 i = 0; i < capacity; ++i)
		{
			vectors[i].iov_base = Buffer(i);
			vectors[i].iov_len = MESSAGE_SIZE;
			records[i].msg_hdr.msg_iov = &vectors[i];
			records[i].msg_hdr.msg_iovlen = 1;
			// The IPv6-sized record also has room for an IPv4 sender.
			records[i].msg_hdr.msg_name = &senders[i];
		}
	}

	// More room than the kernel fills in one call would never be used.
	ICMP_Inbox::ICMP_Inbox(UInt_64 capacity)
		: room(nullptr), capacity(capacity < ICMP::MAX_BATCH ? capacity : ICMP::MAX_BATCH), count(0)
	{
		// The bare name would be the unclamped parameter. With zero capacity, `ReceiveMany`
		// returns before it needs a room.
		if (this->capacity)
			room = new Room(this->capacity);
	}

	// Zeroing the source's count keeps its accessors away from the null room.
	ICMP_Inbox::ICMP_Inbox(ICMP_Inbox&& inbox) noexcept
		: room(std::exchange(inbox.room, nullptr)), capacity(std::exchange(inbox.capacity, 0)),
		  count(std::exchange(inbox.count, 0))
	{
	}

	ICMP_Inbox& ICMP_Inbox::operator=(ICMP_Inbox&& inbox) noexcept
	{
		if (this == &inbox)
			return *this;
		delete room;
		room = std::exchange(inbox.room, nullptr);
		capacity = std::exchange(inbox.capacity, 0);
		count = std::exchange(inbox.count, 0);
		return *this;
	}

	ICMP_Inbox::~ICMP_Inbox()
	{
		delete room;
	}

	UInt_64 ICMP_Inbox::GetCapacity() const
	{
		return capacity;
	}

	UInt_64 ICMP_Inbox::Size() const
	{
		return count;
	}

	const Char_8* ICMP_Inbox::GetAddress(UInt_64 i) const
	{
		return i < count ? room->messages[i].address : "";
	}

	UInt_64 ICMP_Inbox::GetAddressSize(UInt_64 i) const
	{
		return i < count ? room->messages[i].addressSize : 0;
	}

	ICMP_Header ICMP_Inbox::GetHeader(UInt_64 i) const
	{
		return i < count ? room->messages[i].header : ICMP_Header{};
	}

	const Byte* ICMP_Inbox::GetData(UInt_64 i) const
	{
		return i < count ? room->Buffer(i) + room->messages[i].dataAt : nullptr;
	}

	// `SplitAt` never puts `dataAt` past `end`, so the difference cannot wrap; a message ending
	// inside its header gives 0.
	UInt_64 ICMP_Inbox::GetDataSize(UInt_64 i) const
	{
		return i < count ? room->messages[i].end - room->messages[i].dataAt : 0;
	}
}
