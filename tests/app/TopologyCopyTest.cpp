// Copies of loops and bodies into another model inside one conversion frame: the vertices and
// edges that the source shares stay shared in the copies, and the frame's end drops every mark.
#include "../modeldb/BrepFixtures.h"
#include "app/driver/ConversionMarkStack.h"

#include <gtest/gtest.h>

using namespace qvxtest;

TEST(TopologyCopy, SharedVerticesAndEdgesStaySharedInOneFrame)
{
    connectColorConversionMarks();
    SpTdbMODEL source, target;
    PolygonLoop left = polygonLoop(&source.names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    SpTrefHOLDER<SpTdbLOOP> l(left.loop), r(new SpTdbLOOP(&source.names, nullptr));
    new SpTdbEDGEuse(left.edges[1], r.get(), left.uses[1], false, &source.names, nullptr, false);

    pushConversionFrame(conversionMarks, 6);
    SpTrefHOLDER<SpTdbLOOP> leftCopy(new SpTdbLOOP(*l, &target.names));
    SpTrefHOLDER<SpTdbLOOP> rightCopy(new SpTdbLOOP(*r, &target.names));
    popConversionFrame(conversionMarks);

    SpTdbEDGEuse* sharedLeft = leftCopy->uses.head->next->value;
    SpTdbEDGEuse* sharedRight = rightCopy->uses.head->value;
    EXPECT_EQ(sharedLeft->edge(), sharedRight->edge());
    EXPECT_NE(sharedLeft->edge(), left.edges[1]);
    EXPECT_EQ(sharedLeft->partner, sharedRight);
    EXPECT_EQ(sharedRight->partner, sharedLeft);
    EXPECT_EQ(sharedLeft->edge()->firstUse, sharedLeft) << "the earlier copy stays first";
    EXPECT_EQ(leftCopy->uses.head->value->edge()->end, sharedLeft->edge()->start) << "one corner vertex";
    EXPECT_EQ(sharedLeft->edge()->start->getNameRegistry(), &target.names);
    EXPECT_EQ(left.edges[1]->attributes.head, nullptr) << "the pop removed the marks";

    // Outside a frame nothing is marked: each copy is new.
    SpTrefHOLDER<SpTdbLOOP> again(new SpTdbLOOP(*r, &target.names));
    EXPECT_NE(again->uses.head->value->edge(), sharedRight->edge());
}

// A body copied into another model keeps the box's twelve shared edges and eight vertices, its
// faces' partners and closure; the source is left without marks.
TEST(TopologyCopy, ABodyCopyKeepsItsTopologyShared)
{
    connectColorConversionMarks();
    SpTdbMODEL source, target;
    Polyhedron box = boxBody(source, 2, 3, 4);
    box.faces[2]->reversedSense = 1;
    SpTdbTOPent* copy = box.body->cloneInto(&target);
    ASSERT_NE(copy, nullptr);
    auto* body = static_cast<SpTdbBODY*>(copy);
    EXPECT_EQ(body->ownerModel, &target);
    EXPECT_EQ(body->countFaces(), 6);
    EXPECT_EQ(body->countEdges(nullptr), 12);
    EXPECT_EQ(body->countVertices(), 8);
    EXPECT_TRUE(body->allShellsClosed());
    EXPECT_EQ(body->kind, 1);
    EXPECT_EQ(body->preparationState, 0);
    EXPECT_EQ(body->shells.head->value->faces.head->next->next->value->reversedSense, 1);
    for (auto& [key, edge] : box.edges) EXPECT_EQ(edge->attributes.head, nullptr);
}

// A face copied on its own, or with its shell, never points at the source's shells.
TEST(TopologyCopy, CopiedFacesPointOnlyAtTheirOwnShells)
{
    SpTdbMODEL source;
    Polyhedron box = boxBody(source);
    box.faces[0]->secondShell = box.shell;
    SpTrefHOLDER<SpTdbFACE> alone(new SpTdbFACE(*box.faces[0], &source.names));
    EXPECT_EQ(alone->shell, nullptr);
    EXPECT_EQ(alone->secondShell, nullptr);
    SpTdbMODEL target;
    SpTrefHOLDER<SpTdbSHELL> shell(new SpTdbSHELL(*box.shell, &target.names));
    SpTdbFACE* first = shell->faces.head->value;
    EXPECT_EQ(first->shell, shell.get());
    EXPECT_EQ(first->secondShell, shell.get());
    EXPECT_EQ(shell->faces.head->next->value->secondShell, nullptr);
}
