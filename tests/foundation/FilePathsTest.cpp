// Tests of program identity, the program folder, file types, path splitting and joining,
// command-line tokens, temporary files, the recursive search and the manual opener.
#include "foundation/FilePaths.h"

#include <fenv.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Turns a text pointer into a value that can be compared by content, as comparing the pointers
// would compare addresses. Null gets a text of its own, which keeps it apart from an empty string;
// several functions below give the two different meanings.
std::u16string orNull(const char16_t* p)
{
    return p ? std::u16string(p) : u"<null>";
}

// A fresh folder under the system temporary folder, removed afterwards.
class TempTree {
public:
    // mkdtemp writes the unique name over the X characters, so the pattern has to be a writable
    // string and is the final path afterwards. If the folder can't be made, root is left empty.
    TempTree()
    {
        std::string pattern = (fs::temp_directory_path() / "qvx-paths-XXXXXX").string();
        root = mkdtemp(pattern.data()) ? pattern : "";
    }
    // The error_code form is used because a destructor must not throw, and the removal is skipped
    // when no folder was made.
    ~TempTree()
    {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    // Makes the missing parent folders, writes the bytes unchanged and returns the full path. The
    // unnamed stream closes at the end of its statement, so the content is complete on disk on
    // return. The path must be relative: joining an absolute one would replace root and write
    // outside the tree.
    std::string file(const std::string& relative, const std::string& content = "") const
    {
        fs::path p = fs::path(root) / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string dir(const std::string& relative) const
    {
        fs::path p = fs::path(root) / relative;
        fs::create_directories(p);
        return p.string();
    }
    // Has no separator at its end, so callers add "/name" themselves. Empty if the constructor
    // failed.
    std::string root;
};

// For names that are valid UTF-8. The tests with stray bytes go through filePathFromBytes instead.
std::u16string u16(const std::string& utf8)
{
    return utf8ToUtf16(utf8);
}

// ---- Identity ----

TEST(FilePaths, VersionTagAndNumbers)
{
    // The array is two bytes longer than the tag may be and filled with a marker, so writing past
    // the promised size becomes visible.
    char tag[fileVersionTagSize + 2];
    std::fill(std::begin(tag), std::end(tag), '#');
    formatFileVersionTag(tag);
    EXPECT_STREQ(tag, "Quarvex_v23.0");
    // The first byte after the tag still holds the marker, which means that fileVersionTagSize
    // includes the terminating zero.
    EXPECT_EQ(tag[fileVersionTagSize], '#');
    SpTwstr key;
    formatRegistryKey(key);
    EXPECT_EQ(std::u16string(key.view()), u"Quarvex_v23.0");
    EXPECT_EQ(productVersionNumber(), 230);

    // The number before the dot is multiplied by 10 and the first digit after it added: 23.1 gives
    // 23 * 10 + 1 = 231. Without a dot there is no multiplication, so 10 stays 10. In 2.3.1 the
    // part after the second dot is ignored. A leading blank is allowed, and text without a number,
    // empty text and null give 0.
    struct Case {
        const char* text;
        int32_t number;
    } cases[] = {{"23.0", 230}, {"23.1", 231}, {"9.0", 90},   {"9.5", 95},   {"10", 10},
                 {"2.3.1", 23}, {" 7.2", 72},  {"abc", 0},    {nullptr, 0},  {"", 0},
                 // Longer than any real tag, and beyond int32: no overrun, no wrap.
                 {"1.0000000000000000000000000000000000000", 0}};
    for (const Case& c : cases) EXPECT_EQ(versionStringToNumber(c.text), c.number) << (c.text ? c.text : "null");
}

TEST(FilePaths, ExportHeaderDefaults)
{
    setDefaultOrganization(u"Works");
    // Null is no way to clear the name: the earlier value must survive this call.
    setDefaultOrganization(nullptr);
    EXPECT_EQ(orNull(defaultOrganization()), u"Works");
    setStartupDefaults();
    EXPECT_EQ(orNull(defaultApplicationName()), u"Quarvex Viewer");
    // The expected author is the account name of the effective user. Some systems, such as bare
    // containers, have no entry for the user id; getpwuid then gives null and the check is left
    // out.
    const passwd* pw = getpwuid(geteuid());
    if (pw) EXPECT_EQ(orNull(defaultAuthor()), u16(pw->pw_name));
    setDefaultAuthor(u"someone");
    EXPECT_EQ(orNull(defaultAuthor()), u"someone");
}

// ---- Program folder ----

TEST(FilePaths, SetProgramFolderAddsOneSeparator)
{
    struct Case {
        std::u16string in, out;
    } cases[] = {{u"D:\\tools", u"D:\\tools/"}, {u"D:\\tools\\", u"D:\\tools\\"}, {u"/opt/q", u"/opt/q/"},
                 {u"/opt/q/", u"/opt/q/"}};
    for (const Case& c : cases) {
        setProgramFolder(c.in.c_str());
        EXPECT_EQ(std::u16string(programFolder().view()), c.out);
    }
    // Longer than any fixed buffer: kept whole.
    std::u16string deep = u"/d" + std::u16string(3000, u'x');
    setProgramFolder(deep.c_str());
    EXPECT_EQ(std::u16string(programFolder().view()), deep + u"/");
    // An empty folder is ignored and the long one from before stays in force.
    setProgramFolder(u"");
    EXPECT_EQ(std::u16string(programFolder().view()), deep + u"/");
    setProgramFolder(u"/srv/quarvex");
    EXPECT_EQ(programFilePath("TolDefault"), "/srv/quarvex/TolDefault");
}

TEST(FilePaths, ProgramFolderFromExecutableLocation)
{
    TempTree t;
    ASSERT_FALSE(t.root.empty());
    // Installed: prefix/bin/quarvex beside prefix/share/quarvex.
    t.dir("inst/share/quarvex");
    // The executables in this test are empty files: only where they lie matters, together with the
    // folders and marker file around them.
    std::string installedExe = t.file("inst/bin/quarvex");
    EXPECT_EQ(programFolderForExecutable(installedExe), t.root + "/inst/share/quarvex/");
    // Build tree inside the source tree.
    t.file("src/CMakeLists.txt");
    t.dir("src/data");
    // The executable lies two folders below the source root, so the search has to climb past
    // build-x to find CMakeLists.txt with data beside it.
    std::string builtExe = t.file("src/build-x/app/quarvex");
    EXPECT_EQ(programFolderForExecutable(builtExe), t.root + "/src/data/");
    // A data folder without the source tree's top file is not taken.
    t.dir("other/data");
    std::string strayExe = t.file("other/bin/quarvex");
    // An empty string is the answer when neither layout fits, even though a folder named data is
    // right there.
    EXPECT_EQ(programFolderForExecutable(strayExe), "");
}

TEST(FilePathsDeathTest, ProgramFolderIsFoundFromTheExecutableOnFirstUse)
{
    // A re-executed child starts with nothing set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The comparison runs inside the child, whose memory the parent can't see, so the outcome
    // travels as the exit code: 0 for a match, 1 otherwise. _Exit leaves without running exit
    // handlers or static destructors.
    EXPECT_EXIT(
        {
            std::string expected = programFolderForExecutable(qvxos::executablePath());
            std::_Exit(programFolder().toUtf8() == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---- File types ----

TEST(FilePaths, FileTypeFromExtension)
{
    // The first number is the kind of file and the second its variant: 2 in most rows, 3 for igsa,
    // stpa and saa, 4 for asab and asat. Upper and lower case are the same. Only a dot in the last
    // path component counts, so a.b\file has no extension and falls to 9, 2, as do unknown
    // extensions, an empty path and null.
    struct Case {
        const char16_t* path;
        int32_t code, variant;
    } cases[] = {
        {u"C:\\x\\model.IGS", 0, 2},  {u"a.iges", 0, 2},      {u"a.igsa", 0, 3},      {u"/m/b.STPA", 1, 3},
        {u"b.step", 1, 2},             {u"v.vda-fs", 2, 2},    {u"v.VDA", 2, 2},       {u"s.sat", 3, 2},
        {u"s.sab", 3, 2},              {u"s.asab", 3, 4},      {u"s.asat", 3, 4},      {u"s.saa", 3, 3},
        {u"p.x_t", 4, 2},              {u"p.xmt_bin", 4, 2},   {u"p.XMT_TXT", 4, 2},   {u"p.x_b", 4, 2},
        {u"n.nc", 5, 2},               {u"n.iso", 5, 2},       {u"m.qvx", 6, 2},       {u"w.wrl", 7, 2},
        {u"w.vrml", 7, 2},             {u"t.stl", 8, 2},       {u"noext", 9, 2},       {u"C:\\dir\\", 9, 2},
        {u"a.b\\file", 9, 2},          {u"x.doc", 9, 2},       {nullptr, 9, 2},        {u"", 9, 2},
    };
    for (const Case& c : cases) {
        // Starts at a value that no row expects, which shows that the variant is set in every
        // case, including null.
        int32_t variant = -1;
        EXPECT_EQ(fileTypeFromExtension(c.path, variant), c.code) << orNull(c.path).size();
        EXPECT_EQ(variant, c.variant);
    }
}

// ---- Paths ----

TEST(FilePaths, SplitPathTable)
{
    struct Case {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* name;
        const char16_t* extension;
    } cases[] = {
        {u"C:\\models\\part.rev.igs", u"C:\\models\\", u"part.rev", u"igs"},
        {u"C:\\a.b\\file", u"C:\\a.b\\", u"file", nullptr},
        {u"part", nullptr, u"part", nullptr},
        {u"C:\\dir\\", u"C:\\dir\\", u"", nullptr},
        {u"/home/u/m.stp", u"/home/u/", u"m", u"stp"},
        {u"a/b\\c.d/e.x", u"a/b\\c.d/", u"e", u"x"},
        {u"C:file.igs", nullptr, u"C:file", u"igs"},
        {u".hidden", nullptr, u"", u"hidden"},
        {u"", nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The outputs start as "x", so an expected null proves that splitPath cleared them and did
        // not just leave them alone.
        const char16_t *folder = u"x", *name = u"x", *extension = u"x";
        splitPath(c.path, folder, name, extension);
        EXPECT_EQ(orNull(folder), orNull(c.folder));
        EXPECT_EQ(orNull(name), orNull(c.name));
        EXPECT_EQ(orNull(extension), orNull(c.extension));
    }
}

TEST(FilePaths, SplitPathTakesPathsBeyondAnyFixedBuffer)
{
    // The folder is 5002 characters long, more than the 4096 of the usual Linux PATH_MAX, and must
    // come back uncut.
    std::u16string folder = u"/" + std::u16string(5000, u'f') + u"/";
    std::u16string path = folder + u"name.ext";
    const char16_t *f = nullptr, *n = nullptr, *e = nullptr;
    splitPath(path.c_str(), f, n, e);
    EXPECT_EQ(orNull(f), folder);
    EXPECT_EQ(orNull(n), u"name");
    EXPECT_EQ(orNull(e), u"ext");
}

TEST(FilePaths, JoinPath)
{
    // Exactly one separator ends up between the parts, and a backslash already there is accepted
    // as it is. With an empty or null folder none is added; otherwise a relative name would turn
    // into a path from the root.
    struct Case {
        const char16_t* folder;
        const char16_t* name;
        std::u16string joined;
    } cases[] = {{u"/a", u"f", u"/a/f"}, {u"/a/", u"f", u"/a/f"}, {u"C:\\a\\", u"f", u"C:\\a\\f"},
                 {u"", u"f", u"f"},      {nullptr, u"f", u"f"}};
    for (const Case& c : cases) EXPECT_EQ(std::u16string(joinPath(c.folder, c.name).view()), c.joined);
}

TEST(FilePaths, FileNameCharacters)
{
    for (char16_t c : std::u16string(u"/\\:*?\"<>|\t\n\x7f")) EXPECT_FALSE(isFileNameChar(c)) << int(c);
    for (char16_t c : std::u16string(u"aZ09 ._-()\u00e9\u65e5")) EXPECT_TRUE(isFileNameChar(c)) << int(c);
    // Tested by itself because the string literals above end at their first zero and so can't
    // carry it into the loop.
    EXPECT_FALSE(isFileNameChar(0));
}

TEST(FilePaths, CommandLineTokens)
{
    // Each call moves the cursor behind the token it returns. Leading blanks are skipped, the
    // quotes are removed and the blank inside them is kept; the cursor then stands right behind
    // the closing quote, at the blank before -console.
    const char16_t* line = u"  \"C:\\My Files\\a.igs\" -console";
    const char16_t* cursor = line;
    SpTwstr token;
    nextCommandLineToken(cursor, token);
    EXPECT_EQ(std::u16string(token.view()), u"C:\\My Files\\a.igs");
    EXPECT_EQ(std::u16string(cursor), u" -console");
    nextCommandLineToken(cursor, token);
    EXPECT_EQ(std::u16string(token.view()), u"-console");
    EXPECT_EQ(*cursor, 0);
    // At the end of the line a further call gives an empty token and does not run past the
    // terminator, so callers can loop until the token is empty.
    nextCommandLineToken(cursor, token);
    EXPECT_TRUE(token.isEmpty());

    cursor = u"-console -log f";
    nextCommandLineToken(cursor, token);
    EXPECT_EQ(std::u16string(token.view()), u"-console");
    EXPECT_EQ(std::u16string(cursor), u" -log f");

    const char16_t* open = u" \"no end";
    cursor = open;
    nextCommandLineToken(cursor, token);
    EXPECT_TRUE(token.isEmpty());
    // The text is 8 characters long, blank and quote included, so the cursor stands on the
    // terminator: a quote that is never closed uses up the rest of the line and yields no token.
    EXPECT_EQ(cursor, open + 8);
}

// ---- Files ----

TEST(FilePaths, FileSize)
{
    TempTree t;
    std::string f = t.file("five.bin", "12345");
    // The size is counted in bytes. Failure is -1 and not 0, which keeps a missing file apart from
    // an empty one.
    EXPECT_EQ(getFileSize(u16(f).c_str()), 5);
    EXPECT_EQ(getFileSize(u16(t.root + "/missing").c_str()), -1);
    EXPECT_EQ(getFileSize(nullptr), -1);
    FILE* handle = std::fopen(f.c_str(), "rb");
    ASSERT_NE(handle, nullptr);
    closeFileHandle(handle);
    // The handle is passed by reference and set to null, so the second call below finds nothing to
    // close; closing the same FILE twice would be undefined behaviour.
    EXPECT_EQ(handle, nullptr);
    closeFileHandle(handle);
}

// File names are bytes: a name that is no UTF-8 comes back byte for byte (its stray bytes held as
// U+DC80..U+DCFF), valid text keeps its characters, and such a file is measured and opened.
TEST(FilePaths, NamesThatAreNoUtf8PassAsBytes)
{
    // The bytes ED B2 80 would decode to U+DC80, the very unit that stands for a stray byte 80.
    // They must be held as three stray bytes, or they would come back as one. The overlong C0 80,
    // the cut-off E2 82 and the bytes FF FE are invalid as well, while EF BF BD is a genuine
    // U+FFFD and must not be mistaken for an error.
    const std::string names[] = {"plain.stp", "lat\xe9.stp", "\xc3\xa9t\xc3\xa9.igs", "\xed\xb2\x80 surrogate",
                                 "\xc0\x80 overlong", "a\xff\xfe", "\xef\xbf\xbd.stl", "cut \xe2\x82", "\xf0\x9f\x98\x80"};
    for (const std::string& name : names) EXPECT_EQ(filePathBytes(filePathFromBytes(name)), name) << name;
    EXPECT_EQ(filePathFromBytes("\xc3\xa9t\xc3\xa9"), u"\u00e9t\u00e9");
    // A stray byte is held as 0xDC00 plus its value: 0xDC00 + 0xE9 = 0xDCE9.
    EXPECT_EQ(filePathFromBytes("lat\xe9"), std::u16string(u"lat") + char16_t(0xDCE9));
    EXPECT_EQ(filePathFromBytes("\xf0\x9f\x98\x80"), u"\U0001F600");
    // U+D800 lies outside the range used for stray bytes, so there is no byte to restore. It is
    // written as EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(filePathBytes(std::u16string(u"x") + char16_t(0xD800)), "x\xef\xbf\xbd") << "other lone surrogates";

    TempTree t;
    const std::string path = t.file("lat\xe9.bin", "12345");
    const std::u16string wide = filePathFromBytes(path);
    EXPECT_EQ(getFileSize(wide.c_str()), 5);
    std::ifstream in;
    int64_t size = 0;
    ASSERT_TRUE(openInputFile(wide.c_str(), in, &size));
    EXPECT_EQ(size, 5);
    // Reading all five bytes also shows that finding the size left the stream at its beginning.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "12345");
}

// Only regular files open for reading: a pipe would wait for a writer, a device may never end.
TEST(FilePaths, OnlyRegularFilesOpenForInput)
{
    TempTree t;
    const std::string regular = t.file("part.igs", "abc");
    const std::string fifo = t.root + "/pipe.igs";
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = t.root + "/zero.stp";
    fs::create_symlink("/dev/zero", zero);
    const std::string link = t.root + "/link.igs";
    fs::create_symlink(regular, link);
    // Links are judged by what they point to: the one to part.igs opens, the one to /dev/zero is
    // refused despite its .stp name.
    const struct {
        std::string path;
        bool opens;
    } cases[] = {{regular, true}, {link, true}, {fifo, false}, {zero, false}, {"/dev/null", false},
                 {t.dir("folder.igs"), false}, {t.root + "/missing.igs", false}, {"", false}};
    for (const auto& c : cases) {
        std::ifstream in;
        int64_t size = -7;
        EXPECT_EQ(openInputFile(u16(c.path).c_str(), in, &size), c.opens) << c.path;
        // A refused file must also leave the stream closed, so that a caller who looks only at the
        // stream gets the same answer.
        EXPECT_EQ(in.is_open(), c.opens) << c.path;
        if (c.opens) EXPECT_EQ(size, 3) << c.path;
    }
    std::ifstream in;
    EXPECT_FALSE(openInputFile(nullptr, in));
}

TEST(FilePaths, TempFilesAreCreatedExclusivelyUnderTmpdir)
{
    TempTree t;
    const char* old = std::getenv("TMPDIR");
    // Copied because the setenv call below may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("TMPDIR", t.root.c_str(), 1);
    SpTwstr a, b;
    bool madeA = makeTempFilePath(a, u"qvx/child");
    bool madeB = makeTempFilePath(b, u"qvx/child");
    // Put back before the first ASSERT, which leaves the test on failure and would let the changed
    // variable reach later tests. A variable that was not set is removed again, not set to empty.
    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    ASSERT_TRUE(madeA && madeB);
    std::string pa = a.toUtf8(), pb = b.toUtf8();
    EXPECT_NE(pa, pb);  // same base name, same second
    for (const std::string& p : {pa, pb}) {
        // The base name contains a slash, which becomes an underscore; the file therefore lies
        // directly in the temporary folder and not in a subfolder qvx.
        EXPECT_EQ(fs::path(p).parent_path().string(), t.root);
        EXPECT_TRUE(fs::is_regular_file(p));
        // rfind with position 0 looks only at the start of the name, so this checks the prefix:
        // base name, process id, then a part that differs between the two files.
        EXPECT_EQ(fs::path(p).filename().string().rfind("qvx_child-" + std::to_string(getpid()) + "-", 0), 0u) << p;
    }
}

TEST(FilePaths, FindFileRecursive)
{
    TempTree t;
    t.file("a/readme.txt");
    t.file("a/b/c/Target.TXT");
    t.dir("a/empty");
    // A link back up would loop forever if links to folders were followed.
    fs::create_directory_symlink(t.root + "/a", t.root + "/a/b/loop");
    SpTwstr found;
    // The name matches regardless of case, and the result is the folder that holds the file,
    // without the file name or a closing separator.
    ASSERT_TRUE(findFileRecursive(u16(t.root).c_str(), u"target.txt", found));
    EXPECT_EQ(found.toUtf8(), t.root + "/a/b/c");
    // A search without a hit has to visit the whole tree, so this is the call that would go round
    // the link for ever.
    EXPECT_FALSE(findFileRecursive(u16(t.root).c_str(), u"absent.txt", found));
    // A start folder that doesn't exist is an ordinary miss, not an exception.
    EXPECT_FALSE(findFileRecursive(u16(t.root + "/nowhere").c_str(), u"x", found));
}

// ---- The manual ----

TEST(FilePaths, ManualOpensThroughInjectedSpawnWithArgv)
{
    TempTree t;
    // A relative program folder still hands the viewer an absolute page path.
    std::string cwd = fs::current_path().string();
    fs::current_path(t.root);
    // The leading dash matters: handed over as a relative path, the page could be taken by the
    // viewer for an option.
    setProgramFolder(u"-pages");
    std::vector<std::vector<std::string>> calls;
    // Takes the place of starting a process. The program is put in front of its arguments, which
    // is why the expected call names xdg-open twice: once as the program and once as argv[0].
    auto record = [&](const std::string& program, const std::vector<std::string>& argv) {
        calls.push_back(argv);
        calls.back().insert(calls.back().begin(), program);
        return true;
    };
    // The page does not exist yet, so this call must return false without starting anything; the
    // single recorded call further down confirms it. The file has to be written after this line.
    bool missing = openManualPage("/usr/bin/xdg-open", record);
    std::string page = t.file("-pages/manual.htm", "<html></html>");
    bool opened = openManualPage("/usr/bin/xdg-open", record);
    // Restored before the assertions: a failed ASSERT leaves the test at once, and later tests
    // would then run in a folder that has been removed.
    fs::current_path(cwd);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(opened);
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::string> expected = {"/usr/bin/xdg-open", "/usr/bin/xdg-open", page};
    EXPECT_EQ(calls[0], expected);
}

TEST(FilePaths, ManualViewerComesFromSystemFolders)
{
    SpTwstr viewer;
    if (!findManualViewer(viewer)) GTEST_SKIP() << "xdg-open is not installed";
    std::string path = viewer.toUtf8();
    // Only these two fixed locations are accepted, so an xdg-open found elsewhere through PATH
    // would fail here.
    EXPECT_TRUE(path == "/usr/bin/xdg-open" || path == "/bin/xdg-open") << path;
}

// ---- Floating point ----

// A trap ends the child with this code, whether or not a sanitizer watches SIGFPE too.
constexpr int trappedExit = 42;

// Must not return: going back from a SIGFPE raised by a calculation is undefined and may repeat
// the same instruction endlessly. _Exit may be called from a signal handler, which std::exit may
// not.
void exitOnTrap(int)
{
    std::_Exit(trappedExit);
}

TEST(FilePathsDeathTest, FloatingPointTrapsRaiseOnlyForInvalidDivideAndOverflow)
{
    // Dividing 1 by 0 has to trap. The volatile variables keep the compiler from working out the
    // result beforehand, and exit code 0 would mean that the division went through untrapped.
    EXPECT_EXIT(
        {
            std::signal(SIGFPE, exitOnTrap);
            enableFloatingPointTraps();
            volatile double zero = 0.0;
            volatile double r = 1.0 / zero;
            (void)r;
            std::_Exit(0);
        },
        testing::ExitedWithCode(trappedExit), "");
    // The square root of -1 is an invalid operation; without the trap it would quietly give NaN
    // and the child would end with 0.
    EXPECT_EXIT(
        {
            std::signal(SIGFPE, exitOnTrap);
            enableFloatingPointTraps();
            volatile double m = -1.0;
            volatile double r = std::sqrt(m);
            (void)r;
            std::_Exit(0);
        },
        testing::ExitedWithCode(trappedExit), "");
    // 1e-300 squared is 1e-600, far below the smallest double, and one third can't be held
    // exactly; neither may trap. Exit code 7 needs both a return value of 0 from the setup and an
    // undisturbed run, while 1 means that the setup reported something else and 42 that a trap
    // fired.
    EXPECT_EXIT(
        {
            std::signal(SIGFPE, exitOnTrap);
            int rc = enableFloatingPointTraps();
            volatile double tiny = 1e-300;
            volatile double r = tiny * tiny;  // underflow and inexact stay masked
            volatile double third = 1.0 / 3.0;
            (void)r;
            (void)third;
            std::_Exit(rc == 0 ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
}

}  // namespace
