// Operating-system facilities the program asks for by name: executable path, user name,
// temporary files, file attributes, folder listing, spawning without a shell, FP traps.
#include "platform/os/PlatformOs.h"

#include "platform/os/ChildHelper.h"

#include <dirent.h>
#include <fcntl.h>
#include <fenv.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace qvxos {

std::string executablePath()
{
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        if (path.size() >= (1u << 20)) return {};
        path.resize(path.size() * 2);
    }
}

std::string currentUserName()
{
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string scratch(hint > 0 ? static_cast<size_t>(hint) : 4096, '\0');
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        int rc = getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found);
        if (rc != ERANGE) break;
        if (scratch.size() >= (1u << 20)) return {};
        scratch.resize(scratch.size() * 2);
    }
    if (!found || !found->pw_name) return {};
    return found->pw_name;
}

std::string tempFolder()
{
    const char* dir = std::getenv("TMPDIR");
    std::string folder = (dir && dir[0] == '/' && isDirectory(dir)) ? dir : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool createTempFile(const std::string& folder, const std::string& prefix, std::string& path)
{
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    close(fd);
    path = pattern;
    return true;
}

bool createNewFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

namespace {

bool statPath(const std::string& path, struct stat& st)
{
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

}  // namespace

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return statPath(path, st) && S_ISREG(st.st_mode);
}

bool isExecutableFile(const std::string& path)
{
    return isRegularFile(path) && access(path.c_str(), X_OK) == 0;
}

int64_t fileSize(const std::string& path)
{
    struct stat st {};
    if (!statPath(path, st)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool makeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0) return true;
    return errno == EEXIST && isDirectory(path);
}

bool listDirectory(const std::string& path, std::vector<DirEntry>& entries)
{
    entries.clear();
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        bool isDir = lstat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({std::move(name), isDir});
    }
    closedir(dir);
    return true;
}

bool spawnDetached(const std::string& program, const std::vector<std::string>& argv)
{
    if (program.empty() || program[0] != '/' || argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ) != 0) return false;
    // Reaped in the background so that no zombie is left while the viewer runs.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& extraEnvironment)
{
    // An entry of ours replaces the inherited one of the same name.
    auto replaced = [&extraEnvironment](const char* entry) {
        for (const std::string& e : extraEnvironment) {
            const size_t name = e.find('=');
            if (name != std::string::npos && std::strncmp(entry, e.c_str(), name + 1) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    return env;
}

int spawnProcess(const std::string& program, const std::vector<std::string>& argv,
                 const std::vector<std::string>& extraEnvironment, const std::vector<int>& closeInChild)
{
    if (program.empty() || program[0] != '/' || argv.empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> entries = childEnvironment(extraEnvironment);
    std::vector<char*> env;
    for (const std::string& e : entries) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    for (int fd : closeInChild)
        if (fd >= 0) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? int(pid) : -1;
}

int waitForProcess(int pid)
{
    if (pid <= 0) return -1;
    int code = -1;
    if (waitForHelperChild(pid, code)) return code;
    int status = 0;
    while (waitpid(pid_t(pid), &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int enableFloatingPointTraps()
{
    return feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) < 0 ? -1 : 0;
}

}  // namespace qvxos
