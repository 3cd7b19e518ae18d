// Programs started by the tests without a shell, each stream into a file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// Starts argv (looked up on the PATH) with its standard output into outPath
// and its error stream into errPath; returns its process id.
inline pid_t startProgram(std::vector<std::string> argv, const std::string& outPath, const std::string& errPath)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0)
            _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits for a started program: its exit status, or -1 when it did not exit
// of itself.
inline int finishProgram(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first of names found as a program on the PATH, with its folder; ""
// when none is.
inline std::string findOnPath(const std::vector<std::string>& names)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        for (const std::string& name : names)
            if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
                return dir + "/" + name;
    return "";
}

} // namespace testing_support
