// Reading and writing the "Settings" values; every stored value used as an index or a version is
// range-checked and falls back to its default, so a damaged file cannot derail start-up.
#include "app/startup/RegistrySettings.h"

#include "app/startup/CQuarvexApp.h"
#include "app/startup/SettingsFile.h"
#include "app/startup/TranslatorOptions.h"
#include "display/DisplaySettings.h"
#include "foundation/CodePage.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/SpTcolor.h"

#include <cstdio>

int32_t lastOpenFileType = 0;

namespace {

int32_t readValue(const SpTsettingsFILE& file, const char* name, int32_t fallback)
{
    return file.getInt(kSettingsSection, name, fallback);
}

int32_t readInRange(const SpTsettingsFILE& file, const char* name, int32_t fallback, int32_t low, int32_t high)
{
    int32_t value = readValue(file, name, fallback);
    return value >= low && value <= high ? value : fallback;
}

// The colour-table entry at a stored index; null for "no colour" and for an index the table
// does not hold.
SpTcolor* storedColor(const SpTsettingsFILE& file, const char* name)
{
    int32_t index = readValue(file, name, kNoStoredColor);
    if (index == kNoStoredColor || index < 0 || index >= colorTable.colors.count) return nullptr;
    return colorTable.colors.items[index];
}

int32_t nearestColorIndex(const SpTcolor* color)
{
    if (!color) return 0;
    SpTcolor* nearest = colorTable.findNearestBasic(color->red, color->green, color->blue, 10);
    int32_t index = nearest ? colorTable.indexOf(nearest) : -1;
    return index > 0 ? index : 0;
}

} // namespace

void readSettingsFrom(const SpTsettingsFILE& file, CQuarvexApp& app)
{
    if (SpTcolor* background = storedColor(file, "BgrdColor")) colorTable.setBackgroundColor(background);
    if (SpTcolor* current = storedColor(file, "CurColor")) colorTable.setCurrentColor(current);
    lastOpenFileType = readInRange(file, "OpenFile", 0, 0, 8);
    TranslatorOptions& options = translatorOptions;
    options.acisMajorVersion = uint8_t(readInRange(file, "AcisXPortVerMaj", options.acisMajorVersion, 0, 255));
    options.acisMinorVersion = uint8_t(readInRange(file, "AcisXPortVerMin", options.acisMinorVersion, 0, 255));
    options.xtWriteVersion = readInRange(file, "XtXPortVer", options.xtWriteVersion, 11, 15);
    msgLog.setRealDigits(readInRange(file, "NDigitsOutput", msgLog.getRealDigits(), 0, 99));
    options.textSize = readInRange(file, "TextSize", options.textSize, 1, INT32_MAX);
    applyStoredDrawMode(readValue(file, "DrawMode", 0));
    app.frameX = readValue(file, "FrameXPos", app.frameX);
    app.frameY = readValue(file, "FrameYPos", app.frameY);
    app.frameWidth = readValue(file, "FrameXSize", app.frameWidth);
    app.frameHeight = readValue(file, "FrameYSize", app.frameHeight);
    app.useGenericRenderer = readValue(file, "UseGenericRenderer", 0) == 1;
    // The page of 8-bit text in files; one this program does not know falls back to 1252.
    if (!setAnsiCodePage(readValue(file, "CodePage", 1252))) setAnsiCodePage(1252);
}

void writeSettingsTo(SpTsettingsFILE& file, const CQuarvexApp& app, const SpTframePLACEMENT& placement)
{
    if (!app.hasMainWindow) return;
    auto write = [&](const char* name, int32_t value) { file.setInt(kSettingsSection, name, value); };
    write("BgrdColor", nearestColorIndex(colorTable.backgroundColor));
    write("CurColor", nearestColorIndex(colorTable.currentColor));
    write("OpenFile", lastOpenFileType);
    write("AcisXPortVerMaj", translatorOptions.acisMajorVersion);
    write("AcisXPortVerMin", translatorOptions.acisMinorVersion);
    write("XtXPortVer", translatorOptions.xtWriteVersion);
    write("NDigitsOutput", msgLog.getRealDigits());
    write("TextSize", translatorOptions.textSize);
    write("DrawMode", displaySettings.flags);
    if (placement.known && !placement.minimized) {
        write("FrameXPos", placement.left);
        write("FrameYPos", placement.top);
        write("FrameXSize", placement.right - placement.left);
        write("FrameYSize", placement.bottom - placement.top);
    }
}

void readSettings(CQuarvexApp& app)
{
    readSettings(SpTsettingsFILE(settingsFilePath()), app);
}

void readSettings(const SpTsettingsFILE& file, CQuarvexApp& app)
{
    if (file.refused())
        std::fprintf(stderr, "Warning: settings file %s is not a regular file of at most %lld bytes; the defaults are used\n",
                     file.path().c_str(), static_cast<long long>(SpTsettingsFILE::kMaxBytes));
    readSettingsFrom(file, app);
}

void writeSettings(const CQuarvexApp& app, const SpTframePLACEMENT& placement)
{
    if (!app.hasMainWindow) return;
    SpTsettingsFILE file(settingsFilePath());
    writeSettingsTo(file, app, placement);
    file.save();
}

void writeUseGenericRenderer(bool on)
{
    SpTsettingsFILE file(settingsFilePath());
    file.setInt(kSettingsSection, "UseGenericRenderer", on ? 1 : 0);
    file.save();
}
