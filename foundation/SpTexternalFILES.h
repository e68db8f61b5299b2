// The files that an input file names (IGES and STEP external references, VRML Inline urls),
// over one read of the file the user named: each file read at most once and its result shared,
// never along a cycle, at most 32 deep and within a budget of reads; and the input they are
// read through, which opens regular files only.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/SpTrCOUNT.h"

class SpTexternalFILES {
public:
    // Files naming further files nest at most this deep, the file the user named included.
    static constexpr int32_t kMaxDepth = 32;
    // Named files read over one read: each is read once, so this bounds the distinct files.
    static constexpr int32_t kReadBudget = 10000;

    enum class SpTverdict {
        read,     // read it: it joins the chain while it is read
        shared,   // read before: take sharedResult
        missing,  // no such file, or not a regular file: nothing to read
        cycle,    // being read along the chain already
        tooDeep,  // the chain is as deep as allowed
        spent,    // the budget of reads is spent (logged once)
    };

    SpTexternalFILES(const std::string& rootPath, int32_t budget);
    SpTexternalFILES(const SpTexternalFILES&) = delete;
    SpTexternalFILES& operator=(const SpTexternalFILES&) = delete;

    // The session of the read on this thread, null when none is open.
    static SpTexternalFILES* current();
    // True while a file named by another one is read on this thread: readers then report line
    // numbers and reasons, never the file's text.
    static bool readingNamedFile();
    // The canonical path of an existing file; empty when it cannot be resolved.
    static std::string canonicalPath(const std::string& path);

    // What to do with a named file (a path the caller resolved); canonical receives its
    // canonical path. A file to be read is named in the log and counted against the budget.
    SpTverdict consider(const std::string& path, std::string& canonical);
    // The result kept for the file, null when none.
    SpTrCOUNT* sharedResult(const std::string& canonical) const;
    // Keeps a reference to the file's result until the read ends.
    void keepResult(const std::string& canonical, SpTrCOUNT* result);
    // A named file was refused or could not be read: the read of the file the user named fails.
    void markFailed() { failed = true; }
    bool hasFailed() const { return failed; }
    int32_t readCount() const { return reads; }
    // Whether the file is on the chain of files being read, and how many are on it.
    bool isBeingRead(const std::string& canonical) const;
    int32_t depth() const { return int32_t(chain.size()); }

private:
    friend class SpTexternalREADING;
    std::vector<std::string> chain;
    std::map<std::string, SpTrefHOLDER<SpTrCOUNT>> results;
    int32_t budget;
    int32_t reads = 0;
    int32_t nested = 0;
    bool failed = false;
};

// Opens the session for the read of the file the user named, or joins the one open on this
// thread (the reads of named files go through the same entries).
class SpTexternalSCOPE {
public:
    explicit SpTexternalSCOPE(const std::u16string& path, int32_t budget = SpTexternalFILES::kReadBudget);
    ~SpTexternalSCOPE();
    SpTexternalSCOPE(const SpTexternalSCOPE&) = delete;
    SpTexternalSCOPE& operator=(const SpTexternalSCOPE&) = delete;

    SpTexternalFILES& files() { return *SpTexternalFILES::current(); }
    // True for the scope that opened the session.
    bool isOutermost() const { return own != nullptr; }

private:
    std::unique_ptr<SpTexternalFILES> own;
};

// While a named file is read it is on the chain of files being read.
class SpTexternalREADING {
public:
    SpTexternalREADING(SpTexternalFILES& files, const std::string& canonical);
    ~SpTexternalREADING();
    SpTexternalREADING(const SpTexternalREADING&) = delete;
    SpTexternalREADING& operator=(const SpTexternalREADING&) = delete;

private:
    SpTexternalFILES& files;
};

// A file opened for reading only when it is a regular file: a FIFO or a device would block or
// never end. The stream reads the file as it goes; nothing is read whole.
class SpTregularINPUT {
public:
    explicit SpTregularINPUT(const std::string& path);
    ~SpTregularINPUT();
    SpTregularINPUT(const SpTregularINPUT&) = delete;
    SpTregularINPUT& operator=(const SpTregularINPUT&) = delete;

    bool isOpen() const { return input != nullptr; }
    std::istream& stream() { return *input; }
    int64_t size() const { return bytes; }
    // At most n bytes from the end of the file; the stream's position is not moved.
    std::string tail(int64_t n) const;

private:
    int descriptor = -1;
    int64_t bytes = 0;
    std::unique_ptr<std::streambuf> buffer;
    std::unique_ptr<std::istream> input;
};
