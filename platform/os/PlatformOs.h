// Operating-system facilities the program asks for by name: kept here so the rest stays portable.
// Paths are UTF-8 and '/'-separated.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvxos {

// The running executable (from /proc/self/exe); empty when it cannot be read.
std::string executablePath();

// Login name of the effective user (getpwuid); empty when there is none.
std::string currentUserName();

// $TMPDIR when it names a directory, else "/tmp"; never ends in '/'.
std::string tempFolder();

// Creates a new file exclusively (mkstemp) in folder, named prefix + six random characters.
// On success path holds its name and the file exists, empty; false on failure.
bool createTempFile(const std::string& folder, const std::string& prefix, std::string& path);

// Creates the file exclusively (it must not exist, a link is not followed); false otherwise.
bool createNewFile(const std::string& path);

bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
// A regular file the process may execute.
bool isExecutableFile(const std::string& path);
// Size in bytes; -1 when the file's attributes cannot be read.
int64_t fileSize(const std::string& path);
// Creates the directory when missing; true when it exists afterwards.
bool makeDirectory(const std::string& path);

struct DirEntry {
    std::string name;
    bool isDirectory = false;  // a real directory, never a link to one
};
// Entries in listing order, without "." and ".."; false when the folder cannot be listed.
bool listDirectory(const std::string& path, std::vector<DirEntry>& entries);

// Starts program with argv (argv[0] included) through posix_spawn: no shell, no PATH search.
// The child is reaped in the background. False when it could not be started.
bool spawnDetached(const std::string& program, const std::vector<std::string>& argv);
// Starts program with argv (argv[0] included) through posix_spawn, no shell and no PATH search,
// with this process's environment plus the "NAME=value" entries of extraEnvironment; the
// descriptors of closeInChild are closed in the child. The child's process id, or -1.
int spawnProcess(const std::string& program, const std::vector<std::string>& argv,
                 const std::vector<std::string>& extraEnvironment, const std::vector<int>& closeInChild);
// This process's environment with the "NAME=value" entries of extraEnvironment, each replacing
// an inherited entry of its name.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extraEnvironment);
// Waits for the child (one of ours, or one the child helper forked for us) without a time limit:
// its exit code, or -1 when a signal ended it or it cannot be waited for.
int waitForProcess(int pid);
using SpawnFunction = std::function<bool(const std::string& program, const std::vector<std::string>& argv)>;

// Unmasks invalid operation, division by zero and overflow on the calling thread (they raise
// SIGFPE from then on); underflow and inexact stay masked. 0 on success.
int enableFloatingPointTraps();

}  // namespace qvxos
