// The child helper: its children run the entry with the requester's arguments, environment,
// folder and descriptor; exit codes and deaths by signal come back to the requester, the helper
// goes on after a child that crashed, and no child is left unreaped.
#include "platform/os/ChildHelper.h"
#include "platform/os/PlatformOs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// How many times the start-up step ran in this process.
int preparations = 0;

void countPreparation()
{
    ++preparations;
}

// argv[1]: "exit" with the code in argv[2] (returned); "end" with the code in argv[2] (the process
// ends itself, without returning); "kill" (a crash: the child ends by SIGKILL); "tell"
// (writes its environment variable, folder and argv[0] to the descriptor named in argv[2]);
// "prepared" (exits with the count of start-up steps run in it).
int testEntry(const std::vector<std::string>& argv)
{
    const std::string what = argv.size() > 1 ? argv[1] : "";
    if (what == "prepared") return preparations;
    if (what == "kill") ::kill(::getpid(), SIGKILL);
    if (what == "end" && argv.size() > 2) ::_exit(std::atoi(argv[2].c_str()));
    if (what == "tell" && argv.size() > 2) {
        const char* value = std::getenv("QVX_HELPER_TEST");
        char folder[4096] = {};
        const std::string text =
            std::string(value ? value : "(none)") + "|" + (::getcwd(folder, sizeof folder) ? folder : "") + "|" + argv[0];
        return ::write(std::atoi(argv[2].c_str()), text.data(), text.size()) == ssize_t(text.size()) ? 0 : 9;
    }
    return what == "exit" && argv.size() > 2 ? std::atoi(argv[2].c_str()) : 99;
}

// Processes whose parent is pid and that have ended without being waited for.
std::vector<int> zombiesOf(int pid)
{
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        std::string line, state;
        int parent = -1;
        while (std::getline(status, line)) {
            if (line.rfind("State:", 0) == 0) state = line;
            if (line.rfind("PPid:", 0) == 0) parent = std::atoi(line.c_str() + 5);
        }
        if (parent == pid && state.find('Z') != std::string::npos) found.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return found;
}

// The zombies of pid, waited for a while to go (a child that has reported its end may still be
// ending when its requester hears of it).
std::vector<int> zombiesLeftOf(int pid)
{
    std::vector<int> found = zombiesOf(pid);
    for (int tries = 0; tries < 2000 && !found.empty(); ++tries) {
        ::usleep(1000);
        found = zombiesOf(pid);
    }
    return found;
}

std::vector<int> childrenOf(int pid)
{
    std::ifstream listed("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return std::vector<int>(std::istream_iterator<int>(listed), {});
}

std::string processName(int pid)
{
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
}

// The helper's spare, waited for a while: -1 when none shows.
int spareOf(int helper)
{
    for (int tries = 0; tries < 2000; ++tries) {
        for (const int pid : childrenOf(helper))
            if (processName(pid) == "qvx-spare") return pid;
        ::usleep(1000);
    }
    return -1;
}

// Named in a child's environment alone: a child that ran the exit handlers of its copy of the
// program would leave this file behind.
void markHandlersRun()
{
    if (const char* path = std::getenv("QVX_HELPER_HANDLERS_MARK")) std::ofstream(path) << "ran";
}
[[maybe_unused]] const int handlersRegistered = std::atexit(markHandlersRun);

class ChildHelper : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qvxos::startChildHelper(testEntry)); }
    void TearDown() override { qvxos::stopChildHelper(); }
};

TEST_F(ChildHelper, ExitCodesAndCrashesComeBackAndTheHelperGoesOn)
{
    const struct {
        std::vector<std::string> argv;
        int code;
    } cases[] = {
        {{"prog", "exit", "0"}, 0},
        {{"prog", "exit", "3"}, 3},
        {{"prog", "kill"}, -1},
        {{"prog", "exit", "7"}, 7},
        // What the exit status keeps of a code: its low byte (300 = 256 + 44).
        {{"prog", "exit", "300"}, 44},
        {{"prog", "end", "5"}, 5},
        {{"prog"}, 99},
    };
    const int helper = qvxos::childHelperProcess();
    ASSERT_GT(helper, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        const int pid = qvxos::forkThroughHelper(c.argv, {}, -1);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(qvxos::waitForProcess(pid), c.code);
        EXPECT_EQ(qvxos::childHelperProcess(), helper) << "the helper outlives its children";
    }
    EXPECT_EQ(zombiesLeftOf(helper), std::vector<int>{}) << "every child reaped";
    qvxos::stopChildHelper();
    EXPECT_EQ(zombiesOf(::getpid()), std::vector<int>{}) << "the helper reaped";
    EXPECT_EQ(qvxos::forkThroughHelper({"prog", "exit", "0"}, {}, -1), -1) << "no helper, no child";
}

// The child sees what an exec'd copy would: the requester's environment as it is now, with the
// added entries, its current folder, and the pipe end at the number the requester gave.
TEST_F(ChildHelper, TheChildHasTheRequestersEnvironmentFolderAndDescriptor)
{
    const fs::path folder = fs::temp_directory_path();
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // A number the helper's side is unlikely to hold, so that the child must move the end there.
    const int target = ::dup2(ends[1], 100);
    ::close(ends[1]);
    ::setenv("QVX_HELPER_TEST", "inherited", 1);
    const int pid = qvxos::forkThroughHelper({"/the/program", "tell", std::to_string(target)}, {"QVX_HELPER_TEST=given"}, target);
    ::unsetenv("QVX_HELPER_TEST");
    fs::current_path(before);
    ASSERT_GT(pid, 0);
    ::close(target);
    char text[5000] = {};
    const ssize_t n = ::read(ends[0], text, sizeof text - 1);
    ::close(ends[0]);
    EXPECT_EQ(qvxos::waitForProcess(pid), 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(text), "given|" + fs::canonical(folder).string() + "|/the/program");
}

// A child that cannot take the descriptor it was given ends at once with code 1, without the exit
// handlers its copy of the program holds (they would flush and write the program's state again).
TEST_F(ChildHelper, AChildThatCannotTakeItsDescriptorEndsWithoutTheProgramsExitHandlers)
{
    const int helper = qvxos::childHelperProcess();
    const int spare = spareOf(helper);
    ASSERT_GT(spare, 0);
    // The helper's children may open no descriptor from 50 up, so the one at 100 cannot go there.
    for (const int pid : {helper, spare}) {
        rlimit limit{};
        ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0);
        limit.rlim_cur = 50;
        ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int target = ::dup2(ends[1], 100);
    ::close(ends[1]);
    const fs::path mark = fs::temp_directory_path() / ("qvx-handlers-" + std::to_string(::getpid()));
    fs::remove(mark);
    const int pid = qvxos::forkThroughHelper({"prog", "exit", "0"}, {"QVX_HELPER_HANDLERS_MARK=" + mark.string()}, target);
    ::close(target);
    ::close(ends[0]);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(qvxos::waitForProcess(pid), 1);
    EXPECT_FALSE(fs::exists(mark)) << "the child ran the program's exit handlers";
    fs::remove(mark);
}

// The start-up step runs once in every child, whether the child was forked ahead of its request
// or, its spare killed, when the request came; a request never goes to a dead spare.
TEST_F(ChildHelper, EveryChildIsPreparedOnceAndAKilledSpareCostsNoRequest)
{
    qvxos::stopChildHelper();
    ASSERT_TRUE(qvxos::startChildHelper(testEntry, countPreparation));
    const int helper = qvxos::childHelperProcess();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int spare = spareOf(helper);
        ASSERT_GT(spare, 0) << "a spare waits for the next request";
        // Killed in the even rounds: that request is forked when it comes.
        if (round % 2 == 0) {
            ASSERT_EQ(::kill(spare, SIGKILL), 0);
            for (int tries = 0; tries < 2000 && processName(spare) == "qvx-spare"; ++tries) ::usleep(1000);
        }
        const int pid = qvxos::forkThroughHelper({"prog", "prepared"}, {}, -1);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(qvxos::waitForProcess(pid), 1);
    }
    EXPECT_EQ(preparations, 0) << "the helper's requester never prepares";
    EXPECT_EQ(zombiesLeftOf(helper), std::vector<int>{});
}

} // namespace
