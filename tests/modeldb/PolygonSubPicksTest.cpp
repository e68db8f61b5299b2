// The pick highlight of single polygon vertices and facets through the entity's pick entry
// points: whole and per-occurrence numbers, a repeated pick on an equal path, deselection
// versus unpicking, ignored kinds, and the highlight count following every sequence.
#include "TestEntities.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qvxtest::TestInstance;

namespace {

constexpr int32_t kVertex = 1;
constexpr int32_t kFacet = 2;

class PolygonSubPicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedCount = highlightedEntityCount;
        polygon = new SpTdbPOLYGON(&model, u"Mesh");
        a = new TestInstance(&model);
        b = new TestInstance(&model);
    }
    void TearDown() override { highlightedEntityCount = savedCount; }

    // A fresh path object, as a pick request hands over.
    SpTdrawPATH* on(SpTdbTOPent* instance)
    {
        auto* path = new SpTdrawPATH;
        path->push(instance);
        return path;
    }
    // The highlights shown by the facet entries, counted from the entries themselves.
    int32_t shownFacetHighlights() const
    {
        int32_t n = 0;
        for (const auto& [index, pick] : polygon->facetPicks) n += (pick.wholePick >= 0) + (pick.paths ? pick.paths->count() : 0);
        return n;
    }

    SpTdbMODEL model;
    SpTdbPOLYGON* polygon = nullptr;
    TestInstance* a = nullptr;
    TestInstance* b = nullptr;
    int32_t savedCount = 0;
};

TEST_F(PolygonSubPicks, WholeAndOccurrenceNumbersAnswerApart)
{
    polygon->pick(nullptr, 2, kFacet, 7);
    EXPECT_EQ(polygon->facetPickIndex(7, nullptr), 2);
    const SpTdrawPATH viaA = [&] {
        SpTdrawPATH p;
        p.push(a);
        return p;
    }();
    EXPECT_EQ(polygon->facetPickIndex(7, &viaA), -1);
    EXPECT_EQ(polygon->vertexPickIndex(7, nullptr), -1) << "vertices and facets are kept apart";
    EXPECT_EQ(subPickIndex(polygon, nullptr, kFacet, 7), 2);
    EXPECT_EQ(subPickIndex(polygon, nullptr, -1, -1), -1) << "the whole polygon is not picked";
    EXPECT_EQ(subPickIndex(polygon, nullptr, 3, 7), -1);
    EXPECT_EQ(highlightedEntityCount - savedCount, 1);
    EXPECT_EQ(polygon->lastPickedPath(kFacet, 7), nullptr);

    polygon->pick(on(a), 1, kFacet, 7);
    SpTdrawPATH* viaB = on(b);
    polygon->pick(viaB, 5, kFacet, 7);
    EXPECT_EQ(polygon->facetPickIndex(7, &viaA), 1);
    EXPECT_EQ(polygon->lastPickedPath(kFacet, 7), viaB);
    EXPECT_EQ(pickIndexOnPath(polygon, &viaA), -1) << "a facet pick is no pick of the polygon";
}

// A second pick of vertex 3 on an equal path renumbers the stored path; the path handed over
// the second time is freed (LeakSanitizer would report it).
TEST_F(PolygonSubPicks, APickOnAnEqualPathRenumbersTheStoredOne)
{
    SpTdrawPATH* first = on(a);
    polygon->pick(first, 1, kVertex, 3);
    polygon->pick(on(a), 4, kVertex, 3);
    ASSERT_EQ(polygon->vertexPicks.size(), 1u);
    const SpTsubPICK& pick = polygon->vertexPicks.at(3);
    ASSERT_NE(pick.paths, nullptr);
    EXPECT_EQ(pick.paths->count(), 1);
    EXPECT_EQ(polygon->vertexPickIndex(3, first), 4);
    EXPECT_EQ(highlightedEntityCount, savedCount) << "vertex picks do not count";

    // Other kinds are ignored, and their path is not kept.
    polygon->pick(on(b), 1, 3, 3);
    EXPECT_EQ(polygon->vertexPicks.size(), 1u);
    EXPECT_TRUE(polygon->facetPicks.empty());
}

TEST_F(PolygonSubPicks, DeselectingTheLastPathErasesTheEntryUnpickingKeepsIt)
{
    SpTdrawPATH viaA;
    viaA.push(a);
    polygon->pick(on(a), 1, kFacet, 4);
    polygon->deselectOnPath(&viaA, kFacet, 4);
    EXPECT_EQ(polygon->facetPicks.count(4), 0u);

    polygon->pick(on(a), 1, kFacet, 4);
    polygon->unpick(kFacet, 4);
    ASSERT_EQ(polygon->facetPicks.count(4), 1u);
    EXPECT_EQ(polygon->facetPickIndex(4, &viaA), -1);
    EXPECT_EQ(polygon->lastPickedPath(kFacet, 4), nullptr);
    EXPECT_EQ(highlightedEntityCount, savedCount);
}

// After every step the count has moved by exactly the facet highlights that show; repeated and
// empty removals move it no further.
TEST_F(PolygonSubPicks, TheHighlightCountFollowsEverySequence)
{
    struct Step {
        char op;  // p pick, u unpick, d deselect
        char on;  // '-' no path, 'a' or 'b'
        int32_t n;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{'p', '-', 1}, {'p', '-', 2}, {'u', '-', 0}, {'u', '-', 0}},
        {{'p', 'a', 1}, {'p', 'a', 3}, {'u', '-', 0}, {'u', '-', 0}},
        {{'p', 'a', 1}, {'p', 'b', 2}, {'d', 'a', 0}, {'d', 'a', 0}, {'u', '-', 0}, {'u', '-', 0}},
        {{'d', '-', 0}, {'u', '-', 0}, {'d', 'a', 0}},
        {{'p', '-', 1}, {'p', 'a', 2}, {'u', '-', 0}, {'u', '-', 0}, {'u', '-', 0}},
        {{'p', 'a', 1}, {'d', '-', 0}, {'d', 'a', 0}, {'d', 'a', 0}},
    };
    for (size_t s = 0; s < sequences.size(); ++s) {
        const std::vector<Step>& steps = sequences[s];
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            SpTdrawPATH* path = step.on == 'a' ? on(a) : step.on == 'b' ? on(b) : nullptr;
            if (step.op == 'p') polygon->pick(path, step.n, kFacet, 9);
            if (step.op == 'u') polygon->unpick(kFacet, 9);
            if (step.op == 'd') {
                polygon->deselectOnPath(path, kFacet, 9);
                delete path;
            }
            EXPECT_EQ(highlightedEntityCount - savedCount, shownFacetHighlights()) << "sequence " << s << " step " << i;
        }
        EXPECT_EQ(highlightedEntityCount, savedCount) << "sequence " << s << " ends with nothing shown";
        if (polygon->facetPicks.count(9)) SpTrCOUNT::release(polygon->facetPicks.at(9).paths);
        polygon->facetPicks.erase(9);
    }
}

} // namespace
