// The Show menu's select lists in the real window under Xvfb: a model file made here holds a tall
// box (10 x 20 x 30) and a small cube apart on layers of their own, and a view from the file that
// holds the tall box turned a quarter about x. Choosing a row by its text shows that layer or view
// alone (from the Show menu as a click chooses it, or by the command); the outline of what is
// drawn, measured in the snapshot, has the proportions worked out by hand for what must be shown
// and how it is turned.
#include "WindowRoad.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"
#include "../modeldb/BrepFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace qvxtest;

void markSolid(SpTdbBODY* body)
{
    body->kind = 1;
    for (SpTpLiter<SpTdbSHELL> it(body->shells); it.advance();) it.item()->kind = 1;
}

bool writeLayersAndView(const fs::path& path)
{
    SpTdbMODEL* model = newModel();
    SpTdbBODY* tall = boxBody(*model, 10, 20, 30).body;
    std::vector<Corner> apart = boxCorners(5, 5, 5);
    for (Corner& c : apart) c[0] += 40;
    SpTdbBODY* small = polyhedron(*model, apart, kBoxQuads).body;
    markSolid(tall);
    markSolid(small);
    model->findOrAddLayer(u"Tall", 5)->addEntity(tall);
    model->findOrAddLayer(u"Small", 5)->addEntity(small);
    // A quarter turn about x: y goes to z, z to -y (row vectors).
    SpTviewMATRIX turn;
    turn.m[1][1] = 0, turn.m[1][2] = 1, turn.m[2][1] = -1, turn.m[2][2] = 0;
    model->addView(u"Turned", &turn, 5)->addMember(tall);
    bool written = false;
    {
        std::ofstream file(path, std::ios::binary);
        SpTdbWRITEstream stream(&file, model);
        written = docData.writeNativeFile(stream, nullptr) && !stream.failed();
    }
    newModel();
    return written;
}

// Width over height of the pixels in the boxes' shaded pink (the axes in the corner are left out).
double outlineRatio(const Picture& p)
{
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto c = p.at(x, y);
            if (c[0] < 180 || c[1] < 100 || c[2] < 100 || c[0] - c[1] < 40) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    return x1 < x0 ? 0 : double(x1 - x0 + 1) / double(y1 - y0 + 1);
}

class ShowOnlyRoad : public WindowRoad {};

} // namespace

TEST_F(ShowOnlyRoad, ARowChosenByItsTextShowsItsLayerOrViewAlone)
{
    ASSERT_TRUE(writeLayersAndView(dir / "shapes.qvx"));
    ASSERT_EQ(run("size 320 240\nopen shapes.qvx\nsnapshot whole\nanswer row:Small\nmenu Show > Show Only A Layer\n"
                  "snapshot small\nanswer row:Turned\nmenu Show > Show Only A View from File\nsnapshot turned\n"
                  "answer update:Tall\ncommand 32868\nsnapshot tall\n"
                  "answer row:Nothing\ncommand 32868\nquit\n"),
              4)
        << errors;
    EXPECT_NE(errors.find("answer row:Nothing does not fit a dialog"), std::string::npos) << errors;
    // Front on: both boxes span 45 along x and 20 along y; the cube alone is square; the tall box
    // turned about x shows its 10 across and its 30 upright; its layer through Update Graphics
    // keeps that turn.
    const struct {
        const char* snapshot;
        double ratio;
    } cases[] = {{"whole", 45.0 / 20.0}, {"small", 1.0}, {"turned", 10.0 / 30.0}, {"tall", 10.0 / 30.0}};
    for (const auto& c : cases) EXPECT_NEAR(outlineRatio(picture(c.snapshot)), c.ratio, 0.1 * c.ratio) << c.snapshot;
}
