// Hiding and showing: occurrences hidden by picking inside assemblies, faces of plain bodies, the
// show-on-path walk that keeps what was hidden beside the shown occurrence, the Show menu filters
// descending into assemblies, and Hide All / Show All.
#include "DriveFixture.h"

#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "tests/modeldb/AssemblyFixtures.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/modeldb/PolygonFixtures.h"
#include "tests/modeldb/TestEntities.h"

#include <algorithm>
#include <memory>

namespace {

using qvxtest::pathOf;

int32_t blankPathCount(const SpTdbENTITY* e)
{
    const SpTattriVALUE v = findAttribute(e->attributes, "blnkPth");
    return v.present() ? static_cast<SpTdrawPATHlst*>(v.counted())->count() : 0;
}

class HideShow : public qvxtest::DriveTest {
protected:
    // Wheel holds Hub and Rim; Car places Wheel twice (Left, Right); Root places Car.
    void buildCar()
    {
        car = std::make_unique<qvxtest::CarAssembly>(*model);
        rim = qvxtest::putInto(*model, car->wheel, new SpTdbTOPpt(0.0, 3.0, 0.0, model, u"Rim"));
    }
    bool hidden(const SpTdbENTITY* e, std::initializer_list<SpTdbTOPent*> instances) const
    {
        const SpTdrawPATH path = pathOf(instances);
        return e->isBlankedAlongPath(&path);
    }
    std::unique_ptr<qvxtest::CarAssembly> car;
    SpTdbTOPpt* rim = nullptr;
};

TEST_F(HideShow, PickedOccurrenceIsHiddenThereOnly)
{
    buildCar();
    // The script's reference gives the first occurrence, Root/Left.
    drive({"command 32815", "pick Hub", "complete"});
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_TRUE(hidden(car->hub, {car->root, car->left}));
    EXPECT_FALSE(hidden(car->hub, {car->root, car->right}));
    EXPECT_FALSE(hidden(rim, {car->root, car->left}));
    EXPECT_EQ(car->hub->blanked, 0);
    // Hidden again on the same occurrence: still one listed path.
    drive({"command 32815", "pick Hub", "complete"});
    EXPECT_EQ(blankPathCount(car->hub), 1);

    // Hidden as a whole, then again on one occurrence: only that occurrence stays hidden.
    blankEntity(nullptr, car->hub);
    EXPECT_EQ(car->hub->blanked, 1);
    EXPECT_EQ(blankPathCount(car->hub), 0);
    const SpTdrawPATH right = pathOf({car->root, car->right});
    blankEntity(&right, car->hub);
    EXPECT_EQ(car->hub->blanked, 0);
    EXPECT_FALSE(hidden(car->hub, {car->root, car->left}));
    EXPECT_TRUE(hidden(car->hub, {car->root, car->right}));
    // An empty path is the whole entity.
    const SpTdrawPATH none;
    blankEntity(&none, rim);
    EXPECT_EQ(rim->blanked, 1);
}

TEST_F(HideShow, ShowingAPartOfAHiddenSubassemblyKeepsItsNeighboursHidden)
{
    buildCar();
    const SpTdrawPATH root = pathOf({car->root});
    blankEntity(&root, car->left);
    EXPECT_TRUE(hidden(car->hub, {car->root, car->left}));
    EXPECT_TRUE(hidden(rim, {car->root, car->left}));

    const SpTdrawPATH leftWheel = pathOf({car->root, car->left});
    showEntityOnPath(car->hub, &leftWheel, nullptr);
    EXPECT_FALSE(hidden(car->left, {car->root}));
    EXPECT_FALSE(hidden(car->hub, {car->root, car->left}));
    EXPECT_TRUE(hidden(rim, {car->root, car->left}));
    // The other wheel was never hidden and stays whole.
    EXPECT_FALSE(hidden(car->hub, {car->root, car->right}));
    EXPECT_FALSE(hidden(rim, {car->root, car->right}));

    // Showing a visible occurrence only clears its own entries.
    showEntityOnPath(rim, &leftWheel, nullptr);
    EXPECT_FALSE(hidden(rim, {car->root, car->left}));
    EXPECT_EQ(blankPathCount(rim), 0);
}

TEST_F(HideShow, FacesOfAPlainBody)
{
    const qvxtest::Polyhedron box = qvxtest::boxBody(*model);
    // The second face of the box, picked at the top level: its own byte.
    drive({"command 32816", "pick #1/face:2", "complete"});
    for (size_t i = 0; i < box.faces.size(); ++i) EXPECT_EQ(box.faces[i]->blanked, i == 1 ? 1 : 0) << i;
    EXPECT_EQ(box.body->blanked, 0);
    showEntityOnPath(box.faces[1], nullptr, nullptr);
    EXPECT_EQ(box.faces[1]->blanked, 0);

    // A face of a hidden body: the body comes back with that face alone.
    blankEntity(nullptr, box.body);
    showEntityOnPath(box.faces[3], nullptr, nullptr);
    EXPECT_EQ(box.body->blanked, 0);
    for (size_t i = 0; i < box.faces.size(); ++i) EXPECT_EQ(box.faces[i]->blanked, i == 3 ? 0 : 1) << i;

    // Hiding the body again clears the faces' bytes: Show All gives the whole box back.
    blankEntity(nullptr, box.body);
    for (SpTdbFACE* f : box.faces) EXPECT_EQ(f->blanked, 0);
    unblankAll();
    EXPECT_EQ(box.body->blanked, 0);
}

TEST_F(HideShow, ShowMenuFiltersDescendIntoAssemblies)
{
    auto* point = new SpTdbTOPpt(1, 1, 1, model, u"Loose");
    const qvxtest::Polyhedron box = qvxtest::boxBody(*model);
    // A single face body counts as neither solid nor shell.
    const qvxtest::Polyhedron sheet = qvxtest::polyhedron(*model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    auto* polygon = new SpTdbPOLYGON(model, u"Tetra");
    SpTpolyMESH mesh = qvxtest::tetrahedron();
    polygon->setIndexedMesh(mesh);
    buildCar();
    SpTdbTOPent* all[] = {point, box.body, sheet.body, polygon, car->hub, rim, car->left, car->right, car->root};
    const struct Case {
        int32_t flags;
        std::vector<SpTdbTOPent*> blanked;
    } cases[] = {
        {0x20, {box.body, sheet.body, polygon}},
        // The first set bit decides.
        {0x20 | 0x100, {box.body, sheet.body, polygon}},
        {0x40, {point, car->hub, rim}},
        {0x80, {}},
        {0x100, {point, sheet.body, polygon, car->hub, rim}},
    };
    for (const Case& c : cases) {
        unblankAll();
        blankEntitiesByFilter(c.flags);
        for (SpTdbTOPent* e : all) {
            const bool want = std::find(c.blanked.begin(), c.blanked.end(), e) != c.blanked.end();
            EXPECT_EQ(e->blanked != 0, want) << std::hex << c.flags << " " << e->getNameNarrow();
        }
    }

    blankAllTopEntities();
    for (SpTdbTOPent* e : std::initializer_list<SpTdbTOPent*>{point, box.body, sheet.body, polygon, car->root}) EXPECT_EQ(e->blanked, 1);
    // Definition members are not top entities: only their occurrences are hidden.
    EXPECT_EQ(car->hub->blanked, 0);
    EXPECT_TRUE(hidden(car->hub, {car->root, car->left}));
    const SpTdrawPATH root = pathOf({car->root});
    blankEntity(&root, car->left);
    unblankAll();
    for (SpTdbTOPent* e : all) EXPECT_EQ(e->blanked, 0);
    EXPECT_EQ(blankPathCount(car->left), 0);
}

// A dimension measured in the given coordinate system.
class LcsDimension : public qvxtest::PointsEntity {
public:
    LcsDimension(SpTdbMODEL* model, SpTdbTOPent* lcs) : PointsEntity(kTypeDimension, model), lcs(lcs) {}
    SpTdbTOPent* referenceLcs() const override { return lcs; }

private:
    SpTdbTOPent* lcs;
};

TEST_F(HideShow, ShowAllKeepsTheDimensionsOfInactiveSystemsHidden)
{
    const double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto* active = new SpTdbLCS(frame, &model->names, u"Active");
    auto* other = new SpTdbLCS(frame, &model->names, u"Other");
    model->addLcs(active);
    model->addLcs(other);
    setActiveLcs(active);
    auto* onActive = new LcsDimension(model, active);
    auto* onOther = new LcsDimension(model, other);
    other->blanked = 1;
    blankAllTopEntities();
    unblankAll();
    EXPECT_EQ(active->blanked, 0);
    EXPECT_EQ(other->blanked, 0);
    EXPECT_EQ(onActive->blanked, 0);
    EXPECT_EQ(onOther->blanked, 1);
    setActiveLcs(nullptr);
}

} // namespace
