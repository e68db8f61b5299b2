// The batch road through the real executable: usage text, banner and command-line echo, log and
// console output, the exit codes of success, usage errors and failed reads and writes, and native
// files read into one model and written.
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/IgesAnnotationFiles.h"
#include "iges/IgesFixtures.h"
#include "iges/IgesSurfaceSamples.h"
#include "iges/OcctRead.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "app/startup/BatchFrontEnd.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/FileSizeLimit.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <csignal>
#include <array>
#include <filesystem>
#include <set>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

// The usage text the front end prints (its options agree with the parser: BatchOptions.UsageTextAndParserAgree).
std::string usageText()
{
    qvxtest::LogToString log;
    printUsage();
    return log.str();
}

const std::string kBanner =
    "=============================================================\n"
    "| File processor: Quarvex_v23.0  (x64)                      |\n"
    "|       - The Quarvex Viewer/Translator suite.              |\n"
    "| Build Date: Jan 26, 2021.   (86)                         |\n";

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    // Ended by a signal (the exit code stays -1), or killed here after kHangLimit.
    int signal = 0;
    bool hung = false;
};

// Where the program's standard output goes: a file read afterwards, a pipe read here, a pipe
// whose reader is gone (as under "| head -c 10"), or a device that is always full.
enum class Output { file, pipe, closedPipe, fullDevice };

// A run still going after this long is stuck (a read that never ends): it is killed and failed.
constexpr std::chrono::seconds kHangLimit{120};

class BatchRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("qvx-road-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs quarvex in the test folder with stdin from /dev/null and a private settings folder;
    // standard output goes to a file, or to a pipe read here, as from a shell's "| cat".
    ProgramRun run(const std::vector<std::string>& args, bool pipedOutput = false)
    {
        return run(args, pipedOutput ? Output::pipe : Output::file);
    }

    // The program starts with the signals a shell leaves it (SIGPIPE and SIGXFSZ at their
    // defaults, whatever this test process does with them).
    ProgramRun run(const std::vector<std::string>& args, Output output)
    {
        const bool pipedOutput = output == Output::pipe || output == Output::closedPipe;
        const std::string outPath = (dir / "stdout.txt").string(), errPath = (dir / "stderr.txt").string();
        int ends[2] = {-1, -1};
        if (pipedOutput && pipe(ends) != 0) return {};
        if (output == Output::closedPipe) {
            close(ends[0]);
            ends[0] = -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (pipedOutput) {
            posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
            if (ends[0] >= 0) posix_spawn_file_actions_addclose(&actions, ends[0]);
            posix_spawn_file_actions_addclose(&actions, ends[1]);
        } else if (output == Output::fullDevice) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::vector<std::string> env;
        // No display: a batch run must never need one.
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 &&
                entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
        std::vector<char*> envp, argv;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = QVX_QUARVEX_EXE;
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ProgramRun result;
        const bool started = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0;
        if (pipedOutput) {
            close(ends[1]);
            char chunk[4096];
            for (ssize_t n; started && ends[0] >= 0 && (n = read(ends[0], chunk, sizeof chunk)) != 0;)
                if (n > 0) result.out.append(chunk, size_t(n));
            if (ends[0] >= 0) close(ends[0]);
        }
        if (started) {
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    result.hung = true;
                    break;
                }
                usleep(5000);
            }
            result.exitCode = WIFEXITED(status) && !result.hung ? WEXITSTATUS(status) : -1;
            result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (output == Output::file) result.out = readText(outPath);
        result.err = readText(errPath);
        return result;
    }

    fs::path dir;
};

void writePoints(const fs::path& file, const std::vector<std::array<double, 3>>& points);

// Help and version answer without a display (the runs here have none).
TEST_F(BatchRoad, HelpPrintsTheUsageText)
{
    for (const char* word : {"-help", "-h", "-HELP", "--help"}) {
        ProgramRun r = run({word, "-console", "-i", "x.igs"});
        EXPECT_EQ(r.exitCode, 0) << word;
        EXPECT_EQ(r.out, usageText() + "\nHit any key to continue ...\n") << word;
        EXPECT_EQ(r.err, "") << word;
    }
    for (const char* word : {"--version", "-version"}) {
        ProgramRun r = run({word});
        EXPECT_EQ(r.exitCode, 0) << word;
        EXPECT_EQ(r.out, "Quarvex_v23.0 (build 86, Jan 26, 2021)\n") << word;
        EXPECT_EQ(r.err, "") << word;
    }
}

TEST_F(BatchRoad, ConsoleRunEchoesAndFailsOnAMissingInput)
{
    ProgramRun r = run({"-Console", "-i", "missing.qvx", "-o", "out.qvx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind(kBanner, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n-Console -i missing.qvx -o out.qvx\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Fail to open file missing.qvx for input\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "out.qvx"));
}

TEST_F(BatchRoad, LogRunWritesTheLogFile)
{
    ProgramRun r = run({"-log", "my run.log", "-i", "part.igs", "-i", "second.stp", "-o", "out.qvx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    const std::string log = readText(dir / "my run.log");
    EXPECT_EQ(log.rfind(kBanner, 0), 0u) << log;
    EXPECT_NE(log.find("\n-log \"my run.log\" -i part.igs -i second.stp -o out.qvx\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Error]:Fail to read file part.igs\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("second.stp\n", log.find("[Error]")), std::string::npos) << "the first failed read stops the run";
}

// A log file that is there already is written from its start and holds the new run only: an
// empty one (as a parent makes its child's), and one longer than the new log.
TEST_F(BatchRoad, AnExistingLogFileHoldsTheNewRunOnly)
{
    const std::string longer = std::string(100000, 'Z') + "old tail\n";
    for (const std::string& before : {std::string(), longer}) {
        SCOPED_TRACE(before.size());
        std::ofstream(dir / "again.log", std::ios::binary) << before;
        ProgramRun r = run({"-log", "again.log", "-i", "missing.qvx", "-o", "out.qvx"});
        EXPECT_EQ(r.exitCode, 1);
        const std::string log = readText(dir / "again.log");
        EXPECT_EQ(log.rfind(kBanner, 0), 0u) << log;
        EXPECT_NE(log.find("Fail to open file missing.qvx for input\n"), std::string::npos) << log;
        EXPECT_EQ(log.find('Z'), std::string::npos) << "nothing of the old log is left";
    }
}

// Reals in a batch run: the console log keeps the decimals stored in the settings (2 here); the
// log over a "-log" file is a new log and prints them with its own six, whatever is stored. The
// value is the absolute mesh accuracy a "-tessAccRelative" run logs.
TEST_F(BatchRoad, RealDigitsOfTheConsoleAndOfTheLogFile)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    fs::create_directories(dir / "config" / "Quarvex_v23.0");
    std::ofstream(dir / "config" / "Quarvex_v23.0" / "settings.ini") << "[Settings]\nNDigitsOutput=2\n";
    const struct {
        std::vector<std::string> road;
        size_t digits;
    } cases[] = {{{"-console"}, 2}, {{"-log", "run.log"}, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road[0]);
        std::vector<std::string> args = c.road;
        args.insert(args.end(), {"-tessAccRelative", "0.001", "-i", screw.string(), "-o", "out.stl"});
        ProgramRun r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::string log = c.road.size() > 1 ? readText(dir / c.road[1]) : r.out;
        const std::string label = "Absolute tessAcc = ";
        size_t at = log.find(label);
        ASSERT_NE(at, std::string::npos) << log;
        at += label.size();
        const std::string value = log.substr(at, log.find_first_of("\r\n", at) - at);
        ASSERT_NE(value.find('.'), std::string::npos) << value;
        EXPECT_EQ(value.size() - value.find('.') - 1, c.digits) << value;
    }
}

// A settings file that is no regular file to read (a link to a device that never ends, a FIFO
// without a writer, a folder) gives the run its defaults and a warning instead of a run that
// grows or waits for ever; the run's reals then carry the built-in four decimals.
TEST_F(BatchRoad, SettingsThatAreNoFileGiveTheDefaults)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    const fs::path settings = dir / "config" / "Quarvex_v23.0" / "settings.ini";
    for (const char* kind : {"device", "fifo", "folder"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(settings.parent_path());
        fs::create_directories(settings.parent_path());
        if (std::string(kind) == "device") fs::create_symlink("/dev/zero", settings);
        if (std::string(kind) == "fifo") ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
        if (std::string(kind) == "folder") fs::create_directory(settings);
        ProgramRun r = run({"-console", "-tessAccRelative", "0.001", "-i", screw.string(), "-o", "out.stl"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("Warning: settings file " + settings.string() + " is not a regular file"), std::string::npos)
            << r.err;
        const std::string label = "Absolute tessAcc = ";
        size_t at = r.out.find(label);
        ASSERT_NE(at, std::string::npos) << r.out;
        at += label.size();
        const std::string value = r.out.substr(at, r.out.find_first_of("\r\n", at) - at);
        EXPECT_EQ(value.size() - value.find('.') - 1, 4u) << value;
    }
}

// A run opens the settings file once, by the kernel's count of its opens (inotify): the ACIS road
// and the program's remembered values both come from that read. The run's reals carry the stored
// digits; with AcisInProcess=0 a SAT file is read by a child copy, which opens the file itself,
// as it stands when the child starts (one open more).
TEST_F(BatchRoad, ARunOpensTheSettingsFileOnce)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    QVX_REQUIRE_CORPUS(sat, "sat/torus_v700.sat");
    const fs::path settings = dir / "config" / "Quarvex_v23.0" / "settings.ini";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << "[Settings]\nNDigitsOutput=6\nAcisInProcess=0\n";
    struct Case {
        std::vector<std::string> arguments;
        int opens;
    } cases[] = {
        {{"--version"}, 1},
        {{"-help"}, 1},
        {{"-console", "-tessAccRelative", "0.001", "-i", screw.string(), "-o", "out.stl"}, 1},
        {{"-console", "-i", sat.string(), "-o", "small.stp"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        // Opens and closes alternate, so no two events in a row are alike and none are merged.
        const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watcher, 0);
        ASSERT_GE(inotify_add_watch(watcher, settings.c_str(), IN_OPEN | IN_CLOSE), 0);
        ProgramRun r = run(c.arguments);
        int opens = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = read(watcher, events, sizeof events)) > 0;)
            for (char* e = events; e < events + n; e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len)
                opens += (reinterpret_cast<inotify_event*>(e)->mask & IN_OPEN) != 0;
        close(watcher);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(opens, c.opens);
        if (c.arguments.back() != "out.stl") continue;
        const std::string label = "Absolute tessAcc = ";
        size_t at = r.out.find(label);
        ASSERT_NE(at, std::string::npos) << r.out;
        at += label.size();
        const std::string value = r.out.substr(at, r.out.find_first_of("\r\n", at) - at);
        EXPECT_EQ(value.size() - value.find('.') - 1, 6u) << value;
    }
}

// SIGTERM, SIGINT or SIGHUP while the STL output is written (the run held still while its
// temporary stands beside the target, then signalled): the run ends by the signal (the shell's
// 128 + its number), no temporary is left, and the target is the earlier file or, where the
// signal met the rename already begun on another thread, the whole new one.
TEST_F(BatchRoad, ASignalDuringTheWriteLeavesNoTemporary)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    fs::copy_file(screw, dir / "screw.step");
    ASSERT_EQ(run({"-console", "-tessAccRelative", "0.00002", "-i", "screw.step", "-o", "whole.stl"}).exitCode, 0);
    // The first line names the file and the time it was made.
    const auto afterTheHeader = [](const std::string& text) { return text.substr(std::min(text.find('\n'), text.size())); };
    const std::string wholeFile = afterTheHeader(readText(dir / "whole.stl"));
    for (const auto& [name, number] : {std::pair{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}}) {
        SCOPED_TRACE(name);
        std::ofstream(dir / "o.stl") << "OLD\n";
        // With job control a background job keeps SIGINT at its default, as a terminal leaves it.
        const std::string script =
            "set -m\ncd '" + dir.string() + "' || exit 9\nXDG_CONFIG_HOME='" + (dir / "config").string() + "' '" +
            QVX_QUARVEX_EXE + "' -console -tessAccRelative 0.00002 -i screw.step -o o.stl > run.log 2>&1 & p=$!\n"
            "caught=0\n"
            "n=0\nwhile kill -0 $p 2>/dev/null && [ $((n += 1)) -lt 10000000 ]; do\n"
            "  if compgen -G '.o.stl.??????' > /dev/null; then kill -STOP $p\n"
            // The stop lands a moment after kill returns: the temporary counts only once the run
            // stands still, or it may have been renamed in that moment.
            "    while st=$(cut -d' ' -f3 /proc/$p/stat 2>/dev/null) && [ \"$st\" != T ] && [ \"$st\" != Z ]; do :; done\n"
            "    if compgen -G '.o.stl.??????' > /dev/null; then caught=1; break; fi; kill -CONT $p; fi\n"
            "done\n"
            "kill -" + std::string(name) + " $p; kill -CONT $p\n"
            // With job control, wait also returns when it sees the job stopped (128 + SIGSTOP)
            // before the continue reaches it: wait again until the run has ended.
            "wait $p; s=$?\nwhile [ $s -eq " + std::to_string(128 + SIGSTOP) + " ] && [ $((n += 1)) -lt 10000000 ]; do "
            "kill -CONT $p 2>/dev/null; wait $p; s=$?; done\necho \"status $s caught $caught\"\n";
        std::ofstream(dir / "stop.sh") << script;
        const std::string out = qvxtest::runShell("bash '" + (dir / "stop.sh").string() + "'");
        if (out.find("caught 1") == std::string::npos) {
            ADD_FAILURE() << "the write ended before it could be held: " << out;
            continue;
        }
        EXPECT_NE(out.find("status " + std::to_string(128 + number)), std::string::npos) << out << readText(dir / "run.log");
        const std::string target = readText(dir / "o.stl");
        EXPECT_TRUE(target == "OLD\n" || afterTheHeader(target) == wholeFile) << target.size() << " bytes";
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().rfind(".o.stl", 0), std::string::npos) << entry.path();
    }
}

TEST_F(BatchRoad, LogNameProblems)
{
    ProgramRun missing = run({"-LOG"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "Missing log file name after -log.\n");
    ProgramRun dash = run({"-log", "-i", "a.igs"});
    EXPECT_EQ(dash.exitCode, 2);
    EXPECT_EQ(dash.err, "Log file name cannot start with -\n");
    ProgramRun unopenable = run({"-log", "no/such/folder/run.log", "-o", "x.qvx"});
    EXPECT_EQ(unopenable.exitCode, 2);
    EXPECT_EQ(unopenable.err, "cannot open output log file: no/such/folder/run.log\n");
}

// A usage error: its line on the standard error, the usage text on the standard output, exit 2.
TEST_F(BatchRoad, BadOptionPrintsErrorAndUsage)
{
    ProgramRun r = run({"-console", "-i", "a.qvx", "-write_acis_layeredfiles", "-o", "b.qvx"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "[Error]:Invalid option: -write_acis_layeredfiles\n");
    EXPECT_EQ(r.out, usageText());
    ProgramRun last = run({"-console", "-i", "a.qvx", "-o"});
    EXPECT_EQ(last.exitCode, 2);
    EXPECT_EQ(last.err, "[Error]:Missing file name after the -o option\n");
    EXPECT_EQ(last.out, usageText());
}

// No output named: a usage error told before any input is read (a.qvx is not there).
TEST_F(BatchRoad, QuestionMarkEndsTheOptions)
{
    ProgramRun r = run({"-console", "-i", "a.qvx", "?", "-o", "b.qvx"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "[Error]:No output file name in command line\n");
}

TEST_F(BatchRoad, UnknownTypesFail)
{
    ProgramRun read = run({"-console", "-i", "notes.txt", "-o", "b.qvx"});
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_NE(read.err.find("[Error]:Unknown file type\n"), std::string::npos) << read.err;
    // An output of no type written is a usage error, told before the input is read.
    ProgramRun write = run({"-console", "-i", "missing.qvx", "-o", "b.txt"});
    EXPECT_EQ(write.exitCode, 2);
    EXPECT_EQ(write.err, "[Error]:Unknown file type b.txt\n");
}

// An assembly model name gets the assembly model file (a plain SAT under that name would not read back).
TEST_F(BatchRoad, AnAssemblyModelNameWritesTheAssemblyModelFile)
{
    writePoints(dir / "a.qvx", {{1, 2, 3}});
    ProgramRun r = run({"-console", "-i", "a.qvx", "-o", "out.asat"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[Info]:Done writing file"), std::string::npos) << r.out;
    std::ifstream in(dir / "out.asat");
    std::string head;
    in >> head;
    EXPECT_EQ(head, "QVX-ASSEMBLY");
}

// Without a display the viewer cannot start: the run says so on the standard error and names
// the roads that need none.
TEST_F(BatchRoad, WithoutBatchOptionAndDisplayNoWindow)
{
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"-i", "a.igs"}, {"model.stp"}, {"-GenericRenderer"}}) {
        ProgramRun r = run(args);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("no display could be opened"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("-console"), std::string::npos) << r.err;
    }
}

// A console run: information on the standard output, warnings and errors on the standard error,
// each line whole; a "-log" run keeps every line in its file and leaves both streams empty.
TEST_F(BatchRoad, ConsoleWarningsAndErrorsGoToTheErrorStream)
{
    writePoints(dir / "a.qvx", {{1, 2, 3}});
    const struct {
        std::vector<std::string> words;
        int exitCode;
        const char* err;
        const char* outHas;
    } cases[] = {
        {{"-i", "a.qvx", "-o", "b.qvx"}, 0, "", "Done writing file b.qvx\n"},
        {{"-o", "c.qvx", "-i"}, 1, "[Warning]:Missing file name after the -i option\n[Error]:No input file in command line\n",
         "-o c.qvx -i\n"},
        {{"-i", "missing.stp", "-o", "d.qvx"}, 1, "[Error]:Fail to open file missing.stp for input\n[Error]:Fail to read file missing.stp\n",
         "-i missing.stp"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> console{"-console"};
        console.insert(console.end(), c.words.begin(), c.words.end());
        ProgramRun r = run(console);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.rfind(kBanner, 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("[Error]"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("[Warning]"), std::string::npos) << r.out;

        std::vector<std::string> logged{"-log", "run.log"};
        logged.insert(logged.end(), c.words.begin(), c.words.end());
        ProgramRun l = run(logged);
        EXPECT_EQ(l.exitCode, c.exitCode);
        EXPECT_EQ(l.out, "");
        EXPECT_EQ(l.err, "");
        const std::string log = readText(dir / "run.log");
        EXPECT_NE(log.find(c.outHas), std::string::npos) << log;
        std::istringstream problems(c.err);
        for (std::string line; std::getline(problems, line);) EXPECT_NE(log.find(line + "\n"), std::string::npos) << log;
    }
}

// The numeric options, two outputs, and an output that cannot be written are refused before
// anything is read: the input named here does not exist, and its read would say so.
TEST_F(BatchRoad, UsageFaultsAreToldBeforeAnythingIsRead)
{
    fs::create_directories(dir / "locked");
    std::ofstream(dir / "plain") << "a file, not a folder";
    const struct {
        std::vector<std::string> words;
        int exitCode;
        const char* err;
    } cases[] = {
        {{"-tessAcc", "abc"}, 2, "[Error]:Invalid number after the -tessAcc option: abc\n"},
        {{"-tessAcc", "0"}, 2, "[Error]:Value out of range after the -tessAcc option: 0 (above 0)\n"},
        {{"-tessAcc", "-1"}, 2, "[Error]:Value out of range after the -tessAcc option: -1 (above 0)\n"},
        {{"-tessAngle", "nan"}, 2, "[Error]:Invalid number after the -tessAngle option: nan\n"},
        {{"-xt_write_version", "16"}, 2, "[Error]:Value out of range after the -xt_write_version option: 16 (11 to 15)\n"},
        {{"-max_num_ctlpts", "1e9"}, 2, "[Error]:Invalid number after the -max_num_ctlpts option: 1e9\n"},
        {{"-o", "other.stl"}, 2, "[Error]:More than one output file: out.stl and other.stl\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-console", "-i", "absent.stp", "-o", "out.stl"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        ProgramRun r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, usageText()) << "the usage text, and no banner: nothing ran";
    }
    const struct {
        const char* output;
        int exitCode;
        const char* err;
    } outputs[] = {
        {"out.xyz", 2, "[Error]:Unknown file type out.xyz\n"},
        {"no/such/out.stl", 1, "[Error]:Fail to open file no/such/out.stl for output.\n"},
        {"plain/out.stl", 1, "[Error]:Fail to open file plain/out.stl for output.\n"},
    };
    for (const auto& c : outputs) {
        ProgramRun r = run({"-console", "-i", "absent.stp", "-o", c.output});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.output;
        EXPECT_EQ(r.err, c.err) << c.output;
        EXPECT_EQ(r.out.rfind(kBanner, 0), 0u) << r.out;
    }
}

// The progress of a console run on a terminal (a pseudo-terminal here): one line on the error
// stream rewritten in place with the phase and its percentage, erased at the end; nothing when
// the error stream is a file or the run logs into a file.
TEST_F(BatchRoad, ProgressShowsOnATerminalOnly)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    const auto onTerminal = [&](const std::vector<std::string>& args, double& seconds, int expectedExit = 0) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        const std::string slaveName = ptsname(master);
        const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
        posix_spawn_file_actions_addclose(&actions, master);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::vector<std::string> all{QVX_QUARVEX_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir / "config").string()};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(slave);
        std::string text;
        char chunk[4096];
        // The read ends with EIO once the program, the slave's last holder, has ended.
        for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
        int status = 0;
        waitpid(pid, &status, 0);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expectedExit) << text;
        return text;
    };
    double seconds = 0;
    const std::string shown = onTerminal({"-console", "-i", screw.string(), "-o", "screw.stl"}, seconds);
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "one line, rewritten in place: " << shown;
    EXPECT_NE(shown.find("\rReading screw.step ... "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rWriting screw.stl ... "), std::string::npos) << shown;
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
    EXPECT_EQ(shown.size() >= 4 ? shown.substr(shown.size() - 4) : shown, "\r\033[K") << "the line is erased at the end";
    // Percentages only rise within a phase.
    std::vector<std::pair<std::string, int>> updates;
    for (size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
        const size_t dots = shown.find(" ... ", at);
        const size_t next = shown.find('\r', at + 1);
        if (dots == std::string::npos || (next != std::string::npos && dots > next)) continue;
        updates.emplace_back(shown.substr(at + 1, dots - at - 1), std::atoi(shown.c_str() + dots + 5));
    }
    ASSERT_GE(updates.size(), 2u) << shown;
    for (size_t i = 1; i < updates.size(); ++i) {
        if (updates[i].first != updates[i - 1].first) continue;
        EXPECT_GT(updates[i].second, updates[i - 1].second) << shown;
    }
    // A few updates a second at most: within each phase the first, the last and four a second.
    EXPECT_LE(double(updates.size()), 4.0 + 4.0 * seconds) << shown;
    EXPECT_EQ(std::ifstream(dir / "screw.stl").get(), 's');

    // A message line on the terminal first erases the progress line standing there.
    const std::string failed =
        onTerminal({"-console", "-i", screw.string(), "-i", "missing.stp", "-o", "never.stl"}, seconds, 1);
    EXPECT_NE(failed.find("\r\033[K[Error]:Fail to open file missing.stp for input\n"), std::string::npos) << failed;
    EXPECT_NE(failed.find("\rReading screw.step ... "), std::string::npos) << failed;

    const std::string logged = onTerminal({"-log", "run.log", "-i", screw.string(), "-o", "logged.stl"}, seconds);
    EXPECT_EQ(logged, "");
    ProgramRun piped = run({"-console", "-i", screw.string(), "-o", "piped.stl"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
}

// Native files made here with a known set of points; the program's output is read back here.
void writePoints(const fs::path& file, const std::vector<std::array<double, 3>>& points)
{
    SpTdbMODEL* model = newModel();
    for (const auto& p : points) new SpTdbTOPpt(p[0], p[1], p[2], model, nullptr);
    std::ofstream out(file, std::ios::binary);
    SpTdbWRITEstream stream(&out, model);
    ASSERT_TRUE(docData.writeNativeFile(stream, nullptr));
    ASSERT_FALSE(stream.failed());
}

// The points of a native file, sorted; the count of other top entities in `others`.
std::vector<std::array<double, 3>> readPoints(const fs::path& file, int& others)
{
    SpTdbMODEL* model = newModel();
    std::ifstream in(file, std::ios::binary);
    SpTdbREADstream stream(&in);
    std::vector<std::array<double, 3>> points;
    others = 0;
    if (!docData.readNativeFile(stream, nullptr)) {
        others = -1;
        return points;
    }
    for (int32_t i = 1; i < model->entities.count; ++i) {
        SpTdbTOPent* e = model->entities.items[i];
        if (!e) continue;
        if (e->type != kTypePoint) {
            ++others;
            continue;
        }
        const double* p = static_cast<SpTdbTOPpt*>(e)->point;
        points.push_back({p[0], p[1], p[2]});
    }
    std::sort(points.begin(), points.end());
    newModel();
    return points;
}

TEST_F(BatchRoad, NativeFilesReadAndWritten)
{
    const std::vector<std::array<double, 3>> a{{1, 2, 3}, {-4.5, 0, 1e6}, {0, 0, 0}};
    const std::vector<std::array<double, 3>> b{{7, 8, 9}, {0.25, -0.5, 2}};
    writePoints(dir / "a.qvx", a);
    writePoints(dir / "b.qvx", b);
    newModel();

    ProgramRun console = run({"-console", "-i", "a.qvx", "-o", "copy.qvx"});
    EXPECT_EQ(console.exitCode, 0) << console.out;
    EXPECT_EQ(console.out.rfind(kBanner, 0), 0u) << console.out;
    EXPECT_NE(console.out.find("=\n-console -i a.qvx -o copy.qvx\nDone reading file a.qvx\nDone writing file copy.qvx\n"),
              std::string::npos)
        << console.out;

    ProgramRun logged = run({"-log", "run.log", "-i", "a.qvx", "-i", "b.qvx", "-o", "ab.qvx"});
    EXPECT_EQ(logged.exitCode, 0);
    EXPECT_EQ(logged.out, "");
    const std::string log = readText(dir / "run.log");
    EXPECT_EQ(log.rfind(kBanner, 0), 0u) << log;
    EXPECT_NE(log.find("=\n-log run.log -i a.qvx -i b.qvx -o ab.qvx\nDone reading file a.qvx\n"
                       "Done reading file b.qvx\nDone writing file ab.qvx\n"),
              std::string::npos)
        << log;

    int others = 0;
    std::vector<std::array<double, 3>> expected = a;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(readPoints(dir / "copy.qvx", others), expected);
    EXPECT_EQ(others, 0);
    expected.insert(expected.end(), b.begin(), b.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(readPoints(dir / "ab.qvx", others), expected) << "both inputs in one model";
    EXPECT_EQ(others, 0);
}

// B-rep bodies (a box with a hole table; a cylinder, sphere and torus on their natural
// boundaries) go through a console run and come out byte for byte.
TEST_F(BatchRoad, BrepBodiesRoundTripThroughTheConsole)
{
    for (const char* shape : {"box", "cylinder", "sphere", "torus"}) {
        const std::string seed = std::string("v230-brep-") + shape + ".qvx";
        const fs::path source = fs::path(QVX_TEST_SOURCE_DIR) / ".." / "modeldb" / "native-seeds" / seed;
        ASSERT_TRUE(fs::exists(source)) << source;
        fs::copy_file(source, dir / seed, fs::copy_options::overwrite_existing);
        ProgramRun r = run({"-console", "-i", seed, "-o", "copy.qvx"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("Done writing file copy.qvx"), std::string::npos) << r.out;
        EXPECT_EQ(readText(dir / "copy.qvx"), readText(source)) << shape;
    }
}

// "-meter" naming an inherited pipe the program did not start a child on sends progress there;
// the model still goes to the output file.
TEST_F(BatchRoad, MeterOnAShellPipeOnlySendsProgress)
{
    writePoints(dir / "a.qvx", {{1, 2, 3}});
    ProgramRun r = run({"-log", "run.log", "-i", "a.qvx", "-o", "m.qvx", "-meter", "1"}, true);
    EXPECT_EQ(r.exitCode, 0) << readText(dir / "run.log");
    ASSERT_TRUE(fs::exists(dir / "m.qvx"));
    int others = 0;
    EXPECT_EQ(readPoints(dir / "m.qvx", others), (std::vector<std::array<double, 3>>{{1, 2, 3}}));
    EXPECT_EQ(others, 0);
    EXPECT_EQ(r.out.find("Quarvex_v"), std::string::npos) << "no model on the pipe";
}

// A run that read nothing, or read an empty model, fails and leaves the output name alone, in every
// output format and for the curve text export.
TEST_F(BatchRoad, ARunWithNothingReadWritesNothing)
{
    writePoints(dir / "empty.qvx", {});
    newModel();
    struct Case {
        std::vector<std::string> input;
        const char* output;
        const char* message;
    };
    const char* const noInput = "[Error]:No input file in command line\n";
    const char* const emptyModel = "[Error]:Nothing to write: the model read is empty\n";
    const Case cases[] = {
        {{}, "out.qvx", noInput},  {{}, "out.igs", noInput},  {{}, "out.stp", noInput},
        {{}, "out.sat", noInput},  {{}, "out.sab", noInput},  {{}, "out.asat", noInput},
        {{}, "out.x_t", noInput},  {{}, "out.vda", noInput},  {{}, "out.wrl", noInput},
        {{}, "out.stl", noInput},  {{"-ncTol", "0.1"}, "out.txt", noInput},
        {{"-i", "empty.qvx"}, "out.igs", emptyModel},
        {{"-i", "empty.qvx"}, "out.stl", emptyModel},
        {{"-i", "empty.qvx", "-ncTol", "0.1"}, "out.txt", emptyModel},
    };
    for (const Case& c : cases) {
        // An earlier file under the output name stays as it was.
        std::ofstream(dir / c.output) << "earlier";
        std::vector<std::string> args = {"-console"};
        args.insert(args.end(), c.input.begin(), c.input.end());
        args.insert(args.end(), {"-o", c.output});
        ProgramRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << c.output << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.output << r.err;
        EXPECT_EQ(r.out.find("Done writing"), std::string::npos) << c.output << r.out;
        EXPECT_EQ(readText(dir / c.output), "earlier") << c.output;
        fs::remove(dir / c.output);
        // Neither the output nor a temporary beside it (".out.igs.XXXXXX").
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_NE(name.rfind("out.", 0), 0u) << "left behind: " << name;
            EXPECT_NE(name.rfind(".out.", 0), 0u) << "left behind: " << name;
        }
    }
}

TEST_F(BatchRoad, DamagedNativeInputWritesNothing)
{
    writePoints(dir / "a.qvx", {{1, 2, 3}, {4, 5, 6}});
    newModel();
    const auto size = fs::file_size(dir / "a.qvx");
    fs::resize_file(dir / "a.qvx", size / 2);
    ProgramRun r = run({"-log", "run.log", "-i", "a.qvx", "-o", "out.qvx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(readText(dir / "run.log").find("Fail to read file a.qvx\n"), std::string::npos) << readText(dir / "run.log");
    EXPECT_FALSE(fs::exists(dir / "out.qvx"));
}

TEST_F(BatchRoad, FailedNativeWriteKeepsTheEarlierFile)
{
    std::vector<std::array<double, 3>> many;
    for (int i = 0; i < 3000; ++i) many.push_back({double(i), 0.5 * i, -1.0 * i});
    writePoints(dir / "many.qvx", many);
    writePoints(dir / "out.qvx", {{1, 2, 3}});
    newModel();
    const std::string earlier = readText(dir / "out.qvx");

    // The limit passes to the program: its writes past 16 KiB are refused.
    ProgramRun r =
        qvxtest::underFileSizeLimit(16384, [&] { return run({"-console", "-i", "many.qvx", "-o", "out.qvx"}); });

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Fail to write file\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("for output"), std::string::npos) << r.out;
    EXPECT_EQ(readText(dir / "out.qvx"), earlier);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind(".out.qvx", 0), std::string::npos) << entry.path();

    ProgramRun missing = run({"-console", "-i", "many.qvx", "-o", "no/such/out.qvx"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Fail to open file no/such/out.qvx for output.\n"), std::string::npos) << missing.err;
}

// Writes the system refuses fail the run with their message, the signals that come with them left
// at their defaults as a shell leaves them: past a file-size limit (SIGXFSZ) the STL output fails,
// keeps the earlier file and leaves no temporary; a console whose reader is gone (SIGPIPE) or that
// is a full device, and a log on a full device, fail the run with a line on the terminal while
// the output is still written.
TEST_F(BatchRoad, WritesTheSystemRefusesFailWithTheirMessage)
{
    const fs::path seed = fs::path(QVX_TEST_SOURCE_DIR) / ".." / "modeldb" / "native-seeds" / "v230-brep-sphere.qvx";
    ASSERT_TRUE(fs::exists(seed));
    fs::copy_file(seed, dir / "sphere.qvx");
    std::ofstream(dir / "out.stl") << "earlier";

    ProgramRun limited = qvxtest::underFileSizeLimit(
        4096, [&] { return run({"-console", "-i", "sphere.qvx", "-o", "out.stl"}, Output::pipe); });
    EXPECT_EQ(limited.signal, 0);
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_NE(limited.err.find("Fail to write file\n"), std::string::npos) << limited.err;
    EXPECT_EQ(readText(dir / "out.stl"), "earlier");
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".out.stl"), std::string::npos) << entry.path();

    const struct {
        const char* name;
        std::vector<std::string> args;
        Output output;
        const char* message;
    } cases[] = {
        {"reader gone", {"-console", "-i", "sphere.qvx", "-o", "a.stl"}, Output::closedPipe,
         "cannot write to the console\n"},
        {"full console", {"-console", "-i", "sphere.qvx", "-o", "b.stl"}, Output::fullDevice,
         "cannot write to the console\n"},
        {"full log", {"-log", "/dev/full", "-i", "sphere.qvx", "-o", "c.stl"}, Output::file,
         "cannot write output log file: /dev/full\n"},
    };
    for (const auto& c : cases) {
        ProgramRun r = run(c.args, c.output);
        EXPECT_EQ(r.signal, 0) << c.name;
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        EXPECT_EQ(readText(dir / c.args.back()).rfind("solid", 0), 0u) << c.name;
    }
}

// A device or a pipe given as the input would never end or never answer: every reader refuses
// it at once, as it refuses a missing file.
TEST_F(BatchRoad, DevicesAndPipesAreRefusedAsInputs)
{
    for (const std::string ext : {"igs", "stp", "vda", "nc", "stl", "wrl", "qvx"}) {
        const std::string zero = "zero." + ext, fifo = "pipe." + ext;
        fs::create_symlink("/dev/zero", dir / zero);
        ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
        for (const std::string& input : {zero, fifo}) {
            ProgramRun r = run({"-console", "-i", input, "-o", "out.qvx"});
            EXPECT_FALSE(r.hung) << input;
            EXPECT_EQ(r.exitCode, 1) << input;
            EXPECT_NE((r.out + r.err).find("Fail to open file " + input + " for input"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(dir / "out.qvx")) << input;
        }
    }
}

// File names are bytes: an input, an output and a log whose names are no UTF-8 are read and
// written under those very names.
TEST_F(BatchRoad, FileNamesThatAreNoUtf8PassAsBytes)
{
    const std::vector<std::array<double, 3>> points{{1, 2, 3}, {-4, 5.5, 0}};
    writePoints(dir / "lat\xe9.qvx", points);
    newModel();
    ProgramRun r = run({"-log", "run\xe9.log", "-i", "lat\xe9.qvx", "-o", "out\xe9.qvx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "run\xe9.log"));
    EXPECT_FALSE(fs::exists(dir / "out\xef\xbf\xbd.qvx"));
    int others = 0;
    std::vector<std::array<double, 3>> expected = points;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(readPoints(dir / "out\xe9.qvx", others), expected);
    EXPECT_EQ(others, 0);

    // A file an IGES file names is found in the folder of such a name.
    fs::create_directory(dir / "d\xe9");
    qvxtest::IgesFile named;
    named.entity(116, "116,1.,2.,3.;");
    std::ofstream(dir / "d\xe9" / "b.igs", std::ios::binary) << named.text();
    qvxtest::IgesFile naming;
    naming.entity(416, "416,5Hb.igs;", qvxtest::IgesDe{.form = 1});
    std::ofstream(dir / "d\xe9" / "a.igs", std::ios::binary) << naming.text();
    ProgramRun referenced = run({"-console", "-i", "d\xe9/a.igs", "-o", "d\xe9/a.qvx"});
    EXPECT_EQ(referenced.exitCode, 0) << referenced.out;
    EXPECT_NE(referenced.out.find("Reading external file "), std::string::npos) << referenced.out;
    EXPECT_TRUE(fs::exists(dir / "d\xe9" / "a.qvx"));

    // The STEP reader and writer take such names too.
    const fs::path corpus = qvxtest::corpusFile("step/bug27333_simple.stp");
    if (corpus.empty()) return;
    fs::copy_file(corpus, dir / "lat\xe9.stp");
    ProgramRun step = run({"-console", "-i", "lat\xe9.stp", "-o", "out\xe9.stp"});
    EXPECT_EQ(step.exitCode, 0) << step.out;
    EXPECT_TRUE(fs::exists(dir / "out\xe9.stp"));
    EXPECT_FALSE(fs::exists(dir / "out\xef\xbf\xbd.stp"));
}

// Notes, markups, dimensions of every kind, leaders, witness lines, a section view and a drawing
// come through a batch copy unchanged.
TEST_F(BatchRoad, AnnotationsCopyUnchanged)
{
    const std::string stored = readText(fs::path(QVX_TEST_SOURCE_DIR) / "../modeldb/native-seeds/v230-annotation-all.qvx");
    ASSERT_GT(stored.size(), 1000u);
    std::ofstream(dir / "notes.qvx", std::ios::binary) << stored;
    ProgramRun r = run({"-console", "-i", "notes.qvx", "-o", "copy.qvx"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Done writing file copy.qvx\n"), std::string::npos) << r.out;
    EXPECT_EQ(readText(dir / "copy.qvx"), stored);
}

// Points written as IGES from the console: 80 columns and CR LF on every line, the sections
// numbered in order, the Global section's delimiters, and the same bytes again for a fixed date.
TEST_F(BatchRoad, IgesFilesWrittenFromTheConsole)
{
    writePoints(dir / "points.qvx", {{1, 2, 3}, {-4.5, 0, 1e6}});
    newModel();
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    ProgramRun first = run({"-console", "-i", "points.qvx", "-o", "points.igs"});
    const std::string bytes = readText(dir / "points.igs");
    ProgramRun again = run({"-console", "-i", "points.qvx", "-o", "points.igs"});
    ProgramRun longer = run({"-console", "-i", "points.qvx", "-o", "points.iges"});
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(longer.exitCode, 0) << longer.out;
    EXPECT_TRUE(fs::exists(dir / "points.iges"));
    EXPECT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(again.exitCode, 0) << again.out;
    ASSERT_EQ(bytes.size() % 82, 0u);
    std::string sections;
    std::map<char, int> counts;
    for (size_t at = 0; at < bytes.size(); at += 82) {
        EXPECT_EQ(bytes.substr(at + 80, 2), "\r\n");
        const char letter = bytes[at + 72];
        EXPECT_EQ(std::stoi(bytes.substr(at + 73, 7)), letter == 'T' ? 1 : ++counts[letter]) << at / 82;
        if (sections.empty() || sections.back() != letter) sections += letter;
    }
    EXPECT_EQ(sections, "SGDPT");
    EXPECT_EQ(counts['D'], 4) << "two points";
    EXPECT_EQ(bytes.substr(4 * 82, 8), "1H,,1H;,");
    EXPECT_EQ(readText(dir / "points.igs"), bytes) << "the same bytes for the same date";
}

TEST_F(BatchRoad, IgesWriteThatCannotOpenFails)
{
    writePoints(dir / "a.qvx", {{1, 2, 3}});
    ProgramRun r = run({"-console", "-i", "a.qvx", "-o", "no-such-folder/out.igs"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("[Error]:Fail to open file no-such-folder/out.igs for output."), std::string::npos) << r.err;
}

} // namespace

// An assembly with a shared definition and moved instances, as a new user would copy it.
TEST_F(BatchRoad, AssemblyCopyRoundTrips)
{
    const std::string stored =
        readText(fs::path(QVX_TEST_SOURCE_DIR) / "../modeldb/native-seeds/v230-assembly-transformed.qvx");
    ASSERT_GT(stored.size(), 1000u);
    std::ofstream(dir / "asm.qvx", std::ios::binary) << stored;
    ProgramRun r = run({"-console", "-i", "asm.qvx", "-o", "copy.qvx"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    ProgramRun again = run({"-console", "-i", "copy.qvx", "-o", "again.qvx"});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    const std::string copy = readText(dir / "copy.qvx");
    EXPECT_EQ(readText(dir / "again.qvx"), copy);

    newModel();
    SpTdbREADstream in(reinterpret_cast<const uint8_t*>(copy.data()), copy.size());
    ASSERT_TRUE(docData.readNativeFile(in, u"copy.qvx"));
    SpTboxREC all, solids;
    docData.currentModel->computeBoundingBoxes(all, solids);
    EXPECT_EQ(all.minCorner[0], -1.0) << "the hub through both wheels and the moved root";
    EXPECT_EQ(all.maxCorner[0], 1.0);
    EXPECT_EQ(all.minCorner[2], 5.0);
    newModel();
}

// The three numbers after the summary's type name, or none when the row is absent.
std::vector<int> summaryCounts(const std::string& log, const std::string& typeName)
{
    const size_t at = log.find(typeName + " ");
    if (at == std::string::npos) return {};
    std::istringstream row(log.substr(at + typeName.size(), log.find('\n', at) - at - typeName.size()));
    std::vector<int> counts;
    for (int n; row >> n;) counts.push_back(n);
    return counts;
}

TEST_F(BatchRoad, IgesFilesConvertOnTheConsole)
{
    const fs::path corpus = qvxtest::corpusFile("iges/bug27069_points-with-comments.igs");
    if (corpus.empty()) GTEST_SKIP() << "corpus file absent";
    fs::copy_file(corpus, dir / "points.igs");
    ProgramRun r = run({"-console", "-i", "points.igs", "-o", "points.qvx"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Entity Processing Summary"), std::string::npos) << r.out;
    EXPECT_EQ(summaryCounts(r.out, "Point"), (std::vector<int>{3, 3, 3})) << r.out;
    EXPECT_NE(r.out.find("Done reading file points.igs\n"), std::string::npos) << r.out;
    int others = 0;
    const std::vector<std::array<double, 3>> want{{10, 20, 30}, {20, 30, 40}, {30, 40, 50}};
    EXPECT_EQ(readPoints(dir / "points.qvx", others), want);
    EXPECT_EQ(others, 0);
}

// The curves placed below an instance: each definition's name with its curve count, and the tight
// box of all curves (the placements of this file are identities, which the walk checks).
void collectPlacedCurves(const SpTdbTOPent* e, std::vector<std::pair<std::string, int>>& definitions,
                         SpTboxREC& box, int& curves)
{
    if (e->type == kTypeCurve) {
        SpTgeomBSPLcrv* c = static_cast<const SpTdbTOPbsplCRV*>(e)->curve;
        ASSERT_NE(c, nullptr);
        extendBoxByBox(&box, c->getBoundingBox(true));
        ++curves;
        return;
    }
    if (e->type != kTypeAssembly) return;
    const auto* instance = static_cast<const SpTdbINSTANCE*>(e);
    EXPECT_TRUE(instance->hasIdentityTransform());
    ASSERT_NE(instance->definition, nullptr);
    int own = 0;
    for (auto* n = instance->definition->members.head; n; n = n->next == instance->definition->members.head ? nullptr : n->next) {
        if (n->value->type == kTypeCurve) ++own;
        collectPlacedCurves(n->value, definitions, box, curves);
    }
    definitions.emplace_back(instance->definition->getNameNarrow(), own);
}

// 38 arcs and 8 lines of a subfigure placed through a second one; the box is the one Open
// CASCADE measures for the file.
TEST_F(BatchRoad, IgesWireframeSubfiguresConvertOnTheConsole)
{
    const fs::path corpus = qvxtest::corpusFile("iges/Disc.igs");
    if (corpus.empty()) GTEST_SKIP() << "corpus file absent";
    fs::copy_file(corpus, dir / "Disc.igs");
    ProgramRun r = run({"-console", "-i", "Disc.igs", "-o", "disc.qvx"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    for (const auto& [row, count] : {std::pair{"CircularArc", 38}, std::pair{"Line", 8}}) {
        const std::vector<int> counts = summaryCounts(r.out, row);
        ASSERT_EQ(counts.size(), 3u) << r.out;
        EXPECT_EQ(counts[0], count) << row;
        EXPECT_EQ(counts[2], count) << row;
    }
    SpTdbMODEL* model = newModel();
    std::ifstream in(dir / "disc.qvx", std::ios::binary);
    SpTdbREADstream stream(&in);
    ASSERT_TRUE(docData.readNativeFile(stream, nullptr));
    std::vector<std::pair<std::string, int>> definitions;
    SpTboxREC box(3);
    int curves = 0, tops = 0;
    for (int32_t i = 1; i < model->entities.count; ++i) {
        if (SpTdbTOPent* e = model->entities.items[i]) {
            ++tops;
            collectPlacedCurves(e, definitions, box, curves);
        }
    }
    EXPECT_EQ(tops, 1);
    EXPECT_EQ(curves, 46);
    EXPECT_EQ(definitions, (std::vector<std::pair<std::string, int>>{{"disc_pack", 46}, {"Top", 0}}));
    const double want[6] = {-612.31632804766491, -713.08241447925388, -1e-7, -500.71632784766496, -601.48241427925404, 1e-7};
    const double diagonal = std::hypot(want[3] - want[0], want[4] - want[1], want[5] - want[2]);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.minCorner[k], want[k], 1e-6 * diagonal) << k;
        EXPECT_NEAR(box.maxCorner[k], want[3 + k], 1e-6 * diagonal) << k;
    }
    newModel();
}

TEST_F(BatchRoad, IgesFreeSurfacesConvertOnTheConsole)
{
    const qvxtest::SurfaceSampleFile f = qvxtest::surfaceSampleFile();
    std::ofstream(dir / "surfaces.igs", std::ios::binary) << f.file.text();
    ProgramRun r = run({"-console", "-i", "surfaces.igs", "-o", "surfaces.qvx"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    SpTdbMODEL* model = newModel();
    std::ifstream in(dir / "surfaces.qvx", std::ios::binary);
    SpTdbREADstream stream(&in);
    ASSERT_TRUE(docData.readNativeFile(stream, nullptr));
    std::vector<SpTgeomBSPLsrf*> surfaces;
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (auto* s = dynamic_cast<SpTdbTOPbsplSRF*>(model->entities.items[i])) surfaces.push_back(s->surface);
    // Converted in file order, one per free surface; each on its closed form.
    ASSERT_EQ(surfaces.size(), f.samples.size()) << r.out;
    for (size_t k = 0; k < surfaces.size(); ++k) {
        SpTgeomBSPLsrf& s = *surfaces[k];
        double worst = 0.0;
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j) {
                double P[3];
                s.evalDerivs(s.rangeStart(0) + i * (s.rangeEnd(0) - s.rangeStart(0)) / 4,
                             s.rangeStart(1) + j * (s.rangeEnd(1) - s.rangeStart(1)) / 4, 0, P, nullptr, false);
                worst = std::max(worst, std::abs(f.samples[k].residual(P)));
            }
        EXPECT_LT(worst, 1e-7) << f.samples[k].what;
    }
    newModel();
}

TEST_F(BatchRoad, EmptyAndDamagedIgesFilesFailWithoutACrash)
{
    std::ofstream(dir / "empty.igs", std::ios::binary).flush();
    ProgramRun empty = run({"-console", "-i", "empty.igs", "-o", "empty.qvx"});
    EXPECT_NE(empty.exitCode, 0);
    EXPECT_NE(empty.err.find("File ends prematurely after line"), std::string::npos) << empty.err;
    // An assembly index is not an IGES file, whatever it holds.
    fs::copy_file(fs::path(QVX_TEST_SOURCE_DIR) / ".." / "iges" / "fuzz-seeds" / "points.igs", dir / "parts.igsa");
    ProgramRun index = run({"-console", "-i", "parts.igsa", "-o", "parts.qvx"});
    EXPECT_EQ(index.exitCode, 1);
    EXPECT_NE(index.err.find("[Error]:Fail to read file parts.igsa"), std::string::npos) << index.err;
    const fs::path seeds = fs::path(QVX_TEST_SOURCE_DIR) / ".." / "iges" / "fuzz-seeds";
    for (const auto& seed : fs::directory_iterator(seeds)) {
        fs::copy_file(seed.path(), dir / "seed.igs", fs::copy_options::overwrite_existing);
        ProgramRun r = run({"-console", "-i", "seed.igs", "-o", "seed.qvx"});
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << seed.path().filename() << " exit " << r.exitCode << "\n"
                                                        << r.err;
    }
}

namespace {

// The solids placed below a top entity, each as the box of its vertices and of points along its
// edges in world coordinates; and the faces of each definition's bodies, counted once.
struct PlacedShapes {
    std::vector<SpTboxREC> solids;
    std::set<const SpTdbINSTgroup*> definitions;
    int faces = 0, bodies = 0, solidEdges = 0;
};

void placeBody(const SpTdbBODY* body, const std::vector<const SpTviewMATRIX*>& chain, PlacedShapes& out, bool count)
{
    int32_t kind = 0, shells = 0, first = 0, faces = 0;
    body->getBodyCounts(kind, shells, first, faces);
    if (count) {
        out.faces += faces;
        ++out.bodies;
    }
    if (kind != 1) return;
    SpTboxREC box(3);
    auto add = [&](const double* p) {
        double q[3] = {p[0], p[1], p[2]};
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->transformPoint(q);
        extendBoxByPoint(&box, q);
    };
    SpTdbBREPiter it;
    it.startOnBody(body);
    while (SpTdbEDGE* e = it.nextEdge()) {
        if (count) ++out.solidEdges;
        if (!e->curve) continue;
        const double t0 = e->curve->rangeStart(), t1 = e->curve->rangeEnd();
        for (int i = 0; i <= 64; ++i) {
            double p[3];
            e->curve->evalDerivs(t0 + (t1 - t0) * i / 64, 0, p, false, false);
            add(p);
        }
    }
    out.solids.push_back(box);
}

void placeShapes(const SpTdbTOPent* e, std::vector<const SpTviewMATRIX*>& chain, PlacedShapes& out)
{
    if (e->type == kTypeBody) {
        placeBody(static_cast<const SpTdbBODY*>(e), chain, out, chain.empty());
        return;
    }
    if (e->type != kTypeAssembly) return;
    const auto* instance = static_cast<const SpTdbINSTANCE*>(e);
    if (!instance->definition) return;
    const bool first = out.definitions.insert(instance->definition).second;
    // Transforms apply innermost first: the chain holds them outermost first.
    if (instance->instanceTransform()) chain.push_back(instance->instanceTransform());
    for (auto* n = instance->definition->members.head; n; n = n->next == instance->definition->members.head ? nullptr : n->next) {
        if (n->value->type == kTypeBody) {
            placeBody(static_cast<const SpTdbBODY*>(n->value), chain, out, first);
            continue;
        }
        placeShapes(n->value, chain, out);
    }
    if (instance->instanceTransform()) chain.pop_back();
}

PlacedShapes readPlacedShapes(const fs::path& file, int& tops)
{
    SpTdbMODEL* model = newModel();
    std::ifstream in(file, std::ios::binary);
    SpTdbREADstream stream(&in);
    PlacedShapes out;
    tops = 0;
    if (!docData.readNativeFile(stream, nullptr)) return out;
    std::vector<const SpTviewMATRIX*> chain;
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (SpTdbTOPent* e = model->entities.items[i]) {
            ++tops;
            placeShapes(e, chain, out);
        }
    return out;
}

// Each of our solids' boxes matched to a peer box not matched yet, within a thousandth of the
// largest peer box; the peer boxes that none matched are returned.
std::vector<std::array<double, 6>> unmatchedPeerBoxes(const std::vector<SpTboxREC>& ours,
                                                      const std::vector<std::array<double, 6>>& peer)
{
    double size = 0;
    for (const auto& b : peer) size = std::max({size, b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    std::vector<bool> used(peer.size(), false);
    for (const SpTboxREC& box : ours) {
        bool found = false;
        for (size_t k = 0; k < peer.size() && !found; ++k) {
            if (used[k]) continue;
            bool near = true;
            for (int j = 0; j < 3; ++j)
                near = near && std::fabs(box.minCorner[j] - peer[k][j]) < 1e-3 * size &&
                       std::fabs(box.maxCorner[j] - peer[k][j + 3]) < 1e-3 * size;
            if (near) found = used[k] = true;
        }
        EXPECT_TRUE(found) << box.minCorner[0] << " " << box.minCorner[1] << " " << box.minCorner[2] << " / "
                           << box.maxCorner[0] << " " << box.maxCorner[1] << " " << box.maxCorner[2];
    }
    std::vector<std::array<double, 6>> left;
    for (size_t k = 0; k < peer.size(); ++k)
        if (!used[k]) left.push_back(peer[k]);
    return left;
}

// Open CASCADE's boxes of the edges of the file's solids (each the union of its edges' boxes),
// placed, in its order.
std::vector<std::array<double, 6>> occtSolidBoxes(const fs::path& file, const fs::path& folder)
{
    std::vector<std::array<double, 6>> boxes;
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) return boxes;
    const fs::path script = folder / "boxes.tcl";
    std::ofstream(script) << "pload MODELING DATAEXCHANGE\ntestreadstep {" << file.string() << "} s\n"
                          << "set n [llength [explode s so]]\n"
                          << "for {set i 1} {$i <= $n} {incr i} {\n"
                          << "  set lo {1e300 1e300 1e300}; set hi {-1e300 -1e300 -1e300}\n"
                          << "  foreach e [explode s_$i e] { set b [bounding $e -optimal]\n"
                          << "    for {set k 0} {$k < 3} {incr k} { lset lo $k [expr min([lindex $lo $k],[lindex $b $k])]\n"
                          << "      lset hi $k [expr max([lindex $hi $k],[lindex $b [expr $k+3]])] } }\n"
                          << "  puts \"box $lo $hi\" }\nexit\n";
    FILE* pipe = popen(("occt-draw -b -f '" + script.string() + "' 2>&1").c_str(), "r");
    if (!pipe) return boxes;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::array<double, 6> b{};
        if (std::sscanf(line, "box %lf %lf %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6)
            boxes.push_back(b);
    }
    pclose(pipe);
    return boxes;
}

// Faces the import adds to a sample's model: the body preparation that every read ends with
// repairs a face whose loop does not close in parameter space by splitting it along the seam
// (each new face remembers the face it came from). The screw has two such faces, the torus one;
// the peer keeps each as one face.
int facesSplitOnImport(const std::string& file)
{
    if (file == "screw.step") return 2;
    if (file == "OCC26138_Torus.igs") return 1;
    return 0;
}

} // namespace

TEST_F(BatchRoad, StepFilesConvertOnTheConsole)
{
    const fs::path corpus = qvxtest::corpusFile("step/screw.step");
    if (corpus.empty()) GTEST_SKIP() << "corpus file absent";
    fs::copy_file(corpus, dir / "screw.step");
    ProgramRun r = run({"-console", "-i", "screw.step", "-o", "screw.qvx"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    for (const char* line : {"[Info]:Total of 0 top assemblies in screw.step\n", "[Info]:Total of 1 objects in screw.step\n",
                             "Entity Processing Summary", "Done reading file screw.step\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    int tops = 0;
    const PlacedShapes shapes = readPlacedShapes(dir / "screw.qvx", tops);
    EXPECT_EQ(tops, 1);
    EXPECT_EQ(shapes.solids.size(), 1u);
    // The file's 10 faces, two of them split by the import's loop repair.
    EXPECT_EQ(shapes.faces, 10 + facesSplitOnImport("screw.step"));
    // The summary counts the faces the file holds.
    EXPECT_NE(r.out.find("ADVANCED_FACE                       10                0               10\n"), std::string::npos)
        << r.out;
    newModel();
}

TEST_F(BatchRoad, ADamagedStepFileFailsAndWritesNothing)
{
    const fs::path corpus = qvxtest::corpusFile("step/bug32314_corrupted.stp");
    if (corpus.empty()) GTEST_SKIP() << "corpus file absent";
    fs::copy_file(corpus, dir / "broken.stp");
    ProgramRun r = run({"-console", "-i", "broken.stp", "-o", "broken.qvx"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Syntax error"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "broken.qvx"));
}

// One shared definition per part, and every placed solid where Open CASCADE puts it (by the box of
// its edges on both sides: trj3's spherical ends bulge past their edges).
TEST_F(BatchRoad, StepAssembliesKeepSharedPartsAndPlaceTheirSolids)
{
    const struct {
        const char* file;
        int faces, solids;
    } cases[] = {{"trj6_as1-ec-214.stp", 53, 18}, {"as1-oc-214-mat.stp", 53, 18}, {"trj3_s1-ct-203.stp", 132, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path corpus = qvxtest::corpusFile(std::string("step/") + c.file);
        if (corpus.empty()) GTEST_SKIP() << "corpus file absent";
        fs::copy_file(corpus, dir / c.file, fs::copy_options::overwrite_existing);
        ProgramRun r = run({"-console", "-i", c.file, "-o", "out.qvx"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        int tops = 0;
        const PlacedShapes shapes = readPlacedShapes(dir / "out.qvx", tops);
        EXPECT_EQ(tops, 1);
        EXPECT_EQ(shapes.faces, c.faces);
        EXPECT_EQ(static_cast<int>(shapes.solids.size()), c.solids);
        const auto peer = occtSolidBoxes(dir / c.file, dir);
        if (peer.empty()) continue;
        ASSERT_EQ(peer.size(), shapes.solids.size());
        EXPECT_TRUE(unmatchedPeerBoxes(shapes.solids, peer).empty());
    }
    newModel();
}

// One occurrence of the corpus assembly placed by a point that is not finite or by an axis or
// reference direction of no length: that occurrence (nut_2 of the rod assembly) is left out,
// named, and the 17 other solids lie where the peer places them reading the file unchanged.
TEST_F(BatchRoad, StepOccurrenceOfUnsoundPlacementIsLeftOutAlone)
{
    const fs::path corpus = qvxtest::corpusFile("step/as1-oc-214-mat.stp");
    if (corpus.empty()) GTEST_SKIP() << "corpus file absent";
    const std::string text = readText(corpus);
    const auto peer = occtSolidBoxes(corpus, dir);
    const struct {
        const char* record; // replaces the record of the same number
        const char* what;
    } cases[] = {
        {"#51 = DIRECTION('',(0.,0.,0.));", "axis of no length"},
        {"#52 = DIRECTION('',(0.,0.,0.));", "reference direction of no length"},
        {"#50 = CARTESIAN_POINT('',(1.E400,-7.5,12.));", "infinite location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string number = std::string(c.record).substr(0, 4);
        const size_t at = text.find("\n" + number);
        ASSERT_NE(at, std::string::npos);
        std::string mutated = text;
        mutated.replace(at + 1, text.find('\n', at + 1) - at - 1, c.record);
        std::ofstream(dir / "as1.stp", std::ios::binary) << mutated;
        ProgramRun r = run({"-console", "-i", "as1.stp", "-o", "out.qvx"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.err, "[Warning]:The occurrence #753 (2) of nut is placed by numbers that are not finite or about an "
                         "axis of no length: it is left out.\n");
        int tops = 0;
        const PlacedShapes shapes = readPlacedShapes(dir / "out.qvx", tops);
        EXPECT_EQ(tops, 1);
        EXPECT_EQ(shapes.faces, 53);
        EXPECT_EQ(shapes.solids.size(), 17u);
        if (peer.empty()) continue;
        ASSERT_EQ(peer.size(), 18u);
        const auto left = unmatchedPeerBoxes(shapes.solids, peer);
        ASSERT_EQ(left.size(), 1u);
        // The peer's box of the nut left out: 3 by 15 by 20, where the rod assembly puts nut_2.
        const double nut2[6] = {2, 67.5, 50, 5, 82.5, 70};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(left[0][size_t(k)], nut2[k], 1e-3) << k;
    }
    newModel();
}

namespace {

// A hand-made VDA-FS file: a point, a curve, a circle and a surface.
void writeHandMadeVda(const fs::path& path)
{
    const char* records[] = {"VDAFS = HEADER / 1", "$$ hand-made part", "P1 = POINT / 1, 2, 3",
                             "C1 = CURVE / 1, 0, 1, 2, 0,10, 0,0, 0,0", "K1 = CIRCLE / 0,0,0, 5, 1,0,0, 0,1,0, 0, 360",
                             "S1 = SURF / 1, 1, 0, 1, 0, 1, 2, 2, 0,10,0,0, 0,0,10,0, 0,0,0,0", "E = END"};
    std::ofstream out(path);
    int sequence = 0;
    for (const char* r : records) {
        std::string line = r;
        line.resize(72, ' ');
        char number[16];
        std::snprintf(number, sizeof number, "%8d", ++sequence);
        out << line << number << "\n";
    }
}

// Points, curves and surfaces of a native file read into a new model.
std::map<int32_t, int> countNativeEntities(const fs::path& path)
{
    SpTdbMODEL* model = newModel();
    std::ifstream in(path, std::ios::binary);
    SpTdbREADstream stream(&in);
    std::map<int32_t, int> counts;
    if (!docData.readNativeFile(stream, nullptr)) return counts;
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (const SpTdbTOPent* e = model->entities.items[i]) ++counts[e->type];
    return counts;
}

} // namespace

// The hand-made VDA-FS file through the console is written to the native file.
TEST_F(BatchRoad, VdaFilesConvertOnTheConsole)
{
    writeHandMadeVda(dir / "part.vda");
    ProgramRun r = run({"-console", "-i", "part.vda", "-o", "part.qvx"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[Info]:Reading file ... part.vda"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Entity Processing Summary"), std::string::npos) << r.out;
    const std::map<int32_t, int> counts = countNativeEntities(dir / "part.qvx");
    EXPECT_EQ(counts.at(kTypePoint), 1);
    EXPECT_EQ(counts.at(kTypeCurve), 2);
    EXPECT_EQ(counts.at(kTypeSurface), 1);
    newModel();
}

// Written back as VDA-FS (the circle made polynomial), the file reads with the counts it was written with.
TEST_F(BatchRoad, VdaFilesWrittenOnTheConsoleReadBack)
{
    writeHandMadeVda(dir / "part.vda");
    ProgramRun w = run({"-console", "-i", "part.vda", "-o", "out.vda"});
    ASSERT_EQ(w.exitCode, 0) << w.out;
    EXPECT_NE(w.out.find("Done writing file"), std::string::npos) << w.out;
    ProgramRun r = run({"-console", "-i", "out.vda", "-o", "back.qvx"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::map<int32_t, int> counts = countNativeEntities(dir / "back.qvx");
    EXPECT_EQ(counts.at(kTypePoint), 1);
    EXPECT_EQ(counts.at(kTypeCurve), 2);
    EXPECT_EQ(counts.at(kTypeSurface), 1);
    newModel();
}

namespace {

// Every number of the text, in order.
std::vector<double> numbersIn(const std::string& text)
{
    std::vector<double> out;
    for (size_t i = 0; i < text.size();) {
        char* end = nullptr;
        const double v = std::strtod(text.c_str() + i, &end);
        if (end != text.c_str() + i && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-')) {
            out.push_back(v);
            i = static_cast<size_t>(end - text.c_str());
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace

// A hand-written G-code program: rapid and feed runs, an arc and a drilling cycle come in as
// curves; with -ncTol the output is the curve text of a polyline and a circular arc.
TEST_F(BatchRoad, NcProgramsReadAndExportCurveText)
{
    std::ofstream(dir / "path.nc") << "%\n(hand-written)\nN1 G21 G0 X10 Y0\nN2 G1 X20\nN3 G3 X30 Y0 I25 J0\nN4 G0 Z2\nN5 G81 X40 Y0 Z-3\n";
    ProgramRun r = run({"-console", "-i", "path.nc", "-o", "path.qvx"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[Info]:Parsing done."), std::string::npos) << r.out;
    EXPECT_EQ(countNativeEntities(dir / "path.qvx").at(kTypeCurve), 5) << "rapid, feed, arc, rapid and drill";
    newModel();

    std::ofstream(dir / "arc.nc") << "G21 G1 X10 Y0\nG3 X20 Y0 I15 J0\n";
    ProgramRun t = run({"-console", "-i", "arc.nc", "-ncTol", "0.001", "-o", "arc.txt"});
    ASSERT_EQ(t.exitCode, 0) << t.out;
    std::ifstream in(dir / "arc.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(text.rfind("# Unit= 1.\nPolyline = \n(0.,0.,0.)\n(10.,0.,0.)\nCirArc = \n", 0), 0u) << text;
    // Centre (15, 0, 0), normal along z, radius 5, from (10, 0, 0) to (20, 0, 0).
    const std::vector<double> arc = numbersIn(text.substr(text.find("CirArc")));
    const double expected[] = {15, 0, 0, 0, 0, 1, 5, 10, 0, 0, 20, 0, 0};
    ASSERT_EQ(arc.size(), std::size(expected)) << text;
    for (size_t i = 0; i < arc.size(); ++i) EXPECT_NEAR(std::fabs(arc[i]), expected[i], 1e-6) << i << "\n" << text;
    newModel();

    ProgramRun bad = run({"-console", "-i", "arc.nc", "-ncTol", "0.001", "-o", "missing/arc.txt"});
    EXPECT_EQ(bad.exitCode, 1) << bad.out;
    EXPECT_NE(bad.err.find("Fail to open "), std::string::npos) << bad.err;
    newModel();
}

namespace {

// The row of occt-figures.tsv for a corpus file: solids, faces, volume and area by Open CASCADE.
struct PeerFigures {
    bool found = false;
    int solids = 0, faces = 0, edges = 0;
    double volume = 0, area = 0;
};

PeerFigures corpusFigures(const std::string& name)
{
    const qvxtest::CorpusPeerFigures row = qvxtest::corpusPeerFigures(name);
    PeerFigures f;
    f.found = row.found;
    f.solids = row.solids;
    f.faces = row.faces;
    f.edges = row.edges;
    f.volume = row.volume;
    f.area = row.area;
    return f;
}

std::string occtOutput(const fs::path& folder, const std::string& script) { return qvxtest::drawOutput(folder, script); }

double figureAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + text.find(':', at) + 1, nullptr);
}

} // namespace

// Every face-bearing IGES sample through the console into the native file: Open CASCADE's face
// count, and the B-rep solids as one closed body with its faces and edges.
TEST_F(BatchRoad, IgesSamplesConvertOnTheConsoleWithThePeersFaces)
{
    int checked = 0;
    for (const std::string& name : qvxtest::faceBearingIgesSamples()) {
        const fs::path corpus = qvxtest::corpusFile(std::string("iges/") + name);
        const PeerFigures peer = corpusFigures(name);
        if (corpus.empty() || !peer.found) continue;
        fs::copy_file(corpus, dir / name, fs::copy_options::overwrite_existing);
        ProgramRun r = run({"-console", "-i", name, "-o", "out.qvx"});
        ASSERT_EQ(r.exitCode, 0) << name << r.out;
        int tops = 0;
        const PlacedShapes bodies = readPlacedShapes(dir / "out.qvx", tops);
        EXPECT_EQ(bodies.faces, peer.faces + facesSplitOnImport(name)) << name;
        EXPECT_EQ(static_cast<int>(bodies.solids.size()), peer.solids) << name;
        if (peer.solids == 1) {
            EXPECT_EQ(bodies.solidEdges, peer.edges) << name;
        }
        fs::remove(dir / "out.qvx");
        ++checked;
    }
    newModel();
    if (checked == 0) GTEST_SKIP() << "corpus files absent";
}

// Corpus files read and written back as STEP keep, in Open CASCADE's eyes, their faces, solids,
// volume and area; also from the native file of one of them.
TEST_F(BatchRoad, StepFilesWrittenBackFromTheConsole)
{
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "occt-draw absent";
    for (const char* name : {"bug31000_InSensitive.stp", "screw.step", "bug24283_spheres.stp", "trj12_is1-oc-214.stp"}) {
        SCOPED_TRACE(name);
        const fs::path corpus = qvxtest::corpusFile(std::string("step/") + name);
        const PeerFigures expected = corpusFigures(name);
        if (corpus.empty() || !expected.found) GTEST_SKIP() << "corpus file absent";
        fs::copy_file(corpus, dir / name, fs::copy_options::overwrite_existing);
        ProgramRun r = run({"-console", "-i", name, "-o", "out.stp"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::string peer = occtOutput(
            dir, "testreadstep {" + (dir / "out.stp").string() + "} s\nputs [nbshapes s]\nputs \"VOLUME [vprops s]\"\n"
                 "puts \"AREA [sprops s]\"");
        EXPECT_EQ(figureAfter(peer, " FACE      :"), expected.faces + facesSplitOnImport(name)) << peer;
        EXPECT_EQ(figureAfter(peer, " SOLID     :"), expected.solids) << peer;
        const double volume = figureAfter(peer.substr(peer.find("VOLUME")), "Mass :");
        const double area = figureAfter(peer.substr(peer.find("AREA")), "Mass :");
        EXPECT_NEAR(volume, expected.volume, 1e-3 * std::fabs(expected.volume)) << peer;
        EXPECT_NEAR(area, expected.area, 1e-3 * expected.area) << peer;
    }
    // The colours our reader keeps reach the peer: each one of the original's.
    const auto colours = [&](const fs::path& file) {
        const std::string text = occtOutput(dir, "ReadStep D {" + file.string() + "}\nputs \"COLOURS [XGetAllColors D]\"");
        const size_t at = text.find("COLOURS");
        std::set<std::string> names;
        if (at == std::string::npos) return names;
        std::istringstream words(text.substr(at + 7, text.find('\n', at) - at - 7));
        for (std::string word; words >> word;) names.insert(word);
        return names;
    };
    for (const char* name : {"bug24283_spheres.stp", "trj2_io1-ec-214.stp"}) {
        SCOPED_TRACE(name);
        const fs::path corpus = qvxtest::corpusFile(std::string("step/") + name);
        if (corpus.empty()) continue;
        fs::copy_file(corpus, dir / name, fs::copy_options::overwrite_existing);
        run({"-console", "-i", name, "-o", "coloured.stp"});
        const std::set<std::string> original = colours(dir / name), written = colours(dir / "coloured.stp");
        EXPECT_FALSE(written.empty());
        for (const std::string& c : written) EXPECT_TRUE(original.count(c)) << c;
    }
    // bug24283 styles its one face yellow, its solid cyan and its representation light blue: the
    // face and the solid keep theirs, the representation's colours nothing.
    if (fs::exists(dir / "bug24283_spheres.stp")) {
        run({"-console", "-i", "bug24283_spheres.stp", "-o", "coloured.stp"});
        EXPECT_EQ(colours(dir / "coloured.stp"), (std::set<std::string>{"YELLOW", "CYAN"}));
    }

    ProgramRun toNative = run({"-console", "-i", "screw.step", "-o", "screw.qvx"});
    ASSERT_EQ(toNative.exitCode, 0) << toNative.out;
    ProgramRun fromNative = run({"-console", "-i", "screw.qvx", "-o", "screw.stp"});
    ASSERT_EQ(fromNative.exitCode, 0) << fromNative.out;
    EXPECT_NE(fromNative.out.find("Done writing file"), std::string::npos) << fromNative.out;
    const std::string peer =
        occtOutput(dir, "testreadstep {" + (dir / "screw.stp").string() + "} s\nputs \"VOLUME [vprops s]\"");
    EXPECT_NEAR(figureAfter(peer, "Mass :"), corpusFigures("screw.step").volume, 3.8) << peer;
    newModel();
}

// A surface model whose closed B-spline rims the file calls open (one vertex each) keeps its
// faces and area written back: cut to points, a plane annulus came back a disc, a cone band a cone.
TEST_F(BatchRoad, StepSurfaceModelWithClosedSplineRimsWrittenBack)
{
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "occt-draw absent";
    const fs::path corpus = qvxtest::corpusFile("step/ec_turbine-A.stp");
    const PeerFigures expected = corpusFigures("ec_turbine-A.stp");
    if (corpus.empty() || !expected.found) GTEST_SKIP() << "corpus file absent";
    fs::copy_file(corpus, dir / "turbine.stp", fs::copy_options::overwrite_existing);
    ProgramRun r = run({"-console", "-i", "turbine.stp", "-o", "out.stp"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string peer = occtOutput(
        dir, "testreadstep {" + (dir / "out.stp").string() + "} s\nputs [nbshapes s]\nputs \"AREA [sprops s]\"");
    EXPECT_EQ(figureAfter(peer, " FACE      :"), expected.faces) << peer;
    EXPECT_NEAR(figureAfter(peer.substr(peer.find("AREA")), "Mass :"), expected.area, 1e-3 * expected.area) << peer;
}

// Assemblies written back keep their placed solids where Open CASCADE puts the original's.
TEST_F(BatchRoad, StepAssembliesWrittenBackKeepTheirPlacements)
{
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "occt-draw absent";
    const fs::path corpus = qvxtest::corpusFile("step/trj6_as1-ec-214.stp");
    if (corpus.empty()) GTEST_SKIP() << "corpus file absent";
    fs::copy_file(corpus, dir / "as1.stp");
    ProgramRun r = run({"-console", "-i", "as1.stp", "-o", "out.stp"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const auto original = occtSolidBoxes(dir / "as1.stp", dir);
    const auto written = occtSolidBoxes(dir / "out.stp", dir);
    ASSERT_EQ(written.size(), original.size());
    double size = 0;
    for (const auto& b : original) size = std::max({size, b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    std::vector<bool> used(original.size(), false);
    for (const auto& box : written) {
        bool found = false;
        for (size_t k = 0; k < original.size() && !found; ++k) {
            if (used[k]) continue;
            bool near = true;
            for (int j = 0; j < 6; ++j) near = near && std::fabs(box[j] - original[k][j]) < 1e-3 * size;
            if (near) found = used[k] = true;
        }
        EXPECT_TRUE(found) << box[0] << " " << box[1] << " " << box[2] << " / " << box[3] << " " << box[4] << " " << box[5];
    }
    // A part used twice is one product.
    const std::string text = readText(dir / "out.stp");
    std::set<std::string> products;
    for (size_t at = text.find("=PRODUCT('"); at != std::string::npos; at = text.find("=PRODUCT('", at + 1))
        products.insert(text.substr(at, text.find(',', at) - at));
    size_t count = 0;
    for (size_t at = text.find("=PRODUCT('"); at != std::string::npos; at = text.find("=PRODUCT('", at + 1)) ++count;
    EXPECT_EQ(products.size(), count);
    newModel();
}

TEST_F(BatchRoad, FailedStepWriteKeepsTheEarlierFile)
{
    std::vector<std::array<double, 3>> many;
    for (int i = 0; i < 3000; ++i) many.push_back({double(i), 0.5 * i, -1.0 * i});
    writePoints(dir / "many.qvx", many);
    newModel();
    {
        std::ofstream(dir / "out.stp") << "earlier";
    }
    // The limit passes to the program: its writes past 16 KiB are refused.
    ProgramRun r =
        qvxtest::underFileSizeLimit(16384, [&] { return run({"-console", "-i", "many.qvx", "-o", "out.stp"}); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Fail to write file\n"), std::string::npos) << r.err;
    EXPECT_EQ(readText(dir / "out.stp"), "earlier");

    ProgramRun ok = run({"-console", "-i", "many.qvx", "-o", "points.stp"});
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    const std::string text = readText(dir / "points.stp");
    int points = 0;
    for (size_t at = text.find("=CARTESIAN_POINT("); at != std::string::npos; at = text.find("=CARTESIAN_POINT(", at + 1))
        ++points;
    // The points and the placement of their representation.
    EXPECT_EQ(points, 3000 + 1);
}

namespace {

// Annotation counts of a native file: per model type of the top level, and drawing members.
std::map<int32_t, int> annotationCounts(const fs::path& file, std::vector<std::u16string>& texts)
{
    SpTdbMODEL* model = newModel();
    std::ifstream in(file, std::ios::binary);
    SpTdbREADstream stream(&in);
    std::map<int32_t, int> counts;
    if (!docData.readNativeFile(stream, nullptr)) return counts;
    auto addTexts = [&](const SpTdbTOPent* e) {
        const SpTbasicARRAY<SpTtextSTRING>* lines = nullptr;
        if (auto* label = dynamic_cast<const SpTdbLABELandSYMBOL*>(e)) lines = &label->texts;
        if (auto* dim = dynamic_cast<const SpTdbDIMENSION*>(e)) lines = &dim->texts;
        for (int32_t i = 0; lines && i < lines->count; ++i) texts.emplace_back((*lines)[i].text.view());
    };
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (const SpTdbTOPent* e = model->entities.items[i]) {
            ++counts[e->type];
            addTexts(e);
        }
    for (SpTpLiter<SpTdbTOPent> it(model->getDrawings()); it.advance();) {
        auto* drawing = static_cast<SpTdbDRAWING*>(it.item());
        ++counts[kTypeDrawing];
        for (int32_t i = 0; i < drawing->members.count; ++i) {
            ++counts[100 + drawing->members[i]->type];
            addTexts(drawing->members[i]);
        }
    }
    std::sort(texts.begin(), texts.end());
    newModel();
    return counts;
}

} // namespace

// A drawing of every annotation entity opens as model annotation, is written as IGES and reads
// back the same; Open CASCADE reads the written file.
TEST_F(BatchRoad, IgesAnnotationReadAndWrittenOnTheConsole)
{
    std::ofstream(dir / "drawing.igs", std::ios::binary) << qvxtest::annotationDrawingFile().text();
    ProgramRun read = run({"-console", "-i", "drawing.igs", "-o", "drawing.qvx"});
    ASSERT_EQ(read.exitCode, 0) << read.out;
    std::vector<std::u16string> texts;
    const std::map<int32_t, int> counts = annotationCounts(dir / "drawing.qvx", texts);
    const std::map<int32_t, int> want{{kTypeNoteSym, 3}, {kTypeDimension, 6}, {kTypeWitCtrLn, 2}, {kTypeLnLeader, 1},
                                      {kTypeSection, 1}, {kTypeCompCrv, 1}, {kTypeDrawing, 1}, {100 + kTypeNoteSym, 2}};
    EXPECT_EQ(counts, want) << read.out;
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"10.5", u"45", u"7", u"D8", u"DRAWN", u"FLAG", u"HELLO", u"P", u"R5",
                                                  u"SYM", u"WORLD", u"\u3042\uFF11"}));
    ProgramRun write = run({"-console", "-i", "drawing.qvx", "-o", "copy.igs"});
    ASSERT_EQ(write.exitCode, 0) << write.out;
    ProgramRun again = run({"-console", "-i", "copy.igs", "-o", "copy.qvx"});
    ASSERT_EQ(again.exitCode, 0) << again.out;
    std::vector<std::u16string> textsBack;
    EXPECT_EQ(annotationCounts(dir / "copy.qvx", textsBack), want) << again.out;
    EXPECT_EQ(textsBack, texts);
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    const qvxtest::OcctFIGURES figures = qvxtest::readWithOcct(dir / "copy.igs");
    EXPECT_GE(figures.edges, 0) << "Open CASCADE failed to read the file";
    EXPECT_FALSE(figures.unknownEntities);
}

TEST_F(BatchRoad, VrmlFilesConvertOnTheConsole)
{
    const fs::path corpus = fs::path(QVX_CORPUS_DIR) / "vrml" / "face.vrml";
    if (!fs::exists(corpus)) GTEST_SKIP() << "corpus file face.vrml is absent";
    fs::copy_file(corpus, dir / "face.vrml", fs::copy_options::overwrite_existing);
    ProgramRun r = run({"-console", "-i", "face.vrml", "-o", "face.qvx"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[Info]:Reading file ... face.vrml"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Info]:Parsing done."), std::string::npos) << r.out;
    SpTdbMODEL* model = newModel();
    std::ifstream in(dir / "face.qvx", std::ios::binary);
    SpTdbREADstream stream(&in);
    ASSERT_TRUE(docData.readNativeFile(stream, nullptr));
    int polygons = 0, curves = 0;
    std::function<void(SpTdbTOPent*)> count = [&](SpTdbTOPent* e) {
        polygons += e->type == kTypePolygon;
        curves += e->type == kTypeCurve;
        if (SpTrefLIST<SpTdbTOPent>* members = e->definitionMembers())
            for (auto* n = members->head; n; n = n->next == members->head ? nullptr : n->next) count(n->value);
    };
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (SpTdbTOPent* e = model->entities.items[i]) count(e);
    EXPECT_EQ(polygons, 1);
    EXPECT_EQ(curves, 6);
    newModel();

    std::ofstream(dir / "bad.wrl") << "#VRML V2.0 utf8\nShape { geometry Box { } } stray\n";
    ProgramRun bad = run({"-console", "-i", "bad.wrl", "-o", "bad.qvx"});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.err.find("[Error]:File format error"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "bad.qvx"));
}

// Files naming themselves fail the run and write nothing; assemblies deeper than the native file
// holds are cut to its depth, so the file written reads back.
TEST_F(BatchRoad, NamedFilesAndDeepAssembliesOnTheConsole)
{
    std::ofstream(dir / "self.stp") << "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n"
                                       "#1=CARTESIAN_POINT('',(1.,2.,3.));\n#2=GEOMETRIC_CURVE_SET('',(#1));\n"
                                       "#3=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
                                       "#4=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
                                       "#5=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#3,#4))"
                                       "REPRESENTATION_CONTEXT('',''));\n#6=SHAPE_REPRESENTATION('',(#2),#5);\n"
                                       "#7=DOCUMENT_TYPE('');\n#8=DOCUMENT_FILE('./self.stp','',$,#7,'','');\n"
                                       "#9=IDENTIFICATION_ROLE('',$);\n#10=EXTERNAL_SOURCE(IDENTIFIER('.//self.stp'));\n"
                                       "#11=APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT('./self.stp',#9,#10,(#8));\n"
                                       "#12=PROPERTY_DEFINITION('','',#8);\n#13=PROPERTY_DEFINITION_REPRESENTATION(#12,#6);\n"
                                       "ENDSEC;\nEND-ISO-10303-21;\n";
    qvxtest::IgesFile self;
    self.entity(416, "416,8Hself.igs;", qvxtest::IgesDe{.form = 1});
    self.entity(116, "116,1.,2.,3.;");
    std::ofstream(dir / "self.igs", std::ios::binary) << self.text();
    for (const char* input : {"self.stp", "self.igs"}) {
        ProgramRun r = run({"-console", "-i", input, "-o", "self.qvx"});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.err.find("is being read already or nests too deep"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "self.qvx")) << input;
    }

    std::ofstream(dir / "deep.igs", std::ios::binary) << qvxtest::subfigureChain(1001, false, true);
    ProgramRun deep = run({"-console", "-i", "deep.igs", "-o", "deep.qvx"});
    EXPECT_EQ(deep.exitCode, 0) << deep.out;
    EXPECT_NE(deep.err.find("lies more than 1000 levels deep; it is left out"), std::string::npos) << deep.err;
    ProgramRun back = run({"-console", "-i", "deep.qvx", "-o", "back.qvx"});
    EXPECT_EQ(back.exitCode, 0) << back.out;
    EXPECT_TRUE(fs::exists(dir / "back.qvx"));
}
