// The quarvex executable: the viewer and the batch translator in one program.
#include "app/startup/CQuarvexApp.h"
#include "foundation/SpTstr.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(utf8ToUtf16(argv[i]));
    theApp.InitInstance(arguments);
    return theApp.exitCode;
}
