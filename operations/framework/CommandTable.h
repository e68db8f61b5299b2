// The menu and toolbar commands by id: the handler each runs and the rule that enables it. The
// window's menus, the test drive's "command" word and later commands all go through this table.
#pragma once
#include <cstdint>

using SpTcommandHANDLER = void (*)();
// Null: always enabled.
using SpTcommandENABLED = bool (*)();

enum class SpTcommandRESULT {
    ran,
    unknown,
    disabled,
};

// Told of every command about to run (the window echoes its menu caption); null for none.
struct SpTcommandHOOKS {
    void (*beforeRun)(int32_t id) = nullptr;
};
extern SpTcommandHOOKS commandHooks;

// Registers the command, replacing an earlier registration of the id.
void registerCommand(int32_t id, SpTcommandHANDLER handler, SpTcommandENABLED enabled = nullptr);
bool isCommandKnown(int32_t id);
// False for unknown ids.
bool isCommandEnabled(int32_t id);
// Runs the handler when the command is known and enabled.
SpTcommandRESULT runCommand(int32_t id);

// The commands of the operation framework: Complete Operation 32788, Cancel Operation 32804,
// Undo Input 32808, Repeat Last Operation 32820, Undo Last Transform 33090 and the selection
// modes 32843 (single), 32844 (region), 32845 (de-select), enabled only while an argument picks.
void registerFrameworkCommands();
