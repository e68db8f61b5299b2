// Worker threads started on demand and parked between uses; joined when the program ends. A woken
// thread is first placed on a processor none of the others is on.
#include "platform/os/WorkerThreads.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Request {
    void (*serve)(void*);
    void* owner;
};

// One thread of the reservoir, woken on its own so that the caller can place it first.
struct Parked {
    std::condition_variable wake;
    pid_t tid = 0;
    // The processors the thread may use when it is not placed.
    cpu_set_t allowed{};
    // Under the reservoir's lock: taken by a caller (not to be taken again), woken, the processor
    // it was placed on (-1 none) and the one it is serving on (-1 while parked).
    bool claimed = false;
    bool called = false;
    int placedOn = -1;
    int servingOn = -1;
};

class Reservoir {
public:
    ~Reservoir()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            exiting = true;
            for (Parked* p : parkedThreads) p->wake.notify_one();
        }
        for (std::thread& t : threads) t.join();
    }

    // The parked threads are woken after the lock is let go: one woken under it would find the
    // lock held and sleep again at once, a second wake-up before it could start. Each is placed
    // before it is woken: a scheduler that packs woken threads onto busy processors (some
    // virtual machines' do) otherwise leaves them queued behind a running thread for milliseconds
    // while other processors idle.
    int request(void (*serve)(void*), void* owner, int count)
    {
        cpu_set_t callerAllowed;
        const bool known = sched_getaffinity(0, sizeof callerAllowed, &callerAllowed) == 0;
        const int callerCpu = sched_getcpu();
        std::vector<Parked*> woken;
        try {
            woken.reserve(size_t(count));
        } catch (...) {
        }
        int granted = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (exiting) return 0;
            for (; granted < count; ++granted) {
                if (!queueRequest(serve, owner)) break;
                if (Parked* p = claimParked(woken)) {
                    p->placedOn = known ? choosePlace(callerAllowed, callerCpu, *p, woken) : -1;
                    continue;
                }
                // Busy threads come back only when their own owners run dry, which may wait on this one.
                if (!startThread()) {
                    requests.pop_back();
                    break;
                }
            }
        }
        for (Parked* p : woken) place(*p);
        {
            std::lock_guard<std::mutex> guard(lock);
            for (Parked* p : woken) p->called = true;
        }
        for (Parked* p : woken) p->wake.notify_one();
        return granted;
    }

    int prestart(int count, void (*warm)())
    {
        std::unique_lock<std::mutex> guard(lock);
        const int before = warmed;
        int started = 0;
        for (; static_cast<int>(threads.size()) < count && !exiting; ++started) {
            try {
                threads.emplace_back([this, warm] { warmThenLoop(warm); });
            } catch (...) {
                break;
            }
        }
        settled.wait(guard, [&] { return exiting || warmed >= before + started; });
        return started;
    }

    int withdraw(void* owner)
    {
        std::lock_guard<std::mutex> guard(lock);
        const size_t before = requests.size();
        std::erase_if(requests, [owner](const Request& r) { return r.owner == owner; });
        return static_cast<int>(before - requests.size());
    }

private:
    bool queueRequest(void (*serve)(void*), void* owner)
    {
        try {
            requests.push_back({serve, owner});
        } catch (...) {
            return false;
        }
        return true;
    }

    // Under the lock: a parked thread no caller has taken yet, added to woken.
    Parked* claimParked(std::vector<Parked*>& woken)
    {
        for (auto it = parkedThreads.rbegin(); it != parkedThreads.rend(); ++it) {
            Parked* p = *it;
            if (p->claimed) continue;
            try {
                woken.push_back(p);
            } catch (...) {
                return nullptr;
            }
            p->claimed = true;
            return p;
        }
        return nullptr;
    }

    // Under the lock: the next processor in turn the caller and the thread may both use that is
    // neither the caller's nor one a worker serves or was just placed on; -1 when all are taken.
    int choosePlace(const cpu_set_t& callerAllowed, int callerCpu, const Parked& p, const std::vector<Parked*>& woken)
    {
        placing.clear();
        for (const std::unique_ptr<Parked>& s : allThreads)
            if (s->servingOn >= 0) placing.push_back(s->servingOn);
        for (const Parked* s : woken)
            if (s != &p && s->placedOn >= 0) placing.push_back(s->placedOn);
        for (size_t c = 0; c < usable.size(); ++c)
            usable[c] = CPU_ISSET(int(c), &callerAllowed) && CPU_ISSET(int(c), &p.allowed);
        const int cpu = nextFreeProcessor(usable, callerCpu, placing, cursor);
        if (cpu >= 0) cursor = cpu + 1;
        return cpu;
    }

    // Without the lock: the thread's processors narrowed to its place, which it widens again when it
    // runs. A refusal (a processor taken from the process meanwhile) leaves the scheduler to choose.
    static void place(Parked& p)
    {
        if (p.placedOn < 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(p.placedOn, &one);
        if (sched_setaffinity(p.tid, sizeof one, &one) != 0) p.placedOn = -1;
    }

    bool startThread()
    {
        try {
            threads.emplace_back([this] { threadLoop(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    // Counted parked in the same step as warmed: a request made as soon as prestart returns must
    // find every prestarted thread parked, or it starts one more.
    void warmThenLoop(void (*warm)())
    {
        if (warm) warm();
        std::unique_lock<std::mutex> guard(lock);
        Parked* self = enlist();
        ++warmed;
        settled.notify_all();
        // A thread without a record cannot park: prestart still counts it, as it ran its warm-up.
        if (self) parkAndServe(*self, guard);
    }

    void threadLoop()
    {
        std::unique_lock<std::mutex> guard(lock);
        Parked* self = enlist();
        // Started for a request of its own: served before the thread first parks, also by a thread
        // that could not be given a record and so ends after it.
        serveNext(self, guard);
        if (self) parkAndServe(*self, guard);
    }

    // Under the lock: the thread's record, kept by the reservoir (not the thread) so that a caller
    // that woke the thread can still touch it after the thread has ended at the program's exit.
    Parked* enlist()
    {
        try {
            allThreads.push_back(std::make_unique<Parked>());
        } catch (...) {
            return nullptr;
        }
        Parked* self = allThreads.back().get();
        try {
            parkedThreads.reserve(allThreads.size());
            // Each thread's processor at most twice: serving and just placed.
            placing.reserve(2 * allThreads.size());
        } catch (...) {
            allThreads.pop_back();
            return nullptr;
        }
        self->tid = static_cast<pid_t>(syscall(SYS_gettid));
        if (sched_getaffinity(0, sizeof self->allowed, &self->allowed) != 0) CPU_ZERO(&self->allowed);
        return self;
    }

    void parkAndServe(Parked& self, std::unique_lock<std::mutex>& guard)
    {
        for (;;) {
            // Room was made when the thread enlisted.
            parkedThreads.push_back(&self);
            self.wake.wait(guard, [&] { return exiting || self.called; });
            std::erase(parkedThreads, &self);
            if (!self.called) return;
            self.called = false;
            self.claimed = false;
            if (self.placedOn >= 0) {
                if (recordingPlaces) notePlace(sched_getcpu());
                guard.unlock();
                sched_setaffinity(0, sizeof self.allowed, &self.allowed);
                guard.lock();
            }
            self.placedOn = -1;
            serveNext(&self, guard);
        }
    }

    // Under the lock: the oldest request, if one is left (a withdrawn one is not).
    void serveNext(Parked* self, std::unique_lock<std::mutex>& guard)
    {
        if (requests.empty()) return;
        const Request next = requests.front();
        requests.pop_front();
        if (self) self->servingOn = sched_getcpu();
        guard.unlock();
        next.serve(next.owner);
        guard.lock();
        if (self) self->servingOn = -1;
    }

    // Under the lock: where placed threads woke, kept for tests while recording.
    void notePlace(int cpu)
    {
        try {
            if (wokenOn.size() < 1024) wokenOn.push_back(cpu);
        } catch (...) {
        }
    }

    std::mutex lock;
    // Threads started by prestart that have run their warm-up, and the wake-up for its wait.
    int warmed = 0;
    std::condition_variable settled;
    std::deque<Request> requests;
    std::vector<std::thread> threads;
    // Every thread's record and those parked.
    std::vector<std::unique_ptr<Parked>> allThreads;
    std::vector<Parked*> parkedThreads;
    // The processors taken and those usable while a place is chosen, kept to spare an allocation
    // each time; the latter as many as the system has configured.
    std::vector<int> placing;
    std::vector<char> usable = std::vector<char>(size_t(std::clamp(sysconf(_SC_NPROCESSORS_CONF), 1L, long(CPU_SETSIZE))));
    int cursor = 0;
    bool exiting = false;
    bool recordingPlaces = false;
    std::vector<int> wokenOn;

public:
    std::vector<int> recordPlaces(bool on)
    {
        std::lock_guard<std::mutex> guard(lock);
        recordingPlaces = on;
        return std::exchange(wokenOn, {});
    }
};

Reservoir& reservoir()
{
    static Reservoir shared;
    return shared;
}

} // namespace

int nextFreeProcessor(const std::vector<char>& usable, int callerCpu, const std::vector<int>& taken, int from)
{
    const int count = static_cast<int>(usable.size());
    if (count == 0) return -1;
    from = (from >= 0 && from < count) ? from : 0;
    for (int step = 0; step < count; ++step) {
        const int cpu = (from + step) % count;
        if (!usable[size_t(cpu)] || cpu == callerCpu) continue;
        if (std::find(taken.begin(), taken.end(), cpu) != taken.end()) continue;
        return cpu;
    }
    return -1;
}

bool requestWorkerThread(void (*serve)(void*), void* owner)
{
    return reservoir().request(serve, owner, 1) == 1;
}

int requestWorkerThreads(void (*serve)(void*), void* owner, int count)
{
    return count > 0 ? reservoir().request(serve, owner, count) : 0;
}

int withdrawWorkerRequests(void* owner)
{
    return reservoir().withdraw(owner);
}

int prestartWorkerThreads(int count, void (*warm)())
{
    return reservoir().prestart(count, warm);
}

std::vector<int> recordWorkerPlaces(bool on)
{
    return reservoir().recordPlaces(on);
}
