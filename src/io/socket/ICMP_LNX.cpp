#include "nqs/io/socket/ICMP.h"

#include "InboxRoom.h"

#include "nqs/Raise.h"
#include "nqs/Util.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits>
#include <linux/icmp.h>
#include <memory>
#include <netinet/icmp6.h>
#include <netinet/ip.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

namespace nqs
{
	namespace
	{
		constexpr UInt_64 RECEIVE_SIZE = ICMP_Inbox::MESSAGE_SIZE;

		// Requests one batched send frames before it hands them to the kernel:
		// enough that the call costs little for each, few enough that the frames
		// stay in cache.
		constexpr UInt_64 SEND_BATCH = 64;

		// A destination of either family.
		union Destination
		{
			sockaddr_in v4;
			sockaddr_in6 v6;
		};

		// The smallest IPv4 header; its length field counts 32-bit words.
		constexpr UInt_64 IPV4_HEADER_MIN = 20;

		bool IsUnset(const sockaddr_in6& address)
		{
			const Byte* bytes = address.sin6_addr.s6_addr;
			return !bytes[0] && !bytes[1] && !bytes[2] && !bytes[3];
		}

		UInt_64 Fold(UInt_64 sum)
		{
			while (sum >> 16)
				sum = (sum >> 16) + (sum & 0xFFFF);
			return sum;
		}

		// The ICMP header (checksum as given) followed by `size` bytes of `data`.
		Serializer<UInt_64> Frame(const ICMP_Header& header, const Byte* data, UInt_64 size)
		{
			Serializer<UInt_64> message(LE, sizeof(ICMP_Header) + size);
			message.Write<ICMP_Header>(header);
			Util::Copy((Byte*)message + sizeof(ICMP_Header), data, size);
			return message;
		}

		// The destination for `address`, all zero but for the family and the
		// parsed address; false when the text is not an address of the family.
		// The unspecified address a failed parse would leave reaches the local
		// host, so such a text must not be sent to.
		bool ToDestination(IP version, const Str_8& address, Destination& dst)
		{
			dst = {};
			if (!address.Size())
				return false;
			if (version == IP::V6)
			{
				dst.v6.sin6_family = AF_INET6;
				return ::inet_pton(AF_INET6, address, &dst.v6.sin6_addr) == 1;
			}
			dst.v4.sin_family = AF_INET;
			return ::inet_pton(AF_INET, address, &dst.v4.sin_addr) == 1;
		}

		socklen_t DestinationSize(IP version)
		{
			return version == IP::V6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
		}

		const Char_8* ParseFailure(IP version)
		{
			return version == IP::V6 ? "Failed to parse IPv6 address." : "Failed to parse IPv4 address.";
		}

		const Char_8* ConvertFailure(IP version)
		{
			return version == IP::V6 ? "Failed to convert IPv6 address with error #" : "Failed to convert IPv4 address with error #";
		}

		// One datagram of up to RECEIVE_SIZE bytes into `buffer`; -1 with errno
		// set on failure. A signal is not a failure: the wait simply starts again.
		ssize_t ReceiveFrom(Int_32 hdl, Byte* buffer, sockaddr* from, socklen_t fromSize)
		{
			ssize_t got;
			do
				got = ::recvfrom(hdl, buffer, RECEIVE_SIZE, 0, from, &fromSize);
			while (got == -1 && errno == EINTR);
			return got;
		}

		// The outcome of a receive that took nothing: running into the timeout is
		// no failure, anything else is. The record names `caller`, the receive
		// that failed, as that receive's own records do.
		void RaiseReceiveOutcome(const Char_8* caller)
		{
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				Log::Raise(Log());
			else
				NQS_RAISE_AS(caller, ERR, 0, ErrnoMsg("Failed to receive packet with error #", errno));
		}

		// Where the ICMP header of a received datagram starts. The kernel hands
		// raw IPv4 sockets the whole datagram; its header is 20 bytes unless it
		// carries options, which its length field then counts: skipping a fixed
		// 20 would read the options as the ICMP header.
		UInt_64 HeaderAt(IP version, const Byte* bytes, UInt_64 size)
		{
			if (version == IP::V6)
				return 0;
			UInt_64 ipSize = size ? (UInt_64)(bytes[0] & 0x0F) * 4 : 0;
			if (ipSize > IPV4_HEADER_MIN && ipSize <= size)
				return ipSize;
			return size < IPV4_HEADER_MIN ? size : IPV4_HEADER_MIN;
		}

		// The header from `at` on, bytes past `size` read as zero; returns where
		// the data after it starts.
		UInt_64 SplitAt(const Byte* bytes, UInt_64 size, UInt_64 at, ICMP_Header& header)
		{
			header = {};
			UInt_64 length = size - at < sizeof(ICMP_Header) ? size - at : sizeof(ICMP_Header);
			if (length)
				std::memcpy(&header, bytes + at, length);
			return at + length;
		}

		// Splits a received datagram as `ICMP::DecodeV6` and `DecodeV4` do.
		void Decode(IP version, const Byte* bytes, UInt_64 size, ICMP_Header& header, Serializer<UInt_64>& data)
		{
			UInt_64 dataAt = SplitAt(bytes, size, HeaderAt(version, bytes, size), header);
			data = Serializer<UInt_64>(LE, bytes + dataAt, size - dataAt, 0);
		}

		// A received IPv4 sender lies in the same room as an IPv6 one; its address
		// is read as bytes from where the IPv4 record keeps it.
		const void* SenderAddress(IP version, const sockaddr_in6& from)
		{
			if (version == IP::V6)
				return &from.sin6_addr;
			return (const Byte*)&from + offsetof(sockaddr_in, sin_addr);
		}

		// The text of a received sender's address; false when it has none.
		bool SenderText(IP version, const sockaddr_in6& from, Char_8* text, socklen_t room)
		{
			return ::inet_ntop(version == IP::V6 ? AF_INET6 : AF_INET, SenderAddress(version, from), text, room);
		}

		bool SameSender(IP version, const sockaddr_in6& a, const sockaddr_in6& b)
		{
			UInt_64 size = version == IP::V6 ? sizeof(in6_addr) : sizeof(in_addr);
			return !std::memcmp(SenderAddress(version, a), SenderAddress(version, b), size);
		}

		// One datagram from `hdl` of a `version` socket, as `ICMP::ReceiveV6` and
		// `ReceiveV4` take it; the two differ only in the family of the sender's
		// address and the room its text needs. Records name `caller`.
		UInt_64 ReceiveOne(const Char_8* caller, bool valid, Int_32 hdl, IP version, Str_8& address,
			ICMP_Header& header, Serializer<UInt_64>& data)
		{
			if (!valid)
			{
				NQS_RAISE_AS(caller, WARN, 0, "Socket is not initialized.");
				return 0;
			}
			Byte buffer[RECEIVE_SIZE];
			sockaddr_in6 from = {};
			ssize_t got = ReceiveFrom(hdl, buffer, (sockaddr*)&from, DestinationSize(version));
			if (got == -1)
			{
				RaiseReceiveOutcome(caller);
				return 0;
			}
			Char_8 text[INET6_ADDRSTRLEN] = {};
			if (!SenderText(version, from, text, version == IP::V6 ? INET6_ADDRSTRLEN : INET_ADDRSTRLEN))
			{
				NQS_RAISE_AS(caller, ERR, 1, ErrnoMsg(ConvertFailure(version), errno));
				return (UInt_64)got;
			}
			address = text;
			Decode(version, buffer, (UInt_64)got, header, data);
			Log::Raise(Log());
			return (UInt_64)got;
		}

		// The descriptor duplicated close-on-exec, or -1 with an error record.
		Int_32 Duplicate(Int_32 hdl)
		{
			if (hdl == -1)
				return -1;
			Int_32 copy = ::fcntl(hdl, F_DUPFD_CLOEXEC, 0);
			if (copy == -1)
				NQS_RAISE(ERR, 0, ErrnoMsg("Failed to duplicate socket with error #", errno));
			return copy;
		}

		// Only an owned descriptor is closed: a default-constructed or moved-from
		// object has nothing to release and so nothing to report.
		void Close(Int_32 hdl)
		{
			if (hdl != -1 && ::close(hdl) == -1)
				NQS_RAISE(ERR, 0, "Failed to close socket.");
		}
	}

	// Framed requests waiting for one sendmmsg, each in its own slot of `size` bytes.
	struct ICMP::Outbox
	{
		UInt_64 room;
		UInt_64 size;
		UInt_64 count = 0;
		std::unique_ptr<Byte[]> bytes;
		std::unique_ptr<Destination[]> to;
		std::unique_ptr<iovec[]> vectors;
		std::unique_ptr<mmsghdr[]> records;

		Outbox(UInt_64 room, UInt_64 size)
			: room(room), size(size), bytes(new Byte[room * size]), to(new Destination[room]()), vectors(new iovec[room]()),
			  records(new mmsghdr[room]())
		{
		}

		Byte* Slot(UInt_64 i) const
		{
			return bytes.get() + i * size;
		}
	};

	ICMP::ICMP()
		: BaseICMP(IP::V6), hdl(-1), src{}
	{
	}

	ICMP::ICMP(IP version)
		: BaseICMP(version), hdl(-1), src{}
	{
		// Close-on-exec: a raw socket must never pass to a program the process starts.
		if (version == IP::V6)
			hdl = ::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
		else
			hdl = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
		if (hdl == -1)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to create ICMP socket with error #", errno));
			return;
		}
		Log::Raise(Log());
	}

	ICMP::ICMP(ICMP&& icmp) noexcept
		: BaseICMP(std::move(icmp)), hdl(icmp.hdl), src(icmp.src)
	{
		icmp.hdl = -1;
		icmp.src = {};
	}

	// The copy owns a duplicate of the descriptor, so each object closes only its own.
	ICMP::ICMP(const ICMP& icmp)
		: BaseICMP(icmp), hdl(Duplicate(icmp.hdl)), src{}
	{
	}

	ICMP& ICMP::operator=(ICMP&& icmp) noexcept
	{
		if (this == &icmp)
			return *this;
		Close(hdl);
		BaseICMP::operator=(std::move(icmp));
		hdl = icmp.hdl;
		src = icmp.src;
		icmp.hdl = -1;
		icmp.src = {};
		return *this;
	}

	ICMP& ICMP::operator=(const ICMP& icmp)
	{
		if (this == &icmp)
			return *this;
		Int_32 copy = Duplicate(icmp.hdl);
		if (copy == -1 && icmp.hdl != -1)
			return *this;
		Close(hdl);
		BaseICMP::operator=(icmp);
		hdl = copy;
		src = {};
		return *this;
	}

	ICMP::~ICMP()
	{
		Close(hdl);
	}

	UInt_64 ICMP::Send(const Str_8& address, ICMP_Header header, const Byte* data, UInt_64 size)
	{
		if (version == IP::V6)
			return SendV6(address, header, data, size);
		return SendV4(address, header, data, size);
	}

	UInt_64 ICMP::Receive(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		if (version == IP::V6)
			return ReceiveV6(address, header, data);
		return ReceiveV4(address, header, data);
	}

	void ICMP::SetReceiveTimeout(UInt_64 timeout)
	{
		// Beyond what time_t holds the wait is as good as endless; clamp instead of wrapping negative.
		timeval tv = {};
		constexpr UInt_64 maxSeconds = (UInt_64)std::numeric_limits<decltype(tv.tv_sec)>::max();
		tv.tv_sec = (decltype(tv.tv_sec))(timeout < maxSeconds ? timeout : maxSeconds);
		if (::setsockopt(hdl, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) == -1)
		{
			NQS_RAISE(WARN, 0, ErrnoMsg("Failed to set receive timeout with error #", errno));
			return;
		}
		Log::Raise(Log());
	}

	bool ICMP::IsValid() const
	{
		return hdl != -1;
	}

	bool ICMP::FilterEchoReplies()
	{
		if (!IsValid())
		{
			NQS_RAISE(WARN, 0, "Socket is not initialized.");
			return false;
		}
		int result;
		if (version == IP::V6)
		{
			icmp6_filter filter;
			ICMP6_FILTER_SETBLOCKALL(&filter);
			ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
			result = ::setsockopt(hdl, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof(filter));
		}
		else
		{
			// A set bit blocks its type; only the 32 lowest types can be named,
			// and the kernel passes the rest, none of which is an echo.
			icmp_filter filter;
			filter.data = ~(1u << ICMP_ECHOREPLY);
			result = ::setsockopt(hdl, SOL_RAW, ICMP_FILTER, &filter, sizeof(filter));
		}
		if (result == -1)
		{
			NQS_RAISE(WARN, 0, ErrnoMsg("Failed to set ICMP filter with error #", errno));
			return false;
		}
		Log::Raise(Log());
		return true;
	}

	UInt_64 ICMP::SetReceiveBuffer(UInt_64 size)
	{
		if (!IsValid())
		{
			NQS_RAISE(WARN, 0, "Socket is not initialized.");
			return 0;
		}
		// The kernel doubles the request in an int, so half of INT_MAX is the most it can take.
		int value = (int)(size < (UInt_64)(INT_MAX / 2) ? size : (UInt_64)(INT_MAX / 2));
		// Only a process that may administer the network can pass net.core.rmem_max;
		// any other is refused outright and falls back to the capped request.
		if (::setsockopt(hdl, SOL_SOCKET, SO_RCVBUFFORCE, &value, sizeof(value)) == -1)
		{
			if (errno != EPERM || ::setsockopt(hdl, SOL_SOCKET, SO_RCVBUF, &value, sizeof(value)) == -1)
			{
				NQS_RAISE(WARN, 0, ErrnoMsg("Failed to set receive buffer with error #", errno));
				return 0;
			}
		}
		int granted = 0;
		socklen_t length = sizeof(granted);
		if (::getsockopt(hdl, SOL_SOCKET, SO_RCVBUF, &granted, &length) == -1)
		{
			NQS_RAISE(WARN, 0, ErrnoMsg("Failed to read receive buffer with error #", errno));
			return 0;
		}
		Log::Raise(Log());
		return granted > 0 ? (UInt_64)granted : 0;
	}

	UInt_64 ICMP::GetPendingSize() const
	{
		if (!IsValid())
		{
			NQS_RAISE(WARN, 0, "Socket is not initialized.");
			return 0;
		}
		// On a datagram socket this is the length of the first queued message.
		int size = 0;
		if (::ioctl(hdl, FIONREAD, &size) == -1)
		{
			NQS_RAISE(WARN, 0, ErrnoMsg("Failed to query pending data with error #", errno));
			return 0;
		}
		Log::Raise(Log());
		return size > 0 ? (UInt_64)size : 0;
	}

	bool ICMP::IsLinkLocal(const sockaddr_in6& address)
	{
		const Byte* bytes = address.sin6_addr.s6_addr;
		return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
	}

	sockaddr_in6 ICMP::RetrieveSrcAddress()
	{
		sockaddr_in6 result = {};
		ifaddrs* list = nullptr;
		if (::getifaddrs(&list) == -1)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to retrieve public address with error #", errno));
			return result;
		}
		for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
		{
			if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET6)
				continue;
			sockaddr_in6 candidate;
			Util::Copy(&candidate, entry->ifa_addr, sizeof(candidate));
			if (IsUnset(candidate) || IsLinkLocal(candidate))
				continue;
			result = candidate;
			break;
		}
		::freeifaddrs(list);
		Log::Raise(Log());
		return result;
	}

	UInt_32 ICMP::CalculatePseudoHeaderChecksum(const PseudoICMPv6_Header& header)
	{
		// RFC 8200 section 8.1: source, destination, 32-bit upper-layer length,
		// three zero bytes and the next header, all in network byte order.
		Byte bytes[40] = {};
		std::memcpy(bytes, header.src.sin6_addr.s6_addr, 16);
		std::memcpy(bytes + 16, header.dst.sin6_addr.s6_addr, 16);
		UInt_32 length = htonl(header.length);
		std::memcpy(bytes + 32, &length, 4);
		bytes[39] = IPPROTO_ICMPV6;
		// The complement of the RFC 1071 checksum is the folded sum.
		return (UInt_16)~ComputeChecksumV4((UInt_16*)bytes, sizeof(bytes));
	}

	UInt_16 ICMP::ComputeChecksumV6(UInt_16* buffer, Size length, const sockaddr_in6& dst)
	{
		if (IsUnset(src))
			src = RetrieveSrcAddress();
		if (IsUnset(src))
		{
			NQS_RAISE(ERR, 0, "Could not retrieve a suitable global address.");
			return 0;
		}
		PseudoICMPv6_Header pseudo = {src, dst, (UInt_32)length};
		// The message's own folded sum is the complement of its RFC 1071 checksum.
		UInt_64 sum = CalculatePseudoHeaderChecksum(pseudo) + (UInt_16)~ComputeChecksumV4(buffer, length);
		return (UInt_16)~Fold(sum);
	}

	UInt_64 ICMP::SendV6(const Str_8& address, ICMP_Header header, const Byte* data, UInt_64 size)
	{
		if (!IsValid())
		{
			NQS_RAISE(WARN, 0, "Socket is not initialized.");
			return 0;
		}
		if (!data)
			size = 0;
		if (size > MAX_MESSAGE - sizeof(ICMP_Header))
		{
			NQS_RAISE(ERR, 0, "Message is too long.");
			return 0;
		}
		Destination dst;
		if (!ToDestination(IP::V6, address, dst))
		{
			NQS_RAISE(ERR, 0, ParseFailure(IP::V6));
			return 0;
		}

		header.checksum = 0;
		Serializer<UInt_64> message = Frame(header, data, size);

		header.checksum = ComputeChecksumV6((UInt_16*)(Byte*)message, message.Size(), dst.v6);
		message.SetOffset(0);
		message.Write<ICMP_Header>(header);

		ssize_t sent = ::sendto(hdl, (const Byte*)message, message.Size(), 0, (const sockaddr*)&dst, DestinationSize(IP::V6));
		if (sent == -1)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to send packet with error #", errno));
			return 0;
		}
		Log::Raise(Log());
		return (UInt_64)sent;
	}

	UInt_64 ICMP::SendV4(const Str_8& address, ICMP_Header header, const Byte* data, UInt_64 size)
	{
		if (!IsValid())
		{
			NQS_RAISE(WARN, 0, "Socket is not initialized.");
			return 0;
		}
		if (!data)
			size = 0;
		if (size > MAX_MESSAGE - sizeof(ICMP_Header))
		{
			NQS_RAISE(ERR, 0, "Message is too long.");
			return 0;
		}
		Destination dst;
		if (!ToDestination(IP::V4, address, dst))
		{
			NQS_RAISE(ERR, 0, ParseFailure(IP::V4));
			return 0;
		}

		header.checksum = 0;
		Serializer<UInt_64> message = Frame(header, data, size);

		header.checksum = ComputeChecksumV4((UInt_16*)(Byte*)message, message.Size());
		message.SetOffset(0);
		message.Write<ICMP_Header>(header);

		ssize_t sent = ::sendto(hdl, (const Byte*)message, message.Size(), 0, (const sockaddr*)&dst, DestinationSize(IP::V4));
		if (sent == -1)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to send packet with error #", errno));
			return 0;
		}
		Log::Raise(Log());
		return (UInt_64)sent;
	}

	UInt_64 ICMP::SendEchoRequests(const Str_8* addresses, const ICMP_EchoRequest* ers, UInt_64 count, const Byte* data,
		UInt_64 size)
	{
		if (!addresses || !ers)
			return 0;
		if (!data)
			size = 0;
		// What cannot be sent at all is reported by each request's own send.
		if (!IsValid() || size > MAX_MESSAGE - sizeof(ICMP_Header) - sizeof(ICMP_EchoRequest))
		{
			for (UInt_64 k = 0; k < count; ++k)
				SendEchoRequest(addresses[k], ers[k], data, size);
			return 0;
		}

		const ICMP_Header header = {(UInt_8)(version == IP::V6 ? 128 : 8), 0, 0};
		Outbox outbox(count < SEND_BATCH ? count : SEND_BATCH, sizeof(ICMP_Header) + sizeof(ICMP_EchoRequest) + size);
		UInt_64 sent = 0;
		// A run of requests to one address text parses it once.
		const Str_8* parsed = nullptr;
		Destination last = {};
		for (UInt_64 k = 0; k < count; ++k)
		{
			Destination& dst = outbox.to[outbox.count];
			if (parsed && addresses[k] == *parsed)
				dst = last;
			else if (ToDestination(version, addresses[k], dst))
			{
				parsed = &addresses[k];
				last = dst;
			}
			else
			{
				parsed = nullptr;
				// Requests framed before this one go first, so records keep their order.
				sent += SendQueued(outbox);
				NQS_RAISE(ERR, 0, ParseFailure(version));
				continue;
			}
			// Without a source address yet, the checksum looks for one and may report
			// that none exists: such a request goes on its own, right after what
			// came before it.
			bool reporting = version == IP::V6 && IsUnset(src);
			if (reporting && outbox.count)
			{
				Destination kept = dst;
				sent += SendQueued(outbox);
				outbox.to[0] = kept;
			}

			Byte* message = outbox.Slot(outbox.count);
			std::memcpy(message, &header, sizeof(header));
			std::memcpy(message + sizeof(header), &ers[k], sizeof(ICMP_EchoRequest));
			if (size)
				std::memcpy(message + sizeof(header) + sizeof(ICMP_EchoRequest), data, size);
			UInt_16 checksum = version == IP::V6 ? ComputeChecksumV6((UInt_16*)message, outbox.size, outbox.to[outbox.count].v6)
			                                     : ComputeChecksumV4((UInt_16*)message, outbox.size);
			std::memcpy(message + offsetof(ICMP_Header, checksum), &checksum, sizeof(checksum));

			if (++outbox.count == outbox.room || reporting)
				sent += SendQueued(outbox);
		}
		return sent + SendQueued(outbox);
	}

	// A failing request ends the kernel's batch before it, and the next call
	// starts with it and reports its error: the failed request is skipped and
	// the rest are sent, as one send after another would have them.
	UInt_64 ICMP::SendQueued(Outbox& outbox)
	{
		socklen_t dstSize = DestinationSize(version);
		for (UInt_64 i = 0; i < outbox.count; ++i)
		{
			outbox.vectors[i] = {outbox.Slot(i), outbox.size};
			msghdr& record = outbox.records[i].msg_hdr;
			record = {};
			record.msg_name = &outbox.to[i];
			record.msg_namelen = dstSize;
			record.msg_iov = &outbox.vectors[i];
			record.msg_iovlen = 1;
		}
		UInt_64 sent = 0;
		for (UInt_64 at = 0; at < outbox.count;)
		{
			int done = ::sendmmsg(hdl, &outbox.records[at], (unsigned)(outbox.count - at), 0);
			if (done == -1)
			{
				NQS_RAISE(ERR, 0, ErrnoMsg("Failed to send packet with error #", errno));
				++at;
				continue;
			}
			// The kernel sends none only when asked for none; never loop on it.
			if (!done)
				break;
			Log::Raise(Log());
			at += (UInt_64)done;
			sent += (UInt_64)done;
		}
		outbox.count = 0;
		return sent;
	}

	UInt_64 ICMP::ReceiveV6(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		return ReceiveOne(__func__, IsValid(), hdl, IP::V6, address, header, data);
	}

	UInt_64 ICMP::ReceiveV4(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		return ReceiveOne(__func__, IsValid(), hdl, IP::V4, address, header, data);
	}

	UInt_64 ICMP::ReceiveMany(ICMP_Inbox& inbox)
	{
		// The first message is waited for within the socket's receive timeout;
		// after it, the kernel takes only what is already queued.
		return ReceiveInto(__func__, inbox, MSG_WAITFORONE);
	}

	UInt_64 ICMP::ReceiveQueued(ICMP_Inbox& inbox)
	{
		return ReceiveInto(__func__, inbox, MSG_DONTWAIT);
	}

	// Records name `caller`, the public receive that was asked.
	UInt_64 ICMP::ReceiveInto(const Char_8* caller, ICMP_Inbox& inbox, int flags)
	{
		inbox.count = 0;
		if (!IsValid())
		{
			NQS_RAISE_AS(caller, WARN, 0, "Socket is not initialized.");
			return 0;
		}
		if (!inbox.capacity)
			return 0;
		ICMP_Inbox::Room& room = *inbox.room;
		socklen_t fromSize = DestinationSize(version);
		for (UInt_64 i = 0; i < inbox.capacity; ++i)
		{
			room.records[i].msg_hdr.msg_namelen = fromSize;
			room.records[i].msg_hdr.msg_flags = 0;
		}
		int got;
		do
			got = ::recvmmsg(hdl, room.records.get(), (unsigned)inbox.capacity, flags, nullptr);
		while (got == -1 && errno == EINTR);
		if (got == -1)
		{
			RaiseReceiveOutcome(caller);
			return 0;
		}

		// A run of messages from one sender, the usual case, converts its address once.
		const sockaddr_in6* converted = nullptr;
		for (UInt_64 i = 0; i < (UInt_64)got; ++i)
		{
			ICMP_Inbox::Room::Message& message = room.messages[i];
			const Byte* bytes = room.Buffer(i);
			// The kernel cuts a longer datagram to the buffer and says so only
			// when asked; the length is held to the buffer all the same.
			UInt_64 size = room.records[i].msg_len < RECEIVE_SIZE ? room.records[i].msg_len : RECEIVE_SIZE;
			message.end = size;
			message.dataAt = SplitAt(bytes, size, HeaderAt(version, bytes, size), message.header);

			const sockaddr_in6& from = room.senders[i];
			if (converted && SameSender(version, from, *converted))
			{
				const ICMP_Inbox::Room::Message& last = room.messages[i - 1];
				std::memcpy(message.address, last.address, last.addressSize + 1);
				message.addressSize = last.addressSize;
				continue;
			}
			converted = nullptr;
			message.address[0] = 0;
			message.addressSize = 0;
			if (!SenderText(version, from, message.address, sizeof(message.address)))
			{
				message.address[0] = 0;
				NQS_RAISE_AS(caller, ERR, 1, ErrnoMsg(ConvertFailure(version), errno));
				continue;
			}
			message.addressSize = std::strlen(message.address);
			converted = &from;
		}
		inbox.count = (UInt_64)got;
		Log::Raise(Log());
		return inbox.count;
	}

	// A message shorter than its header reads as zeros past its end.
	void ICMP::DecodeV6(Serializer<UInt_64>& message, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		Decode(IP::V6, (const Byte*)message, message.Size(), header, data);
		message.SetOffset(message.Size() - data.Size());
	}

	void ICMP::DecodeV4(Serializer<UInt_64>& datagram, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		Decode(IP::V4, (const Byte*)datagram, datagram.Size(), header, data);
		datagram.SetOffset(datagram.Size() - data.Size());
	}
}
