// Extent dimensions against a box worked by hand: the torus R 10 r 3 has the exact box
// [-13, 13] x [-13, 13] x [-3, 3]; seen along (-1, -1, -1) the nearest corner is (13, 13, 3) and the
// edge dimensions there measure 26, 26 and 6 with labels 0.09 half-heights off the edges' middles;
// seen from above the first of the four top corners wins. The whole-model and picked-objects
// commands build them, with the twelve edges, in one new group. In a system turned 45 degrees
// about z (and moved) the box runs along its axes: about the torus at the origin its corners lie
// at +-13 along x' and y' and +-3 along z, and the batch view meets them at (0, -13 sqrt 2, 3).
#include "measure/ExtentDimensions.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbLCS.h"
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

TEST_F(ExtentDimension, AlongTheAxesOfTheActiveSystem)
{
    const qvxtest::RoundSurfaces round = qvxtest::makeRoundSurfaces();
    new SpTdbTOPbsplSRF(round.torus, model, u"Torus");
    const std::unique_ptr<SpTgeomBSPLsrf> cylinder(round.cylinder), sphere(round.sphere);
    sizeTheModel();
    const double c = std::sqrt(0.5), r = 13 * std::sqrt(2.0);
    const double frame[12] = {1, 2, 0, c, c, 0, -c, c, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
    model->addLcs(lcs);
    setActiveLcs(lcs);
    qvxtest::LogToString log;
    drive({"command 33094"});
    const std::vector<SpTdbLINEARdimension*> made = dimensions<SpTdbLINEARdimension>(kDimLinear);
    ASSERT_EQ(made.size(), 3u) << log.str();
    // The far ends: one step along x', y' and z from the nearest corner.
    const std::vector<std::vector<double>> ends = {{r, 0, 3}, {-r, 0, 3}, {0, -r, -3}};
    std::vector<double> lengths;
    std::vector<bool> met(ends.size(), false);
    for (SpTdbLINEARdimension* d : made) {
        lengths.push_back(findAttribute(d->attributes, "lndim").d);
        ASSERT_NE(d->generation, nullptr);
        const auto* record = static_cast<SpTpointsGENinfo*>(d->generation.get());
        expectNear(v3(record->point(1)), {0, -r, 3}, 1e-6);
        for (size_t i = 0; i < ends.size(); ++i) {
            const double* p = record->point(0);
            if (std::hypot(p[0] - ends[i][0], p[1] - ends[i][1], p[2] - ends[i][2]) < 1e-6) met[i] = true;
        }
    }
    std::sort(lengths.begin(), lengths.end());
    expectNear(lengths, {6, 26, 26}, 1e-6);
    EXPECT_EQ(met, std::vector<bool>(ends.size(), true));
}
