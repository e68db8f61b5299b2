// The child helper and its client: requests (arguments, environment, folder and the descriptor
// to pass) go over a packet socket, each with a channel of its own on which the helper answers the
// child's process id and, once it has reaped the child, its wait status.
#include "platform/os/ChildHelper.h"

#include "platform/os/PlatformOs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace qvxos {

namespace {

// Names the helper's end of the socket in a program started as the helper.
constexpr const char* kHelperVariable = "QUARVEX_CHILD_HELPER";
// A request larger than this (a very large environment) takes the exec road.
constexpr size_t kMaxRequest = 256 * 1024;

struct Client {
    std::mutex lock;
    int control = -1;
    int helper = -1;
    std::string program;
    // The children forked for us, by process id, with the channel their status comes on.
    std::map<int, int> running;
};

Client& client()
{
    static Client c;
    return c;
}

void closeQuietly(int fd)
{
    if (fd >= 0) ::close(fd);
}

bool readWhole(int fd, void* data, size_t n)
{
    char* at = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t got = ::read(fd, at, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        n -= size_t(got);
    }
    return true;
}

bool writeWhole(int fd, const void* data, size_t n)
{
    const char* at = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t put = ::send(fd, at, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        n -= size_t(put);
    }
    return true;
}

// The request's text: counts, then every string ended by a zero byte.
struct Request {
    int32_t target = -1;
    std::string folder;
    std::vector<std::string> argv, environment;
};

void putNumber(std::string& out, int32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string encode(const Request& r)
{
    std::string out;
    putNumber(out, r.target);
    putNumber(out, int32_t(r.argv.size()));
    putNumber(out, int32_t(r.environment.size()));
    out.append(r.folder).push_back('\0');
    for (const auto* list : {&r.argv, &r.environment})
        for (const std::string& s : *list) out.append(s).push_back('\0');
    return out;
}

bool decode(const char* data, size_t n, Request& r)
{
    int32_t head[3];
    if (n < sizeof head) return false;
    std::memcpy(head, data, sizeof head);
    // Every string takes at least its zero byte: counts beyond the message are refused unmade.
    if (head[1] < 1 || head[2] < 0 || size_t(head[1]) + size_t(head[2]) > n) return false;
    r.target = head[0];
    const char* at = data + sizeof head;
    const char* end = data + n;
    auto next = [&](std::string& into) {
        const void* zero = std::memchr(at, '\0', size_t(end - at));
        if (!zero) return false;
        into.assign(at, static_cast<const char*>(zero));
        at = static_cast<const char*>(zero) + 1;
        return true;
    };
    if (!next(r.folder)) return false;
    r.argv.resize(size_t(head[1]));
    r.environment.resize(size_t(head[2]));
    for (std::string& s : r.argv)
        if (!next(s)) return false;
    for (std::string& s : r.environment)
        if (!next(s)) return false;
    return at == end;
}

// In the forked child: the helper's descriptors go, the signal mask is the program's again, and the
// environment, folder and passed descriptor are the requester's; then the entry runs.
[[noreturn]] void runChild(const Request& r, int passed, ChildEntry entry, const sigset_t& programMask,
                           const std::vector<int>& helperDescriptors)
{
    for (int fd : helperDescriptors) closeQuietly(fd);
    ::signal(SIGCHLD, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &programMask, nullptr);
    ::clearenv();
    for (const std::string& e : r.environment) {
        const size_t equals = e.find('=');
        if (equals != std::string::npos) ::setenv(e.substr(0, equals).c_str(), e.c_str() + equals + 1, 1);
    }
    if (!r.folder.empty() && ::chdir(r.folder.c_str()) != 0) std::exit(1);
    if (passed >= 0 && r.target >= 0 && passed != r.target) {
        if (::dup2(passed, r.target) < 0) std::exit(1);
        ::close(passed);
    }
    const int code = entry(r.argv);
    // Open streams flushed, the rest left to the system: the exit handlers of every library and
    // global would write into pages shared with the helper, each copied at the first write (on a
    // loaded machine a tenth of a second of a child's life).
    std::fflush(nullptr);
    ::_exit(code);
}

struct Served {
    int control;
    int signals;
    ChildEntry entry;
    sigset_t programMask;
    std::map<int, int> running;
    std::vector<char> request = std::vector<char>(kMaxRequest);
};

void reapChildren(Served& s)
{
    signalfd_siginfo info;
    while (::read(s.signals, &info, sizeof info) == ssize_t(sizeof info)) {
    }
    int status = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
        const auto it = s.running.find(int(pid));
        if (it == s.running.end()) continue;
        const int32_t value = status;
        writeWhole(it->second, &value, sizeof value);
        ::close(it->second);
        s.running.erase(it);
    }
}

// False when the requester has gone (end of input on the socket).
bool serveRequest(Served& s)
{
    std::vector<char>& data = s.request;
    char control[CMSG_SPACE(2 * sizeof(int))];
    iovec io{data.data(), data.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(s.control, &message, MSG_CMSG_CLOEXEC);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    int fds[2] = {-1, -1};
    size_t count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const size_t got = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < got; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            if (count < 2) fds[count++] = fd;
            else ::close(fd);
        }
    }
    // The status channel comes last; the passed descriptor, when there is one, first.
    const int status = count > 0 ? fds[count - 1] : -1;
    const int passed = count > 1 ? fds[0] : -1;
    Request r;
    if (status < 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || !decode(data.data(), size_t(n), r)) {
        closeQuietly(passed);
        closeQuietly(status);
        return true;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<int> mine = {s.control, s.signals, status};
        for (const auto& [child, channel] : s.running) mine.push_back(channel);
        runChild(r, passed, s.entry, s.programMask, mine);
    }
    closeQuietly(passed);
    const int32_t id = pid;
    if (pid < 0 || !writeWhole(status, &id, sizeof id)) {
        ::close(status);
        return true;
    }
    s.running[int(pid)] = status;
    return true;
}

// The helper's loop: requests on the socket, children's ends through a signal descriptor.
[[noreturn]] void serve(int control, ChildEntry entry)
{
    Served s{control, -1, entry, {}, {}};
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &children, &s.programMask);
    s.signals = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    if (s.signals < 0) ::_exit(1);
    for (;;) {
        pollfd watched[2] = {{s.control, POLLIN, 0}, {s.signals, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[1].revents) reapChildren(s);
        if (watched[0].revents && !serveRequest(s)) break;
    }
    ::_exit(0);
}

void adopt(int control, int helper, std::string program)
{
    Client& c = client();
    std::lock_guard<std::mutex> guard(c.lock);
    c.control = control;
    c.helper = helper;
    c.program = std::move(program);
}

}  // namespace

bool startChildHelper(ChildEntry entry)
{
    if (!entry || !childHelperProgram().empty()) return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (pid == 0) {
        ::close(pair[0]);
        serve(pair[1], entry);
    }
    ::close(pair[1]);
    adopt(pair[0], int(pid), executablePath());
    return true;
}

bool startChildHelperProgram(const std::string& program)
{
    if (!childHelperProgram().empty()) return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    // The helper's end is inherited; ours is closed in it. Every symbol is bound as the helper
    // starts: bound lazily, each child would look up again what it calls (a tenth of its time).
    ::fcntl(pair[1], F_SETFD, 0);
    const int pid = spawnProcess(program, {program},
                                 {std::string(kHelperVariable) + "=" + std::to_string(pair[1]), "LD_BIND_NOW=1"}, {pair[0]});
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        return false;
    }
    adopt(pair[0], pid, program);
    return true;
}

bool serveAsChildHelperWhenAsked(ChildEntry entry)
{
    const char* named = std::getenv(kHelperVariable);
    if (!named || !entry) return false;
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    ::unsetenv(kHelperVariable);
    struct stat st {};
    if (*end != '\0' || fd < 0 || fd > INT32_MAX || ::fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    serve(int(fd), entry);
}

void stopChildHelper()
{
    Client& c = client();
    int control = -1, helper = -1;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        std::swap(control, c.control);
        std::swap(helper, c.helper);
        c.program.clear();
    }
    // The helper sees the end of its input and ends.
    closeQuietly(control);
    int status = 0;
    if (helper > 0)
        while (::waitpid(pid_t(helper), &status, 0) < 0 && errno == EINTR) {
        }
}

int childHelperProcess()
{
    Client& c = client();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.helper;
}

std::string childHelperProgram()
{
    Client& c = client();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.program;
}

int forkThroughHelper(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment, int passFd)
{
    Client& c = client();
    int control = -1;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        control = c.control;
    }
    if (control < 0 || argv.empty()) return -1;
    Request r;
    r.target = passFd;
    r.argv = argv;
    r.environment = childEnvironment(extraEnvironment);
    char folder[4096];
    if (::getcwd(folder, sizeof folder)) r.folder = folder;
    const std::string text = encode(r);
    if (text.size() > kMaxRequest) return -1;
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return -1;
    const int fds[2] = {passFd, channel[1]};
    const int sent = passFd >= 0 ? 2 : 1;
    char space[CMSG_SPACE(2 * sizeof(int))] = {};
    iovec io{const_cast<char*>(text.data()), text.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = CMSG_SPACE(size_t(sent) * sizeof(int));
    cmsghdr* c0 = CMSG_FIRSTHDR(&message);
    c0->cmsg_level = SOL_SOCKET;
    c0->cmsg_type = SCM_RIGHTS;
    c0->cmsg_len = CMSG_LEN(size_t(sent) * sizeof(int));
    std::memcpy(CMSG_DATA(c0), passFd >= 0 ? fds : fds + 1, size_t(sent) * sizeof(int));
    ssize_t put;
    while ((put = ::sendmsg(control, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    ::close(channel[1]);
    int32_t pid = -1;
    if (put != ssize_t(text.size()) || !readWhole(channel[0], &pid, sizeof pid) || pid <= 0) {
        ::close(channel[0]);
        return -1;
    }
    std::lock_guard<std::mutex> guard(c.lock);
    c.running[pid] = channel[0];
    return pid;
}

bool waitForHelperChild(int pid, int& code)
{
    Client& c = client();
    int channel = -1;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        const auto it = c.running.find(pid);
        if (it == c.running.end()) return false;
        channel = it->second;
        c.running.erase(it);
    }
    int32_t status = 0;
    const bool told = readWhole(channel, &status, sizeof status);
    ::close(channel);
    code = told && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

}  // namespace qvxos
