// POSIX pipe helpers.
#include "platform/os/Pipe.h"
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A non-blocking end that is full (or empty) is waited on rather than spun over.
bool waitForReady(int fd, short events)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = poll(&p, 1, -1);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

bool isWouldBlock(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK;
}

} // namespace

void ignoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

bool openPipe(int ends[2])
{
    return pipe(ends) == 0;
}

bool pipeHoldsWithoutReader(int fd, size_t n)
{
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    if (capacity < 0) return false;
    if (n <= size_t(capacity)) return true;
    // At most the system's usual largest pipe (1 MiB): a larger buffer would be held twice, once
    // in kernel memory, and is better streamed to its reader. The user's share of pipe memory may
    // refuse even this.
    if (n > size_t(1) << 20) return false;
    const int raised = fcntl(fd, F_SETPIPE_SZ, int(n));
    return raised >= 0 && n <= size_t(raised);
}

void closePipeEnd(int& fd)
{
    if (fd < 0) return;
    close(fd);
    fd = invalidPipeHandle;
}

namespace {

// Moves up to n bytes with one system call per step until all have gone, the other end is
// closed (a step of 0 bytes) or an error occurs; returns the count moved.
template <class Step>
size_t transfer(int fd, size_t n, short readyEvent, bool* failed, Step step)
{
    size_t done = 0;
    bool ok = fd >= 0;
    while (ok && done < n) {
        const ssize_t r = step(done);
        if (r > 0) {
            done += static_cast<size_t>(r);
        } else if (r == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (isWouldBlock(errno)) {
            ok = waitForReady(fd, readyEvent);
        } else {
            ok = false;
        }
    }
    if (failed) *failed = !ok;
    return done;
}

} // namespace

bool writeAll(int fd, const void* data, size_t n, size_t* written)
{
    const char* bytes = static_cast<const char*>(data);
    bool failed = false;
    const size_t done =
        transfer(fd, n, POLLOUT, &failed, [&](size_t at) { return write(fd, bytes + at, n - at); });
    if (written) *written = done;
    return !failed && done == n;
}

size_t readAll(int fd, void* data, size_t n, bool* failed)
{
    char* bytes = static_cast<char*>(data);
    // A read of 0 bytes means the writer closed its end: no more bytes will come.
    return transfer(fd, n, POLLIN, failed, [&](size_t at) { return read(fd, bytes + at, n - at); });
}
