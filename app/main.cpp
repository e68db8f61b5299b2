// The quarvex executable: the viewer and the batch translator in one program.
#include "app/driver/ChildTranslation.h"
#include "app/frame/RepeatableOperations.h"
#include "app/startup/CQuarvexApp.h"
#include "app/startup/SettingsFile.h"
#include "foundation/SpTstr.h"
#include "platform/os/SafeFileWrite.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A reader gone from the output pipe, or a file-size limit, makes the write fail with its
    // error, which is reported and fails the run; as signals they would end the process with
    // no message and a temporary file left beside the target.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Stopped from outside, a write takes its temporary away with it; children inherit this.
    qvxos::removeTemporariesOnSignals();
    // Read once: the ACIS road and the program's remembered values come from this one read.
    const SpTsettingsFILE settings(settingsFilePath());
    // Before any thread: child copies of the program are forked from a helper made here.
    startChildTranslationHelper(settings);
    // Repeat Last Operation and the test drive can make any operation from the first line on.
    registerRepeatableOperations();
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(filePathFromBytes(argv[i]));
    theApp.InitInstance(arguments, &settings);
    return theApp.exitCode;
}
