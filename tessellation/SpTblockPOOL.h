// Records handed out from fixed-size blocks that never move: record i lives at slot i mod block
// size of block i / block size. The pool keeps its blocks until it is destroyed; a reset only sets
// the count back, so later uses take the same records again.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>
#include <memory>

template <class T>
class SpTblockPOOL {
public:
    // A block size of 0 or less acts as 1.
    explicit SpTblockPOOL(int32_t recordsPerBlock = 10) : blockSize(recordsPerBlock < 1 ? 1 : recordsPerBlock) {}
    ~SpTblockPOOL()
    {
        for (int32_t i = 0; i < blocks.count; ++i) delete[] blocks[i];
    }
    SpTblockPOOL(const SpTblockPOOL&) = delete;
    SpTblockPOOL& operator=(const SpTblockPOOL&) = delete;

    // The next record; a new block's records are value-initialised.
    T* take()
    {
        if (count >= capacity) addBlock();
        return &slot(count++);
    }
    // Record i, adding blocks and raising the count to i + 1 when needed.
    T* at(int32_t i)
    {
        while (i >= capacity) addBlock();
        if (i >= count) count = i + 1;
        return &slot(i);
    }
    T& slot(int32_t i) { return blocks[i / blockSize][i % blockSize]; }
    const T& slot(int32_t i) const { return blocks[i / blockSize][i % blockSize]; }
    // Gives the last record back (it is handed out again by the next take).
    void dropLast()
    {
        if (count > 0) --count;
    }

    int32_t count = 0;
    int32_t capacity = 0;
    int32_t blockSize;
    SpTbasicARRAY<T*> blocks{4};

    // Public for a user that numbers records itself from several threads and adds blocks under
    // its own lock.
    void addBlock()
    {
        std::unique_ptr<T[]> block(new T[size_t(blockSize)]());
        blocks.append(block.get());
        block.release();
        capacity += blockSize;
    }
};
