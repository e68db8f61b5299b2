// XT offset surfaces: points and feet moved along the base surface's natural normal by the signed
// distance (worked out on a plane and a cylinder), the hand-written slab whose top is an offset,
// a base shared with a face moved once with the body, and an offset that names itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "XtNodeFixtures.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTlengthUNITS.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "support/LogCapture.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtTOPOLOGY.h"
#include "xt/XtModelConversion.h"
#include "xt/XtReadFile.h"

namespace fs = std::filesystem;

namespace {

using xttest::placeNode;

// An offset at index 1 of the surface at index 2.
SpTxtOFFSET* offsetOf(SpTxtFILEcontext& context, double d, int32_t sense)
{
    auto* offset = placeNode<SpTxtOFFSET>(context, 60, 1);
    offset->surface.setIndex(2);
    offset->offset = d;
    offset->sense = sense;
    return offset;
}

// The plane z = 0, x along x.
void xyPlane(SpTxtFILEcontext& context)
{
    auto* plane = placeNode<SpTxtPLANE>(context, 50, 2);
    plane->plane.normal[2] = 1;
    plane->plane.xDirection[0] = 1;
}

} // namespace

// Evaluation: the plane point (u, v, 0) and the cylinder point at radius 2 both move along their
// natural normals (+z; outward) by +1.5 or -1.5; the derivatives are the base's.
TEST(XtOffsetSurfaces, PointsMoveAlongTheBaseNormal)
{
    struct Case {
        const char* name;
        bool cylinder;
        int32_t sense;
        double want[3];
    };
    const double uv[2] = {0.5, 0.25};
    const double c = 2 * std::cos(0.5), s = 2 * std::sin(0.5);
    const Case cases[] = {
        {"plane +", false, 0, {0.5, 0.25, 1.5}},
        {"plane -", false, 1, {0.5, 0.25, -1.5}},
        {"cylinder +", true, 0, {c * 3.5 / 2, s * 3.5 / 2, 0.25}},
        {"cylinder -", true, 1, {c * 0.5 / 2, s * 0.5 / 2, 0.25}},
    };
    for (const Case& k : cases) {
        SpTxtFILEcontext context;
        SpTxtOFFSET* offset = offsetOf(context, 1.5, k.sense);
        if (k.cylinder) {
            auto* cylinder = placeNode<SpTxtCYLINDER>(context, 51, 2);
            cylinder->axis[2] = 1;
            cylinder->xAxis[0] = 1;
            cylinder->radius = 2;
        } else {
            xyPlane(context);
        }
        context.resolveAll();
        ASSERT_TRUE(offset->isEvaluable()) << k.name;
        double out[9], base[9];
        ASSERT_TRUE(offset->evaluateAtUV(uv, true, out)) << k.name;
        ASSERT_TRUE(offset->surface.as<SpTxtSURFACE>()->evaluateAtUV(uv, true, base));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], k.want[i], 1e-12) << k.name << " " << i;
        for (int i = 3; i < 9; ++i) EXPECT_EQ(out[i], base[i]) << k.name << " derivative " << i;
    }
}

// Inversion: a point 5 above the plane has its foot 1.5 above or below it, at the distance left.
TEST(XtOffsetSurfaces, FeetMoveAlongTheBaseNormal)
{
    for (const int32_t sense : {0, 1}) {
        SpTxtFILEcontext context;
        SpTxtOFFSET* offset = offsetOf(context, 1.5, sense);
        xyPlane(context);
        context.resolveAll();
        const double q[3] = {1, 2, 5};
        double uv[2], foot[3], normal[3], distance = std::numeric_limits<double>::max();
        ASSERT_TRUE(offset->invertPoint(q, uv, foot, normal, &distance, toleranceSettings, 0.0, nullptr));
        const double height = sense == 1 ? -1.5 : 1.5;
        EXPECT_NEAR(foot[0], 1, 1e-12);
        EXPECT_NEAR(foot[1], 2, 1e-12);
        EXPECT_NEAR(foot[2], height, 1e-12);
        EXPECT_NEAR(distance, 5 - height, 1e-12);
    }
}

// The slab converts with six faces, its top on a patch of the base plane moved up by the offset:
// the highest face lies at the top corners' height (5 mm), not at its base plane's (4 mm).
TEST(XtOffsetSurfaces, TheTopFaceLiesAtTheOffset)
{
    installAlgorithmHooks();
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    const fs::path file = fs::path(QVX_TEST_SOURCE_DIR) / "data" / "offset-slab.x_t";
    ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8(file.string()).text())) << log.str();
    SpTdbMODEL model;
    const double mm = 0.001 * model.unitConversionFactor(SpTlengthUNITS(SpTlengthUNITS::Meters));
    SpTgenLIST<SpTdbTOPent*> made;
    convertXtModel(&model, context, nullptr, made);
    EXPECT_EQ(xtCurrentOffset, 0);
    ASSERT_TRUE(made.head && made.head->value->type == kTypeBody) << log.str();
    auto* body = static_cast<SpTdbBODY*>(made.head->value);
    int32_t faces = 0;
    double highest = -1e300;
    int32_t flat = 0;
    for (auto* s = body->shells.head; s; s = s->next == body->shells.head ? nullptr : s->next)
        for (auto* f = s->value->faces.head; f; f = f->next == s->value->faces.head ? nullptr : f->next) {
            ++faces;
            SpTgeomBSPLsrf& patch = *f->value->surface;
            double low = 1e300, high = -1e300;
            for (double a : {0.0, 0.5, 1.0})
                for (double b : {0.0, 0.5, 1.0}) {
                    double p[3];
                    patch.evalDerivs(patch.rangeStart(0) + a * (patch.rangeEnd(0) - patch.rangeStart(0)),
                                     patch.rangeStart(1) + b * (patch.rangeEnd(1) - patch.rangeStart(1)), 0, p, nullptr, false);
                    low = std::min(low, p[2]);
                    high = std::max(high, p[2]);
                }
            // Of the flat faces (the bottom and the top), the higher.
            if (high - low < 1e-9 * mm) highest = std::max(highest, high), ++flat;
        }
    EXPECT_EQ(faces, 6);
    EXPECT_EQ(flat, 2);
    EXPECT_NEAR(highest, 5 * mm, 1e-9 * mm);
}

// A body scaled to millimetres moves a base plane that is also a face's surface once, and the
// offset distance with it.
TEST(XtOffsetSurfaces, ASharedBaseMovesOnceWithTheBody)
{
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    const fs::path file = fs::path(QVX_TEST_SOURCE_DIR) / "data" / "offset-slab.x_t";
    ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8(file.string()).text())) << log.str();
    SpTxtOFFSET* offset = nullptr;
    SpTxtBODY* body = nullptr;
    SpTxtFACE* bottom = nullptr;
    for (int32_t i = 1; i < context.nodeTable.count; ++i) {
        SpTxtENTITY* node = context.nodeAt(i);
        if (!node) continue;
        if (node->typeCode == 60) offset = static_cast<SpTxtOFFSET*>(node);
        if (node->typeCode == 12) body = static_cast<SpTxtBODY*>(node);
        if (node->typeCode == 14 && !bottom) bottom = static_cast<SpTxtFACE*>(node);
    }
    ASSERT_TRUE(offset && body && bottom);
    auto* base = offset->surface.as<SpTxtPLANE>();
    ASSERT_NE(base, nullptr);
    bottom->surface.setNode(base);
    transformXtBody(*body, SpTviewMATRIX(1000, 1000, 1000));
    EXPECT_NEAR(base->plane.origin[2], 4, 1e-12);
    EXPECT_NEAR(offset->offset, 1, 1e-12);
}

// An offset whose base is itself gives no patch and answers every question without recursing.
TEST(XtOffsetSurfaces, AnOffsetOfItselfGivesNothing)
{
    SpTxtFILEcontext context;
    auto* offset = placeNode<SpTxtOFFSET>(context, 60, 1);
    offset->surface.setIndex(1);
    offset->offset = 1;
    context.resolveAll();
    ASSERT_EQ(offset->surface.node(), offset);
    EXPECT_EQ(offset->faceSurface(SpTloopARRAY(1), SpTboxREC(), false), nullptr);
    EXPECT_FALSE(offset->isEvaluable());
    double out[9];
    const double uv[2] = {0, 0};
    EXPECT_FALSE(offset->evaluateAtUV(uv, true, out));
    EXPECT_FALSE(offset->needsPreparation());
    // Its distance scales once.
    offset->transformInPlace(SpTviewMATRIX(2, 2, 2));
    EXPECT_EQ(offset->offset, 2);
    EXPECT_EQ(xtCurrentOffset, 0);
}
