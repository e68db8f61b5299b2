// Inputs of the hostile-file tests: a folder removed with its contents at the end of the test,
// a sparse file of NUL bytes (any size, no disk taken) and how far a reader got into a stream.
#pragma once
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace qvxtest {

struct ScratchFolder {
    explicit ScratchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path path;
};

// A file of size NUL bytes made with ftruncate: it reads as zeros and holds no blocks.
inline bool makeSparseZeros(const std::filesystem::path& path, uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    return ::close(fd) == 0 && ok;
}

// The bytes a reader took from the stream (the stream's state is cleared first).
inline int64_t bytesTaken(std::istream& in)
{
    in.clear();
    return static_cast<int64_t>(in.tellg());
}

constexpr uint64_t kFourGiB = uint64_t(4) << 30;

} // namespace qvxtest
