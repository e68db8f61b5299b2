// Free curves and surfaces written to XT as wire and sheet bodies and read back through our reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <numbers>
#include <vector>

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/CurveLength.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdbMODEL.h"
#include "support/LogCapture.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/XtModelConversion.h"
#include "xt/XtReadFile.h"
#include "xt/XtWriteFile.h"

namespace fs = std::filesystem;

namespace {

struct ReadBack {
    SpTdbMODEL model;
    std::vector<SpTdbTOPbsplCRV*> curves;
    std::vector<SpTdbBODY*> bodies;
    // The writer's log, and the type of the file's node 1 (a body for a single part).
    std::string log;
    int32_t firstNodeType = 0;
};

void writeAndReadBack(SpTdbMODEL& model, ReadBack& back)
{
    const fs::path base = fs::temp_directory_path() / ("qvx-xtloose-" + std::to_string(::getpid()));
    qvxtest::LogToString log;
    ASSERT_TRUE(writeXtModel(&model, SpTwstr::fromUtf8(base.string()).text(), true));
    back.log = log.str();
    const fs::path file = base.string() + ".x_t";
    SpTxtFILEcontext context;
    ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8(file.string()).text()));
    fs::remove(file);
    back.firstNodeType = context.nodeAt(1) ? context.nodeAt(1)->typeCode : 0;
    SpTgenLIST<SpTdbTOPent*> made;
    convertXtModel(&back.model, context, nullptr, made);
    for (auto* n = made.head; n; n = n->next == made.head ? nullptr : n->next) {
        if (n->value->type == kTypeCurve) back.curves.push_back(static_cast<SpTdbTOPbsplCRV*>(n->value));
        if (n->value->type == kTypeBody) back.bodies.push_back(static_cast<SpTdbBODY*>(n->value));
    }
}

double lengthOf(SpTgeomBSPLcrv& c) { return arcLengthBetween(c, c.rangeStart(), c.rangeEnd(), toleranceSettings); }

} // namespace

// A straight curve of length 5, a full circle of radius 2 (one vertex closing the wire) and two
// plane patches of 2 x 3 and 4 x 3 come back as two free curves and two sheet bodies, with the
// lengths and boxes worked by hand.
TEST(XtLooseGeometry, FreeCurvesAndSurfacesReadBackAsCurvesAndSheets)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Meters);
    const double o[3] = {0, 0, 0}, p[3] = {3, 4, 0};
    new SpTdbTOPbsplCRV(makeLineBspline(o, p, 1, 3, false), &model, u"Line");
    const double c[3] = {10, 0, 0}, start[3] = {12, 0, 0}, z[3] = {0, 0, 1};
    new SpTdbTOPbsplCRV(makeCircularArc(c, start, z, 2 * std::numbers::pi), &model, u"Circle");
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, o1[3] = {0, 0, 5}, o2[3] = {0, 10, -1};
    new SpTdbTOPbsplSRF(makePlanePatch(o1, 2, x, 3, y), &model, u"Flat");
    new SpTdbTOPbsplSRF(makePlanePatch(o2, 4, z, 3, x), &model, u"Upright");

    ReadBack back;
    writeAndReadBack(model, back);
    ASSERT_EQ(back.curves.size(), 2u);
    ASSERT_EQ(back.bodies.size(), 2u);
    std::vector<double> lengths;
    for (auto* curve : back.curves) lengths.push_back(lengthOf(*curve->curve));
    std::sort(lengths.begin(), lengths.end());
    EXPECT_NEAR(lengths[0], 5.0, 1e-6);
    EXPECT_NEAR(lengths[1], 4 * std::numbers::pi, 1e-5);

    // Flat: x 0..2, y 0..3 at z 5, rim 10; upright: x 0..3 at y 10, z -1..3, rim 14. The box is
    // the vertices' own, the rim the sum of the edges' lengths.
    const double want[2][7] = {{0, 0, 5, 2, 3, 5, 10}, {0, 10, -1, 3, 10, 3, 14}};
    int found = 0;
    for (auto* body : back.bodies) {
        EXPECT_EQ(body->countFaces(), 1);
        double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9}, rim = 0;
        SpTdbBREPiter walk;
        walk.startOnBody(body);
        while (SpTdbVERTEX* v = walk.nextVertex())
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v->position[k]);
                hi[k] = std::max(hi[k], v->position[k]);
            }
        walk.restart();
        while (SpTdbEDGE* e = walk.nextEdge())
            if (e->curve) rim += lengthOf(*e->curve);
        for (const auto& w : want) {
            bool same = std::abs(rim - w[6]) < 1e-6;
            for (int k = 0; k < 3; ++k) same = same && std::abs(lo[k] - w[k]) < 1e-6 && std::abs(hi[k] - w[k + 3]) < 1e-6;
            found += same;
        }
    }
    EXPECT_EQ(found, 2);
}

namespace {

SpTdbBSPLcrv* segmentOf(SpTgeomBSPLcrv* curve, SpTdbMODEL& model, SpTcolor* colour = nullptr)
{
    auto* segment = new SpTdbBSPLcrv(curve, &model.names, nullptr);
    if (colour) segment->setColor(colour);
    return segment;
}

SpTgeomBSPLcrv* line(std::initializer_list<double> a, std::initializer_list<double> b)
{
    const std::vector<double> p(a), q(b);
    return makeLineBspline(p.data(), q.data(), 1, 3, false);
}

} // namespace

// A composite curve goes out as a wire body per segment, each in the composite's colour unless the
// segment has its own; read back they are free curves of the segments' lengths (worked by hand).
TEST(XtLooseGeometry, CompositeCurvesGiveAWireBodyPerSegment)
{
    installAlgorithmHooks();
    SpTcolor* red = findOrAddColor(1, 0, 0, 1e-4, 1.0);
    SpTcolor* blue = findOrAddColor(0, 0, 1, 1e-4, 1.0);
    struct Piece {
        double length;
        SpTcolor* colour;
    };
    struct Case {
        const char* what;
        void (*build)(SpTdbMODEL&, SpTcolor* red, SpTcolor* blue);
        std::vector<Piece> curves;
        int32_t firstNodeType;
        const char* summary;
    };
    const Case cases[] = {
        // Lines of 3 and 4 joined by a quarter circle of radius 2 (length pi), the arc blue of its own.
        {"three segments, one coloured of its own",
         [](SpTdbMODEL& m, SpTcolor* r, SpTcolor* b) {
             auto* chain = new SpTdbCOMPOSITE(&m, u"Chain");
             chain->setColor(r);
             const double c[3] = {3, 2, 0}, p0[3] = {3, 0, 0}, z[3] = {0, 0, 1};
             chain->appendSegment(segmentOf(line({0, 0, 0}, {3, 0, 0}), m));
             chain->appendSegment(segmentOf(makeCircularArc(c, p0, z, std::numbers::pi / 2), m, b));
             chain->appendSegment(segmentOf(line({5, 2, 0}, {5, 6, 0}), m));
         },
         {{3, red}, {std::numbers::pi, blue}, {4, red}},
         74,
         "3 top-level Parasolid bodies and 0 Parasolid assemblies"},
        {"one segment is the file's only part",
         [](SpTdbMODEL& m, SpTcolor* r, SpTcolor*) {
             auto* chain = new SpTdbCOMPOSITE(&m, u"Single");
             chain->setColor(r);
             chain->appendSegment(segmentOf(line({0, 0, 0}, {0, 3, 4}), m));
         },
         {{5, red}},
         12,
         "1 top-level Parasolid bodies"},
        // The composite without segments counts nothing: the curve is the only part.
        {"an empty composite before a curve",
         [](SpTdbMODEL& m, SpTcolor*, SpTcolor*) {
             new SpTdbCOMPOSITE(&m, u"Empty");
             new SpTdbTOPbsplCRV(line({1, 1, 1}, {1, 1, 3}), &m, u"Line");
         },
         {{2, nullptr}},
         12,
         "1 top-level Parasolid bodies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTdbMODEL model;
        model.units = SpTlengthUNITS(SpTlengthUNITS::Meters);
        c.build(model, red, blue);
        ReadBack back;
        writeAndReadBack(model, back);
        EXPECT_EQ(back.firstNodeType, c.firstNodeType);
        EXPECT_NE(back.log.find(c.summary), std::string::npos) << back.log;
        EXPECT_TRUE(back.bodies.empty());
        ASSERT_EQ(back.curves.size(), c.curves.size());
        std::vector<Piece> got;
        for (auto* curve : back.curves) {
            SpTcolor* colour = curve->getColor();
            got.push_back({lengthOf(*curve->curve), colour == colorTable.predefinedColor(0) ? nullptr : colour});
        }
        std::sort(got.begin(), got.end(), [](const Piece& a, const Piece& b) { return a.length < b.length; });
        std::vector<Piece> want = c.curves;
        std::sort(want.begin(), want.end(), [](const Piece& a, const Piece& b) { return a.length < b.length; });
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].length, want[i].length, 1e-6);
            EXPECT_EQ(got[i].colour, want[i].colour) << "curve of length " << want[i].length;
        }
    }
}
