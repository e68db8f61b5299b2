// The bitmap record, its BMP and JPEG files: layouts worked by hand, files read back by
// ImageMagick and libjpeg's own djpeg, and the JPEG writer's failures leaving no file behind.
#include "platform/gui/DeviceBitmap.h"

#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qvxgui;
namespace fs = std::filesystem;

class DeviceBitmapFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("qvx-dib-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(dir);
    }
    std::vector<fs::path> files() const
    {
        return {fs::directory_iterator(dir), fs::directory_iterator()};
    }
    fs::path dir;
};

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

bool haveProgram(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Binary PPM (P6, maximum 255, no comments) as djpeg and ImageMagick write it.
bool readPpm(const fs::path& path, int& width, int& height, std::vector<uint8_t>& rgb)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255) return false;
    in.get();
    rgb.resize(size_t(width) * size_t(height) * 3);
    return bool(in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())));
}

// A picture with every channel varying: red across, green down, blue with both.
std::vector<uint8_t> gradient(int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {uint8_t(x * 255 / std::max(width - 1, 1)), uint8_t(y * 255 / std::max(height - 1, 1)),
                                   uint8_t((x + y) * 3 % 256)});
    return rgb;
}

TEST(DeviceBitmap, RowsArePaddedToWholeWords)
{
    // ceil(bits x width / 32) words of 4 bytes.
    const struct {
        int32_t bits, width;
        int64_t bytes;
    } cases[] = {{24, 5, 16}, {24, 1, 4}, {24, 4, 12}, {1, 3, 4}, {1, 33, 8}, {4, 9, 8}, {8, 5, 8}, {8, 4, 4}};
    for (const auto& c : cases) EXPECT_EQ(dibRowBytes(c.bits, c.width), c.bytes) << c.bits << " bits x " << c.width;
}

TEST(DeviceBitmap, RowsToRgbSkipThePadAndReadEveryDepth)
{
    // 5 x 1 at 24 bits: 15 bytes of pixels, then one pad byte that must not show.
    auto wide = makeDib(5, 1, 24);
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->bytes.size(), 40u + 16u);
    for (int i = 0; i < 15; ++i) wide->bytes[40 + size_t(i)] = uint8_t(i + 1);
    wide->bytes[55] = 0xEE;
    std::vector<uint8_t> out(15 + 1, 0x55);
    uint8_t* row = out.data();
    std::string error;
    ASSERT_TRUE(dibRowsToRgb(wide.get(), 15, &row, error)) << error;
    // Stored blue, green, red: pixel k's bytes 3k+1..3k+3 come out reversed.
    EXPECT_EQ(out, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 0x55}));

    // Palette pictures: two rows, the bottom one stored first, looked up in the table.
    for (int32_t bits : {1, 4, 8}) {
        auto dib = makeDib(9, 2, bits);
        ASSERT_TRUE(dib) << bits;
        uint8_t* table = dib->bytes.data() + 40;
        table[4 * 1 + 2] = 200;            // entry 1: red 200
        table[4 * 1 + 0] = 7;              // blue 7
        uint8_t* pixels = table + 4 * (1 << bits);
        const size_t stride = size_t(dibRowBytes(bits, 9));
        // The top picture row (stored second): its first and last pixels are entry 1.
        uint8_t* top = pixels + stride;
        if (bits == 1) top[0] = 0x80, top[1] = 0x80;
        if (bits == 4) top[0] = 0x10, top[4] = 0x10;
        if (bits == 8) top[0] = 1, top[8] = 1;
        std::vector<uint8_t> rgb(2 * 27);
        uint8_t* rows[2] = {rgb.data(), rgb.data() + 27};
        ASSERT_TRUE(dibRowsToRgb(dib.get(), 27, rows, error)) << bits << error;
        std::vector<uint8_t> expected(2 * 27, 0);
        expected[0] = expected[24] = 200;
        expected[2] = expected[26] = 7;
        EXPECT_EQ(rgb, expected) << bits << " bits";
    }

    // A 5-5-5 pixel: red 31, green 1, blue 30 is 255, 16, 248.
    auto high = makeDib(1, 1, 24);
    high->bytes[14] = 16;
    const uint16_t pixel = 31 << 10 | 1 << 5 | 30;
    high->bytes[40] = uint8_t(pixel), high->bytes[41] = uint8_t(pixel >> 8);
    uint8_t three[3] = {};
    uint8_t* one = three;
    ASSERT_TRUE(dibRowsToRgb(high.get(), 3, &one, error)) << error;
    EXPECT_EQ(std::vector<uint8_t>(three, three + 3), (std::vector<uint8_t>{255, 16, 248}));
}

TEST(DeviceBitmap, RefusedInputsSayWhy)
{
    auto dib = makeDib(2, 2, 24);
    uint8_t buffer[6];
    uint8_t* rows[2] = {buffer, buffer};
    std::string error;
    EXPECT_FALSE(dibRowsToRgb(nullptr, 6, rows, error));
    EXPECT_EQ(error, "Invalid input data");
    EXPECT_FALSE(dibRowsToRgb(dib.get(), 0, rows, error));
    EXPECT_EQ(error, "Invalid input data");
    dib->bytes[14] = 2;
    EXPECT_FALSE(dibRowsToRgb(dib.get(), 6, rows, error));
    EXPECT_EQ(error, "Invalid bitmap bit count");
    // A header that promises more rows than the record holds.
    auto cut = makeDib(2, 2, 24);
    cut->bytes.resize(cut->bytes.size() - 1);
    EXPECT_FALSE(dibRowsToRgb(cut.get(), 6, rows, error));
    EXPECT_EQ(writeBmpFile(cut.get(), "/nonexistent/x.bmp"), kBmpNoLock);
    EXPECT_EQ(writeBmpFile(nullptr, "/nonexistent/x.bmp"), kBmpNoDib);
}

TEST_F(DeviceBitmapFiles, ThreeByTwoBmpIsReadBackByImageMagick)
{
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    auto dib = dibFromRgb(rgb.data(), 3, 2, 3);
    ASSERT_TRUE(dib);
    const fs::path path = dir / "small.bmp";
    ASSERT_EQ(writeBmpFile(dib.get(), path.string()), kBmpWritten);
    const std::vector<uint8_t> bytes = readBytes(path);
    // 14 + 40 + no table + two rows of 9 bytes padded to 12.
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(le32(bytes, 2), 78u);
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 14 + 20), 24u);
    EXPECT_EQ(files().size(), 1u);
    if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string out = qvxtest::runShell("convert '" + path.string() + "' '" + (dir / "back.ppm").string() + "'");
    int width = 0, height = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(readPpm(dir / "back.ppm", width, height, back)) << out;
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(back, rgb);
}

TEST_F(DeviceBitmapFiles, JpegDecodedByDjpegMatchesThePicture)
{
    if (!haveProgram("djpeg")) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    // Sizes that end inside an 8 x 8 block and rows that need padding.
    for (const auto& size : {std::pair{64, 48}, std::pair{37, 21}}) {
        const std::vector<uint8_t> rgb = gradient(size.first, size.second);
        auto dib = dibFromRgb(rgb.data(), size.first, size.second, 3);
        const fs::path path = dir / "picture.jpg";
        std::string error = "stale";
        ASSERT_TRUE(writeJpegFile(dib.get(), 100, path.string(), &error)) << error;
        EXPECT_EQ(error, "");
        const std::string out = qvxtest::runShell("djpeg -ppm -outfile '" + (dir / "back.ppm").string() + "' '" + path.string() + "'");
        int width = 0, height = 0;
        std::vector<uint8_t> back;
        ASSERT_TRUE(readPpm(dir / "back.ppm", width, height, back)) << out;
        ASSERT_EQ(width, size.first);
        ASSERT_EQ(height, size.second);
        double total = 0;
        for (size_t i = 0; i < rgb.size(); ++i) total += std::abs(int(back[i]) - int(rgb[i]));
        // Quality 100 with the library's default chroma subsampling.
        EXPECT_LT(total / double(rgb.size()), 3.0) << size.first << " x " << size.second;
    }
}

TEST_F(DeviceBitmapFiles, RefusedJpegWritesLeaveNoFile)
{
    auto dib = makeDib(4, 4, 24);
    const fs::path path = dir / "x.jpg";
    const struct {
        const SpTdib* dib;
        int32_t quality;
        std::string path;
        bool holder;
        const char* error;
    } cases[] = {
        {dib.get(), 101, path.string(), true, "Invalid input data"},
        {nullptr, 50, path.string(), true, "Invalid input data"},
        {dib.get(), 50, "", true, "Invalid input data"},
        {dib.get(), 50, path.string(), false, ""},
        {dib.get(), 50, (dir / "no-folder" / "x.jpg").string(), true, "Cannot open "},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(writeJpegFile(c.dib, c.quality, c.path, c.holder ? &error : nullptr)) << c.quality << c.path;
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(DeviceBitmapFiles, AJpegLibraryErrorThrowsAndKeepsTheEarlierFile)
{
    // Wider than the format's 65,500 pixels: the library stops at the start of compression.
    auto dib = makeDib(70000, 1, 24);
    ASSERT_TRUE(dib);
    const fs::path path = dir / "kept.jpg";
    std::ofstream(path) << "earlier";
    std::string error;
    EXPECT_THROW(writeJpegFile(dib.get(), 90, path.string(), &error), SpTjpegERROR);
    EXPECT_EQ(files(), std::vector<fs::path>{path});
    const std::vector<uint8_t> kept = readBytes(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier");
    // The writer works again afterwards.
    auto small = makeDib(8, 8, 24);
    EXPECT_TRUE(writeJpegFile(small.get(), 90, path.string(), &error)) << error;
}

TEST_F(DeviceBitmapFiles, AFailedBmpWriteKeepsTheEarlierFile)
{
    auto dib = makeDib(3, 3, 8);
    // A folder of the target's name cannot be replaced.
    fs::create_directories(dir / "taken.bmp");
    EXPECT_EQ(writeBmpFile(dib.get(), (dir / "taken.bmp").string()), kBmpNoFile);
    EXPECT_TRUE(fs::is_directory(dir / "taken.bmp"));
    EXPECT_EQ(files().size(), 1u);
    // An 8-bit picture carries its 256-entry table: 14 + 40 + 1024 + 3 rows of 4.
    ASSERT_EQ(writeBmpFile(dib.get(), (dir / "table.bmp").string()), kBmpWritten);
    const std::vector<uint8_t> bytes = readBytes(dir / "table.bmp");
    EXPECT_EQ(bytes.size(), 14u + 40 + 1024 + 12);
    EXPECT_EQ(le32(bytes, 10), 14u + 40 + 1024);
}

} // namespace
