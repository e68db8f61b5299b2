/*
 * Exercises the behaviour that model entities share: type codes, colour and source attributes,
 * transforms, state per occurrence, the base record and creation by type code. A PointsEntity
 * stands in for real geometry; its `points` show directly what a transform did. Some tests hold it
 * loose, without a model, while those on layers, paths, records and slots build it in a local
 * SpTdbMODEL. An occurrence is named by an SpTdrawPATH onto which the instances are pushed from
 * the top down. In the record test the bytes written by one stream are read by another, which
 * needs its model and version set before the first read.
 */
#include "modeldb/SpTdbENTITY.h"

#include "modeldb/EntityFactory.h"

#include "TestEntities.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTlayer.h"

#include <gtest/gtest.h>

#include "foundation/SpTdbSTREAM.h"

using qvxtest::PointsEntity;
using qvxtest::TestInstance;

namespace {

using Holder = SpTrefHOLDER<PointsEntity>;

// The entity has no model, so the returned holder is what keeps it alive, and tests need no
// cleanup.
Holder loose(int32_t type = kTypeCurve, std::vector<double> xyz = {})
{
    return Holder(new PointsEntity(type, nullptr, std::move(xyz)));
}

TEST(EntityTypes, TablesAndOlderNumberings)
{
    EXPECT_STREQ(typeNameOf(24), "Edgeuse");
    EXPECT_STREQ(typeNameOf(16), "");
    EXPECT_STREQ(typeNameOf(27), "NoType");
    EXPECT_STREQ(typeNameOf(99), "");
    // In these rows the higher codes of version 100 move up by two (15 to 17, 24 to 26) and those
    // of version 110 by one (16 to 17, 25 to 26). Codes without a current counterpart, negative
    // ones and 27 give 0.
    const struct { int32_t version, file, current; } maps[] = {
        {100, 13, 13}, {100, 14, 0}, {100, 15, 17}, {100, 24, 26}, {100, 25, 0},
        {110, 14, 14}, {110, 15, 0}, {110, 16, 17}, {110, 25, 26}, {110, 26, 0},
        {230, 15, 15}, {230, 16, 16}, {230, 27, 0},  {120, 15, 15}, {230, -3, 0}};
    for (const auto& m : maps) EXPECT_EQ(mapFileTypeCode(m.version, m.file), m.current) << m.version << " " << m.file;
    EXPECT_STREQ(entityTypeNamesV100.names[15], "Group");
    EXPECT_STREQ(entityTypeNamesV110.names[14], "Lcs");
    for (int32_t code : {2, 11, 12, 15, 20, 22}) EXPECT_FALSE(isWireframeType(code));
    for (int32_t code : {1, 3, 13, 23, 26}) EXPECT_TRUE(isWireframeType(code));
    // Seeding: case-sensitive names, nothing for the empty codes, "NoType" stops it.
    SpTdbNAMEregistry registry;
    EXPECT_NE(registry.findEntry(SpTwstr(u"Edgeuse", 7)), nullptr);
    EXPECT_EQ(registry.findEntry(SpTwstr(u"EdgeUse", 7)), nullptr);
    EXPECT_EQ(registry.findEntry(SpTwstr()), nullptr);
    EXPECT_EQ(registry.findEntry(SpTwstr(u"NoType", 6)), nullptr);
    // A registry seeded from the older table knows only that table's names, so "Lcs" is missing
    // while "Vertex" is there.
    SpTdbNAMEregistry old(entityTypeNamesV100);
    EXPECT_EQ(old.findEntry(SpTwstr(u"Lcs", 3)), nullptr);
    EXPECT_NE(old.findEntry(SpTwstr(u"Vertex", 6)), nullptr);
}

TEST(SpTdbENTITY, ColourDefaultsToPredefinedZeroAndIsSetOnce)
{
    Holder e = loose();
    EXPECT_EQ(e->getColor(), colorTable.predefinedColor(0));
    SpTcolor* red = colorTable.predefinedColor(2);
    // Predefined colours are shared through a global table, so their reference count is compared
    // with its earlier value and not with a fixed number.
    const int32_t before = red->count;
    e->setColor(red);
    e->setColor(red);
    e->setColor(nullptr);
    // Setting the same colour again adds neither an attribute nor a reference, and a null colour
    // is ignored; taking a colour away needs `removeColor`.
    EXPECT_EQ(e->attributes.size(), 1);
    EXPECT_EQ(red->count, before + 1);
    EXPECT_EQ(e->getColor(), red);
    EXPECT_TRUE(e->removeColor());
    EXPECT_FALSE(e->removeColor());
    EXPECT_EQ(red->count, before);
}

TEST(SpTdbENTITY, SourceIdLookupOrderDecides)
{
    Holder e = loose();
    int32_t id = 0, node = 0;
    EXPECT_EQ(e->getSourceId(id, node), kSourceNone);
    EXPECT_EQ(id, -1);
    e->setSourceId(kSourceStep, 12, -1);
    e->setSourceId(kSourceIges, 34, -1);
    e->setSourceId(kSourceIges, 99, -1); // an existing id is not replaced
    e->setSourceId(7, 1, -1);            // unknown formats do nothing
    // The STEP id was stored first, yet the IGES one is returned: the order of the lookup decides,
    // not the order of setting.
    EXPECT_EQ(e->getSourceId(id, node), kSourceIges);
    EXPECT_EQ(id, 34);
    EXPECT_EQ(node, -1);
    Holder xt = loose();
    xt->setSourceId(kSourceXt, 5, 6);
    EXPECT_EQ(xt->getSourceId(id, node), kSourceXt);
    EXPECT_EQ(node, 6);
    EXPECT_EQ(xt->findBySourceId(5), xt.get());
    // The 6 is the node number, and the search compares ids only.
    EXPECT_EQ(xt->findBySourceId(6), nullptr);
}

TEST(SpTdbENTITY, ScaleUniformOnceScalesOnceUntilTheMarkIsCleared)
{
    Holder e = loose(kTypePoint, {1, 2, 3});
    e->scaleUniformOnce(2);
    // The mark left by the first call blocks this one, so z goes from 3 to 6 and not to 12; it
    // reaches 12 only after the mark is cleared.
    e->scaleUniformOnce(2);
    EXPECT_DOUBLE_EQ(e->points[2], 6.0);
    e->clearTransformedMark();
    e->scaleUniformOnce(2);
    EXPECT_DOUBLE_EQ(e->points[2], 12.0);
    const double p[3] = {1, 1, 1};
    // Cleared first because the last scaling left its mark, so the check below can tell whether
    // `scaleAboutPoint` leaves one of its own.
    e->clearTransformedMark();
    e->scaleAboutPoint(p, 0.5);
    // 1 + 0.5 (12 - 1) and no mark left behind.
    EXPECT_DOUBLE_EQ(e->points[2], 6.5);
    EXPECT_FALSE(findAttribute(e->attributes, "xformed").present());
    const double v[3] = {1, 0, -1};
    e->translate(v);
    EXPECT_DOUBLE_EQ(e->points[2], 5.5);
}

TEST(SpTdbENTITY, RotationAboutAnAxisThroughAPointFollowsTheRightHandRule)
{
    struct Case {
        double point[3], axis[3], angle, in[3], out[3];
    };
    // Worked by hand: a quarter turn about z through (1, 0, 0), a half turn about x, a third of
    // a turn about the diagonal (which permutes the axes), given by a direction of any length;
    // a zero direction leaves the point where it is.
    const double pi = 3.14159265358979323846;
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, pi / 2, {2, 0, 0}, {1, 1, 0}},
        {{0, 0, 0}, {1, 0, 0}, pi, {0, 1, 2}, {0, -1, -2}},
        {{0, 0, 0}, {1, 1, 1}, 2 * pi / 3, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {0, 0, -3}, pi / 2, {1, 0, 0}, {0, -1, 0}},
        {{5, 5, 5}, {0, 0, 0}, pi / 2, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Holder e = loose(kTypePoint, {c.in[0], c.in[1], c.in[2]});
        // In the first case the point lies at (1, 0, 0) from the axis, turns to (0, 1, 0) and ends
        // at (1, 1, 0) once the axis point is added back. In the fourth the axis points down, so
        // the same quarter turn takes x to -y.
        e->rotateAboutAxis(c.point, c.axis, c.angle);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(e->points[k], c.out[k], 1e-12) << k;
    }
}

TEST(SpTdbENTITY, OwnerIsReassignedOnlyWhenThereIsOne)
{
    SpTdbMODEL a, b;
    Holder none = loose();
    none->reassignOwnerModel(&a);
    EXPECT_EQ(none->ownerModel, nullptr);
    auto* owned = new PointsEntity(kTypeCurve, &a);
    owned->reassignOwnerModel(&b);
    EXPECT_EQ(owned->ownerModel, &b);
    // Returned to the model it was created in before both models are destroyed.
    owned->reassignOwnerModel(&a);
}

TEST(SpTdbENTITY, PerOccurrenceColourAndBlanking)
{
    SpTdbMODEL model;
    auto* top = new TestInstance(&model);
    auto* sub = new TestInstance(&model);
    qvxtest::addMember(model, top, sub);
    auto* part = new PointsEntity(kTypeCurve, &model);
    qvxtest::addMember(model, sub, part);

    SpTdrawPATH path;
    path.push(top);
    path.push(sub);
    SpTdrawPATH prefix;
    prefix.push(top);
    SpTcolor* blue = colorTable.predefinedColor(4);
    SpTcolor* green = colorTable.predefinedColor(3);
    part->setPathColor(&path, blue);
    part->setPathColor(&path, green);
    // The second colour replaces the first for that path. The lookup wants the whole path to
    // match, so the prefix and a null path find nothing.
    EXPECT_EQ(part->getPathColor(&path), green);
    EXPECT_EQ(part->getPathColor(&prefix), nullptr);
    EXPECT_EQ(part->getPathColor(nullptr), nullptr);

    EXPECT_FALSE(part->isBlankedAlongPath(&path));
    // The sub-assembly is hidden in this one occurrence: everything below it is hidden there.
    auto* hidden = new SpTdrawPATHlst;
    // The list belongs to `sub` and holds the path above it, which is just `top`. For `part`, each
    // instance on its path is tested against the instances before it, so hiding `sub` under `top`
    // hides `part` as well.
    hidden->append(new SpTdrawPATH(&prefix));
    addAttribute(sub->attributes, "blnkPth", kAttriCounted, SpTattriVALUE::ofCounted(hidden));
    EXPECT_TRUE(sub->isBlankedOnPath(&prefix));
    EXPECT_FALSE(sub->isBlankedOnPath(nullptr));
    EXPECT_TRUE(part->isBlankedAlongPath(&path));
    // A null path drops the list for all occurrences. The last argument decides whether the plain
    // `blanked` flag is cleared too, as the call on `top` at the end does.
    sub->removePathState(nullptr, "blnkPth", false);
    EXPECT_FALSE(part->isBlankedAlongPath(&path));
    top->blanked = 1;
    EXPECT_TRUE(part->isBlankedAlongPath(&path));
    // Without a path `part` knows of no instance above it, so the flag on `top` cannot reach it;
    // `top` itself is still blanked by its own flag.
    EXPECT_FALSE(part->isBlankedAlongPath(nullptr));
    EXPECT_TRUE(top->isBlankedAlongPath(nullptr));
    top->removePathState(nullptr, "blnkPth", true);
    EXPECT_EQ(top->blanked, 0);
}

TEST(SpTdbENTITY, BaseRecordRoundTrip)
{
    SpTdbMODEL model;
    SpTlayer* l0 = model.findOrAddLayer(u"A", 2);
    SpTlayer* l1 = model.findOrAddLayer(u"B", 2);
    auto* e = new PointsEntity(kTypeCurve, &model);
    // Added to the second layer first, so that the check on the list's head shows the entity's own
    // order surviving and not the model's.
    l1->addEntity(e);
    l0->addEntity(e);
    e->blanked = 1;
    SpTdbWRITEstream out(nullptr, &model);
    ASSERT_TRUE(e->writeNative(out));
    // type, empty attribute list, 2 layer positions with their count, 2 bytes, index, owner byte.
    EXPECT_EQ(out.used(), 4u + 4 + 12 + 2 + 4 + 1);

    SpTdbREADstream in(out.buffer().data(), out.used());
    // Layers are stored as positions and the owner as one byte, so they can only be turned back
    // into pointers once the reader knows the model.
    in.setContext(&model, 230, nullptr);
    Holder back(new PointsEntity(kTypeCurve, nullptr));
    ASSERT_TRUE(back->readNative(in));
    EXPECT_EQ(back->blanked, 1);
    EXPECT_EQ(back->arrayIndex, e->arrayIndex);
    EXPECT_EQ(back->ownerModel, &model);
    ASSERT_EQ(back->layers.count(), 2);
    EXPECT_EQ(back->layers.head->value, l1);
    EXPECT_EQ(in.offset(), out.used());
    // The copy names the model as its owner and carries the index of `e` without being the entity
    // in that slot, so it is detached before its holder lets go.
    back->ownerModel = nullptr;

    // One byte short loses just the owner byte at the end, and even that has to make the read
    // fail.
    SpTdbREADstream cut(out.buffer().data(), out.used() - 1);
    cut.setContext(&model, 230, nullptr);
    Holder broken(new PointsEntity(kTypeCurve, nullptr));
    EXPECT_FALSE(broken->readNative(cut));
}

TEST(SpTdbENTITY, RegisteredOnlyWhileTheSlotHoldsIt)
{
    SpTdbMODEL model;
    Holder e(new PointsEntity(kTypeCurve, &model));
    EXPECT_TRUE(e->isRegisteredInModel());
    model.releaseEntitySlot(e.get());
    EXPECT_FALSE(e->isRegisteredInModel());
    // Releasing the slot gives up the model's reference, and the holder's is the one left. The
    // entity lives on, so registration has to be judged by the slot.
    EXPECT_EQ(e->count, 1);
}

} // namespace

namespace {

SpTdbENTITY* makeCurve(int32_t) { return new PointsEntity(kTypeCurve, nullptr); }
// Stores the subtype as its only coordinate, so the test can see which value the reader passed on.
SpTdbENTITY* makeDimension(int32_t subtype) { return new PointsEntity(kTypeDimension, nullptr, {double(subtype)}); }

TEST(EntityFactory, TypeRecordsMakeRegisteredClassesOnly)
{
    // Taken before the first registration, because the makers go into a table that outlives the
    // test.
    qvxtest::MakerSnapshot keep;
    registerEntityMaker(kTypeCurve, makeCurve);
    registerEntityMaker(kTypeDimension, makeDimension);
    registerEntityMaker(kTypeSurface, nullptr);
    // Type 6 is the one followed by a subtype, so these nine numbers make seven records: 1, then 6
    // with 3, 6 with 9, and 16, 27, 2 and -4 alone. The eighth read meets the end of the data.
    const int32_t records[] = {1, 6, 3, 6, 9, 16, 27, 2, -4};
    SpTdbREADstream in(records, sizeof records);
    SpTrefHOLDER<SpTdbENTITY> curve(in.readEntity());
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->type, kTypeCurve);
    SpTrefHOLDER<SpTdbENTITY> dim(in.readEntity());
    ASSERT_TRUE(dim);
    EXPECT_EQ(static_cast<PointsEntity*>(dim.get())->points[0], 3.0);
    EXPECT_EQ(in.readEntity(), nullptr); // subtype 9
    EXPECT_EQ(in.readEntity(), nullptr); // 16
    EXPECT_EQ(in.readEntity(), nullptr); // 27
    EXPECT_EQ(in.readEntity(), nullptr); // 2: nothing registered
    EXPECT_EQ(in.readEntity(), nullptr); // -4
    EXPECT_EQ(in.readEntity(), nullptr); // end of data
    EXPECT_EQ(entityMakerOf(kTypeCurve), makeCurve);
    EXPECT_EQ(entityMakerOf(27), nullptr);
}

TEST(SpTdbENTITY, CollectPathStatesWalksIntoDefinitions)
{
    SpTdbMODEL model;
    auto* top = new TestInstance(&model);
    auto* part = new PointsEntity(kTypeCurve, &model);
    qvxtest::addMember(model, top, part);
    SpTdrawPATH path;
    path.push(top);
    part->setPathColor(&path, colorTable.predefinedColor(5));
    SpTpathSTATEmap found;
    // Starts at `top` with no path above it and extends the path on the way down, so the state is
    // found under `part` with a path equal to the one it was set for. `top` carries no such state
    // and gets no entry.
    top->collectPathStates(nullptr, "clrPth", found);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[part].size(), 1u);
    EXPECT_TRUE(found[part][0]->equals(path));
    EXPECT_EQ(found[part][0]->value(), colorTable.predefinedColor(5));
}

} // namespace
