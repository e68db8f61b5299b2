// Translation through a child copy of the program, exec'd or forked by the child helper: the screw
// read by a real child and sent back through the pipe, then written by another child and read by
// Open CASCADE; children that end early, fail, are killed or crash, and the copying of a child's log.
#include "app/driver/ChildTranslation.h"
#include "app/driver/FileDispatch.h"
#include "app/startup/RegistrySettings.h"
#include "app/startup/SettingsFile.h"
#include "foundation/SpTstr.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "platform/os/ChildHelper.h"
#include "platform/os/PlatformOs.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<unsigned> percents;
void notePercent(unsigned p)
{
    percents.push_back(p);
}

// With the parameter set, the children of the real program are forked by the child helper.
class ChildTranslation : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qvx-child-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The children read their settings from here, not from the user's.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        savedConfig = old ? old : "";
        hadConfig = old != nullptr;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        connectNativeModelFile();
        childTranslationProgram = QVX_QUARVEX_EXE;
        percents.clear();
        newModel();
        if (GetParam()) {
            ASSERT_TRUE(startChildTranslationHelperProgram());
        }
    }
    void TearDown() override
    {
        qvxos::stopChildHelper();
        childTranslationProgram.clear();
        if (hadConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        nativeModelIo = SpTnativeMODELio();
        newModel();
        fs::remove_all(dir);
    }
    // A stand-in child: a bash script whose last argument is the pipe and whose second the log.
    void fakeChild(const std::string& body)
    {
        const fs::path script = dir / "child.sh";
        std::ofstream(script) << "#!/bin/bash\nlog=\"$2\"\nfd=\"${@: -1}\"\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
        childTranslationProgram = script.string();
    }
    SpTwstr path(const std::string& name) const { return SpTwstr::fromUtf8((dir / name).string()); }

    fs::path dir;
    std::string savedConfig;
    bool hadConfig = false;
};

std::vector<SpTdbBODY*> bodiesOf(SpTdbMODEL* model)
{
    std::vector<SpTdbBODY*> bodies;
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (SpTdbTOPent* e = model->entities.items[i]; e && e->type == kTypeBody) bodies.push_back(static_cast<SpTdbBODY*>(e));
    return bodies;
}

TEST_P(ChildTranslation, TheScrewGoesThroughAReadingAndAWritingChild)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    qvxtest::LogToString log;
    ASSERT_TRUE(readViaChildProcess(docData.currentModel, SpTwstr::fromUtf8(screw.string()).text(), notePercent))
        << log.str();
    // The child splits the face whose loop crosses its seam: 12 faces where the file has 10.
    const std::vector<SpTdbBODY*> bodies = bodiesOf(docData.currentModel);
    ASSERT_EQ(bodies.size(), 1u) << log.str();
    EXPECT_EQ(bodies[0]->countFaces(), 12);
    EXPECT_NE(log.str().find("Total of 1 objects in " + screw.string()), std::string::npos) << "the child's log is ours\n" << log.str();
    EXPECT_EQ(log.str().find("\n-log"), std::string::npos) << "not the child's command line";
    for (size_t i = 0; i < percents.size(); ++i) {
        EXPECT_LT(percents[i], 100u);
        if (i > 0) EXPECT_GE(percents[i], percents[i - 1]);
    }

    ASSERT_TRUE(writeViaChildProcess(docData.currentModel, path("out.step").text(), true)) << log.str();
    EXPECT_NE(log.str().find("Done writing file"), std::string::npos) << log.str();
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const qvxtest::CorpusPeerFigures peer = qvxtest::corpusPeerFigures("screw.step");
    ASSERT_TRUE(peer.found);
    const std::string text =
        qvxtest::drawOutput(dir, qvxtest::drawRead(dir / "out.step", "r") + qvxtest::drawSolidsAndMassLines("r"));
    const std::vector<double> solids = qvxtest::keyedNumbers(text, "SOLIDS");
    const std::vector<double> mass = qvxtest::keyedNumbers(text, "MASS");
    ASSERT_EQ(solids.size(), 1u) << text;
    EXPECT_EQ(solids[0], 1) << text;
    ASSERT_EQ(mass.size(), 2u) << text;
    EXPECT_NEAR(mass[0], peer.volume, 0.01 * peer.volume) << text;
}

// Children that do not finish their part: every road answers false, logs why, and never waits
// for ever.
TEST_P(ChildTranslation, ChildrenThatEndEarlyOrFailFailTheRoad)
{
    SpTdbMODEL* model = docData.currentModel;
    // More than a pipe holds, so that a child that reads nothing makes the sending fail.
    for (int i = 0; i < 20000; ++i) new SpTdbTOPpt(i, 0, 0, model, nullptr);
    struct Case {
        const char* what;
        const char* script;  // empty: the real program
        bool read;
        const char* output;
        const char* logged;
    };
    const Case cases[] = {
        {"killed after its first progress", "printf ' 42\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0' >&\"$fd\"\nkill -9 $$", true,
         "", "Process terminated abnormally."},
        {"ending without a model", "exit 0", true, "", "Process terminated abnormally."},
        {"announcing more than it sends", "printf '           9999\\0' >&\"$fd\"\nprintf 'abc' >&\"$fd\"\nexit 0", true, "",
         "Fail in final read pipe"},
        {"reading nothing", "exit 0", false, "out.step", ""},
        {"reading all and failing", "cat <&\"$fd\" >/dev/null\necho 'Fail to write file' >> \"$log\"\nexit 3", false,
         "out.step", "Fail to write file"},
        {"killed while reading", "head -c 100 <&\"$fd\" >/dev/null\nkill -9 $$", false, "out.step", ""},
        {"writing where no folder is", "", false, "missing/out.step", "Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        childTranslationProgram = QVX_QUARVEX_EXE;
        if (*c.script) fakeChild(c.script);
        percents.clear();
        qvxtest::LogToString log;
        const bool ok = c.read ? readViaChildProcess(model, path("in.step").text(), notePercent)
                               : writeViaChildProcess(model, path(c.output).text(), true);
        EXPECT_FALSE(ok) << log.str();
        EXPECT_NE(log.str().find(c.logged), std::string::npos) << log.str();
        if (std::string(c.what) == "killed after its first progress") EXPECT_EQ(percents, std::vector<unsigned>{42});
    }
    EXPECT_FALSE(fs::exists(dir / "out.step"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The child's log comes over line by line: not its command line, not "Done writing file" on the
// read road, and a line longer than 1,022 characters is cut there and ends the copy.
TEST_P(ChildTranslation, TheChildsLogIsCopiedByItsRules)
{
    fakeChild("printf -- '-log a b\\nkept\\r\\nDone writing file x\\n%s\\nlater\\n' \"$(head -c 1500 /dev/zero | tr '\\0' y)\" "
              "> \"$log\"\nexit 1");
    qvxtest::LogToString log;
    EXPECT_FALSE(readViaChildProcess(docData.currentModel, path("in.step").text(), nullptr));
    const std::string text = log.str();
    EXPECT_NE(text.find("kept\n" + std::string(1022, 'y') + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(1023, 'y')), std::string::npos);
    for (const char* absent : {"-log a b", "Done writing file", "later"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

// The translating child's process id: the helper's child that is not its spare (a fork keeps
// the helper's command line), or the child of ours started with "-meter".
int translatingChild()
{
    auto children = [](int parent) {
        std::ifstream listed("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        return std::vector<int>(std::istream_iterator<int>(listed), {});
    };
    if (const int helper = qvxos::childHelperProcess(); helper > 0) {
        for (const int pid : children(helper)) {
            std::string name;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
            if (name != "qvx-spare") return pid;
        }
        return -1;
    }
    for (const int pid : children(::getpid())) {
        std::ifstream line("/proc/" + std::to_string(pid) + "/cmdline");
        const std::string words((std::istreambuf_iterator<char>(line)), {});
        if (words.find(std::string("-meter") + '\0') != std::string::npos) return pid;
    }
    return -1;
}

// A crash in a child's translation fails that file with its message; the next file goes through
// (the helper, when there is one, serves on), and no ended child is left unwaited for.
TEST_P(ChildTranslation, AChildThatCrashesFailsItsFileAndTheNextGoesThrough)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    const SpTwstr input = SpTwstr::fromUtf8(screw.string());
    const int helper = qvxos::childHelperProcess();
    bool crashed = false;
    {
        // The child crashes as soon as it is seen, while the parent waits for its model.
        std::thread crash([&crashed] {
            for (int tries = 0; tries < 20000 && !crashed; ++tries) {
                const int pid = translatingChild();
                crashed = pid > 0 && ::kill(pid, SIGSEGV) == 0;
                if (!crashed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        qvxtest::LogToString log;
        EXPECT_FALSE(readViaChildProcess(docData.currentModel, input.text(), nullptr)) << log.str();
        crash.join();
        EXPECT_NE(log.str().find("Process terminated abnormally."), std::string::npos) << log.str();
    }
    EXPECT_TRUE(crashed);
    EXPECT_EQ(qvxos::childHelperProcess(), helper);
    qvxtest::LogToString log;
    ASSERT_TRUE(readViaChildProcess(docData.currentModel, input.text(), nullptr)) << log.str();
    const std::vector<SpTdbBODY*> bodies = bodiesOf(docData.currentModel);
    ASSERT_EQ(bodies.size(), 1u) << log.str();
    EXPECT_EQ(bodies[0]->countFaces(), 12);
    int status = 0;
    EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0) << "an ended child was not waited for";
}

// This process's standard output goes into a file while it lives (children started meanwhile
// write there too).
class StdoutToFile {
public:
    explicit StdoutToFile(const fs::path& path)
    {
        std::fflush(stdout);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
    }
    ~StdoutToFile()
    {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }

private:
    int saved = ::dup(STDOUT_FILENO);
};

// Settings changed after the helper (and the child it forks ahead) started are those a child
// runs with: the decimals of the reals a child prints follow the settings file as it is at each
// request (the absolute mesh accuracy a "-tessAccRelative" run prints, with 2 and then 7 decimals).
TEST_P(ChildTranslation, AChildRunsWithTheSettingsOfItsRequest)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    const fs::path settings = settingsFilePath();
    ASSERT_EQ(settings.string().rfind(dir.string(), 0), 0u) << "the settings are this test's";
    fs::create_directories(settings.parent_path());
    const fs::path console = dir / "console.txt";
    {
        StdoutToFile redirected(console);
        if (GetParam()) {
            // Started again with the file as its output, which its children share.
            qvxos::stopChildHelper();
            ASSERT_TRUE(startChildTranslationHelperProgram());
        }
        for (const int digits : {2, 7}) {
            {
                SpTsettingsFILE file(settings.string());
                file.setInt(kSettingsSection, "NDigitsOutput", digits);
                ASSERT_TRUE(file.save());
            }
            const std::vector<std::string> argv = {QVX_QUARVEX_EXE, "-console", "-tessAccRelative", "0.001",
                                                   "-i", screw.string(), "-o", (dir / "out.stl").string()};
            const int pid = GetParam() ? qvxos::forkThroughHelper(argv, {}, -1) : qvxos::spawnProcess(argv[0], argv, {}, {});
            ASSERT_GT(pid, 0);
            ASSERT_EQ(qvxos::waitForProcess(pid), 0);
        }
    }
    std::ifstream in(console);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string label = "Absolute tessAcc = ";
    size_t at = 0;
    for (const int digits : {2, 7}) {
        SCOPED_TRACE(digits);
        at = text.find(label, at);
        ASSERT_NE(at, std::string::npos) << text;
        at += label.size();
        const std::string value = text.substr(at, text.find_first_of("\r\n", at) - at);
        ASSERT_NE(value.find('.'), std::string::npos) << value;
        EXPECT_EQ(value.size() - value.find('.') - 1, size_t(digits)) << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, ChildTranslation, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& road) { return road.param ? "Forked" : "Execd"; });

} // namespace
