// Extent dimensions against a box worked by hand: the torus R 10 r 3 has the exact box
// [-13, 13] x [-13, 13] x [-3, 3]; seen along (-1, -1, -1) the nearest corner is (13, 13, 3) and the
// edge dimensions there measure 26, 26 and 6 with labels 0.09 half-heights off the edges' middles;
// seen from above the first of the four top corners wins. The whole-model and picked-objects
// commands build them, with the twelve edges, in one new group.
#include "measure/ExtentDimensions.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGROUP.h"
#include "support/LogCapture.h"
#include "support/RoundSurfaces.h"
#include "tests/measure/LabelDimensionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvxtest::expectNear;

class ExtentDimension : public qvxtest::LabelDimensionTest {};

SpTboxREC torusBox()
{
    SpTboxREC box(3);
    for (int i = 0; i < 3; ++i) {
        box.minCorner[i] = i < 2 ? -13 : -3;
        box.maxCorner[i] = i < 2 ? 13 : 3;
    }
    return box;
}

std::vector<double> v3(const double* p)
{
    return {p[0], p[1], p[2]};
}

} // namespace

TEST_F(ExtentDimension, LegsAtTheCornerNearestTheViewer)
{
    const SpTboxREC box = torusBox();
    const double s = 1 / std::sqrt(3.0);
    const double iso[3] = {-s, -s, -s}, top[3] = {0, 0, -1};
    EXPECT_EQ(nearestBoxCorner(box, nullptr, iso), 7);
    EXPECT_EQ(nearestBoxCorner(box, nullptr, top), 4) << "the first of the four top corners";
    SpTextentLEG legs[3];
    ASSERT_EQ(layoutExtentLegs(box, nullptr, iso, 10.0, legs), 7);
    struct Case {
        const char* edge;
        std::vector<double> from, label, view, up;
    };
    // Both other faces are seen alike: the second axis after the edge's one takes the label.
    const Case cases[] = {
        {"x", {-13, 13, 3}, {0, 13, 3.9}, {0, -1, 0}, {0, 0, 1}},
        {"y", {13, -13, 3}, {13.9, 0, 3}, {0, 0, -1}, {1, 0, 0}},
        {"z", {13, 13, -3}, {13, 13.9, 0}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].edge);
        expectNear(v3(legs[i].to), {13, 13, 3}, 1e-12);
        expectNear(v3(legs[i].from), cases[i].from, 1e-12);
        expectNear(v3(legs[i].click.label), cases[i].label, 1e-12);
        expectNear(v3(legs[i].click.view), cases[i].view, 1e-12);
        expectNear(v3(legs[i].click.up), cases[i].up, 1e-12);
    }
}

// The whole model and the torus picked give the same box.
TEST_F(ExtentDimension, WholeModelOrPickedTorus)
{
    const std::vector<std::vector<std::string>> runs = {{"command 33094"}, {"command 33096", "pick Torus", "complete"}};
    for (const std::vector<std::string>& run : runs) {
        SCOPED_TRACE(run[0]);
        model = newModel();
        const qvxtest::RoundSurfaces round = qvxtest::makeRoundSurfaces();
        new SpTdbTOPbsplSRF(round.torus, model, u"Torus");
        const std::unique_ptr<SpTgeomBSPLsrf> cylinder(round.cylinder), sphere(round.sphere);
        sizeTheModel();
        qvxtest::LogToString log;
        drive(run);
        EXPECT_NE(log.str().find("The extreme corners of the bounding box are"), std::string::npos) << log.str();
        const std::vector<SpTdbLINEARdimension*> made = dimensions<SpTdbLINEARdimension>(kDimLinear);
        ASSERT_EQ(made.size(), 3u) << log.str();
        std::vector<double> lengths;
        for (SpTdbLINEARdimension* d : made) {
            lengths.push_back(findAttribute(d->attributes, "lndim").d);
            // The batch view looks down z: they meet at the first top corner.
            ASSERT_NE(d->generation, nullptr);
            expectNear(v3(static_cast<SpTpointsGENinfo*>(d->generation.get())->point(1)), {-13, -13, 3}, 1e-6);
        }
        std::sort(lengths.begin(), lengths.end());
        expectNear(lengths, {6, 26, 26}, 1e-6);
        ASSERT_NE(model->getDimGroups(), nullptr);
        ASSERT_EQ(model->getDimGroups()->count(), 1);
        EXPECT_EQ(dimGroupAt(model->getDimGroups(), 0)->members.count, 15) << "three dimensions and twelve edges";
    }
}
