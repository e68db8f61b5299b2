// POSIX pipe file descriptors: whole-buffer writes and reads that survive partial transfers,
// EINTR and non-blocking ends, and the SIGPIPE setting that turns a closed reader into an error.
#pragma once
#include <cstddef>

// The value of a pipe handle that names no pipe.
constexpr int invalidPipeHandle = -1;

// Makes a closed reader show up as EPIPE from write instead of killing the process.
void ignoreBrokenPipeSignal();

// Opens a pipe: ends[0] reads, ends[1] writes. The ends are inherited by children (no close-on-exec).
bool openPipe(int ends[2]);

// True when n bytes written to the empty pipe of this write end go in without a reader, its
// capacity raised to hold them (up to 1 MiB) where the system allows.
bool pipeHoldsWithoutReader(int fd, size_t n);

// Closes the descriptor in the slot (when valid) and marks the slot invalid.
void closePipeEnd(int& fd);

// Writes all n bytes; *written receives the count that went out. False on an error before the end.
bool writeAll(int fd, const void* data, size_t n, size_t* written);

// Reads until n bytes have arrived, the writer closes the pipe (end of input) or an error occurs;
// returns the count read. *failed is set only for an error (not for end of input).
size_t readAll(int fd, void* data, size_t n, bool* failed);
