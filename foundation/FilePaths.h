// Program identity (product word, version, export header defaults), the program folder,
// file types from extensions, path splitting and joining, temporary files and the user's manual.
#pragma once
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <string_view>

#include "foundation/SpTstr.h"
#include "platform/os/PlatformOs.h"

// ---- Identity ----
inline constexpr const char* productWord = "Quarvex";
inline constexpr const char* productVersionText = "23.0";
// "Quarvex_v23.0" and its terminator.
inline constexpr int32_t fileVersionTagSize = 14;

// Writes "Quarvex_v23.0" with its terminator (fileVersionTagSize bytes).
void formatFileVersionTag(char* out);
std::string fileVersionTag();
// The same text as wide characters: the name of the settings folder.
void formatRegistryKey(SpTwstr& out);
// Drops the first '.', then converts the leading decimal integer: "23.0" -> 230, "2.3.1" -> 23.
// Null, no digits or beyond int32: 0.
int32_t versionStringToNumber(const char* text);
int32_t productVersionNumber();

// Export header defaults (null until set); a null text changes nothing.
void setDefaultApplicationName(const char16_t* text);
void setDefaultAuthor(const char16_t* text);
void setDefaultOrganization(const char16_t* text);
const char16_t* defaultApplicationName();
const char16_t* defaultAuthor();
const char16_t* defaultOrganization();
// Start-up values: "Quarvex Viewer" and the user's login name (at most 512 characters).
void setStartupDefaults();

// ---- Program folder ----
// The folder the outside data files are read from; ends in '/'. Unless set before, the first
// call looks for it from the executable (setProgramFolderFromExecutable); empty when not found.
const SpTwstr& programFolder();
// Copies the path (the "-path" option) and adds a '/' unless it already ends in a separator.
void setProgramFolder(const char16_t* path);
// From the executable's location: share/quarvex/ beside bin/ when installed, else data/ of the
// source tree above the build tree. False (folder unchanged) when neither is found.
bool setProgramFolderFromExecutable();
// The same search from a given executable path (UTF-8); empty when nothing is found.
std::string programFolderForExecutable(const std::string& executable);
// UTF-8 path of a file in the program folder.
std::string programFilePath(std::string_view fileName);

// ---- File types ----
enum SpTfileTYPE : int32_t {
    fileTypeIges = 0,
    fileTypeStep = 1,
    fileTypeVdaFs = 2,
    fileTypeAcis = 3,
    fileTypeXt = 4,
    fileTypeNc = 5,
    fileTypeNative = 6,
    fileTypeVrml = 7,
    fileTypeStl = 8,
    fileTypeUnknown = 9,
};
// Variants: 2 plain, 3 assembly index, 4 ACIS assembly file.
int32_t fileTypeFromExtension(const char16_t* path, int32_t& variant);

// ---- Paths ----
// Splits at the last '/' or '\\' and the last '.' after it. Results point into one buffer per
// thread that the next call overwrites; a missing part is null.
void splitPath(const char16_t* path, const char16_t*& folder, const char16_t*& name, const char16_t*& extension);
// Folder, a '/' unless it is empty or ends in a separator, then the name; null folder: the name.
SpTwstr joinPath(const char16_t* folder, const char16_t* name);
// Depth-first search below folder for a file of that name (case ignored); sub-folders are
// searched when met in the listing. On success foundFolder is the folder holding it.
bool findFileRecursive(const char16_t* folder, const char16_t* fileName, SpTwstr& foundFolder);
// -1 when the file's attributes cannot be read.
int64_t getFileSize(const char16_t* path);
// Opens a regular file for reading bytes as they are; a device, a pipe or a folder is refused
// (one may never end, another never answer). size, when given: the file's length in bytes.
bool openInputFile(const char16_t* path, std::ifstream& in, int64_t* size = nullptr);
// Characters allowed in file names made from entity names: no controls and none of / \ : * ? " < > |
bool isFileNameChar(char16_t c);
void closeFileHandle(FILE*& handle);
// Next white-space separated token; a token opening with '"' runs to the next '"' (the cursor
// moves past it), and without one the token is empty and the cursor stays at the end.
void nextCommandLineToken(const char16_t*& cursor, SpTwstr& token);

// ---- Temporary files and the manual ----
// Creates a new, empty file exclusively under $TMPDIR named from baseName; out is its path.
bool makeTempFilePath(SpTwstr& out, const char16_t* baseName);
// The program that shows "manual.htm": xdg-open from the system folders, never one found by
// searching. False when it is not installed.
bool findManualViewer(SpTwstr& out);
// Opens programFolder()/manual.htm with the manual viewer, started through spawn.
bool openUserManual(const qvxos::SpawnFunction& spawn = qvxos::spawnDetached);
// The same with a given viewer program; false when the page is missing.
bool openManualPage(const std::string& viewer, const qvxos::SpawnFunction& spawn);

// Floating-point faults of the calling thread trap (see qvxos::enableFloatingPointTraps).
int enableFloatingPointTraps();
