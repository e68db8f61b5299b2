// Runs a step while files may not grow past a size: writes beyond it are refused (no signal), as
// on a full disk, so a writer's failure path can be tried.
#pragma once
#include <csignal>

#include <sys/resource.h>

namespace qvxtest {

template <class Run>
auto underFileSizeLimit(rlim_t bytes, Run run)
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    auto result = run();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    return result;
}

} // namespace qvxtest
