// Output files written whole or not at all: the bytes go to a temporary file made next to the
// target, which replaces the target only after everything reached the disk.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace qvxos {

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
    class Buffer;
    std::string target;
    std::string temporary;
    int fd = -1;
    std::atomic<bool> partRefused{false};
    std::unique_ptr<Buffer> buffer;
    std::unique_ptr<std::ostream> out;
};

}  // namespace qvxos
