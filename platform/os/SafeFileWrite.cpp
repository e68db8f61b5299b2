// Output files through a temporary in the target's folder: exclusive creation, a buffered
// descriptor stream synced behind the writer, fsync, and the rename that replaces the target
// only when all went well.
#include "platform/os/SafeFileWrite.h"

#include "platform/os/WorkerThreads.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <streambuf>
#include <vector>

namespace qvxos {

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link named as the target is kept: the file it leads to is the one replaced.
std::string resolvedTarget(const std::string& target)
{
    char resolved[PATH_MAX];
    return realpath(target.c_str(), resolved) ? std::string(resolved) : target;
}

// The temporaries a terminating signal removes. A slot holds its own copy of the path; whoever
// takes the pointer out of it (the writer when done, or the handler) owns it, so the handler never
// reads a path being freed. The handler leaves every slot taken: the process is ending.
constexpr size_t kSignalSlots = 256;
std::atomic<char*> signalSlots[kSignalSlots];
char takenSlot;

// A terminating signal is taken by whichever thread the kernel picks, so a handler on one thread
// may run while another renames a temporary over its target. Threads changing the names of files
// (a temporary made and listed, a temporary put in place and unlisted) count themselves here, and
// the handler waits for them: it never removes a temporary just renamed, nor ends the process
// between a temporary's creation and its listing. The counting thread holds the signals off
// itself meanwhile, so the handler never waits for its own thread.
std::atomic<int> namesChanging{0};
std::atomic<bool> ending{false};

class NameChange {
public:
    NameChange()
    {
        sigset_t terminating;
        sigemptyset(&terminating);
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&terminating, signalNumber);
        pthread_sigmask(SIG_BLOCK, &terminating, &saved);
        namesChanging.fetch_add(1);
        if (!ending.load()) return;
        // A handler on another thread has begun to end the process and sweeps the temporaries
        // once this thread has left: nothing is to change any more.
        namesChanging.fetch_sub(1);
        for (;;) ::pause();
    }
    ~NameChange()
    {
        namesChanging.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    NameChange(const NameChange&) = delete;
    NameChange& operator=(const NameChange&) = delete;

private:
    sigset_t saved;
};

int listTemporary(const std::string& path)
{
    char* copy = strdup(path.c_str());
    if (!copy) return -1;
    for (size_t i = 0; i < kSignalSlots; ++i) {
        char* empty = nullptr;
        if (signalSlots[i].compare_exchange_strong(empty, copy)) return int(i);
    }
    free(copy);
    return -1;
}

void unlistTemporary(int& slot)
{
    if (slot < 0) return;
    char* path = signalSlots[slot].exchange(nullptr);
    if (path != &takenSlot) free(path);
    slot = -1;
}

void removeTemporariesAndEnd(int signalNumber)
{
    const int savedErrno = errno;
    ending.store(true);
    while (namesChanging.load() > 0) {
        const timespec pauseForRename{0, 1000000};
        ::nanosleep(&pauseForRename, nullptr);
    }
    for (std::atomic<char*>& slot : signalSlots) {
        char* path = slot.exchange(&takenSlot);
        if (path && path != &takenSlot) ::unlink(path);
    }
    errno = savedErrno;
    // Pending until the handler returns, then the default action ends the process with the
    // signal's own status.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAllAt(int fd, const char* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Opened with the usual creation mode so that the umask applies as for any new file; a
// replaced target passes its own permissions on.
int createExclusive(const std::string& folder, const std::string& name, std::string& path)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "/." + name + ".";
        for (int i = 0; i < 6; ++i) candidate += kLetters[pick(random)];
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void syncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// What was handed to the disk is made durable on a worker thread while the writer goes on, so the
// sync at the commit waits for the last few megabytes instead of the whole file, whose flush
// would otherwise come only after the last byte was made.
class SyncBehind {
public:
    explicit SyncBehind(int fd) : fd(fd) {}
    ~SyncBehind() { stop(); }
    SyncBehind(const SyncBehind&) = delete;
    SyncBehind& operator=(const SyncBehind&) = delete;

    // Everything written so far is to reach the disk; a request not yet taken up covers it too.
    // Without a thread to be had the commit's sync does it all.
    void request()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping) return;
            wanted = true;
        }
        if (!started) started = requestWorkerThread(serve, this);
        wake.notify_one();
    }

    // No sync starts after this; one that runs goes on.
    void requestStop()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        wake.notify_one();
    }

    // Waits until no sync runs any more; false when one failed (a later fsync of the same
    // descriptor need not report the error again).
    bool stop()
    {
        requestStop();
        if (started && withdrawWorkerRequests(this) == 0) {
            std::unique_lock<std::mutex> guard(lock);
            idle.wait(guard, [this] { return finished; });
        }
        started = false;
        return !failed;
    }

private:
    static void serve(void* self) { static_cast<SyncBehind*>(self)->run(); }

    void run()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return wanted || stopping; });
            if (stopping) break;
            wanted = false;
            guard.unlock();
            const bool ok = ::fdatasync(fd) == 0;
            guard.lock();
            failed = failed || !ok;
        }
        finished = true;
        idle.notify_all();
    }

    int fd;
    std::mutex lock;
    std::condition_variable wake, idle;
    bool started = false, wanted = false, stopping = false, finished = false, failed = false;
};

}  // namespace

class SafeFileWriter::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : fd(fd), storage(1 << 16) { setp(storage.data(), storage.data() + storage.size()); }

    bool failed() const { return broken; }

    // The background syncs are over; false when one failed.
    bool settle() { return !behind || behind->stop(); }

    // The whole file synced, then the background syncs over; false when any sync failed. The
    // final sync runs beside a background one still running, so that the journal takes both in
    // one commit (waiting for it first cost a commit and a cache flush more at the end).
    bool syncAndSettle()
    {
        if (behind) behind->requestStop();
        const bool synced = ::fsync(fd) == 0;
        return settle() && synced;
    }

    // Parts written beside the stream count towards the writeback as the stream's bytes do; the
    // parts come from several threads, and what they have written is handed on every few megabytes.
    void partWritten(size_t size)
    {
        const uint64_t before = partBytes.fetch_add(size);
        if ((before + size) / kWritebackStep == before / kWritebackStep) return;
        std::lock_guard<std::mutex> guard(partLock);
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        syncBehind();
    }

protected:
    int overflow(int ch) override
    {
        if (!drain()) return traits_type::eof();
        if (ch == traits_type::eof()) return traits_type::not_eof(ch);
        *pptr() = static_cast<char>(ch);
        pbump(1);
        return ch;
    }

    int sync() override { return drain() ? 0 : -1; }

    // A block the buffer cannot take goes to the file in one write, after what is pending, so a
    // writer handing over megabytes makes no copy and one system call per block.
    std::streamsize xsputn(const char* data, std::streamsize n) override
    {
        if (n <= epptr() - pptr()) {
            std::memcpy(pptr(), data, static_cast<size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        if (!drain()) return 0;
        if (n < epptr() - pptr()) return xsputn(data, n);
        return put(data, static_cast<size_t>(n)) ? n : 0;
    }

    // Writers that fill in a section after what follows it (IGES directory entries) seek back.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::out) || !drain()) return pos_type(off_type(-1));
        const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::end ? SEEK_END : SEEK_CUR;
        const off_t at = ::lseek(fd, off_t(off), whence);
        if (at < 0) return pos_type(off_type(-1));
        written = flushedFrom = at;
        return pos_type(off_type(at));
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    // Every few megabytes the disk is asked to start on what was written and to make it durable
    // behind the writer, so the sync at the commit waits only for the tail.
    static constexpr uint64_t kWritebackStep = uint64_t(8) << 20;

    bool put(const char* data, size_t n)
    {
        broken = broken || !writeAll(fd, data, n);
        if (broken) return false;
        written += off_t(n);
        if (uint64_t(written - flushedFrom) >= kWritebackStep) {
            ::sync_file_range(fd, flushedFrom, written - flushedFrom, SYNC_FILE_RANGE_WRITE);
            flushedFrom = written;
            syncBehind();
        }
        return true;
    }

    void syncBehind()
    {
        try {
            if (!behind) behind = std::make_unique<SyncBehind>(fd);
        } catch (const std::bad_alloc&) {
            return;
        }
        behind->request();
    }

    bool drain()
    {
        if (broken) return false;
        const size_t pending = static_cast<size_t>(pptr() - pbase());
        const bool ok = put(pbase(), pending);
        setp(storage.data(), storage.data() + storage.size());
        return ok;
    }

    int fd;
    bool broken = false;
    std::vector<char> storage;
    // The file offset after the last write, and where the writeback not yet asked for starts.
    off_t written = 0;
    off_t flushedFrom = 0;
    std::unique_ptr<SyncBehind> behind;
    std::atomic<uint64_t> partBytes{0};
    std::mutex partLock;
};

SafeFileWriter::SafeFileWriter(std::string target) : target(std::move(target)) {}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

bool SafeFileWriter::open()
{
    discard();
    partRefused = false;
    target = resolvedTarget(target);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;
    {
        NameChange listed;
        fd = createExclusive(folderOf(target), nameOf(target), temporary);
        if (fd < 0) return false;
        signalSlot = listTemporary(temporary);
    }
    if (exists) ::fchmod(fd, old.st_mode & 07777);
    buffer = std::make_unique<Buffer>(fd);
    out = std::make_unique<std::ostream>(buffer.get());
    return true;
}

std::ostream& SafeFileWriter::stream()
{
    if (!out) {
        // Not open: a stream that refuses everything, so that a careless writer fails cleanly.
        out = std::make_unique<std::ostream>(nullptr);
        out->setstate(std::ios::badbit);
    }
    return *out;
}

bool SafeFileWriter::writeAt(const char* data, size_t size, uint64_t offset)
{
    const bool ok = isOpen() && offset <= uint64_t(std::numeric_limits<off_t>::max()) &&
                    writeAllAt(fd, data, size, off_t(offset));
    if (!ok) {
        partRefused = true;
        return false;
    }
    buffer->partWritten(size);
    return true;
}

bool SafeFileWriter::flushAll()
{
    if (!isOpen()) return false;
    out->flush();
    const bool settled = buffer->settle();
    const bool ok = bool(*out) && !buffer->failed() && !partRefused && settled;
    if (ok) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return ok;
}

bool SafeFileWriter::closeFile()
{
    if (!isOpen()) return false;
    const bool ok = ::close(fd) == 0;
    fd = -1;
    return ok;
}

bool SafeFileWriter::syncAndClose(bool ok)
{
    ok = ok && ::fsync(fd) == 0;
    return closeFile() && ok;
}

void SafeFileWriter::placed()
{
    unlistTemporary(signalSlot);
    temporary.clear();
    out.reset();
    buffer.reset();
}

bool SafeFileWriter::commit()
{
    if (!isOpen()) return false;
    out->flush();
    bool ok = bool(*out) && !buffer->failed() && !partRefused;
    if (ok)
        ok = buffer->syncAndSettle();
    else
        buffer->settle();
    ok = ::close(fd) == 0 && ok;
    fd = -1;
    if (ok) {
        NameChange renamed;
        ok = ::rename(temporary.c_str(), target.c_str()) == 0;
        if (ok) unlistTemporary(signalSlot);
    }
    if (!ok) {
        discard();
        return false;
    }
    syncFolder(folderOf(target));
    placed();
    return true;
}

void SafeFileWriter::discard()
{
    // No sync may still use the descriptor once it is closed.
    if (buffer) buffer->settle();
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    unlistTemporary(signalSlot);
    temporary.clear();
    out.reset();
    buffer.reset();
}

namespace {

// A second name for an existing target, so that a set commit can put it back; empty when the
// target does not exist or the file system cannot link it.
std::string linkAside(const std::string& target)
{
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return {};
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate =
            folderOf(target) + "/." + nameOf(target) + ".old" + std::to_string(random() % 1000000000u);
        if (::link(target.c_str(), candidate.c_str()) == 0) return candidate;
        if (errno != EEXIST) return {};
    }
    return {};
}

// One target replaced in a set commit: the old file's second name, or whether there was none.
struct Replaced {
    std::string target;
    std::string aside;
    bool existed = false;
};

// Latest first, so that a target named twice gets its first old file back.
void putBack(const std::vector<Replaced>& done)
{
    for (auto r = done.rbegin(); r != done.rend(); ++r) {
        if (!r->aside.empty())
            ::rename(r->aside.c_str(), r->target.c_str());
        else if (!r->existed)
            ::unlink(r->target.c_str());
    }
}

// What a sync thread of the set takes its files from.
struct SyncShare {
    std::vector<int> files;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
};

void syncShared(SyncShare& s)
{
    for (size_t i; (i = s.next.fetch_add(1)) < s.files.size();)
        if (::fsync(s.files[i]) != 0) s.failed = true;
}

}  // namespace

// Threads of the program's reservoir take files until none is left; this thread takes its share.
bool SafeFileSet::syncTogether(const std::vector<std::unique_ptr<SafeFileWriter>>& writers)
{
    SyncShare share;
    for (const auto& w : writers) share.files.push_back(w->fd);
    const auto serve = [](void* owner) {
        auto& s = *static_cast<SyncShare*>(owner);
        syncShared(s);
        std::lock_guard<std::mutex> guard(s.lock);
        --s.running;
        s.done.notify_all();
    };
    for (size_t k = 1; k < std::min<size_t>(writers.size(), kSyncThreads); ++k) {
        {
            std::lock_guard<std::mutex> guard(share.lock);
            ++share.running;
        }
        if (!requestWorkerThread(serve, &share)) {
            std::lock_guard<std::mutex> guard(share.lock);
            --share.running;
            break;
        }
    }
    syncShared(share);
    // Requests no thread has taken up yet are not waited for: their files were synced here.
    const int withdrawn = withdrawWorkerRequests(&share);
    std::unique_lock<std::mutex> guard(share.lock);
    share.running -= withdrawn;
    share.done.wait(guard, [&] { return share.running == 0; });
    return !share.failed;
}

SafeFileSet::~SafeFileSet()
{
    discard();
}

SafeFileWriter* SafeFileSet::open(const std::string& target)
{
    auto writer = std::make_unique<SafeFileWriter>(target);
    if (!writer->open()) return nullptr;
    writers.push_back(std::move(writer));
    return writers.back().get();
}

bool SafeFileSet::commit()
{
    // Every file's writeback starts before the first sync waits, and the syncs run at once, so
    // the file system commits its journal and flushes the disk for them together.
    bool ok = true;
    for (auto& w : writers) ok = w->flushAll() && ok;
    ok = ok && syncTogether(writers);
    for (auto& w : writers) ok = w->closeFile() && ok;
    if (!ok) {
        discard();
        return false;
    }
    if (!placeAll()) {
        discard();
        return false;
    }
    std::vector<std::string> folders;
    for (auto& w : writers) {
        const std::string folder = folderOf(w->target);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    for (const std::string& folder : folders) syncFolder(folder);
    writers.clear();
    // Taken out first: a step may start the set's next use.
    const std::vector<std::function<void()>> steps = std::move(committedSteps);
    committedSteps.clear();
    for (const auto& step : steps) step();
    return true;
}

// The renames with the old files' second names: a signal waits until every target is new, or
// every old one is back, and no second name is left.
bool SafeFileSet::placeAll()
{
    NameChange renamed;
    std::vector<Replaced> done;
    for (auto& w : writers) {
        struct stat st {};
        Replaced r{w->target, linkAside(w->target), ::lstat(w->target.c_str(), &st) == 0};
        if (::rename(w->temporary.c_str(), w->target.c_str()) != 0) {
            if (!r.aside.empty()) ::unlink(r.aside.c_str());
            putBack(done);
            for (const Replaced& d : done)
                if (!d.aside.empty()) ::unlink(d.aside.c_str());
            return false;
        }
        // The buffer was settled before: placing it waits for no thread.
        w->placed();
        done.push_back(std::move(r));
    }
    for (const Replaced& r : done)
        if (!r.aside.empty()) ::unlink(r.aside.c_str());
    return true;
}

void SafeFileSet::discard()
{
    writers.clear();
    committedSteps.clear();
}

void SafeFileSet::onCommitted(std::function<void()> step)
{
    committedSteps.push_back(std::move(step));
}

void removeTemporariesOnSignals()
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        // A run started with the signal ignored (nohup, a background job) keeps ignoring it.
        if (::sigaction(signalNumber, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace qvxos
