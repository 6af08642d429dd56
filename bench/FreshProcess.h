#pragma once

// Measuring in a fresh process: the measuring program runs itself again with
// other arguments, so that nothing the parent has allocated, mapped or warmed
// is counted in the child, and reads what the child prints.

#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nqs_bench
{
	/// This program's own path; empty when it cannot be read.
	inline std::string SelfPath()
	{
		char self[4096] = {};
		if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
			return {};
		return self;
	}

	/// What a fresh process of this program, given `args`, prints on its
	/// standard output; false when it cannot be started or does not exit with
	/// 0. With `usage`, the child's own resource use as the kernel counted it
	/// (start-up and every thread included).
	inline bool RunFresh(const std::vector<std::string>& args, std::string& out, rusage* usage = nullptr)
	{
		std::string self = SelfPath();
		int fds[2];
		if (self.empty() || pipe(fds))
			return false;
		std::vector<char*> argv{self.data()};
		for (const std::string& arg : args)
			argv.push_back(const_cast<char*>(arg.c_str()));
		argv.push_back(nullptr);
		pid_t child = fork();
		if (child < 0)
			return false;
		if (!child)
		{
			dup2(fds[1], 1);
			close(fds[0]);
			close(fds[1]);
			execv(self.c_str(), argv.data());
			_exit(127);
		}
		close(fds[1]);
		out.clear();
		char buffer[256];
		for (ssize_t got; (got = read(fds[0], buffer, sizeof(buffer))) > 0;)
			out.append(buffer, (std::size_t)got);
		close(fds[0]);
		int status = 0;
		rusage used{};
		if (wait4(child, &status, 0, &used) != child)
			return false;
		if (usage)
			*usage = used;
		return WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}
}
