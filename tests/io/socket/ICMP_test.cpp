#include "nqs/Log.h"
#include "nqs/Serializer.h"
#include "nqs/io/socket/ICMP.h"
#include "nqs/io/socket/ICMP_Inbox.h"

#include "Support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace nqs;

namespace
{
	// Reaches the helpers that only the socket itself uses.
	class Probe : public ICMP
	{
	public:
		using BaseICMP::ComputeChecksumV4;
		using ICMP::CalculatePseudoHeaderChecksum;
		using ICMP::IsLinkLocal;
	};

	const char PAYLOAD[] = "Hello, world!"; // 13 characters and the zero byte: 14 bytes on the wire

	sockaddr_in6 V6(const char* text)
	{
		sockaddr_in6 address = {};
		address.sin6_family = AF_INET6;
		EXPECT_EQ(inet_pton(AF_INET6, text, &address.sin6_addr), 1) << text;
		return address;
	}

	// An independent RFC 1071 sum in network byte order, for checking what the socket and the kernel put on the wire.
	UInt_32 NetworkSum(const std::vector<Byte>& bytes)
	{
		UInt_64 sum = 0;
		for (size_t i = 0; i < bytes.size(); i += 2)
			sum += (UInt_64)bytes[i] << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
		while (sum >> 16)
			sum = (sum >> 16) + (sum & 0xFFFF);
		return (UInt_32)sum;
	}

	std::vector<Byte> Message(const ICMP_Header& header, const Serializer<UInt_64>& data)
	{
		std::vector<Byte> bytes(sizeof(header) + data.Size());
		std::memcpy(bytes.data(), &header, sizeof(header));
		if (data.Size())
			std::memcpy(bytes.data() + sizeof(header), (const Byte*)data, data.Size());
		return bytes;
	}

	enum class Outcome
	{
		PASSED,
		FAILED,
		SKIPPED
	};

	constexpr int SKIP_STATUS = 77;

	// Bounds a child that waits on the network: receives also carry timeouts.
	constexpr unsigned CHILD_ALARM_SECONDS = 60;

	bool LoopbackUp()
	{
		int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		if (fd == -1)
			return false;
		ifreq request = {};
		std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
		bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
		request.ifr_flags |= IFF_UP;
		up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
		close(fd);
		return up;
	}

	// Runs `body` in a child process inside a network namespace of its own with
	// only `lo`, up. Its expectations print there; the child's status says
	// whether any failed.
	Outcome InFreshNetwork(const std::function<void()>& body)
	{
		if (geteuid() != 0)
			return Outcome::SKIPPED;
		std::fflush(nullptr);
		pid_t pid = fork();
		if (pid == -1)
			return Outcome::FAILED;
		if (pid == 0)
		{
			alarm(CHILD_ALARM_SECONDS);
			if (unshare(CLONE_NEWNET) != 0 || !LoopbackUp())
				_exit(SKIP_STATUS);
			body();
			std::fflush(nullptr);
			_exit(testing::Test::HasFailure() ? 1 : 0);
		}
		int status = 0;
		while (waitpid(pid, &status, 0) == -1 && errno == EINTR)
			;
		if (WIFEXITED(status) && WEXITSTATUS(status) == SKIP_STATUS)
			return Outcome::SKIPPED;
		return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::PASSED : Outcome::FAILED;
	}

#define RUN_IN_FRESH_NETWORK(...)                                                                    \
	do                                                                                               \
	{                                                                                                \
		Outcome outcome = InFreshNetwork(__VA_ARGS__);                                                   \
		if (outcome == Outcome::SKIPPED)                                                             \
			GTEST_SKIP() << "needs root and a network namespace of its own";                         \
		EXPECT_EQ(outcome, Outcome::PASSED) << "the child's failures are printed above";             \
	} while (0)

	// ICMP messages this network namespace has sent, from the kernel's own
	// counters (/proc/net/snmp6 for ICMPv6, the "Icmp:" rows of /proc/net/snmp
	// for ICMP), or -1.
	long long SentMessages(IP version)
	{
		if (version == IP::V6)
		{
			std::ifstream file("/proc/net/snmp6");
			std::string key;
			long long value;
			while (file >> key >> value)
				if (key == "Icmp6OutMsgs")
					return value;
			return -1;
		}
		std::ifstream file("/proc/net/snmp");
		std::string names, values;
		while (std::getline(file, names) && std::getline(file, values))
		{
			if (names.rfind("Icmp:", 0) != 0)
				continue;
			std::istringstream n(names), v(values);
			std::string name, value;
			while (n >> name && v >> value)
				if (name == "OutMsgs")
					return std::stoll(value);
		}
		return -1;
	}

	// Each family's loopback address and the type of the echo reply it sends back.
	struct Loopback
	{
		IP version;
		const char* target;
		UInt_8 reply;
	};
	const Loopback LOOPBACK[] = {{IP::V6, "::1", 129}, {IP::V4, "127.0.0.1", 0}};

	Serializer<UInt_64> Payload()
	{
		Serializer<UInt_64> payload(LE);
		payload.WriteStr(PAYLOAD, 0);
		return payload;
	}

	size_t OpenDescriptors()
	{
		size_t n = 0;
		if (DIR* dir = opendir("/proc/self/fd"))
		{
			while (readdir(dir))
				++n;
			closedir(dir);
		}
		return n;
	}
}

TEST(ICMP, ChecksumV4MatchesHandComputedValues)
{
	// Expected values are the checksum's bytes as they go on the wire, worked out by hand
	// from the big-endian words of each message.
	const struct
	{
		std::vector<Byte> bytes;
		Byte expected[2];
		const char* why;
	} cases[] = {
		{{0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00}, {0xF4, 0xFF}, "echo request, id 1, sequence 2: ~0x0B00"},
		{{0x01, 0x02, 0x03}, {0xFB, 0xFD}, "odd length: 0x0102 + 0x0300 = 0x0402"},
		{{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01}, {0xFF, 0xFE}, "two carries: 0x1FFFF folds to 0x0001"},
		{{0xAB}, {0x54, 0xFF}, "a single byte is the high half of a word"},
		{{}, {0xFF, 0xFF}, "nothing sums to 0"},
	};
	for (const auto& c : cases)
	{
		std::vector<Byte> copy = c.bytes;
		UInt_16 sum = Probe::ComputeChecksumV4((UInt_16*)copy.data(), copy.size());
		Byte stored[2];
		std::memcpy(stored, &sum, 2);
		EXPECT_EQ(stored[0], c.expected[0]) << c.why;
		EXPECT_EQ(stored[1], c.expected[1]) << c.why;
	}
}

TEST(ICMP, ChecksumV4PlacedInTheMessageVerifies)
{
	for (size_t length : {8u, 9u, 22u, 23u})
	{
		// One spare byte in front so the message also starts at an odd address.
		std::vector<Byte> storage(length + 1);
		for (size_t i = 0; i < storage.size(); ++i)
			storage[i] = (Byte)(i * 37 + 11);
		Byte* message = storage.data() + 1;
		message[2] = message[3] = 0;
		UInt_16 sum = Probe::ComputeChecksumV4((UInt_16*)message, length);
		std::memcpy(message + 2, &sum, 2);
		EXPECT_EQ(NetworkSum(std::vector<Byte>(message, message + length)), 0xFFFFu) << length << " bytes";
		EXPECT_EQ(Probe::ComputeChecksumV4((UInt_16*)message, length), 0) << length << " bytes";
	}
}

TEST(ICMP, PseudoHeaderSumOfDocumentationAddresses)
{
	// Big-endian words: 2 x 0x2001 + 2 x 0x0DB8 + 0x0001 + 0x0002 + length 0x0016 + next header 0x003A
	// = 0x5BC5, which read in the host's little-endian word order is 0xC55B.
	PseudoICMPv6_Header header = {V6("2001:db8::1"), V6("2001:db8::2"), 22};
	EXPECT_EQ(Probe::CalculatePseudoHeaderChecksum(header), 0xC55Bu);

	// The length's high half counts too, and the sum folds its carries.
	PseudoICMPv6_Header big = {V6("ffff:ffff::"), V6("ffff::"), 0x00010002};
	// 3 x 0xFFFF + 0x0001 + 0x0002 + 0x003A = 0x3003A -> 0x003D; swapped: 0x3D00.
	EXPECT_EQ(Probe::CalculatePseudoHeaderChecksum(big), 0x3D00u);
}

TEST(ICMP, IsLinkLocalCoversExactlyFe80Slash10)
{
	const struct
	{
		const char* address;
		bool linkLocal;
	} cases[] = {
		{"fe80::1", true},
		{"febf::1", true},
		{"fe80:1234::abcd", true},
		{"fec0::1", false}, // the next /10, site-local
		{"fe7f::1", false},
		{"2001:db8::1", false},
		{"::1", false},
		{"ff02::1", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Probe::IsLinkLocal(V6(c.address)), c.linkLocal) << c.address;
}

TEST(ICMP, UnopenedSocketWarnsAndLeavesOutputsAlone)
{
	nqs_test::Collecting collecting;
	{
		ICMP icmp;
		EXPECT_FALSE(icmp.IsValid());
		EXPECT_EQ(icmp.GetVersion(), IP::V6);
		Serializer<UInt_64> payload = Payload();
		EXPECT_EQ(icmp.SendEchoRequest("::1", {1, 2}, payload, payload.Size()), 0u);
		Log last = Log::GetLastLog();
		EXPECT_EQ(last.GetType(), WARN);
		EXPECT_TRUE(last.HasTags({"NQS", "src/io/socket/BaseICMP.cpp", "SendEchoRequest"}));
		EXPECT_TRUE(last.GetMsg() == "Socket is not initialized.");

		EXPECT_EQ(icmp.Send("::1", {128, 0, 0}, payload, payload.Size()), 0u);
		last = Log::GetLastLog();
		EXPECT_TRUE(last.HasTags({"NQS", "src/io/socket/ICMP_LNX.cpp", "SendV6"}));

		Str_8 address("unchanged");
		ICMP_Header header = {9, 8, 7};
		Serializer<UInt_64> data(LE);
		data.Write<UInt_32>(0xDEADBEEF);
		EXPECT_EQ(icmp.Receive(address, header, data), 0u);
		last = Log::GetLastLog();
		EXPECT_EQ(last.GetType(), WARN);
		EXPECT_TRUE(last.HasTags({"NQS", "src/io/socket/ICMP_LNX.cpp", "ReceiveV6"}));
		EXPECT_TRUE(address == "unchanged");
		EXPECT_EQ(header.type, 9);
		EXPECT_EQ(header.checksum, 7);
		EXPECT_EQ(data.Size(), 4u);

		EXPECT_FALSE(icmp.FilterEchoReplies());
		EXPECT_EQ(icmp.SetReceiveBuffer(1 << 20), 0u);
		EXPECT_EQ(icmp.GetPendingSize(), 0u);
		EXPECT_EQ(nqs_test::CountSeen("Socket is not initialized."), 6u);
		nqs_test::Seen().clear();
	}
	// An object without a socket has nothing to close, so its end reports nothing.
	EXPECT_TRUE(nqs_test::Seen().empty()) << nqs_test::SeenText();
}

TEST(ICMP, BaseFormsDoNothing)
{
	BaseICMP base;
	EXPECT_EQ(base.GetVersion(), IP::V6);
	EXPECT_EQ(BaseICMP(IP::V4).GetVersion(), IP::V4);
	EXPECT_FALSE(base.IsValid());
	Str_8 address;
	ICMP_Header header = {};
	Serializer<UInt_64> data(LE);
	EXPECT_EQ(base.Receive(address, header, data), 0u);
	EXPECT_EQ(base.Send("::1", header, nullptr, 0), 0u);
}

TEST(ICMP, CopyOwnsADuplicateDescriptor)
{
	nqs_test::Collecting collecting;
	size_t baseline = OpenDescriptors();
	{
		ICMP original(IP::V6);
		if (!original.IsValid())
			GTEST_SKIP() << "no raw-network privilege";
		EXPECT_EQ(OpenDescriptors(), baseline + 1);
		ICMP copy(original);
		EXPECT_TRUE(copy.IsValid());
		EXPECT_EQ(OpenDescriptors(), baseline + 2) << "a copy holds a descriptor of its own";

		ICMP assigned;
		assigned = original;
		EXPECT_EQ(OpenDescriptors(), baseline + 3);
		ICMP& same = assigned;
		assigned = same;
		EXPECT_EQ(OpenDescriptors(), baseline + 3) << "self-assignment keeps the descriptor";
		assigned = copy;
		EXPECT_EQ(OpenDescriptors(), baseline + 3) << "assignment releases the descriptor it replaces";

		ICMP moved(std::move(copy));
		EXPECT_FALSE(copy.IsValid());
		EXPECT_TRUE(moved.IsValid());
		EXPECT_EQ(OpenDescriptors(), baseline + 3);
		moved = std::move(assigned);
		EXPECT_EQ(OpenDescriptors(), baseline + 2) << "move assignment releases the descriptor it replaces";

		{
			ICMP gone(original);
		}
		// The original's own descriptor survives its copy's end.
		EXPECT_TRUE(original.FilterEchoReplies());
		original.SetReceiveTimeout(1);
		EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS);
	}
	EXPECT_EQ(OpenDescriptors(), baseline);
	EXPECT_TRUE(nqs_test::Seen().empty()) << nqs_test::SeenText();
}

TEST(ICMP, OpeningWithoutPrivilegeReportsTheError)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to become an unprivileged user";
	std::fflush(nullptr);
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0)
	{
		if (setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534))
			_exit(SKIP_STATUS);
		nqs_test::Collecting collecting;
		ICMP icmp(IP::V6);
		EXPECT_FALSE(icmp.IsValid());
		EXPECT_EQ(nqs_test::CountSeen("Failed to create ICMP socket with error #" + std::to_string(EPERM) + "."), 1u);
		EXPECT_EQ(nqs_test::CountSeen("[NQS, src/io/socket/ICMP_LNX.cpp, ICMP, "), 1u);
		std::fflush(nullptr);
		_exit(testing::Test::HasFailure() ? 1 : 0);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	if (WIFEXITED(status) && WEXITSTATUS(status) == SKIP_STATUS)
		GTEST_SKIP() << "cannot become user 65534";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The split of a received message, on bytes the test makes: the header is
// the four bytes after the IPv4 header (whose length field is believed only
// when it is sane), and the payload is exactly what follows.
TEST(ICMP, DecodeSplitsHeaderAndPayload)
{
	using Bytes = std::vector<Byte>;
	auto ipv4 = [](Byte ihl, const Bytes& rest) {
		Bytes datagram(20 + (ihl > 5 && ihl < 16 ? (ihl - 5) * 4 : 0), 0);
		datagram[0] = (Byte)(0x40 | ihl);
		datagram.insert(datagram.end(), rest.begin(), rest.end());
		return datagram;
	};
	const Bytes echo = {0, 0, 0x34, 0x12, 7, 0, 1, 0};  // type 0, checksum 0x1234, then id 7, sequence 1
	static const struct
	{
		bool v4;
		Bytes in;
		UInt_8 type;
		UInt_16 checksum;
		UInt_64 payload;
		const char* why;
	} cases[] = {
		{false, {129, 0, 0x34, 0x12, 7, 0, 1, 0}, 129, 0x1234, 4, "ICMPv6: header, then the rest"},
		{false, {129, 0}, 129, 0, 0, "ICMPv6 shorter than a header: zeros, no payload"},
		{false, {}, 0, 0, 0, "nothing at all"},
		{true, ipv4(5, echo), 0, 0x1234, 4, "IPv4 without options: 20 bytes skipped"},
		{true, ipv4(6, echo), 0, 0x1234, 4, "IPv4 with one word of options: 24 bytes skipped"},
		{true, ipv4(4, echo), 0, 0x1234, 4, "a length below the minimum is not believed"},
		{true, ipv4(15, {}), 0, 0, 0, "options that fill the datagram leave nothing"},
		{true, {0x4F, 0, 0}, 0, 0, 0, "a length past the end is not believed"},
	};
	for (const auto& c : cases)
	{
		Serializer<UInt_64> in(LE, c.in.data(), c.in.size(), 0);
		ICMP_Header header = {1, 1, 1};
		Serializer<UInt_64> payload;
		if (c.v4)
			ICMP::DecodeV4(in, header, payload);
		else
			ICMP::DecodeV6(in, header, payload);
		EXPECT_EQ(header.type, c.type) << c.why;
		EXPECT_EQ(header.checksum, c.checksum) << c.why;
		ASSERT_EQ(payload.Size(), c.payload) << c.why;
		if (c.payload)
		{
			EXPECT_EQ(std::memcmp((const Byte*)payload, c.in.data() + c.in.size() - c.payload, c.payload), 0) << c.why;
		}
		EXPECT_EQ(payload.GetOffset(), 0u) << c.why;
	}
}

TEST(ICMP, ReceiveOnIPv4StripsExactlyTheTwentyByteHeader)
{
	RUN_IN_FRESH_NETWORK([] {
		ICMP icmp(IP::V4);
		ASSERT_TRUE(icmp.IsValid());
		icmp.SetReceiveTimeout(2);
		Serializer<UInt_64> payload = Payload();
		ASSERT_EQ(icmp.SendEchoRequest("127.0.0.1", {0x0102, 0x0304}, payload, payload.Size()), 22u);
		// The socket sees its own request on loopback, then the kernel's reply.
		int requests = 0, replies = 0;
		for (int i = 0; i < 2; ++i)
		{
			Str_8 from;
			ICMP_Header header = {};
			Serializer<UInt_64> data(LE);
			UInt_64 got = icmp.Receive(from, header, data);
			ASSERT_EQ(got, 42u) << "20 bytes of IP header, then 22 of ICMP";
			EXPECT_EQ(data.Size(), 18u);
			EXPECT_EQ(data.GetOffset(), 0u);
			EXPECT_TRUE(from == "127.0.0.1");
			requests += header.type == 8;
			replies += header.type == 0;
			EXPECT_EQ(header.code, 0);
			EXPECT_EQ(NetworkSum(Message(header, data)), 0xFFFFu) << "the RFC 1071 checksum verifies over the 22 bytes";
			ICMP_EchoRequest er = data.Read<ICMP_EchoRequest>();
			EXPECT_EQ(er.id, 0x0102);
			EXPECT_EQ(er.sequence, 0x0304);
			EXPECT_TRUE(data.ReadStr(0) == PAYLOAD);
			EXPECT_EQ(data.Remaining(), 0u);
		}
		EXPECT_EQ(requests, 1);
		EXPECT_EQ(replies, 1);
	});
}

TEST(ICMP, ReceiveOnIPv4SkipsHeaderOptions)
{
	RUN_IN_FRESH_NETWORK([] {
		ICMP icmp(IP::V4);
		ASSERT_TRUE(icmp.IsValid());
		icmp.SetReceiveTimeout(2);

		// A request of our own making that carries four bytes of IP options.
		int sender = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
		ASSERT_NE(sender, -1);
		const Byte options[4] = {1, 1, 1, 0}; // no-op, no-op, no-op, end of list
		ASSERT_EQ(setsockopt(sender, IPPROTO_IP, IP_OPTIONS, options, sizeof(options)), 0);
		std::vector<Byte> request = {8, 0, 0, 0, 0x34, 0x12, 0x78, 0x56, 'o', 'p', 't', 0};
		UInt_16 sum = Probe::ComputeChecksumV4((UInt_16*)request.data(), request.size());
		std::memcpy(&request[2], &sum, 2);
		sockaddr_in to = {};
		to.sin_family = AF_INET;
		to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		ASSERT_EQ(sendto(sender, request.data(), request.size(), 0, (sockaddr*)&to, sizeof(to)), (ssize_t)request.size());
		close(sender);

		bool sawRequest = false;
		for (int i = 0; i < 2; ++i)
		{
			Str_8 from;
			ICMP_Header header = {};
			Serializer<UInt_64> data(LE);
			UInt_64 got = icmp.Receive(from, header, data);
			ASSERT_GT(got, 0u);
			ASSERT_TRUE(header.type == 8 || header.type == 0) << "type " << (int)header.type;
			if (header.type == 8)
			{
				sawRequest = true;
				EXPECT_EQ(got, 24u + request.size()) << "the looped request keeps its options";
			}
			EXPECT_EQ(got - data.Size() - sizeof(ICMP_Header) >= 20, true);
			ICMP_EchoRequest er = data.Read<ICMP_EchoRequest>();
			EXPECT_EQ(er.id, 0x1234);
			EXPECT_EQ(er.sequence, 0x5678);
			EXPECT_TRUE(data.ReadStr(0) == "opt");
		}
		EXPECT_TRUE(sawRequest);
	});
}

TEST(ICMP, EchoRequestOnTheWireV6)
{
	RUN_IN_FRESH_NETWORK([] {
		ASSERT_EQ(std::system("ip -6 addr add 2001:db8::1/128 dev lo nodad"), 0);
		nqs_test::Collecting collecting;
		ICMP icmp(IP::V6);
		ASSERT_TRUE(icmp.IsValid());
		icmp.SetReceiveTimeout(2);
		Serializer<UInt_64> payload = Payload();
		ASSERT_EQ(icmp.SendEchoRequest("::1", {1, 2}, payload, payload.Size()), 22u);
		int requests = 0, replies = 0;
		for (int i = 0; i < 2; ++i)
		{
			Str_8 from;
			ICMP_Header header = {};
			Serializer<UInt_64> data(LE);
			ASSERT_EQ(icmp.Receive(from, header, data), 22u) << "no IP header on an IPv6 raw socket";
			EXPECT_TRUE(from == "::1");
			requests += header.type == 128;
			replies += header.type == 129;
			EXPECT_EQ(header.code, 0);
			// The checksum verifies over the pseudo-header of ::1 to ::1 and the message.
			std::vector<Byte> pseudo(40, 0);
			pseudo[15] = pseudo[31] = 1;
			pseudo[35] = 22;
			pseudo[39] = 58;
			std::vector<Byte> all = pseudo;
			std::vector<Byte> message = Message(header, data);
			ASSERT_EQ(message.size(), 22u);
			EXPECT_EQ(message[4], 1);
			EXPECT_EQ(message[5], 0) << "identifier in little-endian order";
			EXPECT_EQ(message[6], 2);
			EXPECT_EQ(message[7], 0) << "sequence in little-endian order";
			EXPECT_EQ(std::memcmp(&message[8], PAYLOAD, sizeof(PAYLOAD)), 0);
			all.insert(all.end(), message.begin(), message.end());
			EXPECT_EQ(NetworkSum(all), 0xFFFFu);
		}
		EXPECT_EQ(requests, 1);
		EXPECT_EQ(replies, 1);
		EXPECT_TRUE(nqs_test::Seen().empty()) << nqs_test::SeenText();
	});
}

TEST(ICMP, NoGlobalAddressIsReportedAndTheRequestStillGoes)
{
	RUN_IN_FRESH_NETWORK([] {
		nqs_test::Collecting collecting;
		ICMP icmp(IP::V6);
		ASSERT_TRUE(icmp.IsValid());
		icmp.SetReceiveTimeout(2);
		ASSERT_TRUE(icmp.FilterEchoReplies());
		Serializer<UInt_64> payload = Payload();
		EXPECT_EQ(icmp.SendEchoRequest("::1", {3, 1}, payload, payload.Size()), 22u);
		EXPECT_EQ(nqs_test::CountSeen("Could not retrieve a suitable global address."), 1u);
		EXPECT_EQ(nqs_test::CountSeen("[NQS, src/io/socket/ICMP_LNX.cpp, ComputeChecksumV6, "), 1u);
		Str_8 from;
		ICMP_Header header = {};
		Serializer<UInt_64> data(LE);
		EXPECT_EQ(icmp.Receive(from, header, data), 22u);
		EXPECT_EQ(header.type, 129);

		// Once a global address exists, the next send finds it.
		ASSERT_EQ(std::system("ip -6 addr add 2001:db8::7/128 dev lo nodad"), 0);
		nqs_test::Seen().clear();
		EXPECT_EQ(icmp.SendEchoRequest("::1", {3, 2}, payload, payload.Size()), 22u);
		EXPECT_TRUE(nqs_test::Seen().empty()) << nqs_test::SeenText();
	});
}

TEST(ICMP, AddressThatDoesNotParseSendsNothing)
{
	RUN_IN_FRESH_NETWORK([] {
		ASSERT_EQ(std::system("ip -6 addr add 2001:db8::1/128 dev lo nodad"), 0);
		const struct
		{
			IP version;
			const char* address;
			const char* why;
		} bad[] = {
			{IP::V6, "", "what a failed resolution yields"},
			{IP::V6, "no-such-host", "a name, not an address"},
			{IP::V6, "127.0.0.1", "IPv4 text on an IPv6 socket"},
			{IP::V6, "1::2::3", "two compressions"},
			{IP::V6, "::1 ", "trailing space"},
			{IP::V4, "", "what a failed resolution yields"},
			{IP::V4, "::1", "IPv6 text on an IPv4 socket"},
			{IP::V4, "256.0.0.1", "octet out of range"},
		};
		Serializer<UInt_64> payload = Payload();
		for (IP version : {IP::V6, IP::V4})
		{
			nqs_test::Collecting collecting;
			ICMP icmp(version);
			ASSERT_TRUE(icmp.IsValid());
			const char* target = version == IP::V6 ? "::1" : "127.0.0.1";
			const char* message = version == IP::V6 ? "Failed to parse IPv6 address." : "Failed to parse IPv4 address.";
			for (const auto& c : bad)
			{
				if (c.version != version)
					continue;
				nqs_test::Seen().clear();
				long long before = SentMessages(version);
				ASSERT_GE(before, 0);
				EXPECT_EQ(icmp.SendEchoRequest(c.address, {5, 5}, payload, payload.Size()), 0u) << c.why;
				EXPECT_EQ(nqs_test::CountSeen(message), 1u) << c.why;
				EXPECT_EQ(SentMessages(version), before) << c.why << ": nothing may leave";
			}
			// The counter does move for a request that is sent.
			long long before = SentMessages(version);
			EXPECT_EQ(icmp.SendEchoRequest(target, {5, 6}, payload, payload.Size()), 22u);
			EXPECT_GT(SentMessages(version), before);
		}
	});
}

TEST(ICMP, FilterPassesOnlyEchoReplies)
{
	RUN_IN_FRESH_NETWORK([] {
		ASSERT_EQ(std::system("ip -6 addr add 2001:db8::1/128 dev lo nodad"), 0);
		Serializer<UInt_64> payload = Payload();
		for (const Loopback& c : LOOPBACK)
		{
			ICMP icmp(c.version);
			ASSERT_TRUE(icmp.FilterEchoReplies());
			icmp.SetReceiveTimeout(1);
			for (UInt_16 sequence = 1; sequence <= 3; ++sequence)
				ASSERT_EQ(icmp.SendEchoRequest(c.target, {9, sequence}, payload, payload.Size()), 22u);
			// Loopback delivers in the kernel's deferred work, which a busy machine
			// may run late: wait for the first reply, within a generous bound.
			for (int tries = 0; tries < 500 && !icmp.GetPendingSize(); ++tries)
				::usleep(10000);
			EXPECT_EQ(icmp.GetPendingSize(), c.version == IP::V6 ? 22u : 42u) << "the first reply's size";
			for (UInt_16 sequence = 1; sequence <= 3; ++sequence)
			{
				Str_8 from;
				ICMP_Header header = {};
				Serializer<UInt_64> data(LE);
				ASSERT_GT(icmp.Receive(from, header, data), 0u);
				EXPECT_EQ(header.type, c.reply) << "the socket's own requests never queue";
				EXPECT_EQ(data.Read<ICMP_EchoRequest>().sequence, sequence);
			}
			// Nothing else is waiting: the next receive runs into its timeout.
			EXPECT_EQ(icmp.GetPendingSize(), 0u);
			Str_8 from;
			ICMP_Header header = {};
			Serializer<UInt_64> data(LE);
			EXPECT_EQ(icmp.Receive(from, header, data), 0u);
		}
	});
}

TEST(ICMP, ReceiveTimeoutReturnsZeroAndTouchesNothing)
{
	RUN_IN_FRESH_NETWORK([] {
		nqs_test::Collecting collecting;
		ICMP icmp(IP::V6);
		ASSERT_TRUE(icmp.IsValid());
		icmp.SetReceiveTimeout(1);
		EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS);
		Str_8 address("kept");
		ICMP_Header header = {1, 2, 3};
		Serializer<UInt_64> data(LE);
		data.Write<UInt_16>(0xABCD);
		EXPECT_EQ(icmp.Receive(address, header, data), 0u);
		EXPECT_TRUE(address == "kept");
		EXPECT_EQ(header.type, 1);
		EXPECT_EQ(header.code, 2);
		EXPECT_EQ(header.checksum, 3);
		EXPECT_EQ(data.Size(), 2u);
		EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS) << "a timeout is not an error";
		EXPECT_TRUE(nqs_test::Seen().empty()) << nqs_test::SeenText();
	});
}

TEST(ICMP, ReceiveBufferPastTheSystemLimitWhenAllowed)
{
	RUN_IN_FRESH_NETWORK([] {
		ICMP icmp(IP::V6);
		ASSERT_TRUE(icmp.IsValid());
		long long limit = 0;
		std::ifstream("/proc/sys/net/core/rmem_max") >> limit;
		ASSERT_GT(limit, 0);
		// Root may administer the network, so even twice the limit is granted, doubled by the kernel.
		UInt_64 asked = (UInt_64)limit * 2;
		EXPECT_GE(icmp.SetReceiveBuffer(asked), asked * 2);
		EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS);
	});
}

namespace
{
	// Waits, within a generous bound, until the socket has something queued:
	// loopback delivers in the kernel's deferred work, which a busy machine may run late.
	void AwaitQueued(ICMP& icmp)
	{
		for (int tries = 0; tries < 500 && !icmp.GetPendingSize(); ++tries)
			::usleep(10000);
	}
}

// Many requests in one call, their replies taken many at a time: every
// sequence comes back once, from the right sender, with the payload echoed.
TEST(ICMP, BatchedRequestsAndRepliesOnLoopback)
{
	RUN_IN_FRESH_NETWORK([] {
		ASSERT_EQ(std::system("ip -6 addr add 2001:db8::1/128 dev lo nodad"), 0);
		const UInt_16 count = 150; // more than one batch of the kernel call, and a short last one
		Serializer<UInt_64> payload = Payload();
		for (const Loopback& c : LOOPBACK)
		{
			nqs_test::Collecting collecting;
			ICMP icmp(c.version);
			ASSERT_TRUE(icmp.FilterEchoReplies());
			icmp.SetReceiveTimeout(1);
			std::vector<Str_8> addresses(count, Str_8(c.target));
			std::vector<ICMP_EchoRequest> ers;
			for (UInt_16 i = 1; i <= count; ++i)
				ers.push_back({42, i});
			long long before = SentMessages(c.version);
			EXPECT_EQ(icmp.SendEchoRequests(addresses.data(), ers.data(), count, payload, payload.Size()), count);
			EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS);
			EXPECT_GE(SentMessages(c.version) - before, (long long)count) << "each request went out";

			ICMP_Inbox inbox(64);
			std::vector<int> seen(count + 1, 0);
			int wrong = 0;
			AwaitQueued(icmp);
			while (UInt_64 got = icmp.ReceiveMany(inbox))
			{
				ASSERT_EQ(inbox.Size(), got);
				ASSERT_LE(got, 64u);
				for (UInt_64 i = 0; i < got; ++i)
				{
					ICMP_Header header = inbox.GetHeader(i);
					ICMP_EchoRequest er = {};
					ASSERT_EQ(inbox.GetDataSize(i), sizeof(er) + payload.Size()) << "the IP header is not handed back";
					std::memcpy(&er, inbox.GetData(i), sizeof(er));
					wrong += header.type != c.reply || header.code != 0 || er.id != 42 || er.sequence < 1 || er.sequence > count ||
						std::string(inbox.GetAddress(i)) != c.target || inbox.GetAddressSize(i) != std::strlen(c.target) ||
						std::memcmp(inbox.GetData(i) + sizeof(er), PAYLOAD, sizeof(PAYLOAD)) != 0;
					if (er.sequence >= 1 && er.sequence <= count)
						++seen[er.sequence];
				}
			}
			EXPECT_EQ(wrong, 0);
			for (UInt_16 i = 1; i <= count; ++i)
				EXPECT_EQ(seen[i], 1) << "sequence " << i;
			EXPECT_EQ(inbox.Size(), 0u) << "a timeout leaves the inbox empty";
			EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS) << "a timeout is not an error";
			EXPECT_TRUE(nqs_test::Seen().empty()) << nqs_test::SeenText();
		}
	});
}

// A batch reports as one send after another would: a request whose address
// does not parse is skipped between the send failures of its neighbours, and
// without a global address each request says so and still goes.
TEST(ICMP, BatchedRequestsReportInTheOrderOfTheRequests)
{
	RUN_IN_FRESH_NETWORK([] {
		Serializer<UInt_64> payload = Payload();
		nqs_test::Collecting collecting;
		ICMP icmp(IP::V6);
		ASSERT_TRUE(icmp.IsValid());
		ASSERT_EQ(std::system("ip -6 addr add 2001:db8::1/128 dev lo nodad"), 0);
		// Nothing routes to 2001:db8::5 here: its sends fail.
		const Str_8 addresses[] = {"2001:db8::5", "not an address", "2001:db8::5", "::1"};
		const ICMP_EchoRequest ers[] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}};
		long long before = SentMessages(IP::V6);
		EXPECT_EQ(icmp.SendEchoRequests(addresses, ers, 4, payload, payload.Size()), 1u);
		ASSERT_EQ(nqs_test::Seen().size(), 3u);
		EXPECT_NE(nqs_test::SeenText(0).find("Failed to send packet with error #" + std::to_string(ENETUNREACH) + "."), std::string::npos) << nqs_test::SeenText(0);
		EXPECT_NE(nqs_test::SeenText(1).find("Failed to parse IPv6 address."), std::string::npos) << nqs_test::SeenText(1);
		EXPECT_NE(nqs_test::SeenText(2).find("Failed to send packet with error #"), std::string::npos) << nqs_test::SeenText(2);
		EXPECT_GE(SentMessages(IP::V6) - before, 1) << "the request to ::1 went";
		EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS);
	});
	RUN_IN_FRESH_NETWORK([] {
		Serializer<UInt_64> payload = Payload();
		nqs_test::Collecting collecting;
		ICMP icmp(IP::V6);
		const Str_8 addresses[] = {"::1", "::1", "::1"};
		const ICMP_EchoRequest ers[] = {{2, 1}, {2, 2}, {2, 3}};
		EXPECT_EQ(icmp.SendEchoRequests(addresses, ers, 3, payload, payload.Size()), 3u);
		EXPECT_EQ(nqs_test::CountSeen("[NQS, src/io/socket/ICMP_LNX.cpp, ComputeChecksumV6, "), 3u);
		EXPECT_EQ(nqs_test::CountSeen("Could not retrieve a suitable global address."), 3u);
	});
}

TEST(ICMP, BatchesOnAnUnopenedSocketReportEachRequest)
{
	nqs_test::Collecting collecting;
	ICMP icmp;
	Serializer<UInt_64> payload = Payload();
	const Str_8 addresses[] = {"::1", "::1"};
	const ICMP_EchoRequest ers[] = {{1, 1}, {1, 2}};
	EXPECT_EQ(icmp.SendEchoRequests(addresses, ers, 2, payload, payload.Size()), 0u);
	EXPECT_EQ(nqs_test::CountSeen("[NQS, src/io/socket/BaseICMP.cpp, SendEchoRequest, "), 2u) << "as each request's own send reports it";
	ICMP_Inbox inbox(4);
	EXPECT_EQ(icmp.ReceiveMany(inbox), 0u);
	EXPECT_EQ(nqs_test::CountSeen("Socket is not initialized."), 3u);
	EXPECT_EQ(inbox.Size(), 0u);
}

// Taking what is queued never waits: with no receive timeout at all, an empty
// queue gives 0 at once and is no error; what is queued comes in order, as
// much as the inbox holds at a time.
TEST(ICMP, ReceiveQueuedTakesWhatIsQueuedWithoutWaiting)
{
	{
		nqs_test::Collecting collecting;
		ICMP icmp;
		ICMP_Inbox inbox(4);
		EXPECT_EQ(icmp.ReceiveQueued(inbox), 0u);
		Log last = Log::GetLastLog();
		EXPECT_EQ(last.GetType(), WARN);
		EXPECT_TRUE(last.HasTags({"NQS", "src/io/socket/ICMP_LNX.cpp", "ReceiveQueued"}));
		EXPECT_TRUE(last.GetMsg() == "Socket is not initialized.");
	}
	RUN_IN_FRESH_NETWORK([] {
		ASSERT_EQ(std::system("ip -6 addr add 2001:db8::1/128 dev lo nodad"), 0);
		nqs_test::Collecting collecting;
		ICMP icmp(IP::V6);
		ASSERT_TRUE(icmp.FilterEchoReplies());
		icmp.SetReceiveTimeout(0);
		ICMP_Inbox inbox(3);
		EXPECT_EQ(icmp.ReceiveQueued(inbox), 0u) << "nothing is queued, and no timeout would end a wait";
		EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS) << "an empty queue is not an error";

		Serializer<UInt_64> payload = Payload();
		std::vector<Str_8> addresses(5, Str_8("::1"));
		std::vector<ICMP_EchoRequest> ers;
		for (UInt_16 i = 1; i <= 5; ++i)
			ers.push_back({9, i});
		ASSERT_EQ(icmp.SendEchoRequests(addresses.data(), ers.data(), 5, payload, payload.Size()), 5u);
		AwaitQueued(icmp);
		std::vector<UInt_16> sequences;
		for (UInt_64 expected : {3u, 2u, 0u})
		{
			ASSERT_EQ(icmp.ReceiveQueued(inbox), expected);
			ASSERT_EQ(inbox.Size(), expected);
			for (UInt_64 i = 0; i < expected; ++i)
			{
				ICMP_EchoRequest er = {};
				ASSERT_EQ(inbox.GetHeader(i).type, 129);
				std::memcpy(&er, inbox.GetData(i), sizeof(er));
				EXPECT_EQ(er.id, 9);
				EXPECT_STREQ(inbox.GetAddress(i), "::1");
				sequences.push_back(er.sequence);
			}
		}
		EXPECT_EQ(sequences, (std::vector<UInt_16>{1, 2, 3, 4, 5}));
		EXPECT_TRUE(nqs_test::Seen().empty()) << nqs_test::SeenText();
	});
}

// The inbox takes what it has room for and leaves the rest queued; what lies
// outside what it holds reads as nothing.
TEST(ICMP, InboxTakesNoMoreThanItsRoom)
{
	EXPECT_EQ(ICMP_Inbox(ICMP::MAX_BATCH + 1).GetCapacity(), ICMP::MAX_BATCH) << "more than one kernel call fills";
	ICMP_Inbox none(0);
	EXPECT_EQ(none.GetCapacity(), 0u);
	EXPECT_EQ(none.GetHeader(0).type, 0);
	EXPECT_EQ(none.GetData(0), nullptr);
	EXPECT_EQ(none.GetDataSize(0), 0u);
	EXPECT_STREQ(none.GetAddress(0), "");
	RUN_IN_FRESH_NETWORK([] {
		ASSERT_EQ(std::system("ip -6 addr add 2001:db8::1/128 dev lo nodad"), 0);
		ICMP icmp(IP::V6);
		ASSERT_TRUE(icmp.FilterEchoReplies());
		icmp.SetReceiveTimeout(1);
		Serializer<UInt_64> payload = Payload();
		std::vector<Str_8> addresses(20, Str_8("::1"));
		std::vector<ICMP_EchoRequest> ers(20, ICMP_EchoRequest{3, 1});
		ASSERT_EQ(icmp.SendEchoRequests(addresses.data(), ers.data(), 20, payload, payload.Size()), 20u);
		ICMP_Inbox inbox(8);
		std::vector<UInt_64> taken;
		UInt_64 got;
		AwaitQueued(icmp);
		while ((got = icmp.ReceiveMany(inbox)))
			taken.push_back(got);
		UInt_64 total = 0;
		for (UInt_64 n : taken)
		{
			EXPECT_LE(n, 8u);
			total += n;
		}
		EXPECT_EQ(total, 20u);
		EXPECT_GE(taken.size(), 3u);
		EXPECT_EQ(inbox.GetHeader(0).type, 0) << "past what the last receive took";
		EXPECT_EQ(inbox.GetData(0), nullptr);
		ICMP_Inbox moved = std::move(inbox);
		EXPECT_EQ(inbox.GetCapacity(), 0u);
		EXPECT_EQ(moved.GetCapacity(), 8u);
		EXPECT_EQ(icmp.ReceiveMany(inbox), 0u) << "an inbox without room takes nothing";
	});
}
