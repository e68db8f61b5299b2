// Model to kernel: a box's topology counted against its closed form, the colour table, placed
// and turned-over solids, curves as wire bodies, coordinate systems, and what a SAT save and
// restore gives back.
#include "../modeldb/BrepFixtures.h"
#include "acis/AcisAttributes.h"
#include "acis/AcisModelExport.h"
#include "acis/AcisTopologyExport.h"
#include "acis/AcisReadFile.h"
#include "acis/SpTacisLIST.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTlayer.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "platform/kernel/Kernel.h"
#include "support/LogCapture.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Kernel {
    Kernel()
    {
        installAlgorithmHooks();
        startAcisKernel();
    }
    ~Kernel() { finishAcisUse(); }
};

int countOf(ENTITY* e, outcome (*get)(ENTITY*, ENTITY_LIST&, int, AcisOptions*))
{
    ENTITY_LIST list;
    get(e, list, 0, nullptr);
    return list.count();
}

// Saves the entities as SAT text and restores them from it.
std::string saveText(const ENTITY_LIST& entities)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    api_save_entity_list(f, 1, entities);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

ENTITY_LIST restoreText(const std::string& text)
{
    ENTITY_LIST out;
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_TRUE(api_restore_entity_list(f, 1, out).ok());
    std::fclose(f);
    return out;
}

// Whether every face normal of the kernel body points away from the point.
bool facesPointAwayFrom(BODY* body, const SPAposition& inside)
{
    ENTITY_LIST faces;
    api_get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        const auto* plane = dynamic_cast<const PLANE*>(f->geometry());
        if (!plane) return false;
        const double side = (plane->root_point() - inside) % SPAvector(plane->normal());
        if ((f->sense() == REVERSED ? -side : side) <= 0) return false;
    }
    return true;
}

} // namespace

// A closed box: one lump, one shell, 6 faces, 12 edges each used by two coedges, 8 vertices.
TEST(AcisModelExport, BoxTopologyMatchesItsClosedForm)
{
    Kernel kernel;
    SpTdbMODEL model;
    qvxtest::Polyhedron box = qvxtest::boxBody(model, 2, 3, 4);
    box.body->kind = 1;
    SpTacisLIST holder;
    BODY* body = convertBodyToAcis(holder, *box.body, nullptr);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->lump(), nullptr);
    EXPECT_EQ(body->lump()->next(), nullptr);
    ASSERT_NE(body->lump()->shell(), nullptr);
    EXPECT_EQ(body->lump()->shell()->next(), nullptr);
    EXPECT_EQ(countOf(body, api_get_faces), 6);
    EXPECT_EQ(countOf(body, api_get_edges), 12);
    EXPECT_EQ(countOf(body, api_get_vertices), 8);
    ENTITY_LIST coedges;
    api_get_coedges(body, coedges);
    EXPECT_EQ(coedges.count(), 24);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        ASSERT_NE(c->partner(), nullptr);
        EXPECT_EQ(c->partner()->partner(), c);
        EXPECT_NE(c->partner()->sense(), c->sense());
    }
    EXPECT_TRUE(facesPointAwayFrom(body, SPAposition(1, 1.5, 2)));
    // The model keeps no marks of the conversion.
    for (SpTdbFACE* f : box.faces) EXPECT_FALSE(findAttribute(f->attributes, "cnvtEnt").present());
    api_del_entity(body);
}

// A solid whose faces point inwards is written turned over; the model is as before afterwards.
TEST(AcisModelExport, InsideOutSolidIsWrittenTurnedOver)
{
    Kernel kernel;
    SpTdbMODEL model;
    qvxtest::Polyhedron box = qvxtest::boxBody(model, 1, 1, 1);
    box.body->kind = 1;
    for (SpTdbFACE* f : box.faces) f->reverseOrientation(toleranceSettings);
    double before[3];
    box.faces[0]->surface->getControlPoint(1, 0, before);
    acisWriteHooks.isBodyInsideOut = [](SpTdbBODY&, SpTtolerances&) { return true; };
    SpTacisLIST holder;
    BODY* body = convertBodyToAcis(holder, *box.body, nullptr);
    acisWriteHooks.isBodyInsideOut = nullptr;
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(facesPointAwayFrom(body, SPAposition(0.5, 0.5, 0.5)));
    double after[3];
    box.faces[0]->surface->getControlPoint(1, 0, after);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(after[k], before[k]);
    api_del_entity(body);
}

namespace {

int insideOutQuestions = 0;
bool insideOutAnswer = false;

bool countedInsideOut(SpTdbBODY&, SpTtolerances&)
{
    ++insideOutQuestions;
    return insideOutAnswer;
}

} // namespace

// A solid is asked once per write whether it is inside out, however many occurrences place it; an
// occurrence that mirrors it turns its faces the other way, so each one comes out facing outwards
// (plane normals against the box centres worked by hand).
TEST(AcisModelExport, EachSolidIsAskedOnceAndMirroredOccurrencesFaceOutwards)
{
    Kernel kernel;
    for (bool inward : {false, true}) {
        SpTdbMODEL model;
        SpTrefHOLDER<SpTdbINSTgroup> definition(new SpTdbINSTgroup(&model.names, nullptr));
        qvxtest::Polyhedron box = qvxtest::boxBody(model, 1, 1, 1);
        box.body->kind = 1;
        if (inward)
            for (SpTdbFACE* f : box.faces) f->reverseOrientation(toleranceSettings);
        definition->addMember(box.body);
        model.releaseEntitySlot(box.body);
        auto* moved = new SpTdbINSTANCE(definition.get(), &model, u"Moved");
        moved->setTransform(new SpTviewMATRIX(SpTviewMATRIX::makeTranslation(10, 0, 0)));
        // x -> -x - 10: the box spans x from -11 to -10.
        auto* mirror = new SpTviewMATRIX(-1, 1, 1);
        mirror->m[3][0] = -10;
        auto* mirrored = new SpTdbINSTANCE(definition.get(), &model, u"Mirrored");
        mirrored->setTransform(mirror);
        insideOutQuestions = 0;
        insideOutAnswer = inward;
        acisWriteHooks.isBodyInsideOut = countedInsideOut;
        SpTacisLIST holder;
        fillAcisListFromModel(holder, &model, false);
        acisWriteHooks.isBodyInsideOut = nullptr;
        EXPECT_EQ(insideOutQuestions, 1) << inward;
        std::vector<BODY*> bodies;
        for (int i = 0; i < holder.entities.count(); ++i)
            if (holder.entities[i]->identity(1) == BODY_TYPE) bodies.push_back(static_cast<BODY*>(holder.entities[i]));
        ASSERT_EQ(bodies.size(), 2u) << inward;
        EXPECT_TRUE(facesPointAwayFrom(bodies[0], SPAposition(10.5, 0.5, 0.5))) << inward;
        EXPECT_TRUE(facesPointAwayFrom(bodies[1], SPAposition(-10.5, 0.5, 0.5))) << inward;
    }
}

// Colours by table position: the kernel's index order puts cyan before yellow; others go as RGB.
TEST(AcisModelExport, ColourIndexTable)
{
    Kernel kernel;
    const struct {
        int position;
        int index;
    } rows[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {7, 4}, {5, 5}, {6, 6}, {8, 7}};
    for (const auto& r : rows) {
        EXPECT_EQ(acisColourIndex(colorTable.predefinedColor(r.position)), r.index) << r.position;
        auto* v = new VERTEX(new APOINT(SPAposition(0, 0, 0)));
        setAcisColor(v, colorTable.predefinedColor(r.position));
        const auto* col = static_cast<const ATTRIB_COL*>(find_attrib(v, ATTRIB_TSL_TYPE, ATTRIB_COL_TYPE));
        ASSERT_NE(col, nullptr) << r.position;
        EXPECT_EQ(col->colour(), r.index);
        api_del_entity(v);
    }
    auto* plain = new VERTEX(new APOINT(SPAposition(0, 0, 0)));
    setAcisColor(plain, colorTable.predefinedColor(0));
    EXPECT_EQ(plain->attrib(), nullptr);
    SpTrefHOLDER<SpTcolor> violet(new SpTcolor(0.5f, 0.25f, 1.0f));
    setAcisColor(plain, violet.get());
    double r = 0, g = 0, b = 0;
    SpTcolor* entry = nullptr;
    ASSERT_TRUE(getAcisColor(plain, r, g, b, entry));
    EXPECT_EQ(entry, nullptr);
    EXPECT_DOUBLE_EQ(r, 0.5);
    EXPECT_DOUBLE_EQ(g, 0.25);
    EXPECT_DOUBLE_EQ(b, 1.0);
    api_del_entity(plain);
}

// A body placed by an instance is written where the occurrence puts it, with the name of the
// model's body, and reads back from SAT there; the model's body stays where it was.
TEST(AcisModelExport, PlacedBodyIsWrittenAtItsOccurrence)
{
    Kernel kernel;
    SpTdbMODEL model;
    qvxtest::Polyhedron box = qvxtest::boxBody(model, 1, 1, 1);
    box.body->kind = 1;
    box.body->setName(&model.names, u"Bracket");
    SpTacisLIST holder;
    ENTITY_LIST out;
    SpTviewMATRIX move = SpTviewMATRIX::makeTranslation(10, 20, 30);
    convertEntityToAcis(holder, *box.body, &move, nullptr, nullptr, nullptr, &model, out);
    ASSERT_EQ(out.count(), 1);
    const std::string text = saveText(out);
    api_del_entity_list(out);
    ENTITY_LIST back = restoreText(text);
    ASSERT_EQ(back.count(), 1);
    auto* body = static_cast<BODY*>(back[0]);
    EXPECT_EQ(body->transform(), nullptr);
    EXPECT_TRUE(facesPointAwayFrom(body, SPAposition(10.5, 20.5, 30.5)));
    EXPECT_EQ(getNameAttribute(body, "SpT_Name"), u"Bracket");
    EXPECT_EQ(box.vertices[6]->position[0], 1.0);
    api_del_entity_list(back);
}

namespace {

std::u16string nameOf(const SpTdbENTITY* e) { return e ? std::u16string(e->getName()) : u""; }

std::vector<std::u16string> layerNames(const SpTdbTOPent* e)
{
    std::vector<std::u16string> out;
    for (SpTpLiter<SpTlayer> it(e->layers); it.advance();) out.push_back(it.item()->getName());
    return out;
}

SpTdbTOPbsplCRV* addLine(SpTdbMODEL& model, double y, int32_t lineFont, const char16_t* name)
{
    const double a[3] = {0, y, 0}, b[3] = {5, y, 0};
    auto* c = new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), &model, name);
    c->lineFont = lineFont;
    return c;
}

// The model written into a SAT file of the save version and read back into a new model.
std::vector<SpTdbTOPent*> throughSat(SpTdbMODEL& model, int major, SpTdbMODEL& back, std::string& text)
{
    const uint8_t saved = translatorOptions.acisMajorVersion;
    translatorOptions.acisMajorVersion = uint8_t(major);
    const std::string path = (std::filesystem::temp_directory_path() / ("qvx-satattr-" + std::to_string(::getpid()) + ".sat")).string();
    {
        SpTacisLIST holder;
        fillAcisListFromModel(holder, &model, false);
        std::FILE* f = std::fopen(path.c_str(), "w");
        EXPECT_TRUE(holder.save(f, true));
        std::fclose(f);
    }
    translatorOptions.acisMajorVersion = saved;
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    SpTgenLIST<SpTdbTOPent*>* made = nullptr;
    bool f1 = false, f2 = false;
    EXPECT_TRUE(readAcisFile(&back, std::filesystem::path(path).u16string().c_str(), u"sat", made, f1, f2, nullptr));
    std::vector<SpTdbTOPent*> out;
    if (made)
        for (SpTpLiter<SpTdbTOPent> it(*made); it.advance();) out.push_back(it.item());
    delete made;
    std::filesystem::remove(path);
    return out;
}

size_t occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

} // namespace

// Names, layers, blank marks and line styles read back through the reader, as 8-bit text up to
// version 15 and wide text from 16 on; line styles 0 and 1 add nothing.
TEST(AcisModelExport, NamesLayersStylesAndBlankMarksReadBack)
{
    Kernel kernel;
    const struct {
        int major;
        const char* textRecord;
    } versions[] = {{7, "string_attrib"}, {15, "string_attrib"}, {16, "wstring_attrib"}, {31, "wstring_attrib"}};
    for (const auto& v : versions) {
        SpTdbMODEL model;
        qvxtest::Polyhedron box = qvxtest::boxBody(model, 1, 2, 3);
        box.body->kind = 1;
        box.body->setName(&model.names, u"Bracket");
        box.body->addLayer(model.findOrAddLayer(u"L1", 4));
        box.body->addLayer(model.findOrAddLayer(u"L2", 4));
        box.body->blanked = 1;
        addLine(model, 10, 3, u"Dashed");
        addLine(model, 20, 1, u"Solid");
        addLine(model, 30, 0, u"None");
        SpTdbMODEL back;
        std::string text;
        const std::vector<SpTdbTOPent*> made = throughSat(model, v.major, back, text);
        EXPECT_EQ(occurrences(text, "SpT_LineStyle"), 1u) << v.major;
        EXPECT_NE(text.find(std::string(v.textRecord) + "-name_attrib"), std::string::npos) << v.major;
        const SpTdbTOPent* body = nullptr;
        std::vector<int32_t> fonts;
        for (SpTdbTOPent* e : made) {
            if (e->type == kTypeBody) body = e;
            if (e->type == kTypeCurve) fonts.push_back(static_cast<SpTdbTOPbsplCRV*>(e)->lineFont);
        }
        ASSERT_NE(body, nullptr) << v.major;
        EXPECT_EQ(nameOf(body), u"Bracket");
        // Written in the body's layer order; the reader adds them to the model last first.
        EXPECT_LT(text.find("@2 L1"), text.find("@2 L2")) << v.major;
        std::vector<std::u16string> layers = layerNames(body);
        std::sort(layers.begin(), layers.end());
        EXPECT_EQ(layers, (std::vector<std::u16string>{u"L1", u"L2"}));
        EXPECT_EQ(body->blanked, 1);
        std::sort(fonts.begin(), fonts.end());
        EXPECT_EQ(fonts, (std::vector<int32_t>{1, 1, 3})) << v.major;
    }
}

// A top-level instance coloured green over a definition of a body without a colour and a point
// coloured red: the body takes green, the point keeps red, both under a group named after the
// instance and placed by it.
TEST(AcisModelExport, InstancesFlattenWithTheirColoursUnderANamedGroup)
{
    Kernel kernel;
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbINSTgroup> definition(new SpTdbINSTgroup(&model.names, nullptr));
    qvxtest::Polyhedron box = qvxtest::boxBody(model, 1, 1, 1);
    box.body->kind = 1;
    definition->addMember(box.body);
    model.releaseEntitySlot(box.body);
    auto* point = new SpTdbTOPpt(1, 2, 3, &model, u"Tip");
    point->setColor(colorTable.predefinedColor(2));
    definition->addMember(point);
    model.releaseEntitySlot(point);
    auto* instance = new SpTdbINSTANCE(definition.get(), &model, u"Wheel");
    instance->setTransform(new SpTviewMATRIX(SpTviewMATRIX::makeTranslation(100, 0, 0)));
    instance->setColor(colorTable.predefinedColor(3));
    SpTacisLIST holder;
    fillAcisListFromModel(holder, &model, false);
    ASSERT_EQ(holder.entities.count(), 3);
    auto indexOf = [](ENTITY* e) {
        const auto* col = static_cast<const ATTRIB_COL*>(find_attrib(e, ATTRIB_TSL_TYPE, ATTRIB_COL_TYPE));
        return col ? col->colour() : -1;
    };
    ENTITY* body = holder.entities[0];
    ENTITY* vertex = holder.entities[1];
    ASSERT_EQ(body->identity(1), BODY_TYPE);
    ASSERT_EQ(vertex->identity(1), VERTEX_TYPE);
    EXPECT_EQ(indexOf(body), 2);
    EXPECT_EQ(indexOf(vertex), 1);
    EXPECT_DOUBLE_EQ(static_cast<VERTEX*>(vertex)->geometry()->coords().x(), 101);
    EXPECT_TRUE(facesPointAwayFrom(static_cast<BODY*>(body), SPAposition(100.5, 0.5, 0.5)));
    ASSERT_EQ(holder.entities[2]->identity(2), SPAGROUP_TYPE);
    auto* group = static_cast<SPAGROUP*>(holder.entities[2]);
    EXPECT_EQ(group->member_count(), 2);
    EXPECT_EQ(getNameAttribute(group, "SpT_Name"), u"Wheel");
    EXPECT_EQ(indexOf(group), 2);
}

// Two writes of one model in one run give the same file but for the date line: nothing a write
// leaves on the model (seam offsets of p-curves among them) changes the next.
TEST(AcisModelExport, TwoWritesInOneRunDifferOnlyInTheDate)
{
    Kernel kernel;
    const std::string seeds = std::string(QVX_TEST_SOURCE_DIR) + "/../platform/kernel/fuzz-seeds/";
    for (const char* name : {"splines-7.0.sat", "pcurve-references-7.0.sat", "intersection-curves-on-surfaces-7.0.sat"}) {
        SpTdbMODEL model;
        SpTgenLIST<SpTdbTOPent*>* made = nullptr;
        bool f1 = false, f2 = false;
        ASSERT_TRUE(readAcisFile(&model, std::filesystem::path(seeds + name).u16string().c_str(), u"sat", made, f1, f2,
                                 nullptr))
            << name;
        delete made;
        std::string texts[2];
        for (int i = 0; i < 2; ++i) {
            const auto path = std::filesystem::temp_directory_path() /
                              ("qvx-twice-" + std::to_string(::getpid()) + "-" + std::to_string(i) + ".sat");
            ASSERT_TRUE(writeAcisModelFile(&model, path.u16string().c_str())) << name;
            std::ifstream in(path);
            std::string line;
            for (int n = 0; std::getline(in, line); ++n)
                if (n != 1) texts[i] += line + "\n";
            std::filesystem::remove(path);
        }
        EXPECT_GT(texts[0].size(), 100u) << name;
        EXPECT_EQ(texts[0], texts[1]) << name;
    }
}

// Free surfaces go out as one-face sheet bodies that ezdxf loads with a face each, on the kernel
// surface of their kind.
TEST(AcisModelExport, FreeSurfacesAreSheetBodies)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") != 0) GTEST_SKIP() << "no ezdxf";
    Kernel kernel;
    SpTdbMODEL model;
    const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, c[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    new SpTdbTOPbsplSRF(makePlanePatch(o, 4, u, 3, v), &model, u"Plate");
    new SpTdbTOPbsplSRF(makeFullSphereSurface(c, z, u, 2, toleranceSettings), &model, u"Ball");
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qvx-sheets-" + std::to_string(::getpid()) + ".sat")).string();
    const uint8_t saved = translatorOptions.acisMajorVersion;
    translatorOptions.acisMajorVersion = 7;
    EXPECT_TRUE(writeAcisModelFile(&model, std::filesystem::path(path).u16string().c_str()));
    translatorOptions.acisMajorVersion = saved;
    EXPECT_EQ(qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                "/../platform/kernel/ezdxf_peer.py facesurfaces " + path),
              "faces 2\nplane-surface\nsphere-surface\n");
    std::filesystem::remove(path);
}

// A group member's "agroup" mark names what it became while the holder lives: the edge of a
// curve's wire body, the wire of a composite curve's; the holder takes the marks off when it goes.
// The kernel group after the two wire bodies holds the line's edge and the chain's two edges.
TEST(AcisModelExport, GroupMembersMarkTheirWireOrEdge)
{
    Kernel kernel;
    SpTdbMODEL model;
    SpTdbTOPbsplCRV* line = addLine(model, 10, 1, u"Line");
    auto* composite = new SpTdbCOMPOSITE(&model, u"Chain");
    const double a[3] = {0, 0, 0}, b[3] = {5, 0, 0}, c[3] = {5, 5, 0};
    composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(a, b, 1, 3, false), &model.names, nullptr));
    composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(b, c, 1, 3, false), &model.names, nullptr));
    auto* group = new SpTdbGROUP(&model.names, u"Set", 4);
    group->addMember(line);
    group->addMember(composite);
    model.addGroup(group);
    {
        SpTacisLIST holder;
        fillAcisListFromModel(holder, &model, false);
        ASSERT_EQ(holder.entities.count(), 3);
        ENTITY_LIST members;
        static_cast<SPAGROUP*>(holder.entities[2])->get_members(members);
        EXPECT_EQ(members.count(), 3);
        for (int i = 0; i < members.count(); ++i) EXPECT_EQ(members[i]->identity(1), EDGE_TYPE);
        // Body - lump - shell - wire, as the wire body is laid out.
        auto wireOf = [](ENTITY* e) {
            return static_cast<BODY*>(e)->lump()->shell()->wire();
        };
        WIRE* lineWire = wireOf(holder.entities[0]);
        WIRE* chainWire = wireOf(holder.entities[1]);
        ASSERT_NE(lineWire, nullptr);
        ASSERT_NE(chainWire, nullptr);
        EXPECT_EQ(findAttribute(line->attributes, "agroup").p, static_cast<void*>(lineWire->coedge()->edge()));
        EXPECT_EQ(findAttribute(composite->attributes, "agroup").p, static_cast<void*>(chainWire));
    }
    EXPECT_FALSE(findAttribute(line->attributes, "agroup").present());
    EXPECT_FALSE(findAttribute(composite->attributes, "agroup").present());
}

// A group goes out as a kernel group after its members, holding the kernel entity of each.
TEST(AcisModelExport, GroupsGoOutAsKernelGroups)
{
    Kernel kernel;
    SpTdbMODEL model;
    auto* point = new SpTdbTOPpt(1, 2, 3, &model, u"Tip");
    auto* group = new SpTdbGROUP(&model.names, u"Set", 4);
    group->addMember(point);
    model.addGroup(group);
    SpTacisLIST holder;
    fillAcisListFromModel(holder, &model, false);
    ASSERT_EQ(holder.entities.count(), 2);
    ASSERT_EQ(holder.entities[1]->identity(2), SPAGROUP_TYPE);
    ENTITY_LIST members;
    static_cast<SPAGROUP*>(holder.entities[1])->get_members(members);
    ASSERT_EQ(members.count(), 1);
    EXPECT_EQ(members[0], holder.entities[0]);
    EXPECT_EQ(getNameAttribute(holder.entities[1], "SpT_Name"), u"Set");
}

// Two coordinate systems, the active one and another, each come back named, coloured and framed
// as built; ezdxf finds a coordinate-system record for each, holding its origin.
TEST(AcisModelExport, CoordinateSystemsAreWrittenActiveOrNot)
{
    Kernel kernel;
    SpTdbMODEL model;
    const double c = std::cos(0.5), s = std::sin(0.5);
    const struct {
        const char16_t* name;
        double frame[12];
        int32_t colour;
    } systems[] = {{u"Fixture", {10, -5, 2, 0, 1, 0, 0, 0, 1, 1, 0, 0}, 7},
                   {u"Tilted", {0.5, 0.25, -4, c, s, 0, -s, c, 0, 0, 0, 1}, 0}};
    for (const auto& sys : systems) {
        SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(sys.frame, &model.names, sys.name));
        if (sys.colour) lcs->setColor(colorTable.predefinedColor(sys.colour));
        model.addLcs(lcs.get());
    }
    setActiveLcs(static_cast<SpTdbLCS*>(model.getLcsList().head->value));
    SpTdbMODEL back;
    std::string text;
    throughSat(model, 7, back, text);
    setActiveLcs(nullptr);
    std::vector<const SpTdbLCS*> read;
    SpTrefLIST<SpTdbTOPent>& list = back.getLcsList();
    for (auto* n = list.head; n; n = n->next == list.head ? nullptr : n->next)
        read.push_back(static_cast<const SpTdbLCS*>(n->value));
    ASSERT_EQ(read.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(nameOf(read[k]), systems[k].name);
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(read[k]->frame[i], systems[k].frame[i], 1e-12) << k << " " << i;
        EXPECT_EQ(read[k]->getColor(), colorTable.predefinedColor(systems[k].colour)) << k;
    }
    if (std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") != 0) return;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qvx-wcs-" + std::to_string(::getpid()) + ".sat")).string();
    std::ofstream(path) << text;
    std::istringstream records(qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                                 "/../platform/kernel/ezdxf_peer.py tokens " + path));
    std::filesystem::remove(path);
    std::vector<std::string> wcs;
    for (std::string line; std::getline(records, line);)
        if (line.rfind("wcs ", 0) == 0) wcs.push_back(line);
    ASSERT_EQ(wcs.size(), 2u);
    EXPECT_NE(wcs[0].find(" 10 -5 2 1 "), std::string::npos) << wcs[0];
    EXPECT_NE(wcs[1].find(" 0.5 0.25 -4 1 "), std::string::npos) << wcs[1];
}

namespace {

// The kinds of the holder's top-level kernel entities, in order, with each body's name.
std::vector<std::string> topLevelKinds(const SpTacisLIST& holder)
{
    std::vector<std::string> out;
    for (int i = 0; i < holder.entities.count(); ++i) {
        ENTITY* e = holder.entities[i];
        std::string kind = e->type_name();
        if (e->identity(1) == BODY_TYPE) {
            const std::u16string name = getNameAttribute(e, "SpT_Name");
            kind += countOf(e, api_get_faces) > 0 ? " solid" : " wire";
            if (!name.empty()) kind += " " + std::string(name.begin(), name.end());
        }
        out.push_back(kind);
    }
    return out;
}

// The holder saved as SAT: ezdxf's count of its body, face, edge and vertex records.
std::string ezdxfRecords(SpTacisLIST& holder)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qvx-records-" + std::to_string(::getpid()) + ".sat")).string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_TRUE(holder.save(f, true));
    std::fclose(f);
    const std::string counts = qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                                 "/../platform/kernel/ezdxf_peer.py records " + path);
    std::filesystem::remove(path);
    return counts;
}

} // namespace

// Only the picked entities, or only the entities of the given layers, are written: an instance
// among them flattened without a group, no coordinate system, an entity on two of the layers once;
// ezdxf counts the records: a box has 6 faces, 12 edges, 8 vertices; a line 1 edge, 2 vertices.
TEST(AcisModelExport, PickedEntitiesAndLayersWriteOnlyThose)
{
    Kernel kernel;
    SpTdbMODEL model;
    SpTlayer* l1 = model.findOrAddLayer(u"L1", 4);
    SpTlayer* l2 = model.findOrAddLayer(u"L2", 4);
    SpTlayer* l3 = model.findOrAddLayer(u"L3", 4);
    auto box = [&](double size, const char16_t* name) {
        qvxtest::Polyhedron made = qvxtest::boxBody(model, size, size, size);
        made.body->kind = 1;
        made.body->setName(&model.names, name);
        return made.body;
    };
    SpTdbBODY* a = box(1, u"A");
    SpTdbBODY* b = box(2, u"B");
    l1->addEntity(a);
    l2->addEntity(b);
    l2->addEntity(a);
    SpTdbTOPent* line = addLine(model, 10, 1, u"C");
    l1->addEntity(line);
    auto* point = new SpTdbTOPpt(1, 2, 3, &model, u"P");
    l3->addEntity(point);
    SpTrefHOLDER<SpTdbINSTgroup> definition(new SpTdbINSTgroup(&model.names, nullptr));
    SpTdbBODY* d = box(3, u"D");
    definition->addMember(d);
    model.releaseEntitySlot(d);
    auto* instance = new SpTdbINSTANCE(definition.get(), &model, u"W");
    l3->addEntity(instance);
    const double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(frame, &model.names, u"Frame"));
    model.addLcs(lcs.get());
    auto* group = new SpTdbGROUP(&model.names, u"Set", 4);
    group->addMember(point);
    model.addGroup(group);

    const struct {
        std::vector<SpTdbTOPent*> picked;
        std::vector<SpTlayer*> layers;
        std::vector<std::string> kinds;
        const char* records;
    } cases[] = {
        {{b, line, instance}, {}, {"body solid B", "body solid D", "body wire"}, "body 3 face 12 edge 25 vertex 18\n"},
        // The group of the picked point goes with it.
        {{point}, {}, {"vertex", "group-collection"}, "body 0 face 0 edge 0 vertex 1\n"},
        {{}, {l2, l1}, {"body solid B", "body solid A", "body wire"}, "body 3 face 12 edge 25 vertex 18\n"},
        {{}, {l3}, {"vertex", "body solid D"}, "body 1 face 6 edge 12 vertex 9\n"},
    };
    const bool peer = std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") == 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        qvxtest::LogToString log;
        SpTacisLIST holder;
        if (c.layers.empty()) fillAcisListFromEntities(holder, c.picked, &model, false);
        else fillAcisListFromLayers(holder, c.layers, &model);
        EXPECT_EQ(topLevelKinds(holder), c.kinds) << k;
        if (peer) EXPECT_EQ(ezdxfRecords(holder), c.records) << k;
    }
}

// With drawings written, a drawing's curve and point go out (a wire body and a vertex) and its
// note does not; without, nothing of the drawing does. ezdxf counts the records: the line's edge
// and its two vertices, and the point's vertex.
TEST(AcisModelExport, DrawingCurvesAndPointsOnlyWhenDrawingsAreWritten)
{
    Kernel kernel;
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbDRAWING> drawing(new SpTdbDRAWING(&model.names, u"Sheet", 0, 3));
    model.addDrawing(drawing.get());
    drawing->addEntity(addLine(model, 10, 1, u"Border"));
    drawing->addEntity(new SpTdbTOPpt(1, 2, 0, &model, u"Mark"));
    auto* note = new SpTdbLABELandSYMBOL(kLabelNote, &model, u"Title");
    SpTtextSTRING line;
    line.text = SpTwstr(u"Title");
    note->addText(line);
    drawing->addEntity(note);
    const uint8_t saved = translatorOptions.writeDrawingsToSat;
    const bool peer = std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") == 0;
    const struct {
        uint8_t option;
        int entities;
        const char* records;
    } cases[] = {{1, 2, "body 1 face 0 edge 1 vertex 3\n"}, {0, 0, "body 0 face 0 edge 0 vertex 0\n"}};
    for (const auto& c : cases) {
        translatorOptions.writeDrawingsToSat = c.option;
        SpTacisLIST holder;
        fillAcisListFromModel(holder, &model, false);
        translatorOptions.writeDrawingsToSat = saved;
        EXPECT_EQ(holder.entities.count(), c.entities);
        if (peer) EXPECT_EQ(ezdxfRecords(holder), c.records);
    }
}
