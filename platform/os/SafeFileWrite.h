// Output files written whole or not at all: the bytes go to a temporary file made next to the
// target, which replaces the target only after everything reached the disk.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qvxos {

class SafeFileSet;

// One output file. open() makes the temporary, stream() fills it, commit() puts it in place;
// a writer that is destroyed or discarded without a successful commit removes the temporary and
// leaves an existing target exactly as it was.
class SafeFileWriter {
public:
    explicit SafeFileWriter(std::string target);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary exclusively in the target's folder. False (nothing made) when the
    // folder cannot take a new file, or the target is a folder or a file the user may not write.
    bool open();
    // Binary stream over the temporary; it fails (badbit) as soon as a write is refused.
    std::ostream& stream();
    // Bytes put at an offset of the temporary beside the stream, from any thread: writers that
    // know where each part of the file goes write disjoint parts at once. The stream must have
    // been flushed before, and its writer moves it past the parts afterwards. False when the
    // write was refused; the commit then fails too.
    bool writeAt(const char* data, size_t size, uint64_t offset);
    // Flushes, syncs and renames the temporary over the target. False when any write, the sync
    // or the rename failed: the temporary is removed then.
    bool commit();
    void discard();

    bool isOpen() const { return fd >= 0; }
    const std::string& temporaryPath() const { return temporary; }

private:
    friend class SafeFileSet;
    class Buffer;
    // Everything handed to the temporary and its writeback started; false when a write failed.
    bool flushAll();
    // Syncs the temporary when ok and closes it either way; false when ok was or the sync failed.
    bool syncAndClose(bool ok);
    bool closeFile();
    // The temporary became the target: nothing is left to remove.
    void placed();

    std::string target;
    std::string temporary;
    // Where the terminating signals find the temporary (-1: not listed).
    int signalSlot = -1;
    int fd = -1;
    std::atomic<bool> partRefused{false};
    std::unique_ptr<Buffer> buffer;
    std::unique_ptr<std::ostream> out;
};

// Several output files that replace their targets together: each is written through its own
// temporary beside its target, and commit() renames them all and syncs each folder once. When any
// file fails, every target keeps its old file and no temporary is left. (Where the file system
// cannot link a replaced target to a second name, a failed rename late in the commit keeps only
// the per-file safety for the files before it.)
class SafeFileSet {
public:
    SafeFileSet() = default;
    ~SafeFileSet();
    SafeFileSet(const SafeFileSet&) = delete;
    SafeFileSet& operator=(const SafeFileSet&) = delete;

    // An open writer for target, held by the set until the commit; nullptr when it cannot be
    // opened (the set is then to be discarded).
    SafeFileWriter* open(const std::string& target);
    // Syncs every file, then renames them over their targets. False when any write, sync or
    // rename failed: the set is discarded and the old files are back.
    bool commit();
    void discard();
    // A step run once all files are in place, after the steps given before it; a failed or
    // discarded set drops its steps unrun. (A writer's "done" message must not claim a file the
    // commit then failed to place.)
    void onCommitted(std::function<void()> step);

private:
    // At most this many syncs wait at once; more files share them.
    static constexpr size_t kSyncThreads = 8;
    static bool syncTogether(const std::vector<std::unique_ptr<SafeFileWriter>>& writers);
    // Renames every temporary over its target; false with the old files back.
    bool placeAll();

    std::vector<std::unique_ptr<SafeFileWriter>> writers;
    std::vector<std::function<void()>> committedSteps;
};

// SIGTERM, SIGINT and SIGHUP (each unless the program started with it ignored) remove the
// temporaries of the writers still open and then end the process as the signal does by default,
// so a stopped run leaves the old targets and nothing beside them. Called once at start-up.
void removeTemporariesOnSignals();

}  // namespace qvxos
