// Wall time of a whole nqs-echo run against iputils ping in flood mode
// (`ping -6 -f -c N ::1`), both in the same fresh network namespace and the
// same run, for N = 1,000 and 10,000 echo requests to ::1. Each iteration runs
// both programs, one after the other in alternating order; the reported time is
// nqs-echo's, the "ping" counter ping's, and "ratio" is nqs-echo's over ping's
// (1 or less meets the goal). What each process costs in processor time, user
// and system together, is beside it: "cpu" and "ping_cpu" per run, and their
// "cpu_ratio".
//
// Needs root (for the namespace and raw sockets), ip and ping. nqs-echo is
// looked up beside this program's build folder (../Test/nqs-echo), so build the
// nqs-echo target too.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
	namespace fs = std::filesystem;
	using Clock = std::chrono::steady_clock;

	// A run that takes longer than this is killed and the benchmark fails.
	constexpr int RUN_BOUND_SECONDS = 300;

	int Quiet(const std::string& command)
	{
		return std::system((command + " >/dev/null 2>&1").c_str());
	}

	fs::path ToolPath()
	{
		char self[PATH_MAX] = {};
		ssize_t got = readlink("/proc/self/exe", self, sizeof(self) - 1);
		if (got <= 0)
			return {};
		return fs::path(self).parent_path().parent_path() / "Test" / "nqs-echo";
	}

	// One namespace for the whole program, with a global address on lo so the
	// tool finds a checksum source; deleted at exit.
	struct Namespace
	{
		std::string name = "nqs-echo-bench-" + std::to_string(getpid());
		bool ok = false;

		Namespace()
		{
			ok = geteuid() == 0 && Quiet("ip netns add " + name) == 0 && Quiet("ip -n " + name + " link set lo up") == 0 &&
				Quiet("ip -n " + name + " -6 addr add 2001:db8::1/128 dev lo nodad") == 0;
		}

		~Namespace()
		{
			Quiet("ip netns del " + name);
		}
	};

	Namespace& Shared()
	{
		static Namespace ns;
		return ns;
	}

	struct Answer
	{
		std::string prompt, text;
	};

	// What one run took: wall time from start to exit and the processor time of
	// the process and whatever it waited for, in seconds; negative when the
	// program failed or outlived the bound.
	struct Times
	{
		double wall, cpu;
	};

	double Seconds(const timeval& t)
	{
		return (double)t.tv_sec + (double)t.tv_usec / 1e6;
	}

	// Runs `argv` in `dir`, types each answer once its prompt is printed, and
	// drains its output.
	Times TimedRun(const std::vector<std::string>& argv, const std::vector<Answer>& answers, const fs::path& dir)
	{
		int in[2], out[2];
		if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC))
			return {-1, -1};
		Clock::time_point start = Clock::now();
		pid_t pid = fork();
		if (pid == 0)
		{
			dup2(in[0], 0);
			dup2(out[1], 1);
			int null = open("/dev/null", O_WRONLY);
			dup2(null, 2);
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
		int input = in[1];
		if (answers.empty())
		{
			close(input);
			input = -1;
		}
		std::string seen;
		size_t next = 0, from = 0;
		bool killed = false;
		Clock::time_point deadline = start + std::chrono::seconds(RUN_BOUND_SECONDS);
		while (true)
		{
			if (Clock::now() > deadline && !killed)
			{
				kill(pid, SIGKILL);
				killed = true;
			}
			pollfd fd = {out[0], POLLIN, 0};
			if (poll(&fd, 1, 1000) < 0 && errno != EINTR)
				break;
			if (!(fd.revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			char buffer[65536];
			ssize_t got = read(out[0], buffer, sizeof(buffer));
			if (got <= 0)
				break;
			// Only the dialogue needs to be kept; the replies are drained.
			if (input != -1)
				seen.append(buffer, (size_t)got);
			while (input != -1 && next < answers.size())
			{
				size_t at = seen.find(answers[next].prompt, from);
				if (at == std::string::npos)
					break;
				from = at + answers[next].prompt.size();
				std::string line = answers[next].text + "\n";
				if (write(input, line.data(), line.size()) != (ssize_t)line.size() || ++next == answers.size())
				{
					close(input);
					input = -1;
				}
			}
		}
		if (input != -1)
			close(input);
		close(out[0]);
		int status = 0;
		rusage usage = {};
		while (wait4(pid, &status, 0, &usage) == -1 && errno == EINTR)
			;
		double seconds = std::chrono::duration<double>(Clock::now() - start).count();
		if (killed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
			return {-1, -1};
		return {seconds, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
	}

	void EchoAgainstPing(benchmark::State& state)
	{
		Namespace& ns = Shared();
		fs::path tool = ToolPath();
		if (!ns.ok)
		{
			state.SkipWithError("needs root and ip to make a network namespace");
			return;
		}
		if (access(tool.c_str(), X_OK) != 0)
		{
			state.SkipWithError("build the nqs-echo target first");
			return;
		}
		std::string count = std::to_string(state.range(0));
		std::vector<std::string> echo = {"ip", "netns", "exec", ns.name, tool.string()};
		std::vector<std::string> ping = {"ip", "netns", "exec", ns.name, "ping", "-6", "-f", "-c", count, "::1"};
		std::vector<Answer> answers = {{"Remote IPv6: ", "::1"}, {"ID: ", "7"}, {"Sequences: ", count}};
		char pattern[] = "/tmp/nqs-echo-bench-XXXXXX";
		if (!mkdtemp(pattern))
		{
			state.SkipWithError("no temporary directory");
			return;
		}
		fs::path dir = pattern;

		double ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0;
		bool pingFirst = false;
		for (auto _ : state)
		{
			Times a, b;
			if (pingFirst)
			{
				b = TimedRun(ping, {}, dir);
				a = TimedRun(echo, answers, dir);
			}
			else
			{
				a = TimedRun(echo, answers, dir);
				b = TimedRun(ping, {}, dir);
			}
			pingFirst = !pingFirst;
			if (a.wall < 0 || b.wall < 0)
			{
				state.SkipWithError(a.wall < 0 ? "nqs-echo failed" : "ping failed");
				break;
			}
			state.SetIterationTime(a.wall);
			ours += a.wall;
			theirs += b.wall;
			oursCpu += a.cpu;
			theirsCpu += b.cpu;
		}
		if (theirs > 0)
		{
			state.counters["ping"] = benchmark::Counter(theirs, benchmark::Counter::kAvgIterations);
			state.counters["ratio"] = ours / theirs;
		}
		if (theirsCpu > 0)
		{
			state.counters["cpu"] = benchmark::Counter(oursCpu, benchmark::Counter::kAvgIterations);
			state.counters["ping_cpu"] = benchmark::Counter(theirsCpu, benchmark::Counter::kAvgIterations);
			state.counters["cpu_ratio"] = oursCpu / theirsCpu;
		}
		std::error_code ignored;
		fs::remove_all(dir, ignored);
	}
}

BENCHMARK(EchoAgainstPing)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
