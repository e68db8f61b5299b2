// The child helper and its client: requests (arguments, environment, folder and the descriptor
// to pass) go over a packet socket, each with a channel of its own on which the helper answers the
// child's process id and, once it has reaped the child, its wait status; the child itself reports
// its exit code there before it ends. The helper hands each request to its spare, a child forked
// ahead and prepared, and forks the next spare after it.
#include "platform/os/ChildHelper.h"

#include "platform/os/PlatformOs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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
#include <initializer_list>
#include <map>
#include <mutex>

namespace qvxos {

namespace {

// Names the helper's end of the socket in a program started as the helper.
constexpr const char* kHelperVariable = "QUARVEX_CHILD_HELPER";
// A request larger than this (a very large environment) takes the exec road.
constexpr size_t kMaxRequest = 256 * 1024;
// The process name of a spare until its request comes (a spare is no translation yet: whoever
// looks for the helper's working children passes it by).
constexpr const char* kSpareName = "qvx-spare";

// What comes on a child's status channel, one packet each: its process id (from the helper), its
// exit code (from the child, once its work is over and flushed: we need not wait for the system
// to tear the process down and the helper to reap it) and its wait status (from the helper).
enum class News : int32_t { processId = 1, exitCode = 2, waitStatus = 3 };

struct Record {
    News kind;
    int32_t value;
};

// A child forked for us: the channel its news comes on, and its exit code once it has ended.
struct Running {
    int channel = -1;
    int code = -1;
    bool ended = false;
};

struct Client {
    std::mutex lock;
    int control = -1;
    int helper = -1;
    std::string program;
    // The children forked for us, by process id.
    std::map<int, Running> running;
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

// One packet of news; false when the reader has gone.
bool tell(int channel, News kind, int32_t value)
{
    const Record record{kind, value};
    ssize_t put;
    while ((put = ::send(channel, &record, sizeof record, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return put == ssize_t(sizeof record);
}

// The next packet of news; false at the end of input or for a packet of another size.
bool hear(int channel, Record& record)
{
    ssize_t got;
    while ((got = ::recv(channel, &record, sizeof record, 0)) < 0 && errno == EINTR) {
    }
    return got == ssize_t(sizeof record);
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
// environment, folder and passed descriptor are the requester's; then the entry runs, and its exit
// code goes to the requester on the status channel.
[[noreturn]] void runChild(const Request& r, int passed, int status, ChildEntry entry, const sigset_t& programMask,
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
    if (!r.folder.empty() && ::chdir(r.folder.c_str()) != 0) ::_exit(1);
    // The status channel moves off the number the passed descriptor takes.
    if (status == r.target) status = ::fcntl(status, F_DUPFD_CLOEXEC, 0);
    if (passed >= 0 && r.target >= 0 && passed != r.target) {
        if (::dup2(passed, r.target) < 0) ::_exit(1);
        ::close(passed);
    }
    const int code = entry(r.argv);
    // Open streams flushed, the rest left to the system: the exit handlers of every library and
    // global would write into pages shared with the helper, each copied at the first write (on a
    // loaded machine a tenth of a second of a child's life).
    std::fflush(nullptr);
    // The code as the exit status carries it.
    tell(status, News::exitCode, code & 0xff);
    ::_exit(code);
}

// The child forked ahead of its request, with the helper's end of the socket its request comes on.
struct Spare {
    int pid = -1;
    int socket = -1;
};

struct Served {
    int control;
    int signals;
    ChildEntry entry;
    ChildPrepare prepare;
    sigset_t programMask;
    // The children's status channels, by process id.
    std::map<int, int> running;
    Spare spare;
    std::vector<char> request = std::vector<char>(kMaxRequest);
};

// What a child of the helper closes: the helper's socket, signals, spare and status channels.
std::vector<int> helperDescriptors(const Served& s)
{
    std::vector<int> mine = {s.control, s.signals, s.spare.socket};
    for (const auto& [child, channel] : s.running) mine.push_back(channel);
    return mine;
}

// One message and up to two descriptors from fd: its length, 0 at the end of input, -1 for an
// error; whole is false for a message cut short. Descriptors beyond two are closed.
ssize_t receiveMessage(int fd, std::vector<char>& data, int fds[2], size_t& count, bool& whole)
{
    char control[CMSG_SPACE(2 * sizeof(int))];
    iovec io{data.data(), data.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    count = 0;
    for (cmsghdr* c = n >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const size_t got = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < got; ++i) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
            if (count < 2) fds[count++] = received;
            else ::close(received);
        }
    }
    whole = !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    return n;
}

// Sends n bytes of data as one message with the descriptors of the list (at most two; -1 entries
// left out).
bool sendMessage(int fd, const void* data, size_t n, std::initializer_list<int> descriptors)
{
    int passed[2];
    size_t count = 0;
    for (int d : descriptors)
        if (d >= 0 && count < 2) passed[count++] = d;
    char space[CMSG_SPACE(2 * sizeof(int))] = {};
    iovec io{const_cast<void*>(data), n};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    if (count > 0) {
        message.msg_control = space;
        message.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(c), passed, count * sizeof(int));
    }
    ssize_t put;
    while ((put = ::sendmsg(fd, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return put == ssize_t(n);
}

// In the spare: the helper's descriptors go, the start-up that no request changes runs, and the
// request's child runs once the request comes; the end of input (the helper gone) ends it.
[[noreturn]] void waitAsSpare(Served& s, int socket, const char* name)
{
    for (int fd : helperDescriptors(s)) closeQuietly(fd);
    ::signal(SIGCHLD, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &s.programMask, nullptr);
    if (s.prepare) s.prepare();
    int fds[2] = {-1, -1};
    size_t count = 0;
    bool whole = true;
    const ssize_t n = receiveMessage(socket, s.request, fds, count, whole);
    Request r;
    if (n <= 0 || !whole || count == 0 || !decode(s.request.data(), size_t(n), r)) ::_exit(1);
    ::prctl(PR_SET_NAME, name, 0, 0, 0);
    // As the helper got them: the passed descriptor, when there is one, first; the status channel last.
    runChild(r, count > 1 ? fds[0] : -1, fds[count - 1], s.entry, s.programMask, {socket});
}

// Forks the next spare; none when the fork fails (requests are then forked as they come).
void makeSpare(Served& s)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    // Named from its first instant: the helper takes the spare's name over the fork.
    char name[17] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    ::prctl(PR_SET_NAME, kSpareName, 0, 0, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pair[0]);
        waitAsSpare(s, pair[1], name);
    }
    ::prctl(PR_SET_NAME, name, 0, 0, 0);
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        return;
    }
    s.spare = {int(pid), pair[0]};
}

// The request handed to the spare with its descriptors: the spare's process id, or -1 when there is
// none or it is gone (a spare that still runs then sees the end of its input and ends).
int handToSpare(Served& s, const char* data, size_t n, int passed, int status)
{
    const Spare spare = s.spare;
    s.spare = {};
    if (spare.pid < 0) return -1;
    const bool sent = sendMessage(spare.socket, data, n, {passed, status});
    ::close(spare.socket);
    return sent ? spare.pid : -1;
}

void reapChildren(Served& s)
{
    signalfd_siginfo info;
    while (::read(s.signals, &info, sizeof info) == ssize_t(sizeof info)) {
    }
    int status = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
        if (int(pid) == s.spare.pid) {
            ::close(s.spare.socket);
            s.spare = {};
        }
        const auto it = s.running.find(int(pid));
        if (it == s.running.end()) continue;
        // The requester may have gone already, its child's own report in hand.
        tell(it->second, News::waitStatus, status);
        ::close(it->second);
        s.running.erase(it);
    }
}

// False when the requester has gone (end of input on the socket).
bool serveRequest(Served& s)
{
    std::vector<char>& data = s.request;
    int fds[2] = {-1, -1};
    size_t count = 0;
    bool whole = true;
    const ssize_t n = receiveMessage(s.control, data, fds, count, whole);
    if (n < 0) return errno == EAGAIN;
    if (n == 0) return false;
    // The status channel comes last; the passed descriptor, when there is one, first.
    const int status = count > 0 ? fds[count - 1] : -1;
    const int passed = count > 1 ? fds[0] : -1;
    Request r;
    if (status < 0 || !whole || !decode(data.data(), size_t(n), r)) {
        closeQuietly(passed);
        closeQuietly(status);
        return true;
    }
    int pid = handToSpare(s, data.data(), size_t(n), passed, status);
    if (pid < 0) pid = ::fork();
    if (pid == 0) {
        if (s.prepare) s.prepare();
        runChild(r, passed, status, s.entry, s.programMask, helperDescriptors(s));
    }
    closeQuietly(passed);
    const bool told = pid > 0 && tell(status, News::processId, pid);
    if (told) s.running[pid] = status;
    else ::close(status);
    // After the answer: the requester does not wait for the next spare.
    makeSpare(s);
    return true;
}

// The helper's loop: requests on the socket, children's ends through a signal descriptor.
[[noreturn]] void serve(int control, ChildEntry entry, ChildPrepare prepare)
{
    Served s{control, -1, entry, prepare, {}, {}, {}};
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &children, &s.programMask);
    s.signals = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    if (s.signals < 0) ::_exit(1);
    makeSpare(s);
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

bool startChildHelper(ChildEntry entry, ChildPrepare prepare)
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
        serve(pair[1], entry, prepare);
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

bool serveAsChildHelperWhenAsked(ChildEntry entry, ChildPrepare prepare)
{
    const char* named = std::getenv(kHelperVariable);
    if (!named || !entry) return false;
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    ::unsetenv(kHelperVariable);
    struct stat st {};
    if (*end != '\0' || fd < 0 || fd > INT32_MAX || ::fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    serve(int(fd), entry, prepare);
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
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) return -1;
    // The status channel goes last, after the descriptor passed.
    const bool sent = sendMessage(control, text.data(), text.size(), {passFd, channel[1]});
    ::close(channel[1]);
    // A child handed to the spare may report its end before the helper has answered.
    Running child{channel[0]};
    Record record{};
    while (sent && hear(child.channel, record) && record.kind == News::exitCode) {
        child.code = record.value;
        child.ended = true;
    }
    if (!sent || record.kind != News::processId || record.value <= 0) {
        ::close(child.channel);
        return -1;
    }
    std::lock_guard<std::mutex> guard(c.lock);
    c.running[record.value] = child;
    return record.value;
}

bool waitForHelperChild(int pid, int& code)
{
    Client& c = client();
    Running child;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        const auto it = c.running.find(pid);
        if (it == c.running.end()) return false;
        child = it->second;
        c.running.erase(it);
    }
    // The child's own report, or, for a child that ended without one (a signal, an exit of its
    // own), the wait status the helper sends once it has reaped it.
    Record record{};
    while (!child.ended && hear(child.channel, record)) {
        if (record.kind == News::exitCode) child.code = record.value;
        if (record.kind == News::waitStatus) child.code = WIFEXITED(record.value) ? WEXITSTATUS(record.value) : -1;
        child.ended = record.kind != News::processId;
    }
    ::close(child.channel);
    code = child.ended ? child.code : -1;
    return true;
}

}  // namespace qvxos
