// Blocks made on the calling thread and written to a stream by a worker thread while the next
// block is made, so that making the bytes and copying them into the file overlap.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <vector>

namespace qvxos {

// Two blocks: the caller fills one while the worker writes the other. The stream is touched only
// by one thread at a time; without a worker thread the blocks are written on the caller's.
class WriteBehind {
public:
    WriteBehind(std::ostream& out, size_t blockBytes);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // The block to fill, of blockSize() bytes.
    char* block() { return blocks[current].data(); }
    size_t blockSize() const { return blocks[current].size(); }
    // The first n bytes of the block go out after those handed before; another block is returned
    // by block() at once, waiting only while the worker still writes it.
    void hand(size_t n);
    // Waits until every handed block was written; false when the stream refused any.
    bool finish();

private:
    static void serve(void* self);
    void run();
    void waitIdle(std::unique_lock<std::mutex>& guard);

    std::ostream& out;
    std::vector<char> blocks[2];
    int current = 0;
    std::mutex lock;
    std::condition_variable wake, done;
    const char* pending = nullptr;
    size_t pendingBytes = 0;
    bool writing = false, stopping = false, started = false, finished = false, failed = false;
};

}  // namespace qvxos
