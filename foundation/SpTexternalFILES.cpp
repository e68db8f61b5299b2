// The session of named files over one read, and the regular-file input they are read through.
#include "foundation/SpTexternalFILES.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ext/stdio_filebuf.h>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "foundation/StringTable.h"

namespace {

// Decides, for a path named inside another file, whether that file is read now, served from a kept
// result or refused, and provides the input to read it through. The outermost scope opens a
// thread-local session holding the chain of canonical paths, the kept results and the read count.
// Judging a file does not put it on the chain: that lasts as long as a SpTexternalREADING object,
// and sharing starts only once a result has been kept.
constexpr int32_t msgReadingExternal = 63094;
constexpr int32_t msgBudgetSpent = 63095;

thread_local SpTexternalFILES* session = nullptr;

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

SpTexternalFILES::SpTexternalFILES(const std::string& rootPath, int32_t readBudget) : budget(readBudget)
{
    const std::string root = canonicalPath(rootPath);
    // A root that does not resolve leaves the chain empty, so depth() then starts at 0 instead of
    // 1.
    if (!root.empty()) chain.push_back(root);
}

SpTexternalFILES* SpTexternalFILES::current()
{
    return session;
}

bool SpTexternalFILES::readingNamedFile()
{
    return session && session->nested > 0;
}

std::string SpTexternalFILES::canonicalPath(const std::string& path)
{
    if (path.empty()) return {};
    char buffer[PATH_MAX];
    // realpath resolves links and dot segments, so different spellings of one file give the same
    // key.
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

SpTexternalFILES::SpTverdict SpTexternalFILES::consider(const std::string& path, std::string& canonical)
{
    canonical = canonicalPath(path);
    if (canonical.empty() || !isRegularFile(canonical)) return SpTverdict::missing;
    // Tested before depth and budget, so a file with a kept result is still served when either is
    // exhausted.
    if (results.count(canonical)) return SpTverdict::shared;
    if (std::find(chain.begin(), chain.end(), canonical) != chain.end()) return SpTverdict::cycle;
    if (int32_t(chain.size()) >= kMaxDepth) return SpTverdict::tooDeep;
    // With a budget of 2, the third file finds reads at 2, logs and raises it to 3; the fourth
    // finds 3 and stays silent.
    if (reads >= budget) {
        // Logged once: every later file meets the same spent budget.
        if (reads++ == budget) {
            const std::u16string limit = utf8ToUtf16(std::to_string(budget));
            msgLog.appendErrorTag().appendText(formatMessage(msgBudgetSpent, limit.c_str(), filePathFromBytes(canonical).c_str()));
            msgLog.endLine();
        }
        failed = true;
        return SpTverdict::spent;
    }
    ++reads;
    msgLog.appendInfoTag().appendText(formatMessage(msgReadingExternal, filePathFromBytes(canonical).c_str()));
    msgLog.endLine();
    return SpTverdict::read;
}

bool SpTexternalFILES::isBeingRead(const std::string& canonical) const
{
    return std::find(chain.begin(), chain.end(), canonical) != chain.end();
}

SpTrCOUNT* SpTexternalFILES::sharedResult(const std::string& canonical) const
{
    const auto found = results.find(canonical);
    return found == results.end() ? nullptr : found->second.get();
}

void SpTexternalFILES::keepResult(const std::string& canonical, SpTrCOUNT* result)
{
    results[canonical] = SpTrefHOLDER<SpTrCOUNT>(result);
}

SpTexternalSCOPE::SpTexternalSCOPE(const std::u16string& path, int32_t budget)
{
    // Joining leaves own null, so this scope's path and budget go unused and its destructor keeps
    // the session open.
    if (session) return;
    own = std::make_unique<SpTexternalFILES>(filePathBytes(path), budget);
    session = own.get();
}

SpTexternalSCOPE::~SpTexternalSCOPE()
{
    if (own) session = nullptr;
}

SpTexternalREADING::SpTexternalREADING(SpTexternalFILES& f, const std::string& canonical) : files(f)
{
    files.chain.push_back(canonical);
    ++files.nested;
}

SpTexternalREADING::~SpTexternalREADING()
{
    // Removes the last entry whatever its path, so these objects must end in reverse order of
    // creation.
    files.chain.pop_back();
    --files.nested;
}

SpTregularINPUT::SpTregularINPUT(const std::string& path)
{
    // Opening a FIFO without O_NONBLOCK waits for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    // Checks the opened descriptor, not the path, which could name another file by now.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    descriptor = fd;
    bytes = int64_t(info.st_size);
    // The buffer owns the descriptor and closes it.
    buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary, 1 << 16);
    input = std::make_unique<std::istream>(buffer.get());
}

SpTregularINPUT::~SpTregularINPUT()
{
    // The stream uses the buffer, so it goes first.
    input.reset();
    buffer.reset();
}

std::string SpTregularINPUT::tail(int64_t n) const
{
    if (descriptor < 0 || n <= 0) return {};
    // With 100 bytes, n = 30 starts at 70, and n = 500 starts at 0.
    const int64_t start = std::max<int64_t>(0, bytes - n);
    std::string text(size_t(bytes - start), '\0');
    const ssize_t got = pread(descriptor, text.data(), text.size(), off_t(start));
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}
