// Composite curves: orienting the chain head to tail (joints snapped to their midpoints, nothing
// changed when a joint is missing), points at fractions of the length, copies, joins and the
// record of older files.
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbMODEL.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Point = std::array<double, 3>;
using Chain = std::vector<std::pair<Point, Point>>;

// Each pair becomes one straight segment running from its first point to its second. Swapping the
// points of a pair is therefore how a case asks for a segment that points the wrong way.
SpTdbCOMPOSITE* makeComposite(SpTdbMODEL& model, const Chain& chain)
{
    auto* c = new SpTdbCOMPOSITE(&model, nullptr);
    for (const auto& [a, b] : chain)
        c->appendSegment(new SpTdbBSPLcrv(makeLineBspline(a.data(), b.data(), 1, 3, false), &model.names, nullptr));
    return c;
}

// The ends are read back from the curves themselves, so a reversal or a moved joint counts only if
// the geometry really changed.
Chain endsOf(const SpTdbCOMPOSITE& c)
{
    Chain out;
    for (int32_t i = 0; i < c.segments.count; ++i) {
        Point a, b;
        c.segments.items[i]->curve->getStartPoint(a.data());
        c.segments.items[i]->curve->getEndPoint(b.data());
        out.emplace_back(a, b);
    }
    return out;
}

TEST(SpTdbCOMPOSITE, OrientingTurnsSegmentsHeadToTailOrChangesNothing)
{
    const Point p{0, 0, 0}, q{1, 0, 0}, qNear{1, 1e-5, 0}, r{2, 1, 0}, s{0, 2, 0}, far{0, 5, 0}, farEnd{1, 5, 0};
    // Halfway between q and qNear. In the second case the segment from r to qNear is turned round,
    // and both ends at the joint move to this point. Their gap of 1e-5 is well under the tolerance
    // of about 1.6e-4.
    const Point qMid{1, 5e-6, 0};
    // Distances stay below the joint tolerance, 8e-5 of the chain's size (about 2 here).
    struct Case {
        const char* what;
        Chain given;
        // False means that two neighbouring segments fail to meet. A gap between the last end and
        // the first start does not count, so an open chain still gives true.
        bool result;
        Chain expected; // empty: unchanged
    } cases[] = {
        {"one segment", {{p, q}}, true, {}},
        {"two meeting at their ends", {{p, q}, {r, qNear}}, true, {{p, qMid}, {qMid, r}}},
        {"closed triangle, scrambled", {{q, p}, {q, r}, {p, r}}, true, {{p, q}, {q, r}, {r, p}}},
        {"open chain of three", {{q, p}, {r, q}, {r, s}}, true, {{p, q}, {q, r}, {r, s}}},
        {"gap between the second and third of four", {{p, q}, {q, r}, {s, far}, {far, p}}, false, {}},
        {"gap only at the closing joint", {{p, q}, {q, r}, {r, s}, {s, far}}, true, {}},
        {"a closed first segment", {{p, p}, {p, q}}, true, {}},
        {"two segments that do not meet", {{p, q}, {far, farEnd}}, false, {}},
    };
    // One tolerance object serves all the cases, so a scale pushed by one and not popped would
    // change the tolerance of the next. The stack check at the end of each round guards against
    // that, also after a failed orientation.
    SpTtolerances tol;
    for (const Case& c : cases) {
        SpTdbMODEL model;
        SpTdbCOMPOSITE* composite = makeComposite(model, c.given);
        EXPECT_EQ(composite->orientSegments(tol), c.result) << c.what;
        // An empty expectation stands for the given chain, both when orienting fails and when the
        // chain was in order from the start.
        const Chain& expected = c.expected.empty() ? c.given : c.expected;
        const Chain got = endsOf(*composite);
        // A fatal check, because the loop below uses the same index for both chains.
        ASSERT_EQ(got.size(), expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                // The limit of 1e-12 is far below the 5e-6 between the midpoint and either
                // original end, so snapping to one of the ends instead of the middle would fail
                // here.
                EXPECT_NEAR(got[i].first[k], expected[i].first[k], 1e-12) << c.what << " segment " << i;
                EXPECT_NEAR(got[i].second[k], expected[i].second[k], 1e-12) << c.what << " segment " << i;
            }
        EXPECT_EQ(tol.scaleStack.count, 0) << c.what;
    }
}

TEST(SpTdbCOMPOSITE, PointsAtFractionsOfTheLength)
{
    SpTdbMODEL model;
    // Lengths 1 and 3: the middle of the whole lies a third along the second segment.
    SpTdbCOMPOSITE* c = makeComposite(model, {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 3, 0}}});
    SpTtolerances tol;
    SpTbasicARRAY<double> lengths;
    c->segmentLengths(lengths, tol);
    // Stops the test before the two items are read if the list has another size.
    ASSERT_EQ(lengths.count, 2);
    EXPECT_NEAR(lengths.items[0], 1.0, 1e-9);
    EXPECT_NEAR(lengths.items[1], 3.0, 1e-9);
    struct Case {
        double f;
        Point at;
    } cases[] = {{0.5, {1, 1, 0}}, {0.0005, {0, 0, 0}}, {0.9995, {1, 3, 0}}, {0.25, {1, 0, 0}}, {0.125, {0.5, 0, 0}}};
    // The whole length is 4. At 0.5 the target is 2, which is 1 past the first segment and gives
    // (1, 1, 0); 0.25 falls exactly on the joint. At 0.0005 the true distance would be 0.002, but
    // the expected point is the start itself, and 0.9995 likewise gives the very end: fractions
    // that close to 0 or 1 snap to the ends.
    for (const Case& k : cases) {
        // The starting value lies off the chain, so a call that reports success without writing a
        // point is caught.
        Point got{9, 9, 9};
        EXPECT_EQ(c->pointAtLengthFraction(k.f, got.data(), tol), 1) << k.f;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], k.at[i], 1e-9) << k.f;
    }
}

TEST(SpTdbCOMPOSITE, CopiesColoursAndJoins)
{
    SpTdbMODEL model;
    SpTdbCOMPOSITE* c = makeComposite(model, {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}});
    // With no colour set on any segment the answer is predefined colour 0, not null. Null is the
    // answer for a composite without segments, checked further down.
    EXPECT_EQ(c->getSegmentColor(), colorTable.predefinedColor(0));
    SpTcolor* red = colorTable.predefinedColor(2);
    c->segments.items[0]->setColor(red);
    // The composite gets a different colour from its first segment, so the checks on the copy can
    // tell the two apart: the segment colour stays red while the composite's own stays colour 3.
    c->setColor(colorTable.predefinedColor(3));
    c->blanked = 1;
    auto* copy = static_cast<SpTdbCOMPOSITE*>(c->cloneInto(&model));
    ASSERT_EQ(copy->segments.count, 2);
    EXPECT_NE(copy->segments.items[0], c->segments.items[0]);
    // Comparing the segments alone would miss a copy whose new segments still share the old
    // curves.
    EXPECT_NE(copy->segments.items[0]->curve, c->segments.items[0]->curve);
    EXPECT_EQ(copy->getSegmentColor(), red);
    EXPECT_EQ(copy->getColor(), colorTable.predefinedColor(3));
    EXPECT_EQ(copy->blanked, 1);
    EXPECT_TRUE(copy->isRegisteredInModel());
    SpTdbCOMPOSITE none;
    EXPECT_EQ(none.getSegmentColor(), nullptr);
    EXPECT_EQ(none.joinSegments(), nullptr);

    // The join is the curve join's, given every segment curve in order.
    static int joinedCount;
    // The replacement below is stored in a plain function pointer, so its lambda cannot capture
    // anything. Static locals can be used without a capture.
    static int joinedFlag;
    // The join is a global hook. It is put back straight after the one call, before any check, so
    // that later tests get the real join again.
    auto* saved = joinCurves;
    joinCurves = [](int count, SpTrefLIST<SpTgeomBSPLcrv>& curves, int flag) -> SpTgeomBSPLcrv* {
        joinedCount = count;
        joinedFlag = flag;
        return new SpTgeomBSPLcrv(*curves.head->value);
    };
    SpTrefHOLDER<SpTgeomBSPLcrv> joined(c->joinSegments());
    joinCurves = saved;
    EXPECT_NE(joined.get(), nullptr);
    EXPECT_EQ(joinedCount, 2);
    EXPECT_EQ(joinedFlag, 0);
}

TEST(SpTdbCOMPOSITE, TheTwoSettingsComeFromVersion90On)
{
    // An empty composite's record, built from the layout: entity part, top-entity part of the
    // version, an empty array header, then the two settings only from version 90.
    struct Case {
        int32_t version;
        bool withSettings;
        int32_t font, setting;
    } cases[] = {{89, false, 1, 2}, {90, true, 7, 9}, {230, true, 7, 9}};
    // Versions 89 and 90 sit on either side of the change. Version 230 repeats the newer case with
    // the other value of the third word, which depends on version 150.
    for (const Case& c : cases) {
        SpTdbWRITEstream out(nullptr, nullptr);
        out.writeValue<int32_t>(kTypeCompCrv);
        out.writeValue<int32_t>(0);
        // Above version 150 the empty value of this word is 0; up to and including 150 it is -1.
        if (c.version > 150) out.writeValue<int32_t>(0);
        else out.writeValue<int32_t>(-1);
        out.writeValue<uint8_t>(0);
        out.writeValue<uint8_t>(0);
        out.writeValue<int32_t>(-1);
        out.writeValue<uint8_t>(0);
        for (int32_t v : {0, 0, 5}) out.writeValue<int32_t>(v);
        out.writeValue<uint8_t>(0);
        if (c.withSettings) {
            out.writeValue<int32_t>(7);
            out.writeValue<int32_t>(9);
        }
        const std::vector<uint8_t> bytes(out.buffer().begin(), out.buffer().end());
        SpTdbMODEL model;
        SpTdbREADstream in(bytes.data(), bytes.size());
        // The version has to be set before reading, since it is what tells the reader which fields
        // the record holds.
        in.setContext(&model, c.version, nullptr);
        SpTdbCOMPOSITE read;
        ASSERT_TRUE(read.readNative(in)) << c.version;
        // The reader must stop exactly at the end. Looking for the settings at version 89 would
        // run past the record, and skipping them at 90 would leave 8 bytes unread.
        EXPECT_EQ(in.offset(), bytes.size()) << c.version;
        // At version 89 nothing in the record supplies these two, so the object keeps the 1 and 2
        // it was constructed with.
        EXPECT_EQ(read.lineFont, c.font) << c.version;
        EXPECT_EQ(read.lineSetting, c.setting) << c.version;
        EXPECT_EQ(read.segments.count, 0);
    }
}

} // namespace
