// Tests of the operating-system stand-ins: executable path, temporary files, attributes,
// folder listing and spawning without a shell.
#include "platform/os/PlatformOs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string makeTempDir()
{
    std::string pattern = (fs::temp_directory_path() / "qvx-os-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : "";
}

TEST(PlatformOs, ExecutablePathIsThisTest)
{
    std::string exe = qvxos::executablePath();
    EXPECT_EQ(fs::path(exe).filename().string(), "test_platform_os");
    EXPECT_TRUE(qvxos::isExecutableFile(exe));
}

TEST(PlatformOs, TempFolderFollowsTmpdir)
{
    std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", (dir + "//").c_str(), 1);
    std::string withTmpdir = qvxos::tempFolder();
    setenv("TMPDIR", "relative/dir", 1);
    std::string relative = qvxos::tempFolder();
    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_EQ(withTmpdir, dir);
    EXPECT_EQ(relative, "/tmp");
    fs::remove_all(dir);
}

TEST(PlatformOs, TempFilesAreNewAndDistinct)
{
    std::string dir = makeTempDir();
    std::string a, b;
    ASSERT_TRUE(qvxos::createTempFile(dir, "x-", a));
    ASSERT_TRUE(qvxos::createTempFile(dir, "x-", b));
    EXPECT_NE(a, b);
    EXPECT_TRUE(qvxos::isRegularFile(a));
    EXPECT_EQ(qvxos::fileSize(a), 0);
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);  // private to the user
    std::string none;
    EXPECT_FALSE(qvxos::createTempFile(dir + "/missing", "x-", none));
    fs::remove_all(dir);
}

TEST(PlatformOs, AttributesAndListing)
{
    std::string dir = makeTempDir();
    std::ofstream(dir + "/f.txt") << "abc";
    EXPECT_TRUE(qvxos::makeDirectory(dir + "/sub"));
    EXPECT_TRUE(qvxos::makeDirectory(dir + "/sub"));  // already there is fine
    EXPECT_FALSE(qvxos::makeDirectory(dir + "/f.txt"));
    fs::create_directory_symlink(dir + "/sub", dir + "/link");
    EXPECT_EQ(qvxos::fileSize(dir + "/f.txt"), 3);
    EXPECT_EQ(qvxos::fileSize(dir + "/none"), -1);
    EXPECT_TRUE(qvxos::isDirectory(dir));
    EXPECT_FALSE(qvxos::isRegularFile(dir));

    std::vector<qvxos::DirEntry> entries;
    ASSERT_TRUE(qvxos::listDirectory(dir, entries));
    std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.name < y.name; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "f.txt");
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(entries[1].name, "link");
    EXPECT_FALSE(entries[1].isDirectory);  // a link to a folder is not descended into
    EXPECT_EQ(entries[2].name, "sub");
    EXPECT_TRUE(entries[2].isDirectory);
    EXPECT_FALSE(qvxos::listDirectory(dir + "/none", entries));
    fs::remove_all(dir);
}

TEST(PlatformOs, SpawnTakesArgvWithoutShellOrSearch)
{
    std::string dir = makeTempDir();
    std::string marker = dir + "/made by child; rm -rf nothing";
    EXPECT_FALSE(qvxos::spawnDetached("touch", {"touch", marker}));  // no PATH search
    EXPECT_FALSE(qvxos::spawnDetached("/usr/bin/touch", {}));
    if (!qvxos::isExecutableFile("/usr/bin/touch")) GTEST_SKIP() << "no /usr/bin/touch";
    ASSERT_TRUE(qvxos::spawnDetached("/usr/bin/touch", {"touch", marker}));
    // The child runs on its own; the whole argument arrives as one file name.
    for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker));
    fs::remove_all(dir);
}

// A waited child: its exit code or -1 for a signal; our environment entry replaces the inherited
// one; a descriptor we name is closed in the child; a new file is never one that exists or a link.
TEST(PlatformOs, WaitedChildrenAndNewFiles)
{
    if (!qvxos::isExecutableFile("/bin/sh")) GTEST_SKIP() << "no /bin/sh";
    std::string dir = makeTempDir();
    setenv("QVX_SPAWN_PROBE", "inherited", 1);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    struct Case {
        const char* script;
        int code;
    };
    const Case cases[] = {
        {"exit 3", 3},
        {"kill -9 $$", -1},
        {"test \"$QVX_SPAWN_PROBE\" = ours", 0},
        {"test \"$QVX_SPAWN_PROBE\" = inherited", 1},
        {"echo x >&OPEN 2>/dev/null && exit 0 || exit 7", 7},
    };
    for (const Case& c : cases) {
        std::string script = c.script;
        if (const size_t at = script.find("OPEN"); at != std::string::npos) script.replace(at, 4, std::to_string(ends[1]));
        const int pid = qvxos::spawnProcess("/bin/sh", {"sh", "-c", script}, {"QVX_SPAWN_PROBE=ours"}, {ends[1]});
        ASSERT_GT(pid, 0) << script;
        EXPECT_EQ(qvxos::waitForProcess(pid), c.code) << script;
    }
    close(ends[0]);
    close(ends[1]);
    unsetenv("QVX_SPAWN_PROBE");
    EXPECT_EQ(qvxos::spawnProcess("sh", {"sh"}, {}, {}), -1);  // no PATH search
    EXPECT_EQ(qvxos::waitForProcess(-1), -1);

    const std::string file = dir + "/new.log";
    EXPECT_TRUE(qvxos::createNewFile(file));
    EXPECT_FALSE(qvxos::createNewFile(file));
    fs::create_symlink(dir + "/elsewhere", dir + "/link.log");
    EXPECT_FALSE(qvxos::createNewFile(dir + "/link.log"));
    EXPECT_FALSE(fs::exists(dir + "/elsewhere"));
    fs::remove_all(dir);
}

}  // namespace
