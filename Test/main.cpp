// nqs-echo: asks for a host, an identifier and a number of sequences, sends
// that many ICMPv6 echo requests, then prints every echo reply that carries the
// identifier. Exit status 0 when each request was sent and answered, 1 otherwise.

#include "nqs/Array.h"
#include "nqs/GC.h"
#include "nqs/Log.h"
#include "nqs/NQS.h"
#include "nqs/Raise.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Util.h"
#include "nqs/Vector.h"
#include "nqs/Version.h"
#include "nqs/io/Console.h"
#include "nqs/io/socket/DNS.h"
#include "nqs/io/socket/ICMP.h"
#include "nqs/io/socket/ICMP_EchoRequest.h"
#include "nqs/io/socket/ICMP_Header.h"
#include "nqs/io/socket/ICMP_Inbox.h"
#include "nqs/io/socket/IP.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/capability.h>
#include <time.h>
#include <unistd.h>

using namespace nqs;

namespace
{
	// How long the receive phase waits for one more reply before it counts the
	// rest as lost.
	constexpr UInt_64 REPLY_TIMEOUT = 5;

	// What one queued echo reply of this tool costs in the kernel's receive
	// buffer accounting on Linux, its bookkeeping included (measured on
	// loopback and veth). Every request is sent before any reply is read, so
	// the buffer must hold the whole run.
	constexpr UInt_64 REPLY_QUEUE_COST = 832;

	// The longest line read from the console.
	constexpr UInt_64 ANSWER_SIZE = 1024;

	constexpr UInt_8 ECHO_REPLY = 129;

	// Reports held back for one console write: a full batch of replies, well
	// within what a pipe takes in one write.
	constexpr UInt_64 BATCH_SIZE = 16384;

	UInt_64 Now()
	{
		timespec now = {};
		clock_gettime(CLOCK_MONOTONIC, &now);
		return (UInt_64)now.tv_sec;
	}

	// Returns to the real user and group and clears every capability of the calling thread.
	bool DropPrivilege(uid_t uid, gid_t gid)
	{
		if (setresgid(gid, gid, gid) == -1 || setresuid(uid, uid, uid) == -1)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to return to the real user with error #", errno));
			return false;
		}
		cap_t none = cap_init();
		if (!none)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to drop capabilities with error #", errno));
			return false;
		}
		int result = cap_set_proc(none);
		int error = errno;
		cap_free(none);
		if (result == -1)
		{
			NQS_RAISE(ERR, 0, ErrnoMsg("Failed to drop capabilities with error #", error));
			return false;
		}
		return true;
	}

	// A user who is not root can only have opened the raw socket through a file
	// capability or a setuid bit. That privilege is not needed once the socket
	// is open, so it is given back for the rest of the run, as ping does.
	bool GiveUpPrivilege()
	{
		uid_t uid = getuid();
		gid_t gid = getgid();
		if (uid == 0)
			return true;
		// Capabilities belong to each thread, and a thread gives up only its own:
		// the collector is stopped for the change and started anew, so that it
		// too runs without them.
		bool collecting = GC::IsRunning();
		if (collecting)
			GC::Stop();
		bool dropped = DropPrivilege(uid, gid);
		if (collecting)
			GC::Start();
		return dropped;
	}

	// Sizes the receive buffer for every reply of the run. Past net.core.rmem_max
	// only a process that may administer the network gets what it asks for; a
	// user running the tool through a file capability is held to the limit, and
	// is told so up front rather than left to wait for replies the kernel dropped.
	void ReserveReplies(ICMP& icmp, UInt_16 sequences)
	{
		if (!sequences)
			return;
		UInt_64 granted = icmp.SetReceiveBuffer(sequences * REPLY_QUEUE_COST);
		UInt_64 room = granted / REPLY_QUEUE_COST;
		if (granted && room < sequences)
			NQS_RAISE(WARN, 0,
				"The receive buffer holds about " + Str_8::FromNum(room) + " of " + Str_8::FromNum((UInt_64)sequences) +
					" replies; later ones may be lost (net.core.rmem_max limits it).");
	}

	// How many bytes of `text` from `i` on form one piece, and whether it may be
	// shown as it is: printable ASCII, or a well-formed UTF-8 sequence (RFC 3629)
	// that is not a C1 control (U+0080 to U+009F, which terminals obey as
	// controls too). Anything else is one byte to escape, except a C1 control,
	// whose two bytes are escaped together.
	UInt_64 Piece(const Byte* text, UInt_64 size, UInt_64 i, bool& shown)
	{
		Byte lead = text[i];
		shown = false;
		if (lead < 0x80)
		{
			shown = lead >= 0x20 && lead != 0x7F;
			return 1;
		}
		UInt_64 length = 0;
		Byte low = 0x80, high = 0xBF;
		if (lead >= 0xC2 && lead <= 0xDF)
			length = 2;
		else if (lead >= 0xE0 && lead <= 0xEF)
		{
			length = 3;
			low = lead == 0xE0 ? 0xA0 : 0x80;
			high = lead == 0xED ? 0x9F : 0xBF;
		}
		else if (lead >= 0xF0 && lead <= 0xF4)
		{
			length = 4;
			low = lead == 0xF0 ? 0x90 : 0x80;
			high = lead == 0xF4 ? 0x8F : 0xBF;
		}
		if (!length || length > size - i || text[i + 1] < low || text[i + 1] > high)
			return 1;
		for (UInt_64 k = 2; k < length; ++k)
			if ((text[i + k] & 0xC0) != 0x80)
				return 1;
		if (lead == 0xC2 && text[i + 1] <= 0x9F)
			return 2;
		shown = true;
		return length;
	}

	// Reports waiting for one console write. The text grows by doubling and is
	// reused from one write to the next, so a reply costs no allocation.
	class Output
	{
	private:
		Str_8 text;
		UInt_64 used;

		Char_8* Room(UInt_64 size)
		{
			if (size > text.Size() - used)
			{
				UInt_64 grown = text.Size() * 2;
				text.Resize(grown > used + size ? grown : used + size);
			}
			Char_8* at = &text[used];
			used += size;
			return at;
		}

	public:
		explicit Output(UInt_64 size)
			: text(size), used(0)
		{
		}

		UInt_64 Size() const
		{
			return used;
		}

		void Append(const Char_8* chars, UInt_64 size)
		{
			if (size)
				std::memcpy(Room(size), chars, size);
		}

		template<UInt_64 N>
		void Append(const Char_8 (&literal)[N])
		{
			Append(literal, N - 1);
		}

		// The same digits as Str_8::FromNum gives.
		void AppendDecimal(UInt_64 value)
		{
			Char_8 digits[20];
			UInt_64 at = sizeof(digits);
			do
			{
				digits[--at] = (Char_8)('0' + value % 10);
				value /= 10;
			} while (value);
			Append(digits + at, sizeof(digits) - at);
		}

		// The payload comes from the remote host: control characters, C1
		// controls and bytes that are not well-formed UTF-8 are shown as \xHH so
		// that a reply cannot drive the terminal.
		void AppendPrintable(const Byte* bytes, UInt_64 count)
		{
			static const Char_8 hex[] = "0123456789ABCDEF";
			bool shown;
			for (UInt_64 i = 0; i < count;)
			{
				// Printable ASCII, the usual payload, goes in runs.
				UInt_64 run = i;
				while (run < count && bytes[run] >= 0x20 && bytes[run] < 0x7F)
					++run;
				if (run != i)
				{
					Append((const Char_8*)bytes + i, run - i);
					i = run;
					continue;
				}
				UInt_64 length = Piece(bytes, count, i, shown);
				if (shown)
				{
					Append((const Char_8*)bytes + i, length);
					i += length;
					continue;
				}
				for (UInt_64 k = 0; k < length; ++k, ++i)
				{
					Char_8* at = Room(4);
					at[0] = '\\';
					at[1] = 'x';
					at[2] = hex[bytes[i] >> 4];
					at[3] = hex[bytes[i] & 0xF];
				}
			}
		}

		// Writes what is waiting and starts again, keeping the room.
		void Flush()
		{
			if (!used)
				return;
			Console::Write_8(Str_8(&text[0], used), false);
			used = 0;
		}
	};

	// What the report of one echo reply shows: the payload only up to its
	// first zero byte.
	struct Reply
	{
		const Char_8* address;
		UInt_64 addressSize;
		ICMP_Header header;
		ICMP_EchoRequest echoRequest;
		const Byte* payload;
		UInt_64 payloadSize;
	};

	Reply ReplyAt(const ICMP_Inbox& inbox, UInt_64 i, const ICMP_EchoRequest& echoRequest)
	{
		const Byte* payload = inbox.GetData(i) + sizeof(ICMP_EchoRequest);
		UInt_64 rest = inbox.GetDataSize(i) - sizeof(ICMP_EchoRequest);
		const void* zero = rest ? std::memchr(payload, 0, rest) : nullptr;
		return {inbox.GetAddress(i), inbox.GetAddressSize(i), inbox.GetHeader(i), echoRequest, payload,
			zero ? (UInt_64)((const Byte*)zero - payload) : rest};
	}

	// Replies kept to be reported later, in the order they were kept, each as
	// the few bytes its report needs rather than the report's text, which is
	// several times longer. They fill blocks of one size that are never moved.
	class Kept
	{
	private:
		// Larger than the largest reply: a one-byte address length, the
		// address, the header, the identifier and sequence, a two-byte payload
		// length and the payload.
		static constexpr UInt_64 BLOCK = 16384;
		static_assert(BLOCK > 1 + INET6_ADDRSTRLEN + 8 + 2 + ICMP_Inbox::MESSAGE_SIZE);

		Vector<Array<Byte>> blocks;
		// Where each block's replies end; the last block's end is `used`.
		Vector<UInt_64> ends;
		UInt_64 used;
		UInt_64 size;

		Byte* Room(UInt_64 count)
		{
			if (!blocks.Size() || count > BLOCK - used)
			{
				if (blocks.Size())
					ends.Push(used);
				blocks.Push(Array<Byte>(BLOCK));
				used = 0;
			}
			Byte* at = &blocks[blocks.Size() - 1][used];
			used += count;
			size += count;
			return at;
		}

	public:
		Kept()
			: blocks(0, 64), ends(0, 64), used(0), size(0)
		{
		}

		UInt_64 Size() const
		{
			return size;
		}

		void Keep(const Reply& reply)
		{
			UInt_64 address = reply.addressSize < INET6_ADDRSTRLEN ? reply.addressSize : INET6_ADDRSTRLEN - 1;
			Byte* at = Room(1 + address + sizeof(ICMP_Header) + sizeof(ICMP_EchoRequest) + 2 + reply.payloadSize);
			*at++ = (Byte)address;
			std::memcpy(at, reply.address, address);
			at += address;
			std::memcpy(at, &reply.header, sizeof(ICMP_Header));
			at += sizeof(ICMP_Header);
			std::memcpy(at, &reply.echoRequest, sizeof(ICMP_EchoRequest));
			at += sizeof(ICMP_EchoRequest);
			UInt_16 payload = (UInt_16)reply.payloadSize;
			std::memcpy(at, &payload, sizeof(payload));
			std::memcpy(at + sizeof(payload), reply.payload, reply.payloadSize);
		}

		// Hands each kept reply to `use`, in order, then keeps none.
		template<typename F>
		void Release(F use)
		{
			for (UInt_64 b = 0; b < blocks.Size(); ++b)
			{
				const Byte* at = &blocks[b][0];
				const Byte* end = at + (b + 1 == blocks.Size() ? used : ends[b]);
				while (at < end)
				{
					Reply reply = {};
					reply.addressSize = *at++;
					reply.address = (const Char_8*)at;
					at += reply.addressSize;
					std::memcpy(&reply.header, at, sizeof(ICMP_Header));
					at += sizeof(ICMP_Header);
					std::memcpy(&reply.echoRequest, at, sizeof(ICMP_EchoRequest));
					at += sizeof(ICMP_EchoRequest);
					UInt_16 payload;
					std::memcpy(&payload, at, sizeof(payload));
					at += sizeof(payload);
					reply.payload = at;
					reply.payloadSize = payload;
					at += payload;
					use(reply);
				}
			}
			if (blocks.Size())
				blocks.Clear();
			if (ends.Size())
				ends.Clear();
			used = 0;
			size = 0;
		}
	};

	// The seven report lines of one echo reply.
	void Report(Output& out, const Reply& reply)
	{
		out.Append("\nRemote: ");
		out.Append(reply.address, reply.addressSize);
		out.Append("\nType: ");
		out.AppendDecimal(reply.header.type);
		out.Append("\nCode: ");
		out.AppendDecimal(reply.header.code);
		out.Append("\nChecksum: ");
		out.AppendDecimal(reply.header.checksum);
		out.Append("\nID: ");
		out.AppendDecimal(reply.echoRequest.id);
		out.Append("\nSequence: ");
		out.AppendDecimal(reply.echoRequest.sequence);
		out.Append("\nPayload: ");
		out.AppendPrintable(reply.payload, reply.payloadSize);
		out.Append("\n");
	}

	// Requests are handed to the kernel this many at a time, and replies taken
	// as many at a time as are queued, up to this.
	constexpr UInt_64 BATCH = 64;

	// The echo replies of the run, matched and reported in the order the kernel
	// queued them. Messages taken from the kernel wait in the inbox until they
	// are looked at, so stopping at a count never drops one that could still
	// be reported.
	class Replies
	{
	private:
		ICMP_Inbox inbox;
		UInt_64 held;
		UInt_64 next;
		UInt_16 id;
		UInt_64 received;
		Kept kept;
		Output out;

		void Write(const Reply& reply)
		{
			Report(out, reply);
			if (out.Size() >= BATCH_SIZE)
				out.Flush();
		}

	public:
		explicit Replies(UInt_16 id)
			: inbox(BATCH), held(0), next(0), id(id), received(0), out(BATCH_SIZE)
		{
		}

		UInt_64 Received() const
		{
			return received;
		}

		// What the replies kept for later take.
		UInt_64 KeptSize() const
		{
			return kept.Size();
		}

		bool Empty() const
		{
			return next == held;
		}

		void Hold(UInt_64 count)
		{
			held = count;
			next = 0;
		}

		ICMP_Inbox& Inbox()
		{
			return inbox;
		}

		// Takes the held messages that are replies carrying `id` until `wanted`
		// have been taken; the rest are dropped. Each is reported, its report
		// written as a batch fills, when `writing`, and kept for later otherwise.
		void Match(UInt_64 wanted, bool writing)
		{
			for (; next < held && received < wanted; ++next)
			{
				ICMP_EchoRequest echoRequest = {};
				if (inbox.GetHeader(next).type != ECHO_REPLY || inbox.GetDataSize(next) < sizeof(ICMP_EchoRequest))
					continue;
				std::memcpy(&echoRequest, inbox.GetData(next), sizeof(echoRequest));
				if (echoRequest.id != id)
					continue;
				if (writing)
					Write(ReplyAt(inbox, next, echoRequest));
				else
					kept.Keep(ReplyAt(inbox, next, echoRequest));
				++received;
			}
		}

		// Writes every waiting report, those of the kept replies first.
		void Flush()
		{
			kept.Release([this](const Reply& reply) { Write(reply); });
			out.Flush();
		}
	};

	// While requests are still going out, takes the replies the kernel has
	// already queued and keeps them, to be reported once every request is
	// sent: the console shows what it would after the sends, but the kernel
	// neither keeps nor drops a queue of the whole run, which costs it more
	// per reply than taking each while it is fresh. No more are taken
	// than requests were sent so far, so the receive phase would have reported
	// the very same ones, nor are more than `room` bytes of replies kept.
	// False once a take found nothing, whether none had come back yet or the
	// receive failed: the rest is left to the receive phase, as it would have
	// been, so that a failing socket is not asked again after every batch.
	bool TakeEarly(ICMP& icmp, Replies& replies, UInt_64 sent, UInt_64 room)
	{
		while (replies.Received() < sent && replies.KeptSize() < room)
		{
			if (replies.Empty())
			{
				UInt_64 count = icmp.ReceiveQueued(replies.Inbox());
				replies.Hold(count);
				if (!count)
					return false;
			}
			replies.Match(sent, false);
		}
		return true;
	}

	// Resolves the host anew for each request and sends them all. Requests wait
	// to go out together only when the host is a numeric address, whose
	// resolution cannot fail: a name's lookup error must not overtake the send
	// errors of requests before it. A numeric address resolves to the same text
	// every time, so it is resolved once for the whole run. Returns how many
	// were sent.
	UInt_64 SendAll(ICMP& icmp, const Str_8& remote, UInt_16 id, UInt_16 sequences, const Serializer<UInt_64>& payload,
		Replies& replies)
	{
		// Without the socket each request reports so on its own.
		UInt_64 batch = icmp.IsValid() && DNS::IsNumeric(IP::V6, remote) ? BATCH : 1;
		Array<Str_8> addresses(batch);
		Array<ICMP_EchoRequest> ers(batch);
		UInt_64 waiting = 0;
		UInt_64 sent = 0;
		bool early = batch != 1;
		UInt_64 room = (UInt_64)sequences * REPLY_QUEUE_COST;
		if (batch != 1 && sequences)
		{
			Str_8 address = DNS::Resolve(IP::V6, remote);
			for (UInt_64 k = 0; k < batch; ++k)
				addresses[k] = address;
		}
		// A wider counter, so that 65535 sequences end instead of wrapping to 0.
		for (UInt_32 i = 1; i <= sequences; ++i)
		{
			if (batch == 1)
			{
				Str_8 address = DNS::Resolve(IP::V6, remote);
				// The resolver error is shown; an empty address would reach this very
				// host and answer for one that does not exist.
				if (address.Size())
					sent += icmp.SendEchoRequest(address, {id, (UInt_16)i}, payload, payload.Size()) != 0;
				continue;
			}
			ers[waiting] = {id, (UInt_16)i};
			if (++waiting == batch)
			{
				sent += icmp.SendEchoRequests(&addresses[0], &ers[0], waiting, payload, payload.Size());
				waiting = 0;
				if (early)
					early = TakeEarly(icmp, replies, sent, room);
			}
		}
		if (waiting)
			sent += icmp.SendEchoRequests(&addresses[0], &ers[0], waiting, payload, payload.Size());
		return sent;
	}

	// Waits for `sent` echo replies carrying the identifier, reports each after
	// those taken while sending, and returns how many arrived before a timeout,
	// a failure, or a spell of others' echoes only.
	UInt_64 ReceiveAll(ICMP& icmp, Replies& replies, UInt_64 sent)
	{
		UInt_64 lastReply = Now();
		// The kept replies came first; what the inbox still holds after them.
		replies.Flush();
		replies.Match(sent, true);
		while (replies.Received() < sent)
		{
			// Reports go out before any receive that could wait, so none is held back.
			replies.Flush();
			// A timeout or a failure ends the phase; a failure is already shown.
			UInt_64 count = icmp.ReceiveMany(replies.Inbox());
			replies.Hold(count);
			if (!count)
				break;
			UInt_64 before = replies.Received();
			replies.Match(sent, true);
			UInt_64 now = Now();
			if (replies.Received() != before)
				lastReply = now;
			// Others' echo traffic must not keep the phase alive for ever.
			else if (now - lastReply >= REPLY_TIMEOUT)
				break;
		}
		replies.Flush();
		return replies.Received();
	}

	int Run()
	{
		Serializer<UInt_64> payload(LE);
		payload.WriteStr("Hello, world!", 0);

		// Without the socket the dialogue still runs: the error is shown, each
		// request reports that the socket is missing, and nothing is waited for.
		ICMP icmp(IP::V6);
		if (!GiveUpPrivilege())
			return 1;
		bool open = icmp.IsValid();
		if (open)
		{
			icmp.FilterEchoReplies();
			icmp.SetReceiveTimeout(REPLY_TIMEOUT);
		}

		Console::Write_8("Remote IPv6: ", false);
		Str_8 remote = Console::Read_8(ANSWER_SIZE);
		Console::Write_8("ID: ", false);
		UInt_16 id = Console::Read_8(ANSWER_SIZE).ToDecimal<UInt_16>();
		Console::Write_8("Sequences: ", false);
		UInt_16 sequences = Console::Read_8(ANSWER_SIZE).ToDecimal<UInt_16>();

		if (open)
			ReserveReplies(icmp, sequences);
		Replies replies(id);
		UInt_64 sent = SendAll(icmp, remote, id, sequences, payload, replies);
		UInt_64 received = open ? ReceiveAll(icmp, replies, sent) : 0;
		if (received < sent)
			NQS_RAISE(WARN, 0,
				Str_8::FromNum(sent - received) + " of " + Str_8::FromNum(sent) + " echo replies did not arrive.");
		return open && sent == sequences && received == sent ? 0 : 1;
	}
}

int main()
{
	Initialize("Test", "Release", Version(1, 0, 0));
	Log::EnableImmediateMode(true);
	int status = Run();
	Uninitialize();
	return status;
}
