// Write Image File in the window around its dialogs: a cancelled options dialog leaves the size
// multiple chosen before (the next picture is again three times the view, by ImageMagick), and a
// cancelled file dialog writes nothing and logs nothing after the command's caption line.
#include "support/Corpus.h"

#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace qvxtest;

class ImageOptionsRoad : public WindowRoad {};

TEST_F(ImageOptionsRoad, CancelledDialogsChangeAndWriteNothing)
{
    if (IsSkipped()) return;
    if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    ASSERT_EQ(run("size 160 120\nopen " + screw.string() +
                  "\nanswer options\nanswer 3d 3\nfile three.jpg\ncommand 32878\n"
                  "answer options\nanswer cancel\nfile again.jpg\ncommand 32878\n"
                  "pane before.txt\nanswer cancel\ncommand 32878\npane after.txt\nquit\n"),
              0)
        << errors;
    for (const char* name : {"three.jpg", "again.jpg"})
        EXPECT_EQ(runShell("identify -format '%m %w %h' '" + (dir / name).string() + "'"), "JPEG 480 360") << name;
    const std::string before = readText(dir / "before.txt"), after = readText(dir / "after.txt");
    ASSERT_EQ(after.compare(0, before.size(), before), 0) << after;
    EXPECT_EQ(after.substr(before.size()), "-------- Write Image File\n");
    int pictures = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        pictures += entry.path().extension() == ".jpg" || entry.path().extension() == ".bmp";
    EXPECT_EQ(pictures, 2);
}

} // namespace
