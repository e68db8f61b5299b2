// The child-process roads: a copy of this program started through posix_spawn with an argument
// array, the pipe's descriptor named by "-meter" and by the environment, its log copied into ours.
#include "app/driver/ChildTranslation.h"

#include "acis/SpTacisLIST.h"
#include "app/driver/FileDispatch.h"
#include "app/startup/BatchRunner.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "app/startup/CQuarvexApp.h"
#include "app/startup/RegistrySettings.h"
#include "app/startup/SettingsFile.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/SpTworkPOOL.h"
#include "platform/os/ChildHelper.h"
#include "platform/os/CpuInfo.h"
#include "platform/os/HeapReserve.h"
#include "platform/os/Pipe.h"
#include "platform/os/PlatformOs.h"
#include "platform/os/WorkerThreads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

std::string childTranslationProgram;

namespace {

// The child's log is copied a line at a time, each line at most this long; a longer line is cut
// there and ends the copy.
constexpr std::streamsize kLogLineLimit = 1022;
// Temporary names take at most this much of the file's base name.
constexpr size_t kBaseNameLimit = 40;
// Heap each pool thread of a child copy takes in place while the copy waits. A mebibyte measured
// slower: the next spare fills its heaps beside the working child.
constexpr size_t kPoolThreadHeapFill = 256 << 10;

void logLine(const char* text, bool error)
{
    if (error) msgLog.appendErrorTag();
    msgLog.appendNarrowText(text);
    msgLog.endLine();
}

// The temporary files of one child run, named from the translated file's base name: the base
// reserved exclusively, the log made exclusively beside it, the model name only passed on (the
// model itself goes through the pipe). All are removed when the run ends.
class SpTchildFILES {
public:
    SpTchildFILES() = default;
    SpTchildFILES(const SpTchildFILES&) = delete;
    SpTchildFILES& operator=(const SpTchildFILES&) = delete;
    ~SpTchildFILES()
    {
        for (const std::string* p : {&log, &model, &base})
            if (!p->empty()) std::remove(p->c_str());
    }
    bool make(const char16_t* path)
    {
        const char16_t *folder = nullptr, *name = nullptr, *extension = nullptr;
        splitPath(path, folder, name, extension);
        std::u16string label(name ? name : u"");
        if (label.size() > kBaseNameLimit) label.resize(kBaseNameLimit);
        SpTwstr made;
        if (!makeTempFilePath(made, label.c_str())) return false;
        base = filePathBytes(made.text());
        if (!qvxos::createNewFile(base + ".log")) return false;
        log = base + ".log";
        model = base + ".qvx";
        return true;
    }
    std::string base, model, log;
};

// Both ends of a pipe, closed when the run ends whatever way it ends.
class SpTpipeENDS {
public:
    SpTpipeENDS() = default;
    SpTpipeENDS(const SpTpipeENDS&) = delete;
    SpTpipeENDS& operator=(const SpTpipeENDS&) = delete;
    ~SpTpipeENDS()
    {
        closePipeEnd(ends[0]);
        closePipeEnd(ends[1]);
    }
    int ends[2] = {invalidPipeHandle, invalidPipeHandle};
};

std::string programPath()
{
    return childTranslationProgram.empty() ? qvxos::executablePath() : childTranslationProgram;
}

// The ACIS write choices of this run, which a writing child takes from its command line.
std::vector<std::string> acisWriteArguments()
{
    const TranslatorOptions& t = translatorOptions;
    std::vector<std::string> words = {"-acis_write_version",
                                      std::to_string(t.acisMajorVersion) + "." + std::to_string(t.acisMinorVersion)};
    if (t.acisAssemblyFormat) words.push_back("-write_acis_assembly");
    if (t.saaStructureOnly) words.push_back("-write_acis_saaonly");
    if (t.layeredFiles) words.push_back("-write_layeredfiles");
    if (t.writeAsSplines) words.push_back("-write_as_splines");
    if (t.writeDrawingsToSat) words.push_back("-write_acis_drawing");
    if (t.acisExactIntersectionCurves) words.push_back("-write_acis_exactintcur");
    return words;
}

// The ACIS read choices of this run (from the command line or the options dialog), which a
// reading child takes from its command line.
std::vector<std::string> acisReadArguments()
{
    const TranslatorOptions& t = translatorOptions;
    std::vector<std::string> words;
    if (t.trimCurvePreference == 1) words.push_back("-use_msc");
    if (t.trimCurvePreference == 2) words.push_back("-use_psc");
    if (t.approximateAcisOffsets) words.push_back("-read_acis_noofset");
    if (!t.keepBlanked) words.push_back("-not_keep_blank");
    if (t.logAcis) words.push_back("-logacis");
    return words;
}

// The run's same-point tolerance and accuracy (from the command line or the options dialog), which
// a child takes from its command line: the settings file it reads may hold others. Seventeen digits
// give the child the very same doubles.
std::vector<std::string> toleranceArguments()
{
    char same[32], accuracy[32];
    std::snprintf(same, sizeof same, "%.17g", toleranceSettings.samePointTolerance);
    std::snprintf(accuracy, sizeof accuracy, "%.17g", toleranceSettings.currentAccuracy());
    return {"-samepttol", same, "-comptol", accuracy};
}

// A batch run of the program with its log in the temporary log file: the pipe end childEnd is
// the child's, named by "-meter" and by the environment; parentEnd is closed in the child.
int startChild(const SpTchildFILES& files, const std::string& input, const std::string& output, int childEnd,
               int parentEnd, bool writing)
{
    const std::string program = programPath();
    std::vector<std::string> argv = {program, "-log", files.log};
    const SpTwstr& folder = programFolder();
    if (!folder.isEmpty()) argv.insert(argv.end(), {"-path", filePathBytes(folder.text())});
    for (std::string& word : writing ? acisWriteArguments() : acisReadArguments()) argv.push_back(std::move(word));
    for (std::string& word : toleranceArguments()) argv.push_back(std::move(word));
    const std::string fd = std::to_string(childEnd);
    argv.insert(argv.end(), {"-i", input, "-o", output, "-meter", fd});
    const std::vector<std::string> environment = {std::string(childPipeVariable) + "=" + fd};
    // A copy forked by the helper when it is a copy of this program; exec'd otherwise.
    if (qvxos::childHelperProgram() == program)
        if (const int pid = qvxos::forkThroughHelper(argv, environment, childEnd); pid > 0) return pid;
    return qvxos::spawnProcess(program, argv, environment, {parentEnd});
}

// What a forked child copy runs before its request: the start-up no command line changes, the
// start of the ACIS kernel every child copy uses (its entity pool's first mebibyte mapped and
// filled: a few tenths of a ms the child's first read or write would otherwise spend), and the
// task pool's threads with their heaps, as a running program has them.
void prepareChildCopy()
{
    theApp.connectServices();
    // The user database's first look-up loads its configuration (0.1 ms); the child's own look-up
    // for its defaults, made per request, then only reads the entry.
    qvxos::currentUserName();
    startAcisKernel();
    // A fresh process's pool starts its threads in the middle of its first pass, each new thread
    // maps a heap of its own, and every block above 128 KiB is mapped, faulted in and unmapped
    // again: in the screw's import about 4 ms of system time over the threads (840 page faults,
    // against 130 in a running program). Here the threads are made, their heaps faulted in.
    qvxos::keepFreedHeapMemory();
    prestartWorkerThreads(SpTworkPOOL::threadLimitForCores(countProcessorCores()),
                          [] { qvxos::fillThreadHeap(kPoolThreadHeapFill); });
}

// What a forked child copy runs, prepared: the program from its command line on.
int runChildCopy(const std::vector<std::string>& argv)
{
    acisInProcessRoad = true;
    std::vector<std::u16string> arguments;
    for (size_t i = 1; i < argv.size(); ++i) arguments.push_back(filePathFromBytes(argv[i]));
    theApp.startFromArguments(arguments);
    return theApp.exitCode;
}

bool startsWith(const char* line, const char* prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

void copyChildLog(const std::string& path, bool skipDoneWriting)
{
    std::ifstream in(path, std::ios::binary);
    char line[kLogLineLimit + 1];
    while (in) {
        in.getline(line, sizeof line);
        const std::streamsize got = in.gcount();
        const bool cut = in.fail() && !in.eof() && got == kLogLineLimit;
        if (in.fail() && !cut) break;
        size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
        const bool skipped = startsWith(line, "-log") || (skipDoneWriting && startsWith(line, "Done writing file"));
        if (!skipped) {
            msgLog.appendText(SpTwstr::fromUtf8(std::string(line, n)));
            msgLog.endLine();
        }
        if (cut) break;
    }
}

} // namespace

void startChildTranslationHelper(const SpTsettingsFILE& settings)
{
    if (qvxos::serveAsChildHelperWhenAsked(runChildCopy, prepareChildCopy)) return;
    // A child copy translates in its own process: another child of its own would never end.
    if (std::getenv(childPipeVariable)) {
        acisInProcessRoad = true;
        return;
    }
    acisInProcessRoad = acisRoadSetting(settings);
    if (!acisInProcessRoad) qvxos::startChildHelper(runChildCopy, prepareChildCopy);
}

bool acisRoadSetting(const SpTsettingsFILE& settings)
{
    return settings.getInt(kSettingsSection, kAcisInProcessKey, 1) != 0;
}

bool startChildTranslationHelperProgram()
{
    return qvxos::startChildHelperProgram(programPath());
}

int waitForChildProcess(const std::string& logPath, int process, bool skipDoneWriting)
{
    const int code = qvxos::waitForProcess(process);
    copyChildLog(logPath, skipDoneWriting);
    std::remove(logPath.c_str());
    return code;
}

bool readViaChildProcess(SpTdbMODEL*, const char16_t* path, SpTpercentCALLBACK callback)
{
    SpTchildFILES files;
    if (!files.make(path)) {
        logLine("Failed to create temporary files", true);
        return false;
    }
    SpTpipeENDS pipe;
    if (!openPipe(pipe.ends)) {
        logLine("Failed to create pipes", true);
        return false;
    }
    const int child = startChild(files, filePathBytes(path), files.model, pipe.ends[1], pipe.ends[0], false);
    // Our copy of the child's end goes, so the pipe ends when the child does.
    closePipeEnd(pipe.ends[1]);
    if (child < 0) {
        logLine("Failed to start process", true);
        return false;
    }
    uint64_t size = 0;
    if (!readChildProgressUntilModel(pipe.ends[0], callback, size)) {
        // A child that failed its read says why and exits non-zero; only one that died (or ended
        // as if it succeeded without sending its model) ended abnormally.
        if (waitForChildProcess(files.log, child) <= 0) logLine("Process terminated abnormally.", false);
        return false;
    }
    const std::unique_ptr<uint8_t[]> buffer = readModelBufferFromPipe(pipe.ends[0], size);
    if (!buffer) {
        waitForChildProcess(files.log, child);
        return false;
    }
    const bool restored = restoreModelFromBuffer(buffer.get(), size, path);
    // The pipe stays open while the child ends: its last progress record still has a reader.
    const int code = waitForChildProcess(files.log, child);
    return restored && code == 0;
}

bool writeViaChildProcess(SpTdbMODEL* model, const char16_t* path, bool)
{
    SpTchildFILES files;
    if (!files.make(path)) {
        logLine("Failed to create temporary files", true);
        return false;
    }
    SpTdbWRITEstream buffer(nullptr, model);
    if (!nativeModelIo.write || !nativeModelIo.write(buffer, nullptr) || buffer.failed()) {
        logLine("File to buffer qvx file", false);
        return false;
    }
    SpTpipeENDS pipe;
    if (!openPipe(pipe.ends)) {
        logLine("Failed to create pipes", true);
        return false;
    }
    // A model the pipe holds goes in before the child starts: the child finds it there instead of
    // waiting for us to hear its process id (the helper answers after the child has woken).
    const bool early = pipeHoldsWithoutReader(pipe.ends[1], pipeRecordSize + buffer.buffer().size());
    bool sent = early && sendModelBufferToPipe(pipe.ends[1], buffer);
    if (early && !sent) return false;
    const int child = startChild(files, files.model, filePathBytes(path), pipe.ends[0], pipe.ends[1], true);
    closePipeEnd(pipe.ends[0]);
    if (child < 0) {
        logLine("Failed to start process", true);
        return false;
    }
    if (!early) sent = sendModelBufferToPipe(pipe.ends[1], buffer);
    // A child still waiting for bytes that will not come sees the end of input and fails.
    closePipeEnd(pipe.ends[1]);
    const int code = waitForChildProcess(files.log, child, false);
    if (!sent) return false;
    if (code < 0) logLine("Process terminated abnormally.", false);
    // The child's own lines tell why it failed; its exit code says that it did.
    return code == 0;
}
