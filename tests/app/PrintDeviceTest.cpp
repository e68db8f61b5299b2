// A print to a file whose page cannot be given a device: "Cannot get device driver" is logged, the
// page is never drawn, and the folder keeps what it held (no new file, no temporary, an earlier
// file unchanged).
#include "app/view/ViewPrinting.h"
#include "platform/gui/PrintDevice.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class CountedPage : public wxPrintout {
public:
    CountedPage() : wxPrintout("page") {}
    bool OnPrintPage(int) override
    {
        ++drawn;
        return true;
    }
    bool HasPage(int page) override { return page == 1; }
    int drawn = 0;
};

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PrintDevice, WithoutADeviceNothingIsDrawnOrWrittenAndTheDriverIsMissed)
{
    const fs::path dir = fs::temp_directory_path() / ("quarvex-print-device-" + std::to_string(getpid()));
    const struct Case {
        const char* what;
        bool earlier;
    } cases[] = {{"a new file", false}, {"over an earlier file", true}};
    qvxgui::printDeviceHooks.makeContext = [](void*) -> wxGraphicsContext* { return nullptr; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path pdf = dir / "page.pdf";
        if (c.earlier) std::ofstream(pdf) << "earlier";
        CountedPage page;
        qvxtest::LogToString log;
        EXPECT_FALSE(printToPdf(page, pdf.string(), 8.5, 11, 600));
        EXPECT_EQ(log.str(), "[Error]:Cannot get device driver\n");
        EXPECT_EQ(page.drawn, 0);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), c.earlier ? 1 : 0);
        if (c.earlier) EXPECT_EQ(contents(pdf), "earlier");
    }
    qvxgui::printDeviceHooks.makeContext = nullptr;
    fs::remove_all(dir);
}

} // namespace
