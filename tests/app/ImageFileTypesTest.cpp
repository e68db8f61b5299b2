// Write Image File's choice of writer by the name's extension and the filter the next dialog
// offers: "bmp" in any case writes a BMP, every other name a JPEG (a .png too, keeping its name);
// the last type written comes first in the filter, also after a write that failed. The files'
// formats are ImageMagick's reading of them.
#include "app/view/ImageOutput.h"
#include "platform/gui/DeviceBitmap.h"
#include "support/LogCapture.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::u16string filterStart()
{
    const std::u16string filter = imageFileFilter();
    return filter.substr(0, filter.find(u'|'));
}

TEST(ImageFileTypes, TheExtensionChoosesTheWriterAndTheNextFilter)
{
    if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    const fs::path dir = fs::temp_directory_path() / ("quarvex-image-types-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<uint8_t> rgb(5 * 3 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(17 * i);
    const auto picture = qvxgui::dibFromRgb(rgb.data(), 5, 3, 3);
    const std::u16string bmpFirst = u"Bitmap Files (*.bmp)", jpegFirst = u"JPeg Files (*.jpg;*.jpeg)";
    const struct Case {
        const char* name;
        const char* format; // ImageMagick's; empty: no file
        const std::u16string& filter;
    } cases[] = {
        {"a.jpg", "JPEG", jpegFirst},  {"b.BMP", "BMP3", bmpFirst},  {"c.JPG", "JPEG", jpegFirst},
        {"d.Bmp", "BMP3", bmpFirst},   {"e.jpeg", "JPEG", jpegFirst}, {"f.png", "JPEG", jpegFirst},
        {"g.bmp", "BMP3", bmpFirst},   {"no-folder/h.jpg", "", jpegFirst}, {"no-folder/i.bmp", "", bmpFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        qvxtest::LogToString log;
        writePictureFile(*picture, path);
        EXPECT_EQ(filterStart(), c.filter);
        if (*c.format == 0) {
            EXPECT_EQ(log.str(), "[Error]:Fail to write file " + path + "\n");
            EXPECT_FALSE(fs::exists(path));
            continue;
        }
        EXPECT_EQ(log.str(), "[Info]:Done writing file " + path + "\n");
        EXPECT_EQ(qvxtest::runShell("identify -format '%m %w %h' '" + path + "'"), std::string(c.format) + " 5 3");
    }
    fs::remove_all(dir);
}

} // namespace
