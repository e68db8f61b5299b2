// The fourteen "Settings" values kept between runs: read at start-up, written when the main frame
// is destroyed, and the renderer choice written on its own.
#pragma once
#include <cstdint>

class CQuarvexApp;
class SpTsettingsFILE;

// Stored when no colour was remembered.
constexpr int32_t kNoStoredColor = 8192;
constexpr const char* kSettingsSection = "Settings";

// The remembered type index of the last opened file (first filter of the open dialog), 0 to 8.
extern int32_t lastOpenFileType;

// Where the main frame sits when it is destroyed.
struct SpTframePLACEMENT {
    bool known = false;
    bool minimized = false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

void readSettings(CQuarvexApp& app);
// The same from a file already read; a refused file is told on stderr and gives the defaults.
void readSettings(const SpTsettingsFILE& file, CQuarvexApp& app);
void writeSettings(const CQuarvexApp& app, const SpTframePLACEMENT& placement);
void writeUseGenericRenderer(bool on);

// The same over a given file (the forms above use the one at settingsFilePath()).
void readSettingsFrom(const SpTsettingsFILE& file, CQuarvexApp& app);
void writeSettingsTo(SpTsettingsFILE& file, const CQuarvexApp& app, const SpTframePLACEMENT& placement);
