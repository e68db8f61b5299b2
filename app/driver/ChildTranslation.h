// Translation by a child copy of the program: the child reads a file and sends the model back as a
// native buffer through a pipe, or takes the model through the pipe and writes the file.
#pragma once
#include "foundation/SpTprogressMETER.h"

#include <string>

class SpTdbMODEL;
class SpTsettingsFILE;

// The program a child copy runs: this executable while empty (tests name the program there).
extern std::string childTranslationProgram;

// At program start, before any thread: a copy started as the child helper serves its parent
// there and ends; a child copy keeps ACIS in process; otherwise the road comes from the settings
// key and, when ACIS files take the child road, the helper is forked, so each
// child copy costs a fork instead of a start of the program (without a helper they are exec'd).
void startChildTranslationHelper(const SpTsettingsFILE& settings);
// The settings key of the ACIS road: 1 (the default) translates ACIS files in this process, 0
// through a child copy.
constexpr const char* kAcisInProcessKey = "AcisInProcess";
bool acisRoadSetting(const SpTsettingsFILE& settings);
// For a process that already runs threads (tests, benchmarks): the child program started as the
// helper. False when it cannot be started; the children are then exec'd.
bool startChildTranslationHelperProgram();

// The child reads the file; its model replaces the current one. The child's progress goes to the
// callback (when given) and its log into ours. False, logged, when the child cannot start, ends
// before sending the model ("Process terminated abnormally."), fails, or the buffer does not restore.
bool readViaChildProcess(SpTdbMODEL* model, const char16_t* path, SpTpercentCALLBACK callback);
// The child writes the model into the file; false when it cannot start, the model cannot be sent,
// or the child exits with a failure.
bool writeViaChildProcess(SpTdbMODEL* model, const char16_t* path, bool reportCounts);
// Waits for the child and copies its log file into ours, without the lines that start with "-log"
// (its command line) or, when skipDoneWriting is set, "Done writing file"; the log file goes. The
// child's exit code, or -1 when a signal ended it.
int waitForChildProcess(const std::string& logPath, int process, bool skipDoneWriting = true);
