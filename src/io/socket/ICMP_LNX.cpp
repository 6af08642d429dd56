#include "nqs/io/socket/ICMP.h"

#include "nqs/Raise.h"
#include "nqs/Util.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits>
#include <linux/icmp.h>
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
		// One Ethernet payload: a longer datagram is cut to this by the kernel.
		constexpr UInt_64 RECEIVE_SIZE = 1500;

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

		// One datagram of up to RECEIVE_SIZE bytes into `buffer`, sized to what
		// arrived; -1 with errno set on failure. A signal is not a failure: the
		// wait simply starts again.
		ssize_t ReceiveFrom(Int_32 hdl, Serializer<UInt_64>& buffer, sockaddr* from, socklen_t fromSize)
		{
			buffer = Serializer<UInt_64>(LE, RECEIVE_SIZE);
			ssize_t got;
			do
				got = ::recvfrom(hdl, (Byte*)buffer, RECEIVE_SIZE, 0, from, &fromSize);
			while (got == -1 && errno == EINTR);
			if (got != -1)
				buffer.Resize((UInt_64)got);
			return got;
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
		Util::Copy(bytes, header.src.sin6_addr.s6_addr, 16);
		Util::Copy(bytes + 16, header.dst.sin6_addr.s6_addr, 16);
		UInt_32 length = htonl(header.length);
		Util::Copy(bytes + 32, &length, 4);
		bytes[39] = IPPROTO_ICMPV6;
		UInt_64 sum = 0;
		for (Size i = 0; i < sizeof(bytes); i += 2)
		{
			UInt_16 word;
			Util::Copy(&word, bytes + i, 2);
			sum += word;
		}
		return (UInt_32)Fold(sum);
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
		// A text that is not an address must not become the unspecified address,
		// which the kernel delivers to the local host.
		sockaddr_in6 dst = {};
		dst.sin6_family = AF_INET6;
		if (!address.Size() || ::inet_pton(AF_INET6, address, &dst.sin6_addr) != 1)
		{
			NQS_RAISE(ERR, 0, "Failed to parse IPv6 address.");
			return 0;
		}

		header.checksum = 0;
		Serializer<UInt_64> message = Frame(header, data, size);

		header.checksum = ComputeChecksumV6((UInt_16*)(Byte*)message, message.Size(), dst);
		message.SetOffset(0);
		message.Write<ICMP_Header>(header);

		ssize_t sent = ::sendto(hdl, (const Byte*)message, message.Size(), 0, (const sockaddr*)&dst, sizeof(dst));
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
		// As for IPv6: 0.0.0.0 would reach the local host.
		sockaddr_in dst = {};
		dst.sin_family = AF_INET;
		if (!address.Size() || ::inet_pton(AF_INET, address, &dst.sin_addr) != 1)
		{
			NQS_RAISE(ERR, 0, "Failed to parse IPv4 address.");
			return 0;
		}

		header.checksum = 0;
		Serializer<UInt_64> message = Frame(header, data, size);

		header.checksum = ComputeChecksumV4((UInt_16*)(Byte*)message, message.Size());
		message.SetOffset(0);
		message.Write<ICMP_Header>(header);

		ssize_t sent = ::sendto(hdl, (const Byte*)message, message.Size(), 0, (const sockaddr*)&dst, sizeof(dst));
		if (sent == -1)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to send packet with error #", errno));
			return 0;
		}
		Log::Raise(Log());
		return (UInt_64)sent;
	}

	UInt_64 ICMP::ReceiveV6(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		if (!IsValid())
		{
			NQS_RAISE(WARN, 0, "Socket is not initialized.");
			return 0;
		}
		Serializer<UInt_64> buffer;
		sockaddr_in6 from = {};
		ssize_t got = ReceiveFrom(hdl, buffer, (sockaddr*)&from, sizeof(from));
		if (got == -1)
		{
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				Log::Raise(Log());
			else
				NQS_RAISE(ERR, 0, ErrnoMsg("Failed to receive packet with error #", errno));
			return 0;
		}
		Char_8 text[INET6_ADDRSTRLEN] = {};
		if (!::inet_ntop(AF_INET6, &from.sin6_addr, text, sizeof(text)))
		{
			NQS_RAISE(ERR, 1, ErrnoMsg("Failed to convert IPv6 address with error #", errno));
			return (UInt_64)got;
		}
		address = text;
		DecodeV6(buffer, header, data);
		Log::Raise(Log());
		return (UInt_64)got;
	}

	UInt_64 ICMP::ReceiveV4(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		if (!IsValid())
		{
			NQS_RAISE(WARN, 0, "Socket is not initialized.");
			return 0;
		}
		Serializer<UInt_64> buffer;
		sockaddr_in from = {};
		ssize_t got = ReceiveFrom(hdl, buffer, (sockaddr*)&from, sizeof(from));
		if (got == -1)
		{
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				Log::Raise(Log());
			else
				NQS_RAISE(ERR, 0, ErrnoMsg("Failed to receive packet with error #", errno));
			return 0;
		}
		Char_8 text[INET_ADDRSTRLEN] = {};
		if (!::inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text)))
		{
			NQS_RAISE(ERR, 1, ErrnoMsg("Failed to convert IPv4 address with error #", errno));
			return (UInt_64)got;
		}
		address = text;
		DecodeV4(buffer, header, data);
		Log::Raise(Log());
		return (UInt_64)got;
	}

	// A message shorter than its header reads as zeros past its end.
	void ICMP::DecodeV6(Serializer<UInt_64>& message, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		message.SetOffset(0);
		header = message.Read<ICMP_Header>();
		data = Serializer<UInt_64>(LE, (const Byte*)message + message.GetOffset(), message.Remaining(), 0);
	}

	// The kernel hands raw IPv4 sockets the whole datagram. Its header is 20
	// bytes unless it carries options, which its length field then counts;
	// skipping a fixed 20 would read the options as the ICMP header.
	void ICMP::DecodeV4(Serializer<UInt_64>& datagram, ICMP_Header& header, Serializer<UInt_64>& data)
	{
		datagram.SetOffset(0);
		iphdr ip = datagram.Read<iphdr>();
		UInt_64 ipSize = (UInt_64)ip.ihl * 4;
		if (ipSize > IPV4_HEADER_MIN && ipSize <= datagram.Size())
			datagram.SetOffset(ipSize);
		header = datagram.Read<ICMP_Header>();
		data = Serializer<UInt_64>(LE, (const Byte*)datagram + datagram.GetOffset(), datagram.Remaining(), 0);
	}
}
