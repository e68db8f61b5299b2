// A shell command run for the tests: its output and error text, and its exit status.
#pragma once
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace qvxtest {

inline std::string runShell(const std::string& command, int* status = nullptr)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string text;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) text += buffer;
    const int rc = pipe ? pclose(pipe) : -1;
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return text;
}

} // namespace qvxtest
