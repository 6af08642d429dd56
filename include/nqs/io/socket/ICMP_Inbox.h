#pragma once

#include "nqs/Types.h"
#include "nqs/io/socket/ICMP_Header.h"

namespace nqs
{
	/// The messages one `ICMP::ReceiveMany` took, in the order they arrived.
	///
	/// Owns room for `capacity` datagrams of `MESSAGE_SIZE` bytes
	/// each, with their senders, allocated once by the constructor and reused by
	/// every receive, so that taking a message costs no allocation. Each receive
	/// replaces what the inbox held. What the accessors point to belongs to the
	/// inbox and stays valid until the next receive or the inbox's end. Moving
	/// hands the room over and leaves the source with none; it is not copied.
	class ICMP_Inbox
	{
	private:
		friend class ICMP;

		// The kernel's message records and the buffers they point to.
		struct Room;

		Room* room;
		UInt_64 capacity;
		UInt_64 count;

	public:
		/// The room for each message: one Ethernet payload. The kernel cuts a
		/// longer datagram to it.
		static constexpr UInt_64 MESSAGE_SIZE = 1500;

		/// Room for `capacity` messages; 0 gives an inbox that receives nothing.
		explicit ICMP_Inbox(UInt_64 capacity);
		ICMP_Inbox(ICMP_Inbox&& inbox) noexcept;
		ICMP_Inbox& operator=(ICMP_Inbox&& inbox) noexcept;
		ICMP_Inbox(const ICMP_Inbox&) = delete;
		ICMP_Inbox& operator=(const ICMP_Inbox&) = delete;
		~ICMP_Inbox();

		UInt_64 GetCapacity() const;

		/// The number of messages the last receive took.
		UInt_64 Size() const;

		/// The sender of message `i` as numeric text, zero-terminated; empty when
		/// `i` is out of range or the sender's address had no text form.
		const Char_8* GetAddress(UInt_64 i) const;
		UInt_64 GetAddressSize(UInt_64 i) const;

		/// The header of message `i`; bytes a short message lacks read as zero,
		/// and so does every field when `i` is out of range.
		ICMP_Header GetHeader(UInt_64 i) const;

		/// The bytes after the header of message `i` (for IPv4, after the IP
		/// header too): for an echo message, its identifier and sequence, then its
		/// payload. Null with size 0 when `i` is out of range.
		const Byte* GetData(UInt_64 i) const;
		UInt_64 GetDataSize(UInt_64 i) const;
	};
}
