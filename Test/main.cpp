// nqs-echo: asks for a host, an identifier and a number of sequences, sends
// that many ICMPv6 echo requests, then prints every echo reply that carries the
// identifier. Exit status 0 when each request was sent and answered, 1 otherwise.

#include "nqs/GC.h"
#include "nqs/Log.h"
#include "nqs/NQS.h"
#include "nqs/Raise.h"
#include "nqs/Serializer.h"
#include "nqs/Str.h"
#include "nqs/Version.h"
#include "nqs/io/Console.h"
#include "nqs/io/socket/DNS.h"
#include "nqs/io/socket/ICMP.h"
#include "nqs/io/socket/ICMP_EchoRequest.h"
#include "nqs/io/socket/ICMP_Header.h"
#include "nqs/io/socket/IP.h"

#include <cerrno>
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

	// Reports held back for one console write: big enough to cover a burst of
	// replies, small enough that appending to it copies little.
	constexpr UInt_64 BATCH_SIZE = 4096;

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

	// The payload comes from the remote host: control characters, C1 controls
	// and bytes that are not well-formed UTF-8 are shown as \xHH so that a reply
	// cannot drive the terminal.
	Str_8 Printable(const Str_8& text)
	{
		static const Char_8 hex[] = "0123456789ABCDEF";
		const Byte* bytes = (const Byte*)(const Char_8*)text;
		UInt_64 count = text.Size();
		UInt_64 size = 0;
		bool shown;
		for (UInt_64 i = 0; i < count;)
		{
			UInt_64 length = Piece(bytes, count, i, shown);
			size += shown ? length : length * 4;
			i += length;
		}
		Str_8 result(size);
		UInt_64 at = 0;
		for (UInt_64 i = 0; i < count;)
		{
			UInt_64 length = Piece(bytes, count, i, shown);
			for (UInt_64 k = 0; k < length; ++k, ++i)
			{
				Byte c = bytes[i];
				if (shown)
				{
					result[at++] = (Char_8)c;
					continue;
				}
				result[at++] = '\\';
				result[at++] = 'x';
				result[at++] = hex[c >> 4];
				result[at++] = hex[c & 0xF];
			}
		}
		return result;
	}

	int Run()
	{
		Serializer<UInt_64> payload(LE);
		payload.WriteStr("Hello, world!", 0);

		ICMP icmp(IP::V6);
		// Without the socket there is nothing to do: the error is already shown.
		if (!icmp.IsValid())
			return 1;
		if (!GiveUpPrivilege())
			return 1;
		icmp.FilterEchoReplies();
		icmp.SetReceiveTimeout(REPLY_TIMEOUT);

		Console::Write_8("Remote IPv6: ", false);
		Str_8 remote = Console::Read_8(ANSWER_SIZE);
		Console::Write_8("ID: ", false);
		UInt_16 id = Console::Read_8(ANSWER_SIZE).ToDecimal<UInt_16>();
		Console::Write_8("Sequences: ", false);
		UInt_16 sequences = Console::Read_8(ANSWER_SIZE).ToDecimal<UInt_16>();

		ReserveReplies(icmp, sequences);

		// A wider counter, so that 65535 sequences end instead of wrapping to 0.
		UInt_64 sent = 0;
		for (UInt_32 i = 1; i <= sequences; ++i)
		{
			Str_8 address = DNS::Resolve(IP::V6, remote);
			// The resolver error is shown; an empty address would reach this very
			// host and answer for one that does not exist.
			if (!address.Size())
				continue;
			ICMP_EchoRequest er = {id, (UInt_16)i};
			if (icmp.SendEchoRequest(address, er, payload, payload.Size()))
				++sent;
		}

		ICMP_Header icmpHeader = {};
		ICMP_EchoRequest echoRequest = {};
		UInt_64 received = 0;
		UInt_64 lastReply = Now();
		// Reports wait while further replies are already queued and go out before
		// any receive that could block, so none is held back: a burst of replies
		// costs one console write instead of seven for each.
		Str_8 batch("");
		while (received < sent)
		{
			if (batch.Size() && (batch.Size() >= BATCH_SIZE || !icmp.GetPendingSize()))
			{
				Console::Write_8(batch, false);
				batch = "";
			}
			payload = Serializer<UInt_64>(LE);
			icmpHeader = {};
			// A timeout or a failure ends the phase; a failure is already shown.
			if (!icmp.Receive(remote, icmpHeader, payload))
				break;
			bool match = icmpHeader.type == ECHO_REPLY && payload.Remaining() >= sizeof(ICMP_EchoRequest);
			if (match)
			{
				echoRequest = payload.Read<ICMP_EchoRequest>();
				match = echoRequest.id == id;
			}
			if (!match)
			{
				// Others' echo traffic must not keep the phase alive for ever.
				if (Now() - lastReply >= REPLY_TIMEOUT)
					break;
				continue;
			}
			Str_8 report("\nRemote: ");
			report += remote;
			report += "\nType: ";
			report += icmpHeader.type;
			report += "\nCode: ";
			report += icmpHeader.code;
			report += "\nChecksum: ";
			report += icmpHeader.checksum;
			report += "\nID: ";
			report += echoRequest.id;
			report += "\nSequence: ";
			report += echoRequest.sequence;
			report += "\nPayload: ";
			report += Printable(payload.ReadStr());
			report += "\n";
			batch += report;
			++received;
			lastReply = Now();
		}
		if (batch.Size())
			Console::Write_8(batch, false);
		if (received < sent)
			NQS_RAISE(WARN, 0,
				Str_8::FromNum(sent - received) + " of " + Str_8::FromNum(sent) + " echo replies did not arrive.");
		return sent == sequences && received == sent ? 0 : 1;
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
