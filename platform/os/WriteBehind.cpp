// The write-behind worker: one block in flight at a time, handed over under a lock so that the
// stream's state passes between the threads with the blocks.
#include "platform/os/WriteBehind.h"

#include "platform/os/WorkerThreads.h"

namespace qvxos {

WriteBehind::WriteBehind(std::ostream& out, size_t blockBytes) : out(out)
{
    blocks[0].resize(blockBytes);
    blocks[1].resize(blockBytes);
}

WriteBehind::~WriteBehind()
{
    finish();
}

void WriteBehind::serve(void* self)
{
    static_cast<WriteBehind*>(self)->run();
}

void WriteBehind::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return pending || stopping; });
        if (!pending) break;
        const char* data = pending;
        const size_t n = pendingBytes;
        writing = true;
        guard.unlock();
        out.write(data, std::streamsize(n));
        const bool ok = bool(out);
        guard.lock();
        failed = failed || !ok;
        pending = nullptr;
        writing = false;
        done.notify_all();
    }
    finished = true;
    done.notify_all();
}

void WriteBehind::waitIdle(std::unique_lock<std::mutex>& guard)
{
    done.wait(guard, [this] { return !pending && !writing; });
}

void WriteBehind::hand(size_t n)
{
    if (!started && !stopping) started = requestWorkerThread(serve, this);
    if (!started) {
        out.write(block(), std::streamsize(n));
        failed = failed || !out;
        return;
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        waitIdle(guard);
        pending = block();
        pendingBytes = n;
    }
    wake.notify_one();
    current ^= 1;
}

bool WriteBehind::finish()
{
    {
        std::unique_lock<std::mutex> guard(lock);
        if (started) waitIdle(guard);
        stopping = true;
    }
    wake.notify_one();
    // A request no thread has begun needs no waiting for; one begun ends once it sees the stop.
    if (started && withdrawWorkerRequests(this) == 0) {
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [this] { return finished; });
    }
    started = false;
    return !failed;
}

}  // namespace qvxos
