// The parallel task pool: a fixed set of std::threads over one queue, and the face scheduler.
#include "foundation/SpTworkPOOL.h"
#include "platform/os/CpuInfo.h"
#include <new>
#include <utility>

struct SpTworkITEM {
    SpTtaskCALLBACK callback;
    void* item;
};

int SpTworkPOOL::threadLimitForCores(int cores)
{
    return cores * 3 / 2;
}

SpTworkPOOL::SpTworkPOOL(bool useThreads)
{
    const int cores = countProcessorCores();
    if (!useThreads || cores <= 1) return;
    if (!startThreads(threadLimitForCores(cores))) return;
    created = true;
    enabled = true;
}

SpTworkPOOL::~SpTworkPOOL()
{
    close();
}

bool SpTworkPOOL::startThreads(int count)
{
    try {
        threads.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) threads.emplace_back([this] { workerLoop(); });
    } catch (...) {
        stopThreads(); // any failure to make the pool leaves it inline
        return false;
    }
    return true;
}

void SpTworkPOOL::stopThreads()
{
    {
        std::lock_guard<std::mutex> guard(queueLock);
        stopping = true;
    }
    queueChanged.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
    stopping = false;
}

void SpTworkPOOL::waitForOutstanding()
{
    std::unique_lock<std::mutex> guard(queueLock);
    queueDrained.wait(guard, [this] { return outstanding == 0; });
}

void SpTworkPOOL::close()
{
    if (!created) return;
    waitForOutstanding();
    stopThreads();
    created = false;
    enabled = false;
}

void SpTworkPOOL::setEnabled(bool flag)
{
    if (!created) return;
    if (!flag && enabled) waitForOutstanding();
    enabled = flag;
}

void SpTworkPOOL::workerLoop()
{
    for (;;) {
        SpTworkITEM* work = nullptr;
        {
            std::unique_lock<std::mutex> guard(queueLock);
            queueChanged.wait(guard, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;
            work = queue.front();
            queue.pop_front();
        }
        runQueued(work);
    }
}

void SpTworkPOOL::runQueued(SpTworkITEM* work)
{
    std::exception_ptr failure;
    try {
        work->callback(this, work->item, work);
    } catch (...) {
        failure = std::current_exception();
    }
    delete work;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        if (failure && !firstFailure) firstFailure = failure;
        if (--outstanding == 0) queueDrained.notify_all();
    }
    // Every finished item also wakes the face scheduler, so a task that forgets to cannot hang it.
    {
        std::lock_guard<std::mutex> guard(taskLock);
        wakeFlag = true;
    }
    wakeCondition.notify_all();
}

SpTworkITEM* SpTworkPOOL::createWork(SpTtaskCALLBACK callback, void* item)
{
    if (workCreationFailsAt > 0 && --workCreationFailsAt == 0) return nullptr;
    SpTworkITEM* work = new (std::nothrow) SpTworkITEM;
    if (work) *work = SpTworkITEM{callback, item};
    return work;
}

bool SpTworkPOOL::enqueue(SpTworkITEM* work)
{
    try {
        std::lock_guard<std::mutex> guard(queueLock);
        queue.push_back(work);
        ++outstanding;
    } catch (const std::bad_alloc&) {
        return false;
    }
    queueChanged.notify_one();
    return true;
}

void SpTworkPOOL::submit(SpTtaskCALLBACK callback, void* item)
{
    if (isThreaded()) {
        SpTworkITEM* work = createWork(callback, item);
        if (work && enqueue(work)) return;
        delete work;
        // Without a work object the pool is given up for the rest of the operation; the item
        // itself still runs, here, so that no face or edge is silently left out.
        close();
    }
    callback(nullptr, item, nullptr);
}

void SpTworkPOOL::waitAll()
{
    if (isThreaded()) waitForOutstanding();
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        failure = std::exchange(firstFailure, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

int SpTworkPOOL::itemsInFlight()
{
    if (!isThreaded()) return 0;
    std::lock_guard<std::mutex> guard(queueLock);
    return outstanding;
}

void SpTworkPOOL::lockData()
{
    if (isThreaded()) dataLock.lock();
}

void SpTworkPOOL::unlockData()
{
    if (isThreaded()) dataLock.unlock();
}

void SpTworkPOOL::lockTasks()
{
    if (isThreaded()) taskLock.lock();
}

void SpTworkPOOL::unlockTasks()
{
    if (isThreaded()) taskLock.unlock();
}

void SpTworkPOOL::lockOutput()
{
    if (isThreaded()) outputLock.lock();
}

void SpTworkPOOL::unlockOutput()
{
    if (isThreaded()) outputLock.unlock();
}

void SpTworkPOOL::lockMessages()
{
    if (isThreaded()) messageLock.lock();
}

void SpTworkPOOL::unlockMessages()
{
    if (isThreaded()) messageLock.unlock();
}

void SpTworkPOOL::wakeWaiter()
{
    if (isThreaded()) wakeCondition.notify_all();
}

void SpTworkPOOL::signalFaceDone()
{
    lockTasks();
    wakeFlag = true;
    unlockTasks();
    wakeWaiter();
}

void SpTworkPOOL::startFace(SpTfaceTASKview& faces, void* face, SpTtaskCALLBACK callback, void* const* args,
                            int count)
{
    faces.setTaskState(face, 1);
    if (count > 0) faces.attachTaskArguments(face, args, count);
    submit(callback, face);
}

// One pass over the faces: starts every pending face with no running neighbour.
// Returns true when some pending face had to wait.
bool SpTworkPOOL::scanFaces(SpTfaceTASKview& faces, SpTtaskCALLBACK callback, void* const* args, int count,
                            bool& submittedAny)
{
    bool someWaited = false;
    faces.restart();
    while (void* face = faces.nextFace()) {
        // Callers mark pending faces with -1 as well as with counts: compare unsigned.
        if (static_cast<uint64_t>(faces.taskState(face)) <= 1) continue;
        if (faces.hasBusyNeighbour(face)) {
            someWaited = true;
            continue;
        }
        startFace(faces, face, callback, args, count);
        submittedAny = true;
    }
    return someWaited;
}

// Faces blocked by a neighbour whose running state is left over from an earlier, aborted pass
// would wait for ever; with nothing of ours running they are run one at a time instead.
void SpTworkPOOL::runPendingFacesOneByOne(SpTfaceTASKview& faces, SpTtaskCALLBACK callback, void* const* args,
                                          int count)
{
    faces.restart();
    while (void* face = faces.nextFace()) {
        if (static_cast<uint64_t>(faces.taskState(face)) <= 1) continue;
        startFace(faces, face, callback, args, count);
        waitAll();
    }
}

void SpTworkPOOL::sleepUntilWoken()
{
    std::unique_lock<std::mutex> guard(taskLock);
    wakeCondition.wait(guard, [this] { return wakeFlag; });
}

void SpTworkPOOL::runFaceTasks(SpTfaceTASKview& faces, SpTtaskCALLBACK callback, void* const* args, int count)
{
    for (;;) {
        lockTasks();
        wakeFlag = false;
        unlockTasks();
        bool submittedAny = false;
        if (!scanFaces(faces, callback, args, count, submittedAny)) break;
        if (itemsInFlight() == 0) {
            if (submittedAny) continue; // all finished meanwhile (always so inline): look again
            runPendingFacesOneByOne(faces, callback, args, count);
            break;
        }
        if (isThreaded()) sleepUntilWoken();
    }
    waitAll();
}
