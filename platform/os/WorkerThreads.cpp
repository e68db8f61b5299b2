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

    bool request(void (*serve)(void*), void* owner)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (exiting) return false;
        try {
            requests.push_back({serve, owner});
        } catch (...) {
            return false;
        }
        if (idle > static_cast<int>(requests.size()) - 1) {
            parked.notify_one();
            return true;
        }
        try {
            threads.emplace_back([this] { threadLoop(); });
        } catch (...) {
            // Busy threads come back only when their own owners run dry, which may wait on this one.
            requests.pop_back();
            return false;
        }
        return true;
    }

    int withdraw(void* owner)
    {
        std::lock_guard<std::mutex> guard(lock);
        const size_t before = requests.size();
        std::erase_if(requests, [owner](const Request& r) { return r.owner == owner; });
        return static_cast<int>(before - requests.size());
    }

private:
    void threadLoop()
    {
        std::unique_lock<std::mutex> guard(lock);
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
    return reservoir().request(serve, owner);
}

int withdrawWorkerRequests(void* owner)
{
    return reservoir().withdraw(owner);
}
