#include "nqs/Log.h"
#include "nqs/io/socket/DNS.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <netdb.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace nqs;

namespace
{
	// Only numeric texts and names listed in /etc/hosts are resolved here, so no
	// lookup ever leaves the machine.
	struct Case
	{
		IP type;
		const char* host;
		const char* expected;
		const char* why;
	};

	const Case numeric[] = {
		{IP::V6, "::1", "::1", "loopback comes back as it went in"},
		{IP::V6, "0000:0000:0000:0000:0000:0000:0000:0001", "::1", "leading zeros are compressed"},
		{IP::V6, "2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1", "upper case becomes lower case"},
		{IP::V6, "2001:db8:0:1:0:0:0:2", "2001:db8:0:1::2", "the longest zero run is the one compressed"},
		{IP::V6, "::ffff:192.0.2.1", "::ffff:192.0.2.1", "a mapped IPv4 address keeps its dotted tail"},
		{IP::V4, "127.0.0.1", "127.0.0.1", "dotted decimal"},
		{IP::V4, "192.0.2.33", "192.0.2.33", "documentation address"},
		{(IP)7, "192.0.2.33", "192.0.2.33", "another selector leaves the family open"},
		{(IP)7, "2001:db8::5", "2001:db8::5", "open family, IPv6 text"},
	};

	// The resolver's own return code for the same question, as the record must carry it.
	int ResolverCode(IP type, const char* host)
	{
		addrinfo hints = {};
		hints.ai_family = type == IP::V6 ? AF_INET6 : type == IP::V4 ? AF_INET : AF_UNSPEC;
		addrinfo* result = nullptr;
		int code = getaddrinfo(host, nullptr, &hints, &result);
		if (!code)
			freeaddrinfo(result);
		return code;
	}

	// What the platform resolver itself answers: the first entry's text, or "" on failure.
	std::string ResolverText(IP type, const char* host)
	{
		addrinfo hints = {};
		hints.ai_family = type == IP::V6 ? AF_INET6 : type == IP::V4 ? AF_INET : AF_UNSPEC;
		addrinfo* result = nullptr;
		if (getaddrinfo(host, nullptr, &hints, &result))
			return "";
		char text[INET6_ADDRSTRLEN] = {};
		if (result->ai_family == AF_INET6)
			inet_ntop(AF_INET6, &((sockaddr_in6*)result->ai_addr)->sin6_addr, text, sizeof(text));
		else if (result->ai_family == AF_INET)
			inet_ntop(AF_INET, &((sockaddr_in*)result->ai_addr)->sin_addr, text, sizeof(text));
		freeaddrinfo(result);
		return text;
	}

	bool HostsFileLists(const std::string& name, const std::string& address)
	{
		std::ifstream hosts("/etc/hosts");
		std::string line;
		while (std::getline(hosts, line))
		{
			std::istringstream words(line.substr(0, line.find('#')));
			std::string first, word;
			if (!(words >> first) || first != address)
				continue;
			while (words >> word)
				if (word == name)
					return true;
		}
		return false;
	}
}

TEST(DNS, ResolvesNumericTextsToTheirCanonicalForm)
{
	for (const Case& c : numeric)
	{
		Log::GetLastLog();
		Str_8 text = DNS::Resolve(c.type, c.host);
		EXPECT_TRUE(text == c.expected) << c.why << ": got " << (text.Size() ? (const char*)text : "(empty)");
		Log last = Log::GetLastLog();
		EXPECT_EQ(last.GetType(), SUCCESS) << c.why;
		EXPECT_EQ(last.GetTags().Size(), 0u) << c.why;
	}
}

// Numeric texts are converted without the resolver; the answer must be the
// resolver's own, and texts only the resolver reads as numbers still reach it.
TEST(DNS, NumericTextsGiveWhatTheResolverGives)
{
	const struct
	{
		IP type;
		const char* host;
		bool numeric;
		const char* why;
	} cases[] = {
		{IP::V6, "::", true, "the unspecified address"},
		{IP::V6, "::ffff:0:1", true, "mapped form with a zero word"},
		{IP::V6, "::0.0.0.2", true, "an IPv4-compatible tail"},
		{IP::V6, "1:0:0:2:0:0:0:3", true, "the longer of two zero runs"},
		{IP::V6, "1:0:0:2:0:0:3:4", true, "two runs of the same length: the first"},
		{IP::V6, "FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF", true, "no zero at all"},
		{IP::V6, "fe80::1%lo", false, "a scope is the resolver's to read"},
		{IP::V6, "::1 ", false, "a trailing space"},
		{IP::V6, "1.2.3.4", false, "an IPv4 text"},
		{IP::V4, "0.0.0.0", true, "the unspecified address"},
		{IP::V4, "255.255.255.255", true, "the broadcast address"},
		{IP::V4, "127.1", false, "the short form only the resolver reads"},
		{IP::V4, "0x7f.0.0.1", false, "hexadecimal parts"},
		{IP::V4, "::1", false, "an IPv6 text"},
		{(IP)7, "::ffff:192.0.2.1", true, "open family, IPv6 text"},
		{(IP)7, "192.0.2.1", true, "open family, IPv4 text"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(DNS::IsNumeric(c.type, c.host), c.numeric) << c.why;
		std::string expected = ResolverText(c.type, c.host);
		Str_8 text = DNS::Resolve(c.type, c.host);
		EXPECT_EQ(std::string(text.Size() ? (const char*)text : ""), expected) << c.why << ": " << c.host;
		EXPECT_EQ(Log::GetLastLog().GetType(), expected.empty() ? ERR : SUCCESS) << c.why;
		if (c.type == (IP)7)
		{
			EXPECT_TRUE(DNS::Resolve(c.host) == expected.c_str()) << c.why << ": no hints at all";
		}
	}
	EXPECT_FALSE(DNS::IsNumeric(IP::V6, Str_8())) << "the null string";
	EXPECT_FALSE(DNS::IsNumeric(IP::V6, "")) << "the empty text";
}

// Every arrangement of zero runs, mapped and compatible tails and digit counts
// comes back in the platform's own text form, written uncompressed going in.
TEST(DNS, NumericIPv6TextsComeBackAsThePlatformWritesThem)
{
	const unsigned words[] = {0, 0x10, 0xA0B, 0xFFFF}; // zero, then two, three and four digits
	const unsigned choices = sizeof(words) / sizeof(words[0]);
	unsigned total = 1;
	for (int i = 0; i < 8; ++i)
		total *= choices;
	unsigned wrong = 0;
	for (unsigned n = 0; n < total; ++n)
	{
		in6_addr address = {};
		std::string typed;
		for (unsigned i = 0, rest = n; i < 8; ++i, rest /= choices)
		{
			unsigned word = words[rest % choices];
			address.s6_addr[2 * i] = (unsigned char)(word >> 8);
			address.s6_addr[2 * i + 1] = (unsigned char)word;
			char group[8];
			std::snprintf(group, sizeof(group), i ? ":%X" : "%X", word);
			typed += group;
		}
		char expected[INET6_ADDRSTRLEN] = {};
		ASSERT_NE(inet_ntop(AF_INET6, &address, expected, sizeof(expected)), nullptr);
		Str_8 text = DNS::Resolve(IP::V6, typed.c_str());
		if (!(text == expected) && ++wrong <= 5)
			ADD_FAILURE() << typed << " gave " << (text.Size() ? (const char*)text : "(empty)") << ", the platform writes " << expected;
	}
	EXPECT_EQ(wrong, 0u) << "of " << total;
}

TEST(DNS, AnyFamilyFormResolvesBothFamilies)
{
	EXPECT_TRUE(DNS::Resolve("192.0.2.9") == "192.0.2.9");
	EXPECT_TRUE(DNS::Resolve("2001:db8:0:0::9") == "2001:db8::9");
	EXPECT_EQ(Log::GetLastLog().GetType(), SUCCESS);
}

TEST(DNS, LocalhostFromTheHostsFile)
{
	// A name missing from /etc/hosts would be asked of a name server: skipped then.
	if (!HostsFileLists("localhost", "127.0.0.1"))
		GTEST_SKIP() << "/etc/hosts does not list localhost as 127.0.0.1";
	EXPECT_TRUE(DNS::Resolve(IP::V4, "localhost") == "127.0.0.1");
}

TEST(DNS, FailureRaisesTheResolverCodeAndYieldsTheNullString)
{
	const struct
	{
		IP type;
		const char* host;
		const char* why;
	} bad[] = {
		{IP::V6, "127.0.0.1", "an IPv4 text asked for IPv6"},
		{IP::V4, "::1", "an IPv6 text asked for IPv4"},
		{IP::V4, "2001:db8::1", "an IPv6 text asked for IPv4"},
		{IP::V6, "", "the empty name"},
	};
	for (const auto& c : bad)
	{
		int code = ResolverCode(c.type, c.host);
		ASSERT_NE(code, 0) << c.why;
		Str_8 text = DNS::Resolve(c.type, c.host);
		EXPECT_EQ(text.Size(), 0u) << c.why;
		EXPECT_EQ((const Char_8*)text, nullptr) << c.why << ": the null state, not an empty text";
		Log last = Log::GetLastLog();
		EXPECT_EQ(last.GetType(), ERR) << c.why;
		EXPECT_EQ(last.GetCode(), 1u) << c.why;
		EXPECT_TRUE(last.HasTags({"NQS", "src/io/socket/DNS_LNX.cpp", "Resolve"})) << (const char*)last.ToStr();
		ASSERT_EQ(last.GetTags().Size(), 4u);
		std::string expected = "Failed to resolve host with error #" + std::to_string(code) + ".";
		EXPECT_TRUE(last.GetMsg() == expected.c_str()) << c.why << ": " << (const char*)last.ToStr();
		// A resolver code is negative: the sign is kept.
		EXPECT_NE(std::string((const char*)last.GetMsg()).find("#-"), std::string::npos) << c.why;
	}
}

TEST(DNS, NullNameIsRefusedLikeTheEmptyOne)
{
	Str_8 text = DNS::Resolve(IP::V6, Str_8());
	EXPECT_EQ(text.Size(), 0u);
	Log last = Log::GetLastLog();
	EXPECT_EQ(last.GetType(), ERR);
	EXPECT_EQ(last.GetCode(), 1u);
}

TEST(DNS, BaseFormsResolveNothing)
{
	EXPECT_EQ(BaseDNS::Resolve(IP::V6, "::1").Size(), 0u);
	EXPECT_EQ(BaseDNS::Resolve("::1").Size(), 0u);
}

TEST(DNS, SeveralAddressesYieldTheFirstTheResolverLists)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root for a hosts file of the test's own";
	char dir[] = "/tmp/nqs-dns-test-XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	std::string hosts = std::string(dir) + "/hosts";
	// Addresses in an order the resolver's sorting may change: the oracle is its own first entry.
	std::ofstream(hosts) << "2001:db8::5 nqs-several\n2001:db8::6 nqs-several\n192.0.2.5 nqs-several\n192.0.2.6 nqs-several\n";
	constexpr int SKIP_STATUS = 77;
	std::fflush(nullptr);
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0)
	{
		// A network of its own keeps any query that still reached for a name
		// server on this child's loopback.
		if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
			mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
			_exit(SKIP_STATUS);
		const struct
		{
			IP type;
			int family;
		} cases[] = {{IP::V6, AF_INET6}, {IP::V4, AF_INET}, {(IP)7, AF_UNSPEC}};
		for (const auto& c : cases)
		{
			addrinfo hints = {};
			hints.ai_family = c.family;
			addrinfo* result = nullptr;
			if (getaddrinfo("nqs-several", nullptr, &hints, &result) != 0)
				_exit(SKIP_STATUS);
			char first[INET6_ADDRSTRLEN] = {};
			const void* address = result->ai_family == AF_INET6 ? (const void*)&((sockaddr_in6*)result->ai_addr)->sin6_addr
																: (const void*)&((sockaddr_in*)result->ai_addr)->sin_addr;
			inet_ntop(result->ai_family, address, first, sizeof(first));
			size_t distinct = 0;
			std::string seen;
			for (addrinfo* entry = result; entry; entry = entry->ai_next)
			{
				char text[INET6_ADDRSTRLEN] = {};
				const void* a = entry->ai_family == AF_INET6 ? (const void*)&((sockaddr_in6*)entry->ai_addr)->sin6_addr
															 : (const void*)&((sockaddr_in*)entry->ai_addr)->sin_addr;
				inet_ntop(entry->ai_family, a, text, sizeof(text));
				if (seen.find(std::string(" ") + text + " ") == std::string::npos)
				{
					seen += std::string(" ") + text + " ";
					++distinct;
				}
			}
			freeaddrinfo(result);
			EXPECT_GE(distinct, 2u) << "the hosts file gives several addresses";
			Str_8 text = c.type == (IP)7 ? DNS::Resolve("nqs-several") : DNS::Resolve(c.type, "nqs-several");
			EXPECT_TRUE(text == first) << "got " << (text.Size() ? (const char*)text : "(empty)") << ", resolver lists " << first << " first";
		}
		std::fflush(nullptr);
		_exit(testing::Test::HasFailure() ? 1 : 0);
	}
	int status = 0;
	while (waitpid(pid, &status, 0) == -1 && errno == EINTR)
		;
	unlink(hosts.c_str());
	rmdir(dir);
	if (WIFEXITED(status) && WEXITSTATUS(status) == SKIP_STATUS)
		GTEST_SKIP() << "no mount and network namespaces of its own here";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's failures are printed above";
}
