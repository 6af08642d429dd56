#pragma once

#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/io/socket/ICMP_EchoRequest.h"
#include "nqs/io/socket/ICMP_Header.h"
#include "nqs/io/socket/IP.h"

namespace nqs
{
	/// The platform-neutral part of an ICMP socket: its IP version and the
	/// framing of echo requests. It owns nothing; the base forms of the socket
	/// operations do nothing and report an invalid socket.
	class BaseICMP
	{
	protected:
		/// `V6` for ICMPv6; any other value frames ICMP for IPv4.
		IP version;

		/// The Internet checksum of RFC 1071 over `length` bytes at `buffer`,
		/// whatever their alignment; an odd last byte counts as a word padded
		/// with zero. Stored as it is in a header's `checksum` field, its bytes
		/// are the checksum in network order.
		static UInt_16 ComputeChecksumV4(UInt_16* buffer, Size length);

	public:
		/// The largest ICMP message, header included, that a send accepts: the
		/// most an IP datagram can carry, so the framing arithmetic never wraps.
		static constexpr UInt_64 MAX_MESSAGE = 65535;

		/// Version `V6`, or the version given.
		///@{
		BaseICMP();
		explicit BaseICMP(IP version);
		///@}

		/// Copy and move the version, the only state.
		///@{
		BaseICMP(const BaseICMP& icmp) = default;
		BaseICMP(BaseICMP&& icmp) noexcept = default;
		BaseICMP& operator=(const BaseICMP& icmp) = default;
		BaseICMP& operator=(BaseICMP&& icmp) noexcept = default;
		///@}

		virtual ~BaseICMP() = default;

		/// Sends `header` followed by `size` bytes of `data` to the numeric
		/// address text. Returns the bytes sent, 0 on failure.
		virtual UInt_64 Send(const Str_8& address, ICMP_Header header, const Byte* data, UInt_64 size);

		/// Takes one message: the sender's address text, its header, and the
		/// rest of it in `data`. Returns the bytes received, 0 on failure or
		/// timeout, when the arguments are left as they were.
		virtual UInt_64 Receive(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data);

		/// Bounds each receive to `timeout` whole seconds; 0 waits without end.
		virtual void SetReceiveTimeout(UInt_64 timeout);

		/// True when the object holds an open socket; always false here.
		virtual bool IsValid() const;

		/// Sends an echo request (type 128 for `V6`, 8 otherwise) carrying
		/// `er` and then `size` bytes of `data`. Returns the bytes sent, 0 on
		/// failure; on an invalid socket, with a warning record "Socket is not
		/// initialized.".
		UInt_64 SendEchoRequest(const Str_8& address, ICMP_EchoRequest er, const Byte* data, UInt_64 size);

		/// The version given at construction.
		IP GetVersion() const;
	};
}
