// End-to-end runs of the nqs-echo tool: each run in network namespaces of its
// own, in a fresh working directory, with its answers typed on standard input
// as each prompt appears.

#include "nqs/Str.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#ifndef NQS_ECHO_PATH
#define NQS_ECHO_PATH ""
#endif

namespace
{
	namespace fs = std::filesystem;
	using Bytes = std::vector<unsigned char>;

	// Bounds on how long a run may take before it is killed and the test fails;
	// each is far beyond what the run needs, they only keep a fault from hanging.
	constexpr int RUN_BOUND_SECONDS = 120;
	constexpr int LONG_RUN_BOUND_SECONDS = 600; // 65535 requests and replies under the sanitizers

	const char PROMPTS[] = "Remote IPv6: ID: Sequences: ";
	const char PAYLOAD[] = "Hello, world!";

	int Quiet(const std::string& command)
	{
		return std::system((command + " >/dev/null 2>&1").c_str());
	}

	// What a command prints on its standard output.
	std::string Capture(const std::string& command)
	{
		std::string text;
		if (FILE* pipe = popen(command.c_str(), "r"))
		{
			char buffer[4096];
			size_t got;
			while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
				text.append(buffer, got);
			pclose(pipe);
		}
		return text;
	}

	long Seconds()
	{
		timespec now = {};
		clock_gettime(CLOCK_MONOTONIC, &now);
		return (long)now.tv_sec;
	}

	// A network namespace with `lo` up, deleted at the end of its scope with
	// whatever it holds. Names carry the test process's id, so parallel runs
	// never meet.
	class Namespace
	{
	public:
		std::string name;
		bool ok = false;

		Namespace()
		{
			static int count = 0;
			name = "nqs-echo-" + std::to_string(getpid()) + "-" + std::to_string(count++);
			if (geteuid() != 0)
				return;
			if (Quiet("ip netns add " + name) != 0)
				return;
			created = true;
			ok = In("ip link set lo up");
		}

		~Namespace()
		{
			if (created)
				Quiet("ip netns del " + name);
			std::error_code ignored;
			fs::remove_all(Etc(), ignored);
		}

		Namespace(const Namespace&) = delete;
		Namespace& operator=(const Namespace&) = delete;

		bool In(const std::string& command) const
		{
			return Quiet("ip netns exec " + name + " " + command) == 0;
		}

		std::vector<std::string> Exec(std::vector<std::string> argv) const
		{
			argv.insert(argv.begin(), {"ip", "netns", "exec", name});
			return argv;
		}

		// Files that `ip netns exec` lays over /etc for this namespace alone.
		fs::path Etc() const
		{
			return fs::path("/etc/netns") / name;
		}

		long long SentICMPv6() const
		{
			std::istringstream counters(Capture("ip netns exec " + name + " cat /proc/net/snmp6"));
			std::string key;
			long long value;
			while (counters >> key >> value)
				if (key == "Icmp6OutMsgs")
					return value;
			return -1;
		}

	private:
		bool created = false;
	};

	// Two namespaces joined by a veth pair: 2001:db8:1::1 on one side, 2001:db8:1::2 on the other.
	struct Link
	{
		Namespace near;
		Namespace far;
		bool ok = false;

		Link()
		{
			ok = near.ok && far.ok &&
				Quiet("ip link add nqs0 netns " + near.name + " type veth peer name nqs1 netns " + far.name) == 0 &&
				near.In("ip -6 addr add 2001:db8:1::1/64 dev nqs0 nodad") && far.In("ip -6 addr add 2001:db8:1::2/64 dev nqs1 nodad") &&
				near.In("ip link set nqs0 up") && far.In("ip link set nqs1 up");
		}
	};

	class TempDir
	{
	public:
		fs::path path;

		TempDir()
		{
			char pattern[] = "/tmp/nqs-echo-test-XXXXXX";
			if (char* made = mkdtemp(pattern))
				path = made;
		}

		~TempDir()
		{
			std::error_code ignored;
			if (!path.empty())
				fs::remove_all(path, ignored);
		}

		// Lets an unprivileged user write "Logs.txt" here.
		bool GiveTo(uid_t uid, gid_t gid) const
		{
			return chown(path.c_str(), uid, gid) == 0;
		}

		std::string Read(const char* name) const
		{
			std::ifstream file(path / name);
			std::stringstream text;
			text << file.rdbuf();
			return text.str();
		}
	};

	struct Answer
	{
		std::string prompt;
		std::string text;
	};

	struct Result
	{
		std::string out;
		std::string err;
		int status = -1;
		bool killed = false;
	};

	// Starts `argv` in `dir` and types each answer once its prompt has been
	// printed (the console reads whatever is waiting, so answers sent early would
	// run together). `atFirstPrompt` sees the process while it waits for its
	// first answer. A run that outlives `bound` seconds is killed.
	Result RunTool(const std::vector<std::string>& argv, const std::vector<Answer>& answers, const fs::path& dir, int bound,
		const std::function<void(pid_t)>& atFirstPrompt = {})
	{
		Result result;
		int in[2], out[2], err[2];
		if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
			return result;
		std::fflush(nullptr);
		pid_t pid = fork();
		if (pid == 0)
		{
			dup2(in[0], 0);
			dup2(out[1], 1);
			dup2(err[1], 2);
			// The console opens /dev/stdin and /dev/stdout by name, which checks these
			// pipes' permissions against the user the tool ends up running as.
			for (int fd = 0; fd < 3; ++fd)
				fchmod(fd, 0666);
			if (chdir(dir.c_str()) != 0)
				_exit(126);
			std::vector<char*> args;
			for (const std::string& arg : argv)
				args.push_back(const_cast<char*>(arg.c_str()));
			args.push_back(nullptr);
			execvp(args[0], args.data());
			_exit(127);
		}
		close(in[0]);
		close(out[1]);
		close(err[1]);
		int input = in[1];
		size_t next = 0;
		size_t searchFrom = 0;
		if (answers.empty())
		{
			close(input);
			input = -1;
		}
		long deadline = Seconds() + bound;
		bool outOpen = true, errOpen = true;
		while (outOpen || errOpen)
		{
			long left = deadline - Seconds();
			if (left <= 0 && !result.killed)
			{
				kill(pid, SIGKILL);
				result.killed = true;
			}
			pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
			if (poll(fds, 2, (int)(left > 0 ? left * 1000 : 1000)) < 0 && errno != EINTR)
				break;
			char buffer[65536];
			for (int i = 0; i < 2; ++i)
			{
				if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
					continue;
				ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
				if (got <= 0)
				{
					(i == 0 ? outOpen : errOpen) = false;
					continue;
				}
				(i == 0 ? result.out : result.err).append(buffer, (size_t)got);
			}
			while (input != -1 && next < answers.size())
			{
				size_t at = result.out.find(answers[next].prompt, searchFrom);
				if (at == std::string::npos)
					break;
				if (next == 0 && atFirstPrompt)
					atFirstPrompt(pid);
				searchFrom = at + answers[next].prompt.size();
				std::string line = answers[next].text + "\n";
				if (write(input, line.data(), line.size()) != (ssize_t)line.size())
					next = answers.size();
				else
					++next;
				if (next == answers.size())
				{
					close(input);
					input = -1;
				}
			}
		}
		if (input != -1)
			close(input);
		close(out[0]);
		close(err[0]);
		int status = 0;
		while (waitpid(pid, &status, 0) == -1 && errno == EINTR)
			;
		result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		return result;
	}

	std::vector<Answer> Dialogue(const std::string& remote, const std::string& id, const std::string& sequences)
	{
		return {{"Remote IPv6: ", remote}, {"ID: ", id}, {"Sequences: ", sequences}};
	}

	Bytes Address(const char* text)
	{
		Bytes bytes(16);
		EXPECT_EQ(inet_pton(AF_INET6, text, bytes.data()), 1) << text;
		return bytes;
	}

	// The one's complement sum of RFC 1071, words taken in network byte order.
	unsigned NetworkSum(const Bytes& bytes)
	{
		unsigned long long sum = 0;
		for (size_t i = 0; i < bytes.size(); i += 2)
			sum += (unsigned long long)bytes[i] << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
		while (sum >> 16)
			sum = (sum >> 16) + (sum & 0xFFFF);
		return (unsigned)sum;
	}

	// RFC 8200 section 8.1 pseudo-header followed by the ICMPv6 message.
	Bytes WithPseudoHeader(const Bytes& src, const Bytes& dst, const Bytes& message)
	{
		Bytes all(src);
		all.insert(all.end(), dst.begin(), dst.end());
		size_t length = message.size();
		all.insert(all.end(), {(unsigned char)(length >> 24), (unsigned char)(length >> 16), (unsigned char)(length >> 8),
								  (unsigned char)length, 0, 0, 0, 58});
		all.insert(all.end(), message.begin(), message.end());
		return all;
	}

	// The checksum of the echo reply that `from` sends to `to` for this request,
	// as the tool prints it: the two wire bytes read as a little-endian number.
	unsigned PrintedReplyChecksum(const char* from, const char* to, unsigned id, unsigned sequence)
	{
		Bytes message = {129, 0, 0, 0, (unsigned char)id, (unsigned char)(id >> 8), (unsigned char)sequence,
			(unsigned char)(sequence >> 8)};
		message.insert(message.end(), PAYLOAD, PAYLOAD + sizeof(PAYLOAD));
		unsigned checksum = ~NetworkSum(WithPseudoHeader(Address(from), Address(to), message)) & 0xFFFF;
		return (checksum >> 8) | (checksum & 0xFF) << 8;
	}

	std::string BlockText(const char* remote, unsigned checksum, unsigned id, unsigned sequence)
	{
		return std::string("\nRemote: ") + remote + "\nType: 129\nCode: 0\nChecksum: " + std::to_string(checksum) +
			"\nID: " + std::to_string(id) + "\nSequence: " + std::to_string(sequence) + "\nPayload: " + PAYLOAD + "\n";
	}

	struct Block
	{
		std::string remote, type, code, payload;
		unsigned checksum = 0, id = 0, sequence = 0;
	};

	// The seven-line reply blocks after the prompts; false when the text holds
	// anything else.
	bool ParseBlocks(const std::string& out, std::vector<Block>& blocks)
	{
		if (out.rfind(PROMPTS, 0) != 0)
			return false;
		std::istringstream lines(out.substr(sizeof(PROMPTS) - 1));
		std::string line;
		const char* keys[] = {"", "Remote: ", "Type: ", "Code: ", "Checksum: ", "ID: ", "Sequence: ", "Payload: "};
		std::string fields[8];
		int at = 0;
		while (std::getline(lines, line))
		{
			if (line.rfind(keys[at], 0) != 0 || (at == 0 && !line.empty()))
				return false;
			fields[at] = line.substr(std::strlen(keys[at]));
			if (++at < 8)
				continue;
			Block block;
			block.remote = fields[1];
			block.type = fields[2];
			block.code = fields[3];
			block.checksum = (unsigned)std::stoul(fields[4]);
			block.id = (unsigned)std::stoul(fields[5]);
			block.sequence = (unsigned)std::stoul(fields[6]);
			block.payload = fields[7];
			blocks.push_back(block);
			at = 0;
		}
		return at == 0;
	}

	size_t Count(const std::string& text, const std::string& part)
	{
		size_t n = 0;
		for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
			++n;
		return n;
	}

	// Starts tcpdump in a namespace, writing every ICMPv6 packet of `device` to
	// `file`. Immediate mode hands over each packet as it comes, so none is still
	// held in the kernel's capture ring when the capture is stopped.
	class Tcpdump
	{
	public:
		bool ok = false;

		Tcpdump(const Namespace& ns, const char* device, const fs::path& file)
		{
			int err[2];
			if (pipe2(err, O_CLOEXEC))
				return;
			std::fflush(nullptr);
			pid = fork();
			if (pid == 0)
			{
				dup2(err[1], 2);
				int null = open("/dev/null", O_RDWR);
				dup2(null, 0);
				dup2(null, 1);
				execlp("ip", "ip", "netns", "exec", ns.name.c_str(), "tcpdump", "-i", device, "-n", "-U", "--immediate-mode", "-Z", "root", "-w",
					file.c_str(), "icmp6", (char*)nullptr);
				_exit(127);
			}
			close(err[1]);
			stderrFd = err[0];
			// tcpdump says "listening on" once its capture is open.
			std::string said;
			long deadline = Seconds() + 30;
			while (said.find("listening on") == std::string::npos && Seconds() < deadline)
			{
				pollfd fd = {stderrFd, POLLIN, 0};
				if (poll(&fd, 1, 1000) <= 0)
					continue;
				char buffer[512];
				ssize_t got = read(stderrFd, buffer, sizeof(buffer));
				if (got <= 0)
					break;
				said.append(buffer, (size_t)got);
			}
			ok = said.find("listening on") != std::string::npos;
		}

		// Ends the capture; the file then holds every packet seen.
		void Stop()
		{
			if (pid <= 0)
				return;
			kill(pid, SIGINT);
			long deadline = Seconds() + 30;
			int status;
			while (waitpid(pid, &status, WNOHANG) == 0)
			{
				if (Seconds() > deadline)
				{
					kill(pid, SIGKILL);
					waitpid(pid, &status, 0);
					break;
				}
				usleep(10000);
			}
			pid = -1;
			close(stderrFd);
		}

		~Tcpdump()
		{
			Stop();
		}

	private:
		pid_t pid = -1;
		int stderrFd = -1;
	};

	struct Packet
	{
		Bytes src, dst;
		unsigned payloadLength = 0;
		Bytes message;
	};

	// The IPv6 packets of a pcap file of Ethernet frames whose next header is ICMPv6.
	std::vector<Packet> ReadCapture(const fs::path& file)
	{
		std::ifstream in(file, std::ios::binary);
		Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		std::vector<Packet> packets;
		auto u32 = [&](size_t at) {
			return (unsigned)bytes[at] | (unsigned)bytes[at + 1] << 8 | (unsigned)bytes[at + 2] << 16 | (unsigned)bytes[at + 3] << 24;
		};
		if (bytes.size() < 24 || u32(0) != 0xA1B2C3D4 || u32(20) != 1)
			return packets;
		for (size_t at = 24; at + 16 <= bytes.size();)
		{
			size_t length = u32(at + 8);
			size_t frame = at + 16;
			at = frame + length;
			if (at > bytes.size() || length < 14 + 40)
				break;
			if (bytes[frame + 12] != 0x86 || bytes[frame + 13] != 0xDD)
				continue;
			size_t ip = frame + 14;
			if (bytes[ip + 6] != 58)
				continue;
			Packet packet;
			packet.payloadLength = (unsigned)bytes[ip + 4] << 8 | bytes[ip + 5];
			packet.src.assign(bytes.begin() + (long)ip + 8, bytes.begin() + (long)ip + 24);
			packet.dst.assign(bytes.begin() + (long)ip + 24, bytes.begin() + (long)ip + 40);
			packet.message.assign(bytes.begin() + (long)ip + 40, bytes.begin() + (long)at);
			packets.push_back(packet);
		}
		return packets;
	}

	// Sends `message` as ICMPv6 from inside namespace `ns` to `to`, from a raw
	// socket of a child process; the kernel fills in the checksum.
	bool SendFrom(const Namespace& ns, const char* to, const Bytes& message)
	{
		std::fflush(nullptr);
		pid_t pid = fork();
		if (pid == 0)
		{
			int nsFd = open(("/var/run/netns/" + ns.name).c_str(), O_RDONLY | O_CLOEXEC);
			if (nsFd == -1 || setns(nsFd, CLONE_NEWNET) != 0)
				_exit(1);
			int fd = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
			sockaddr_in6 address = {};
			address.sin6_family = AF_INET6;
			if (fd == -1 || inet_pton(AF_INET6, to, &address.sin6_addr) != 1)
				_exit(1);
			ssize_t sent = sendto(fd, message.data(), message.size(), 0, (sockaddr*)&address, sizeof(address));
			_exit(sent == (ssize_t)message.size() ? 0 : 1);
		}
		int status = 0;
		while (waitpid(pid, &status, 0) == -1 && errno == EINTR)
			;
		return WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	class Echo : public testing::Test
	{
	protected:
		std::string tool = NQS_ECHO_PATH;

		// One run whose only reply carries `text`; the tool must show it as `shown`.
		void Escaped(const std::string& text, const std::string& shown, const char* why);

		void SetUp() override
		{
			std::signal(SIGPIPE, SIG_IGN);
			if (tool.empty() || access(tool.c_str(), X_OK) != 0)
				GTEST_SKIP() << "nqs-echo is not built";
			if (geteuid() != 0)
				GTEST_SKIP() << "needs root for network namespaces";
			Namespace probe;
			if (!probe.ok)
				GTEST_SKIP() << "network namespaces are not available";
		}
	};
}

TEST_F(Echo, LoopbackTwoSequences)
{
	Namespace ns;
	ASSERT_TRUE(ns.ok);
	// A global address, so the checksum's source is found without complaint.
	ASSERT_TRUE(ns.In("ip -6 addr add 2001:db8::1/128 dev lo nodad"));
	TempDir dir;
	Result run = RunTool(ns.Exec({tool}), Dialogue("::1", "7", "2"), dir.path, RUN_BOUND_SECONDS);
	ASSERT_FALSE(run.killed) << run.out;
	EXPECT_EQ(run.status, 0) << run.out;
	EXPECT_EQ(run.err, "");

	std::vector<Block> blocks;
	ASSERT_TRUE(ParseBlocks(run.out, blocks)) << run.out;
	ASSERT_EQ(blocks.size(), 2u) << run.out;
	// Replies print in the order they arrive; the text is otherwise exact.
	std::string expected = PROMPTS;
	std::set<unsigned> sequences;
	for (const Block& block : blocks)
	{
		sequences.insert(block.sequence);
		expected += BlockText("::1", PrintedReplyChecksum("::1", "::1", 7, block.sequence), 7, block.sequence);
	}
	EXPECT_EQ(run.out, expected);
	EXPECT_EQ(sequences, (std::set<unsigned>{1, 2}));
	EXPECT_TRUE(fs::exists(dir.path / "Logs.txt"));
}

TEST_F(Echo, IdentifierWrapsModulo65536)
{
	Namespace ns;
	ASSERT_TRUE(ns.ok);
	ASSERT_TRUE(ns.In("ip -6 addr add 2001:db8::1/128 dev lo nodad"));
	TempDir dir;
	Result run = RunTool(ns.Exec({tool}), Dialogue("::1", "70000", "1"), dir.path, RUN_BOUND_SECONDS);
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 0) << run.out;
	EXPECT_EQ(run.out, PROMPTS + BlockText("::1", PrintedReplyChecksum("::1", "::1", 4464, 1), 4464, 1));
}

TEST_F(Echo, NonNumericIdentifierIsWhatTheTextConversionYields)
{
	Namespace ns;
	ASSERT_TRUE(ns.ok);
	ASSERT_TRUE(ns.In("ip -6 addr add 2001:db8::1/128 dev lo nodad"));
	for (const char* typed : {"abc", "-1", "7x"})
	{
		// Each character adds its code minus 48, wrapping in 16 bits; a leading "-" negates.
		unsigned id = nqs::Str_8(typed).ToDecimal<nqs::UInt_16>();
		TempDir dir;
		Result run = RunTool(ns.Exec({tool}), Dialogue("::1", typed, "1"), dir.path, RUN_BOUND_SECONDS);
		ASSERT_FALSE(run.killed) << typed;
		EXPECT_EQ(run.status, 0) << typed << ": " << run.out;
		EXPECT_EQ(run.out, PROMPTS + BlockText("::1", PrintedReplyChecksum("::1", "::1", id, 1), id, 1)) << typed;
	}
}

TEST_F(Echo, ReplyWithAnotherIdentifierIsSkipped)
{
	Link link;
	ASSERT_TRUE(link.ok);
	// The peer stays silent; replies of the test's making arrive instead, the
	// foreign one first.
	ASSERT_TRUE(link.far.In("sysctl -qw net.ipv6.icmp.echo_ignore_all=1"));
	const unsigned id = 77;
	auto reply = [](unsigned replyId, unsigned sequence, const char* text) {
		Bytes message = {129, 0, 0, 0, (unsigned char)replyId, (unsigned char)(replyId >> 8), (unsigned char)sequence, 0};
		message.insert(message.end(), text, text + std::strlen(text) + 1);
		return message;
	};
	bool injected = false;
	TempDir dir;
	Result run = RunTool(link.near.Exec({tool}), Dialogue("2001:db8:1::2", std::to_string(id), "1"), dir.path, RUN_BOUND_SECONDS,
		[&](pid_t) {
			injected = SendFrom(link.far, "2001:db8:1::1", reply(id + 1, 1, "foreign")) &&
				SendFrom(link.far, "2001:db8:1::1", reply(id + 256, 1, "high byte differs")) &&
				SendFrom(link.far, "2001:db8:1::1", reply(id, 1, "ours"));
		});
	ASSERT_TRUE(injected);
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 0) << run.out;
	std::vector<Block> blocks;
	ASSERT_TRUE(ParseBlocks(run.out, blocks)) << run.out;
	ASSERT_EQ(blocks.size(), 1u) << run.out;
	EXPECT_EQ(blocks[0].id, id);
	EXPECT_EQ(blocks[0].payload, "ours");
}

TEST_F(Echo, RepliesFromAPeerAndRequestsOnTheWire)
{
	Link link;
	ASSERT_TRUE(link.ok);
	TempDir dir;
	Tcpdump capture(link.far, "nqs1", dir.path / "far.pcap");
	if (!capture.ok)
		GTEST_SKIP() << "tcpdump cannot capture here";

	const unsigned id = 0x0201; // bytes 01 02 in little-endian order
	Result run = RunTool(link.near.Exec({tool}), Dialogue("2001:db8:1::2", std::to_string(id), "3"), dir.path, RUN_BOUND_SECONDS);
	capture.Stop();
	ASSERT_FALSE(run.killed) << run.out;
	EXPECT_EQ(run.status, 0) << run.out;

	std::vector<Block> blocks;
	ASSERT_TRUE(ParseBlocks(run.out, blocks)) << run.out;
	ASSERT_EQ(blocks.size(), 3u);
	std::set<unsigned> replied;
	for (const Block& block : blocks)
	{
		EXPECT_EQ(block.remote, "2001:db8:1::2");
		EXPECT_EQ(block.type, "129");
		EXPECT_EQ(block.id, id);
		EXPECT_EQ(block.checksum, PrintedReplyChecksum("2001:db8:1::2", "2001:db8:1::1", id, block.sequence));
		EXPECT_EQ(block.payload, PAYLOAD);
		replied.insert(block.sequence);
	}
	EXPECT_EQ(replied, (std::set<unsigned>{1, 2, 3}));

	std::set<unsigned> requested;
	std::vector<Packet> packets = ReadCapture(dir.path / "far.pcap");
	for (const Packet& packet : packets)
	{
		if (packet.message.empty() || packet.message[0] != 128)
			continue;
		EXPECT_EQ(packet.src, Address("2001:db8:1::1"));
		EXPECT_EQ(packet.dst, Address("2001:db8:1::2"));
		EXPECT_EQ(packet.payloadLength, 22u);
		ASSERT_EQ(packet.message.size(), 22u);
		EXPECT_EQ(packet.message[1], 0) << "code";
		EXPECT_EQ(packet.message[4], 0x01) << "identifier, low byte first";
		EXPECT_EQ(packet.message[5], 0x02);
		EXPECT_EQ(packet.message[7], 0) << "sequence, low byte first";
		EXPECT_EQ(std::memcmp(&packet.message[8], PAYLOAD, sizeof(PAYLOAD)), 0);
		EXPECT_EQ(NetworkSum(WithPseudoHeader(packet.src, packet.dst, packet.message)), 0xFFFFu) << "checksum verifies";
		requested.insert(packet.message[6]);
	}
	EXPECT_EQ(requested, (std::set<unsigned>{1, 2, 3})) << "each request exactly once on the wire, among " << packets.size() << " ICMPv6 packets captured";
}

TEST_F(Echo, ZeroSequencesSendNothing)
{
	Namespace ns;
	ASSERT_TRUE(ns.ok);
	ASSERT_TRUE(ns.In("ip -6 addr add 2001:db8::1/128 dev lo nodad"));
	long long before = ns.SentICMPv6();
	ASSERT_GE(before, 0);
	TempDir dir;
	Result run = RunTool(ns.Exec({tool}), Dialogue("::1", "7", "0"), dir.path, RUN_BOUND_SECONDS);
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, PROMPTS);
	EXPECT_EQ(ns.SentICMPv6(), before);
}

TEST_F(Echo, AllSequencesOfTheLongestRun)
{
	Namespace ns;
	ASSERT_TRUE(ns.ok);
	ASSERT_TRUE(ns.In("ip -6 addr add 2001:db8::1/128 dev lo nodad"));
	TempDir dir;
	Result run = RunTool(ns.Exec({tool}), Dialogue("::1", "9", "65535"), dir.path, LONG_RUN_BOUND_SECONDS);
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000);
	std::vector<Block> blocks;
	ASSERT_TRUE(ParseBlocks(run.out, blocks)) << run.out.substr(0, 2000);
	ASSERT_EQ(blocks.size(), 65535u);
	std::vector<int> seen(65536, 0);
	size_t wrong = 0;
	for (const Block& block : blocks)
	{
		seen[block.sequence & 0xFFFF]++;
		wrong += block.remote != "::1" || block.type != "129" || block.code != "0" || block.id != 9 ||
			block.payload != PAYLOAD || block.checksum != PrintedReplyChecksum("::1", "::1", 9, block.sequence);
	}
	EXPECT_EQ(wrong, 0u);
	EXPECT_EQ(seen[0], 0) << "the counter never wraps to 0";
	size_t once = 0;
	for (unsigned sequence = 1; sequence <= 65535; ++sequence)
		once += seen[sequence] == 1;
	EXPECT_EQ(once, 65535u);
}

// Without a global address every request reports that it found none, and its
// replies are already queued while later requests still go out: every record
// of the sending comes before the first report all the same, each reply is
// reported once, and each record reaches "Logs.txt".
TEST_F(Echo, RecordsOfTheSendingComeBeforeEveryReport)
{
	Namespace ns;
	ASSERT_TRUE(ns.ok);
	TempDir dir;
	const unsigned count = 400; // several batches of requests, and more reports than one console write takes
	Result run = RunTool(ns.Exec({tool}), Dialogue("::1", "5", std::to_string(count)), dir.path, RUN_BOUND_SECONDS);
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000);
	EXPECT_EQ(run.err, "");
	ASSERT_EQ(run.out.rfind(PROMPTS, 0), 0u) << run.out.substr(0, 2000);
	size_t reports = run.out.find("\nRemote: ");
	ASSERT_NE(reports, std::string::npos) << run.out.substr(0, 2000);
	std::istringstream lines(run.out.substr(sizeof(PROMPTS) - 1, reports - (sizeof(PROMPTS) - 1)));
	std::string line;
	size_t records = 0;
	while (std::getline(lines, line))
	{
		EXPECT_EQ(line.rfind("<Error>[NQS, src/io/socket/ICMP_LNX.cpp, ComputeChecksumV6, ", 0), 0u) << line;
		EXPECT_NE(line.find("](0): Could not retrieve a suitable global address."), std::string::npos) << line;
		++records;
	}
	EXPECT_EQ(records, count) << "one record for each request, all before the first report";
	std::vector<Block> blocks;
	ASSERT_TRUE(ParseBlocks(PROMPTS + run.out.substr(reports), blocks)) << run.out.substr(reports, 2000);
	ASSERT_EQ(blocks.size(), count);
	std::set<unsigned> sequences;
	for (const Block& block : blocks)
		sequences.insert(block.sequence);
	EXPECT_EQ(sequences.size(), count);
	EXPECT_EQ(*sequences.begin(), 1u);
	EXPECT_EQ(*sequences.rbegin(), count);
	EXPECT_EQ(Count(dir.Read("Logs.txt"), "Could not retrieve a suitable global address."), count);
}

TEST_F(Echo, HostThatDoesNotResolveIsNotPinged)
{
	Namespace ns;
	ASSERT_TRUE(ns.ok);
	ASSERT_TRUE(ns.In("ip -6 addr add 2001:db8::1/128 dev lo nodad"));
	// Only this namespace's loopback is a name server, and nothing answers there.
	fs::create_directories(ns.Etc());
	std::ofstream(ns.Etc() / "resolv.conf") << "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n";
	std::ofstream(ns.Etc() / "hosts") << "127.0.0.1 localhost\n";
	long long before = ns.SentICMPv6();
	TempDir dir;
	Result run = RunTool(ns.Exec({tool}), Dialogue("nqs-no-such-host.invalid", "7", "3"), dir.path, RUN_BOUND_SECONDS);
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 1) << "a request that could not be sent is a failure";
	EXPECT_EQ(run.err, "");
	ASSERT_EQ(run.out.rfind(PROMPTS, 0), 0u) << run.out;
	std::istringstream lines(run.out.substr(sizeof(PROMPTS) - 1));
	std::string line;
	size_t errors = 0;
	while (std::getline(lines, line))
	{
		EXPECT_EQ(line.rfind("<Error>[NQS, src/io/socket/DNS_LNX.cpp, Resolve, ", 0), 0u) << line;
		EXPECT_NE(line.find("](1): Failed to resolve host with error #"), std::string::npos) << line;
		++errors;
	}
	EXPECT_EQ(errors, 3u) << "one resolver error for each request";
	EXPECT_EQ(ns.SentICMPv6(), before) << "nothing is sent";
	EXPECT_EQ(Count(dir.Read("Logs.txt"), "Failed to resolve host with error #"), 3u);
}

TEST_F(Echo, WithoutRawNetworkPrivilege)
{
	if (access("/usr/bin/setpriv", X_OK) != 0)
		GTEST_SKIP() << "setpriv is missing";
	Namespace ns;
	ASSERT_TRUE(ns.ok);
	TempDir dir;
	ASSERT_TRUE(dir.GiveTo(65534, 65534));
	long start = Seconds();
	Result run = RunTool(ns.Exec({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", tool}), Dialogue("::1", "7", "2"),
		dir.path, RUN_BOUND_SECONDS);
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.err, "");
	// The error, then the whole dialogue; each request reports the missing
	// socket, and nothing is waited for.
	const std::string error = "](0): Failed to create ICMP socket with error #" + std::to_string(EPERM) + ".\n";
	const std::string warning = "<Warning>[NQS, src/io/socket/BaseICMP.cpp, SendEchoRequest, ";
	std::istringstream lines(run.out);
	std::string line;
	ASSERT_TRUE(std::getline(lines, line)) << run.out;
	EXPECT_EQ(line.rfind("<Error>[NQS, src/io/socket/ICMP_LNX.cpp, ICMP, ", 0), 0u) << run.out;
	EXPECT_NE((line + "\n").find(error), std::string::npos) << run.out;
	ASSERT_TRUE(std::getline(lines, line)) << run.out;
	EXPECT_EQ(line.rfind(PROMPTS + warning, 0), 0u) << "the prompts, then the first request's warning: " << run.out;
	EXPECT_NE(line.find("](0): Socket is not initialized."), std::string::npos) << line;
	ASSERT_TRUE(std::getline(lines, line)) << run.out;
	EXPECT_EQ(line.rfind(warning, 0), 0u) << run.out;
	EXPECT_NE(line.find("](0): Socket is not initialized."), std::string::npos) << line;
	EXPECT_FALSE(std::getline(lines, line)) << "nothing after the second request: " << run.out;
	EXPECT_LT(Seconds() - start, 4) << "no wait for replies to requests never sent (the tool waits 5 s)";
	std::string logs = dir.Read("Logs.txt");
	EXPECT_EQ(Count(logs, "Failed to create ICMP socket with error #"), 1u) << logs;
	EXPECT_EQ(Count(logs, "Socket is not initialized."), 2u) << logs;
}

TEST_F(Echo, FileCapabilityIsGivenUpOnceTheSocketIsOpen)
{
	if (access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/sbin/setcap", X_OK) != 0)
		GTEST_SKIP() << "setpriv or setcap is missing";
	Namespace ns;
	ASSERT_TRUE(ns.ok);
	ASSERT_TRUE(ns.In("ip -6 addr add 2001:db8::1/128 dev lo nodad"));
	TempDir dir;
	ASSERT_TRUE(dir.GiveTo(65534, 65534));
	ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
	fs::path copy = dir.path / "nqs-echo";
	fs::copy_file(tool, copy);
	ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
	if (Quiet("setcap cap_net_raw+ep " + copy.string()) != 0)
		GTEST_SKIP() << "this file system keeps no file capabilities";

	std::string status;
	Result run = RunTool(ns.Exec({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy.string()}), Dialogue("::1", "7", "2"),
		dir.path, RUN_BOUND_SECONDS, [&](pid_t pid) { status = Capture("cat /proc/" + std::to_string(pid) + "/task/*/status"); });
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 0) << run.out;
	std::vector<Block> blocks;
	EXPECT_TRUE(ParseBlocks(run.out, blocks)) << run.out;
	EXPECT_EQ(blocks.size(), 2u);

	// While it waits at the first prompt, the socket is open and nothing is left
	// of the capability in any of its threads: the library's collector runs
	// beside the main thread, and capabilities belong to each thread.
	EXPECT_GE(Count(status, "Name:"), 2u) << status;
	for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:"})
	{
		size_t threads = 0;
		for (size_t at = status.find(set); at != std::string::npos; at = status.find(set, at + 1))
		{
			std::istringstream value(status.substr(at + std::strlen(set)));
			std::string mask;
			value >> mask;
			EXPECT_EQ(mask, "0000000000000000") << set << " of thread " << threads;
			++threads;
		}
		EXPECT_EQ(threads, Count(status, "Name:")) << set;
	}
	EXPECT_EQ(Count(status, "Uid:\t65534\t65534\t65534\t65534"), Count(status, "Name:")) << status;
}

TEST_F(Echo, PeerThatDoesNotAnswer)
{
	Link link;
	ASSERT_TRUE(link.ok);
	ASSERT_TRUE(link.far.In("sysctl -qw net.ipv6.icmp.echo_ignore_all=1"));
	TempDir dir;
	Result run = RunTool(link.near.Exec({tool}), Dialogue("2001:db8:1::2", "7", "2"), dir.path, RUN_BOUND_SECONDS);
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.err, "");
	ASSERT_EQ(run.out.rfind(PROMPTS, 0), 0u) << run.out;
	std::string rest = run.out.substr(sizeof(PROMPTS) - 1);
	EXPECT_EQ(rest.rfind("<Warning>[NQS, Test/main.cpp, Run, ", 0), 0u) << rest;
	EXPECT_NE(rest.find("](0): 2 of 2 echo replies did not arrive.\n"), std::string::npos) << rest;
	EXPECT_EQ(Count(rest, "\n"), 1u) << rest;
}

TEST_F(Echo, ControlCharactersOfAReplyAreShownEscaped)
{
	const struct
	{
		std::string text;
		std::string shown;
		const char* why;
	} cases[] = {
		{"\x1b]0;owned\x07tab\there", "\\x1B]0;owned\\x07tab\\x09here", "C0 controls"},
		{"\xc2\x9b" "31mred\x7f", "\\xC2\\x9B31mred\\x7F", "a C1 control in UTF-8 (CSI), then DEL"},
		{"\x9b" "2J", "\\x9B2J", "a lone C1 byte, which is no UTF-8"},
		{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "well-formed UTF-8 stays as it is"},
		{"\xc3(\xe2\x82\xed\xa0\x80\xc0\xaf", "\\xC3(\\xE2\\x82\\xED\\xA0\\x80\\xC0\\xAF", "cut-off, surrogate and overlong sequences"},
	};
	for (const auto& c : cases)
		Escaped(c.text, c.shown, c.why);
}

void Echo::Escaped(const std::string& text, const std::string& shown, const char* why)
{
	SCOPED_TRACE(why);
	Link link;
	ASSERT_TRUE(link.ok);
	// The peer itself stays silent; a reply of the test's making answers instead.
	ASSERT_TRUE(link.far.In("sysctl -qw net.ipv6.icmp.echo_ignore_all=1"));
	const unsigned id = 77;
	Bytes reply = {129, 0, 0, 0, (unsigned char)id, 0, 1, 0};
	// Element by element: g++ 12 at -O2 misreads the bounds of a range insert here.
	for (char c : text)
		reply.push_back((unsigned char)c);
	reply.push_back(0);
	bool injected = false;
	TempDir dir;
	// The tool's socket is open once it prompts, so the reply waits in its queue.
	Result run = RunTool(link.near.Exec({tool}), Dialogue("2001:db8:1::2", std::to_string(id), "1"), dir.path, RUN_BOUND_SECONDS,
		[&](pid_t) { injected = SendFrom(link.far, "2001:db8:1::1", reply); });
	ASSERT_TRUE(injected);
	ASSERT_FALSE(run.killed);
	EXPECT_EQ(run.status, 0) << run.out;
	std::vector<Block> blocks;
	ASSERT_TRUE(ParseBlocks(run.out, blocks)) << run.out;
	ASSERT_EQ(blocks.size(), 1u);
	EXPECT_EQ(blocks[0].remote, "2001:db8:1::2");
	EXPECT_EQ(blocks[0].payload, shown);
	EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no escape character reaches the terminal";
}
