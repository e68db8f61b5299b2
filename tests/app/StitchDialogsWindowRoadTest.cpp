// The stitch dialogs in the window: three faces of a box written by Open CASCADE, one pass of
// Stitch by Picking leaves the sides no other face meets open, drawn in yellow while the result
// dialog is up and gone once it is rejected.
#include "tests/app/WindowRoad.h"
#include "tests/step/StepWriteSupport.h"
#include "tests/support/ShellRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Pixels of pure yellow (colour 5 of the table), as the open edges are drawn.
size_t yellowPixels(const qvxtest::Picture& p)
{
    size_t n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto c = p.at(x, y);
            n += c[0] > 200 && c[1] > 200 && c[2] < 60;
        }
    return n;
}

class StitchDialogsWindowRoad : public qvxtest::WindowRoad {};

} // namespace

TEST_F(StitchDialogsWindowRoad, TheResultDialogShowsTheOpenEdgesInYellow)
{
    if (!qvxtest::haveOcctDraw()) GTEST_SKIP() << "occt-draw absent";
    // The faces at x = 0, y = 0 and y = 20: two shared sides, eight open after a pass.
    std::ofstream(dir / "faces.tcl") << "pload ALL\nbox b 10 20 30\nexplode b f\nnewmodel\nstepwrite a b_1 f1.stp\n"
                                        "newmodel\nstepwrite a b_3 f2.stp\nnewmodel\nstepwrite a b_4 f3.stp\nexit\n";
    qvxtest::runShell("cd '" + dir.string() + "' && occt-draw -b -f faces.tcl");
    int status = -1;
    const std::string batch = qvxtest::runShell("cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE +
                                                    "' -console -i f1.stp -i f2.stp -i f3.stp -o three.qvx 2>&1",
                                                &status);
    ASSERT_EQ(status, 0) << batch;
    const int code = run("snapshot before.ppm\ncommand 33057\npick #1\npick #2\npick #3\ncomplete\nbutton 1199\n"
                         "snapshot open.ppm\nbutton 2\nsnapshot rejected.ppm\nbutton 2\nquit\n",
                         "three.qvx");
    ASSERT_EQ(code, 0) << errors;
    const size_t before = yellowPixels(picture("before.ppm"));
    const size_t open = yellowPixels(picture("open.ppm"));
    const size_t rejected = yellowPixels(picture("rejected.ppm"));
    EXPECT_GT(open, before + 100);
    EXPECT_LT(rejected, before + 20);
}
