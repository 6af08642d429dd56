#pragma once

#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Types.h"
#include "nqs/io/socket/BaseICMP.h"
#include "nqs/io/socket/ICMP_EchoRequest.h"
#include "nqs/io/socket/ICMP_Header.h"
#include "nqs/io/socket/ICMP_Inbox.h"
#include "nqs/io/socket/IP.h"
#include "nqs/io/socket/PseudoICMPv6_Header.h"

#include <netinet/in.h>

namespace nqs
{
	/// A raw ICMP (`V4`) or ICMPv6 (`V6`) socket on Linux. Opening one needs
	/// the raw-network privilege (CAP_NET_RAW); without it the object is
	/// invalid and every send and receive reports "Socket is not initialized.".
	///
	/// Each object owns its descriptor: a copy gets a duplicate of its own, a
	/// move leaves the source invalid, and the destructor closes what the object
	/// owns. The socket is close-on-exec, so programs started from the process
	/// never inherit it. Everything that reaches the host's ICMP layer is
	/// received unless `FilterEchoReplies` narrows it; callers match replies.
	/// One thread at a time.
	class ICMP : public BaseICMP
	{
	private:
		Int_32 hdl;
		sockaddr_in6 src;

		// Requests framed for one batched send.
		struct Outbox;

	public:
		/// The most messages the kernel takes in one batched call (UIO_MAXIOV);
		/// an inbox with more room is filled to this many at a time.
		static constexpr UInt_64 MAX_BATCH = 1024;

		/// Version `V6` and no socket.
		ICMP();

		/// Opens a raw socket: ICMPv6 for `V6`, ICMP for any other value.
		explicit ICMP(IP version);

		/// A move takes the descriptor and leaves the source invalid. A copy owns
		/// a duplicate of the source's descriptor; a duplicate that cannot be
		/// made raises an error record ("Failed to duplicate socket with error
		/// #N."), and the new object is then invalid, an assigned one left as it
		/// was.
		///@{
		ICMP(ICMP&& icmp) noexcept;
		ICMP(const ICMP& icmp);
		ICMP& operator=(ICMP&& icmp) noexcept;
		ICMP& operator=(const ICMP& icmp);
		///@}

		/// Closes the descriptor the object owns.
		~ICMP() override;

		UInt_64 Send(const Str_8& address, ICMP_Header header, const Byte* data, UInt_64 size) override;

		/// For `V4` the count includes the IP header, which is not handed back.
		UInt_64 Receive(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data) override;

		/// Sends `count` echo requests as `SendEchoRequest` would send each, in as
		/// few system calls as the kernel allows: request k carries `ers[k]` to
		/// `addresses[k]`, then the same `size` bytes of `data`, and the bytes on
		/// the wire are the same. Each request raises the records its own send
		/// would, in the order of the requests. Returns how many were sent.
		UInt_64 SendEchoRequests(const Str_8* addresses, const ICMP_EchoRequest* ers, UInt_64 count, const Byte* data,
			UInt_64 size);

		/// Waits, within the receive timeout, for one message, then takes those
		/// already queued behind it without waiting again, as many as the inbox
		/// holds, each as `Receive` would take it. Returns how many the inbox now
		/// holds: 0 on failure or timeout, with the records `Receive` raises then.
		UInt_64 ReceiveMany(ICMP_Inbox& inbox);

		/// Takes the messages already queued, as many as the inbox holds, as
		/// `ReceiveMany` takes them but without waiting for any. Returns how many
		/// the inbox now holds: 0 when none was queued, with an empty `SUCCESS`
		/// record as after a timeout, or on failure, with its record.
		UInt_64 ReceiveQueued(ICMP_Inbox& inbox);

		/// A timeout that expires makes `Receive` return 0 without an error record.
		void SetReceiveTimeout(UInt_64 timeout) override;

		/// True while the object owns an open socket.
		bool IsValid() const override;

		/// Has the kernel drop every message but echo replies before they are
		/// queued, so requests, neighbour discovery and errors take no room in
		/// the receive buffer. False (with a warning) when it cannot be set.
		bool FilterEchoReplies();

		/// The size of the next message waiting to be received, 0 when none is
		/// queued: nonzero means `Receive` returns at once.
		UInt_64 GetPendingSize() const;

		/// Asks for a receive buffer of `size` bytes. Past the system's limit
		/// (net.core.rmem_max) only a process allowed to administer the network
		/// gets its full size; others get the limit. Returns the size the kernel
		/// grants, which counts its own bookkeeping too (it doubles the request),
		/// or 0 on failure.
		UInt_64 SetReceiveBuffer(UInt_64 size);

		/// Splits a received ICMPv6 message into its header and the bytes after it.
		/// A message shorter than the header reads as zeros past its end.
		static void DecodeV6(Serializer<UInt_64>& message, ICMP_Header& header, Serializer<UInt_64>& data);

		/// As `DecodeV6` for a whole IPv4 datagram: the IP header, options
		/// included, is skipped by its own length field.
		static void DecodeV4(Serializer<UInt_64>& datagram, ICMP_Header& header, Serializer<UInt_64>& data);

	protected:
		/// True for fe80::/10.
		static bool IsLinkLocal(const sockaddr_in6& address);

		/// The first IPv6 address on the host's interfaces that is neither
		/// link-local nor starts with four zero bytes (unspecified, loopback,
		/// IPv4-mapped); all zero when there is none.
		static sockaddr_in6 RetrieveSrcAddress();

		/// The one's complement sum of the pseudo-header's words, folded to 16
		/// bits, in the same word order as `ComputeChecksumV4` reads memory.
		static UInt_32 CalculatePseudoHeaderChecksum(const PseudoICMPv6_Header& header);

	private:
		UInt_16 ComputeChecksumV6(UInt_16* buffer, Size length, const sockaddr_in6& dst);
		UInt_64 SendV6(const Str_8& address, ICMP_Header header, const Byte* data, UInt_64 size);
		UInt_64 SendV4(const Str_8& address, ICMP_Header header, const Byte* data, UInt_64 size);
		UInt_64 ReceiveV6(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data);
		UInt_64 ReceiveV4(Str_8& address, ICMP_Header& header, Serializer<UInt_64>& data);
		UInt_64 SendQueued(Outbox& outbox);
		UInt_64 ReceiveInto(const Char_8* caller, ICMP_Inbox& inbox, int flags);
	};
}
