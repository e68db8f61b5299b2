// The curve text export's file: written whole through the safe writer or not at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/nc/CurveTextExport.h"
#include "modeldb/SpTdbMODEL.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

// The lines are handed to the file's buffer and written at the commit: a disk that refuses the
// bytes only then still fails the export, keeps the earlier file and leaves no temporary.
TEST(CurveTextExport, AWriteRefusedAtTheEndKeepsTheEarlierFile)
{
    const fs::path folder = fs::temp_directory_path() / ("qvx-curve-text-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "curves.txt";
    // A model without units is in inches: 25.4 millimetres to its unit.
    struct Case {
        rlim_t limit;
        bool written;
        const char* text;
    };
    const Case cases[] = {
        {4, false, "earlier"},
        {RLIM_INFINITY, true, "# Unit= 25.4\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(target) << "earlier";
        qvxtest::LogToString log;
        SpTdbMODEL model;
        const bool written = qvxtest::underFileSizeLimit(
            c.limit, [&] { return exportCurveText(&model, 0.01, target.u16string().c_str()); });
        EXPECT_EQ(written, c.written) << c.limit;
        EXPECT_EQ(slurp(target), c.text) << c.limit;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << c.limit;
        if (!c.written) EXPECT_NE(log.str().find("to write."), std::string::npos) << log.str();
    }
    fs::remove_all(folder);
}
