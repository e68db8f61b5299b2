// Program identity, the program folder, file types, path splitting and joining, temporary
// files and the user's manual.
#include "foundation/FilePaths.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Keeps the process-wide names and program folder in one lazily built record, and turns
// wide-character paths into the byte paths that the file-system helpers take. The program folder
// is looked up from the executable on first request unless it was set earlier, and the manual is
// found through it. Path splitting feeds the file-type lookup and hands out pointers into a
// per-thread buffer, so its results must be used or copied before that thread splits another path.
// Failures come back as false, null, empty text, zero or -1, depending on the function.
struct ProcessValues {
    SpTwstr programFolder;
    bool programFolderSet = false;
    SpTwstr applicationName;
    SpTwstr author;
    SpTwstr organization;
};

// A function-local static is built on first use, so code running during another file's static
// initialisation can call this too. Later changes to the fields take no lock, so set them before
// other threads read them.
ProcessValues& processValues()
{
    static ProcessValues values;
    return values;
}

bool isSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// Folds A to Z only and ignores the locale, so matching gives the same answer on every machine.
// Accented letters keep their case and must match exactly.
char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return true;
}

// Gives a pointer into the stored text rather than a copy, so it must not be held across a later
// change of that value.
const char16_t* nullIfEmpty(const SpTwstr& s)
{
    return s.buffer && s.length > 0 ? s.buffer : nullptr;
}

// Null keeps the value already stored, whereas empty text replaces it; the matching getter then
// reports null through nullIfEmpty.
void storeOwnedText(SpTwstr& slot, const char16_t* text)
{
    if (text) slot = SpTwstr(text);
}

std::string pathBytesOf(const char16_t* text)
{
    return text ? filePathBytes(std::u16string_view(text)) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Identity

std::string fileVersionTag()
{
    return std::string(productWord) + "_v" + productVersionText;
}

// The caller's buffer must hold the whole tag plus its terminator; no size is passed, so none is
// checked.
void formatFileVersionTag(char* out)
{
    std::string tag = fileVersionTag();
    std::memcpy(out, tag.c_str(), tag.size() + 1);
}

void formatRegistryKey(SpTwstr& out)
{
    out = SpTwstr(fileVersionTag().c_str());
}

// Removes only the first dot and reads the rest as one number: "2.10" becomes 210, while "1.2.3"
// becomes "12.3" and stops at the second dot with 12. Text with no leading number gives 0.
int32_t versionStringToNumber(const char* text)
{
    if (!text) return 0;
    std::string digits(text);
    size_t dot = digits.find('.');
    if (dot != std::string::npos) digits.erase(dot, 1);
    // As the C library's decimal conversion: leading blanks, an optional sign, then digits.
    size_t start = 0;
    while (start < digits.size() && std::isspace(static_cast<unsigned char>(digits[start]))) ++start;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by
    // hand; it reads a minus sign itself.
    if (start < digits.size() && digits[start] == '+') ++start;
    int32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data() + start, digits.data() + digits.size(), value);
    (void)end;
    // A number too large for 32 bits also sets an error code, so it gives 0 rather than a wrapped
    // value.
    return ec == std::errc() ? value : 0;
}

int32_t productVersionNumber()
{
    return versionStringToNumber(productVersionText);
}

void setDefaultApplicationName(const char16_t* text)
{
    storeOwnedText(processValues().applicationName, text);
}

void setDefaultAuthor(const char16_t* text)
{
    storeOwnedText(processValues().author, text);
}

void setDefaultOrganization(const char16_t* text)
{
    storeOwnedText(processValues().organization, text);
}

const char16_t* defaultApplicationName()
{
    return nullIfEmpty(processValues().applicationName);
}

const char16_t* defaultAuthor()
{
    return nullIfEmpty(processValues().author);
}

const char16_t* defaultOrganization()
{
    return nullIfEmpty(processValues().organization);
}

void setStartupDefaults()
{
    setDefaultApplicationName(u"Quarvex Viewer");
    std::u16string user = utf8ToUtf16(qvxos::currentUserName());
    if (user.empty()) return;
    // The user name field holds at most 512 characters; a surrogate pair is not cut in two.
    constexpr size_t maxUserName = 512;
    if (user.size() > maxUserName) {
        size_t keep = maxUserName;
        // A high surrogate in the last kept place, index 511, would lose its partner, so the name
        // is cut to 511 units instead.
        if (user[keep - 1] >= 0xD800 && user[keep - 1] <= 0xDBFF) --keep;
        user.resize(keep);
    }
    setDefaultAuthor(user.c_str());
}

// ---------------------------------------------------------------------------------------------
// Program folder

const SpTwstr& programFolder()
{
    // Found from the executable on first use unless start-up or "-path" set it before.
    if (!processValues().programFolderSet) setProgramFolderFromExecutable();
    return processValues().programFolder;
}

// Keeps the rule that a stored folder ends in a separator, which programFilePath relies on when it
// simply appends a name: "/opt/data" is stored as "/opt/data/". Null or empty text leaves the
// earlier folder and the flag as they were.
void setProgramFolder(const char16_t* path)
{
    if (!path || path[0] == 0) return;
    SpTwstr folder(path);
    if (!isSeparator(path[wideTextLength(path) - 1])) folder.appendText(u"/");
    processValues().programFolder = std::move(folder);
    processValues().programFolderSet = true;
}

// Climbs from the executable's own folder through at most four parents, testing the installed
// layout before the build tree at each level. For "/opt/q/bin/viewer" the second step tests
// "/opt/q/share/quarvex" and, if it exists, returns it with a closing slash. Empty when nothing
// matches.
std::string programFolderForExecutable(const std::string& executable)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(executable).parent_path();
    // The installed layout (bin/ beside share/quarvex/) or a build tree a few levels below the
    // source tree's top, which holds CMakeLists.txt and data/.
    constexpr int levelsUp = 4;
    for (int level = 0; level <= levelsUp && !dir.empty(); ++level) {
        std::string installed = (dir / "share" / "quarvex").string();
        if (qvxos::isDirectory(installed)) return installed + "/";
        std::string data = (dir / "data").string();
        if (qvxos::isDirectory(data) && qvxos::isRegularFile((dir / "CMakeLists.txt").string())) return data + "/";
        // The root is its own parent, so without this stop the same folder would be tested again
        // until the levels run out.
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

bool setProgramFolderFromExecutable()
{
    // Marked before the search, so a failed lookup is not repeated on each call of programFolder;
    // the stored folder then stays as it was.
    processValues().programFolderSet = true;
    std::string folder = programFolderForExecutable(qvxos::executablePath());
    if (folder.empty()) return false;
    setProgramFolder(utf8ToUtf16(folder).c_str());
    return true;
}

std::string programFilePath(std::string_view fileName)
{
    return programFolder().toUtf8() + std::string(fileName);
}

// ---------------------------------------------------------------------------------------------
// File types

namespace {

// One row of the extension table: the code is the function's result and the variant goes out
// through its reference parameter.
struct ExtensionType {
    const char16_t* extension;
    int32_t code;
    int32_t variant;
};

constexpr ExtensionType extensionTypes[] = {
    {u"igs", fileTypeIges, 2},    {u"iges", fileTypeIges, 2},    {u"igsa", fileTypeIges, 3},
    {u"stp", fileTypeStep, 2},    {u"step", fileTypeStep, 2},    {u"stpa", fileTypeStep, 3},
    {u"vda", fileTypeVdaFs, 2},   {u"vda-fs", fileTypeVdaFs, 2}, {u"sat", fileTypeAcis, 2},
    {u"sab", fileTypeAcis, 2},    {u"asat", fileTypeAcis, 4},    {u"asab", fileTypeAcis, 4},
    {u"saa", fileTypeAcis, 3},    {u"x_t", fileTypeXt, 2},       {u"x_b", fileTypeXt, 2},
    {u"xmt_bin", fileTypeXt, 2},  {u"xmt_txt", fileTypeXt, 2},   {u"nc", fileTypeNc, 2},
    {u"iso", fileTypeNc, 2},      {u"qvx", fileTypeNative, 2},   {u"wrl", fileTypeVrml, 2},
    {u"vrml", fileTypeVrml, 2},   {u"stl", fileTypeStl, 2},
};

}  // namespace

// The match ignores ASCII case, so "part.STPA" gives the STEP type with variant 3. Unknown or
// missing extensions leave the variant at 2. This calls splitPath, so pointers from an earlier
// split on the same thread do not survive it.
int32_t fileTypeFromExtension(const char16_t* path, int32_t& variant)
{
    variant = 2;
    const char16_t* folder = nullptr;
    const char16_t* name = nullptr;
    const char16_t* extension = nullptr;
    splitPath(path, folder, name, extension);
    if (!extension) return fileTypeUnknown;
    for (const ExtensionType& t : extensionTypes) {
        if (equalsIgnoringCase(extension, t.extension)) {
            variant = t.variant;
            return t.code;
        }
    }
    return fileTypeUnknown;
}

// ---------------------------------------------------------------------------------------------
// Paths

void splitPath(const char16_t* path, const char16_t*& folder, const char16_t*& name, const char16_t*& extension)
{
    folder = name = extension = nullptr;
    if (!path) return;
    // Grows with the path; one per thread so that a worker's call leaves the caller's alone.
    thread_local std::u16string shared;
    std::u16string_view text(path);
    size_t separator = text.find_last_of(u"/\\");
    size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
    size_t dot = text.find_last_of(u'.');
    // A dot inside a folder name does not count: in "a.b/c" the last dot is at 1 but the name
    // starts at 4, so there is no extension.
    bool hasExtension = dot != std::u16string_view::npos && dot >= nameStart;

    // The copy is cut up with terminators so that all three parts are C strings in one buffer:
    // "a/b.stl" becomes "a/", "b" and "stl", at offsets 0, 3 and 5. The folder keeps its separator
    // and the extension loses its dot.
    shared.assign(text);
    shared.push_back(0);
    if (separator != std::u16string_view::npos) {
        // A terminator after the separator ends the folder; the name follows it.
        shared.insert(shared.begin() + static_cast<std::ptrdiff_t>(nameStart), char16_t(0));
        // The inserted terminator moved everything behind it by one, the dot included. Pointers
        // are taken only after the insertion, since it may reallocate the buffer.
        if (hasExtension) ++dot;
        folder = shared.data();
        name = shared.data() + nameStart + 1;
    } else if (!text.empty()) {
        name = shared.data();
    }
    if (hasExtension) {
        shared[dot] = 0;
        extension = shared.data() + dot + 1;
    }
}

SpTwstr joinPath(const char16_t* folder, const char16_t* name)
{
    if (!folder) return SpTwstr(name);
    SpTwstr joined(folder);
    int32_t n = wideTextLength(folder);
    // An empty folder gets no slash, as that would turn a relative name into one at the root.
    if (n > 0 && !isSeparator(folder[n - 1])) joined.appendText(u"/");
    joined.appendText(name ? name : u"");
    return joined;
}

namespace {

// Deep enough for any real tree; links to folders are never followed, so there are no cycles.
constexpr int maxSearchDepth = 64;

// Searches depth first in listing order and stops at the first match, entering a subfolder as soon
// as it is met. A folder that cannot be listed counts as holding no match, so the search goes on
// with its siblings. A directory bearing the wanted name is searched but never reported.
bool searchFolder(const std::string& folder, std::u16string_view fileName, int depth, std::string& found)
{
    if (depth > maxSearchDepth) return false;
    std::vector<qvxos::DirEntry> entries;
    if (!qvxos::listDirectory(folder, entries)) return false;
    for (const qvxos::DirEntry& e : entries) {
        if (e.isDirectory) {
            if (searchFolder(folder + "/" + e.name, fileName, depth + 1, found)) return true;
        } else if (equalsIgnoringCase(filePathFromBytes(e.name), fileName)) {
            found = folder;
            return true;
        }
    }
    return false;
}

}  // namespace

// Gives the folder that holds the file, without the file name; foundFolder is left alone when
// nothing is found. Trailing slashes are dropped first because the search adds its own, but a lone
// "/" is kept.
bool findFileRecursive(const char16_t* folder, const char16_t* fileName, SpTwstr& foundFolder)
{
    if (!folder || !fileName) return false;
    std::string start = pathBytesOf(folder);
    while (start.size() > 1 && start.back() == '/') start.pop_back();
    std::string found;
    if (!searchFolder(start, fileName, 0, found)) return false;
    foundFolder = SpTwstr(filePathFromBytes(found));
    return true;
}

int64_t getFileSize(const char16_t* path)
{
    if (!path) return -1;
    return qvxos::fileSize(pathBytesOf(path));
}

// The size is written only on success, and may be null when the caller does not need it. The
// stream must not be open already, as opening it a second time fails.
bool openInputFile(const char16_t* path, std::ifstream& in, int64_t* size)
{
    const std::string bytes = pathBytesOf(path);
    // Opening a pipe waits for a writer and a device may never end: regular files only.
    if (bytes.empty() || !qvxos::isRegularFile(bytes)) return false;
    in.open(bytes, std::ios::binary);
    if (!in) return false;
    if (size) *size = qvxos::fileSize(bytes);
    return true;
}

bool isFileNameChar(char16_t c)
{
    if (c < 0x20 || c == 0x7F) return false;
    return std::u16string_view(u"/\\:*?\"<>|").find(c) == std::u16string_view::npos;
}

// Resets the caller's handle as well, so a second call does nothing instead of closing the same
// file twice.
void closeFileHandle(FILE*& handle)
{
    if (handle) std::fclose(handle);
    handle = nullptr;
}

namespace {

bool isCommandSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

// Takes one token and leaves the cursor just behind it, so repeated calls walk the line: from "a
// b" in quotes followed by c come a b and then c. Quotes group words only at the start of a token;
// later ones are ordinary characters. An empty token can mean the end or an empty pair of quotes.
void nextCommandLineToken(const char16_t*& cursor, SpTwstr& token)
{
    token = SpTwstr();
    if (!cursor) return;
    while (isCommandSpace(*cursor)) ++cursor;
    if (*cursor == u'"') {
        const char16_t* start = cursor + 1;
        const char16_t* end = start;
        while (*end && *end != u'"') ++end;
        // With no closing quote the rest of the line is consumed and the token stays empty.
        if (!*end) {
            cursor = end;
            return;
        }
        token = SpTwstr(start, static_cast<int32_t>(end - start));
        cursor = end + 1;
        return;
    }
    const char16_t* start = cursor;
    while (*cursor && !isCommandSpace(*cursor)) ++cursor;
    token = SpTwstr(start, static_cast<int32_t>(cursor - start));
}

// ---------------------------------------------------------------------------------------------
// Temporary files and the manual

bool makeTempFilePath(SpTwstr& out, const char16_t* baseName)
{
    // The base name only labels the file; characters a name cannot hold become '_'.
    std::u16string base = baseName ? baseName : u"";
    // Separators are replaced as well, so the label cannot lead into another folder: "a/b" in
    // process 42 gives the prefix "a_b-42-".
    for (char16_t& c : base) {
        if (!isFileNameChar(c)) c = u'_';
    }
    std::string prefix = utf16ToUtf8(base) + "-" + std::to_string(getpid()) + "-";
    std::string path;
    if (!qvxos::createTempFile(qvxos::tempFolder(), prefix, path)) return false;
    out = SpTwstr(filePathFromBytes(path));
    return true;
}

bool findManualViewer(SpTwstr& out)
{
    // The system's registered opener, from system folders only: never a program found by a search.
    static constexpr const char* viewers[] = {"/usr/bin/xdg-open", "/bin/xdg-open"};
    for (const char* viewer : viewers) {
        if (qvxos::isExecutableFile(viewer)) {
            out = SpTwstr::fromUtf8(viewer);
            return true;
        }
    }
    return false;
}

bool openUserManual(const qvxos::SpawnFunction& spawn)
{
    SpTwstr viewer;
    return findManualViewer(viewer) && openManualPage(viewer.toUtf8(), spawn);
}

// Both the path conversion and the file check must succeed before anything is started. The viewer
// is passed twice, as the program to run and as the first entry of its argument list.
bool openManualPage(const std::string& viewer, const qvxos::SpawnFunction& spawn)
{
    std::error_code ec;
    std::filesystem::path page = std::filesystem::absolute(programFilePath("manual.htm"), ec);
    if (ec || !qvxos::isRegularFile(page.string())) return false;
    // An absolute path: the viewer never takes the page for an option.
    return spawn(viewer, {viewer, page.string()});
}

int enableFloatingPointTraps()
{
    return qvxos::enableFloatingPointTraps();
}
