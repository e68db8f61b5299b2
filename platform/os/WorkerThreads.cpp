// Worker threads started on demand and parked between uses; joined when the program ends.
#include "platform/os/WorkerThreads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Request {
    void (*serve)(void*);
    void* owner;
};

class Reservoir {
public:
    ~Reservoir()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            exiting = true;
        }
        parked.notify_all();
        for (std::thread& t : threads) t.join();
    }

    // The parked threads are woken after the lock is let go: one woken under it would find the
    // lock held and sleep again at once, a second wake-up before it could start.
    int request(void (*serve)(void*), void* owner, int count)
    {
        int granted = 0, wakes = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (exiting) return 0;
            for (; granted < count; ++granted) {
                if (!queueRequest(serve, owner)) break;
                if (idle > static_cast<int>(requests.size()) - 1) {
                    ++wakes;
                    continue;
                }
                // Busy threads come back only when their own owners run dry, which may wait on this one.
                if (!startThread()) {
                    requests.pop_back();
                    break;
                }
            }
        }
        for (int i = 0; i < wakes; ++i) parked.notify_one();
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

    bool startThread()
    {
        try {
            threads.emplace_back([this] { threadLoop(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    // Counted idle in the same step as warmed: a request made as soon as prestart returns must
    // find every prestarted thread parked, or it starts one more.
    void warmThenLoop(void (*warm)())
    {
        if (warm) warm();
        std::unique_lock<std::mutex> guard(lock);
        ++warmed;
        settled.notify_all();
        parkAndServe(guard);
    }

    void threadLoop()
    {
        std::unique_lock<std::mutex> guard(lock);
        parkAndServe(guard);
    }

    void parkAndServe(std::unique_lock<std::mutex>& guard)
    {
        for (;;) {
            ++idle;
            parked.wait(guard, [this] { return exiting || !requests.empty(); });
            --idle;
            if (requests.empty()) return;
            const Request next = requests.front();
            requests.pop_front();
            guard.unlock();
            next.serve(next.owner);
            guard.lock();
        }
    }

    std::mutex lock;
    std::condition_variable parked;
    // Threads started by prestart that have run their warm-up, and the wake-up for its wait.
    int warmed = 0;
    std::condition_variable settled;
    std::deque<Request> requests;
    std::vector<std::thread> threads;
    int idle = 0;
    bool exiting = false;
};

Reservoir& reservoir()
{
    static Reservoir shared;
    return shared;
}

} // namespace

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
