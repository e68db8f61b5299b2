// Assembly placements written as XT transforms: flags, scale, rotation and translation worked by
// hand from the matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "algorithms/AlgorithmSetup.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveLength.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "support/LogCapture.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/XtAssemblyWriter.h"
#include "xt/XtModelConversion.h"
#include "xt/XtReadFile.h"
#include "xt/XtWriteFile.h"

namespace fs = std::filesystem;

namespace {

// Row-vector matrix: the 3 x 3 part by rows, then the translation row.
SpTviewMATRIX matrixOf(std::initializer_list<double> rows, std::initializer_list<double> move)
{
    SpTviewMATRIX m;
    auto r = rows.begin();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = *r++;
    auto t = move.begin();
    for (int j = 0; j < 3; ++j) m.m[3][j] = *t++;
    return m;
}

} // namespace

TEST(XtTransform, FlagsScaleAndPartsFromTheMatrix)
{
    struct Case {
        const char* what;
        SpTviewMATRIX matrix;
        int32_t flag;
        double scale;
        double rotation[9];
        double translation[3];
    };
    const Case cases[] = {
        {"translation", matrixOf({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}), 1, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}},
        {"quarter turn about z", matrixOf({0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 0}), 2, 1, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 0}},
        {"turn and move", matrixOf({0, 1, 0, -1, 0, 0, 0, 0, 1}, {4, 0, 0}), 3, 1, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {4, 0, 0}},
        // Rotation and translation are divided by the scale.
        {"uniform scale 2 and a move", matrixOf({2, 0, 0, 0, 2, 0, 0, 0, 2}, {2, 4, 6}), 5, 2, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}},
        // Unequal factors: general; the mean 4/3 divides diag(1, 1, 2), leaving a rotation part
        // off the identity.
        {"scale factors 1, 1, 2", matrixOf({1, 0, 0, 0, 1, 0, 0, 0, 2}, {0, 0, 0}), 22, 4.0 / 3,
         {0.75, 0, 0, 0, 0.75, 0, 0, 0, 1.5}, {0, 0, 0}},
        // The decomposition takes the reflection out as a scale of -1 on every axis, which leaves
        // diag(1, -1, -1) as the rotation part.
        {"mirror in x", matrixOf({-1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}), 14, -1, {1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTxtXFORM xform;
        setXtTransformFromMatrix(xform, c.matrix, nullptr);
        EXPECT_EQ(xform.flag, c.flag);
        EXPECT_NEAR(xform.scale, c.scale, 1e-12);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(xform.translationVector[i], c.translation[i], 1e-12);
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(xform.rotationMatrix[i][j], c.rotation[3 * i + j], 1e-12);
        }
    }
}

// In a millimetre model the translation goes out in metres; the rotation part stays.
TEST(XtTransform, UnitScaleMultipliesOnlyTheTranslation)
{
    const SpTviewMATRIX toMetres(0.001, 0.001, 0.001);
    SpTxtXFORM xform;
    setXtTransformFromMatrix(xform, matrixOf({0, 1, 0, -1, 0, 0, 0, 0, 1}, {250, -40, 5}), &toMetres);
    EXPECT_EQ(xform.flag, 3);
    EXPECT_NEAR(xform.translationVector[0], 0.25, 1e-15);
    EXPECT_NEAR(xform.translationVector[1], -0.04, 1e-15);
    EXPECT_NEAR(xform.translationVector[2], 0.005, 1e-15);
    EXPECT_EQ(xform.rotationMatrix[0][1], 1.0);
    EXPECT_EQ(xform.rotationMatrix[1][0], -1.0);
}

namespace {

// A leaf part holding the given number of boxes, the boxes taken out of the model's top level.
SpTdbINSTgroup* partOf(SpTdbMODEL& model, const char16_t* name, int boxes)
{
    auto* part = new SpTdbINSTgroup(&model.names, name);
    for (int i = 0; i < boxes; ++i) {
        SpTdbBODY* box = qvxtest::boxBody(model, 1 + i, 1, 1).body;
        box->kind = 1;
        part->addMember(box);
        model.releaseEntitySlot(box);
    }
    return part;
}

SpTdbINSTANCE* placed(SpTdbINSTgroup* part, SpTdbMODEL& model, const char16_t* name, double dx)
{
    auto* instance = new SpTdbINSTANCE(part, &model, name);
    auto* move = new SpTviewMATRIX();
    move->m[3][0] = dx;
    instance->setTransform(move);
    return instance;
}

// Entities of each type at any depth below the instances the read made, definitions once.
void countBelow(SpTdbTOPent* e, std::map<int32_t, int>& counts, std::set<const SpTdbINSTgroup*>& seen)
{
    ++counts[e->type];
    if (e->type != kTypeAssembly) return;
    auto* definition = static_cast<SpTdbINSTANCE*>(e)->definition;
    if (!definition || !seen.insert(definition).second) return;
    for (SpTpLiter<SpTdbTOPent> it(definition->members); it.advance();)
        if (it.item()) countBelow(it.item(), counts, seen);
}

// The read's top entities converted into the model: entities of each type below them, and the
// definitions met.
std::pair<std::map<int32_t, int>, std::set<const SpTdbINSTgroup*>> convertAndCount(SpTxtFILEcontext& context,
                                                                                  SpTdbMODEL& back)
{
    SpTgenLIST<SpTdbTOPent*> made;
    convertXtModel(&back, context, nullptr, made);
    std::map<int32_t, int> counts;
    std::set<const SpTdbINSTgroup*> seen;
    for (auto* n = made.head; n; n = n->next == made.head ? nullptr : n->next) countBelow(n->value, counts, seen);
    return {counts, seen};
}

} // namespace

// A top instance placing a one-box part twice and a two-box part once: the one-box part's body is
// placed directly by both its instances and written once; the two-box part becomes a nested
// assembly of two unnamed instances. Read back, the same tree comes out.
TEST(XtAssemblyWriter, InstancesPlaceBodiesAndNestedAssemblies)
{
    SpTdbMODEL model;
    SpTdbINSTgroup* one = partOf(model, u"One", 1);
    SpTdbINSTgroup* two = partOf(model, u"Two", 2);
    auto* top = new SpTdbINSTgroup(&model.names, u"Top");
    for (SpTdbINSTANCE* i : {placed(one, model, u"a", 0), placed(one, model, u"b", 5), placed(two, model, u"c", 10)}) {
        top->addMember(i);
        model.releaseEntitySlot(i);
    }
    SpTdbINSTANCE* root = placed(top, model, u"Root", 0);
    const fs::path file = fs::temp_directory_path() / ("qvx-xtasm-" + std::to_string(::getpid()) + ".x_t");
    std::map<int32_t, int> nodes;
    {
        qvxtest::LogToString quiet;
        SpTxtFILEcontext context;
        initXtAssemblyContext(context, *root, nullptr);
        for (int32_t i = 0; i < context.nodeTable.count; ++i)
            if (SpTxtENTITY* node = context.nodeTable[i]) ++nodes[node->typeCode];
        ASSERT_NE(context.nodeAt(1), nullptr);
        EXPECT_EQ(context.nodeAt(1)->typeCode, 10);
        std::ofstream out(file);
        EXPECT_TRUE(writeXtTransmitFile(context, out, SpTwstr::fromUtf8(file.string()).text(), 15));
    }
    EXPECT_EQ(nodes[10], 2);
    EXPECT_EQ(nodes[11], 5);
    EXPECT_EQ(nodes[12], 3);
    // Instances a, b and c carry their moves; the two inside the nested assembly none.
    EXPECT_EQ(nodes[100], 2);

    qvxtest::LogToString quiet;
    SpTxtFILEcontext context;
    ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8(file.string()).text()));
    fs::remove(file);
    SpTdbMODEL back;
    const auto [counts, seen] = convertAndCount(context, back);
    // The root, a, b, c and the two inside c; the one-box body once, the two boxes.
    EXPECT_EQ(counts.at(kTypeAssembly), 6);
    EXPECT_EQ(counts.at(kTypeBody), 3);
}

// Assembly files whose suffixes would collide keep apart: "A:1" and "A1", "Gear?" and "Gear*".
TEST(XtAssemblyWriter, CollidingSuffixesGetTheirPosition)
{
    SpTdbMODEL model;
    SpTdbINSTgroup* part = partOf(model, u"Part", 1);
    for (const char16_t* name : {u"First", u"A:1", u"A1", u"Gear?", u"Gear*"}) placed(part, model, name, 0);
    std::string pattern = (fs::temp_directory_path() / "xtasmXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    qvxtest::LogToString log;
    ASSERT_TRUE(writeXtModel(&model, SpTwstr::fromUtf8((dir / "asm").string()).text(), true));
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.insert(entry.path().filename().string());
    fs::remove_all(dir);
    EXPECT_EQ(files, (std::set<std::string>{"asm.x_t", "asm_A1.x_t", "asm_A1_2.x_t", "asm_Gear.x_t", "asm_Gear_4.x_t"}));
    EXPECT_NE(log.str().find("0 top-level Parasolid bodies and 5 Parasolid assemblies are written out"), std::string::npos)
        << log.str();
}

// An instance scaled by 2 about a rotation of 90 degrees about z and moved by (10, 20, 30) is
// written with its rotation and move divided by the scale and comes back as the same matrix: the
// point (1, 0, 0) lands at (10, 22, 30) worked by hand.
TEST(XtAssemblyWriter, AScaledMovedInstanceReadsBackWhereItWasPlaced)
{
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Meters);
    SpTdbINSTgroup* one = partOf(model, u"One", 1);
    SpTdbINSTgroup* two = partOf(model, u"Two", 1);
    auto* top = new SpTdbINSTgroup(&model.names, u"Top");
    SpTdbINSTANCE* scaled = placed(one, model, u"s", 0);
    auto* m = new SpTviewMATRIX();
    m->m[0][0] = 0, m->m[0][1] = 2, m->m[1][0] = -2, m->m[1][1] = 0, m->m[2][2] = 2;
    m->m[3][0] = 10, m->m[3][1] = 20, m->m[3][2] = 30;
    scaled->setTransform(m);
    for (SpTdbINSTANCE* i : {scaled, placed(two, model, u"t", 50)}) {
        top->addMember(i);
        model.releaseEntitySlot(i);
    }
    SpTdbINSTANCE* root = placed(top, model, u"Root", 0);
    const fs::path file = fs::temp_directory_path() / ("qvx-xtscaled-" + std::to_string(::getpid()) + ".x_t");
    qvxtest::LogToString quiet;
    {
        SpTxtFILEcontext context;
        initXtAssemblyContext(context, *root, nullptr);
        std::ofstream out(file);
        ASSERT_TRUE(writeXtTransmitFile(context, out, SpTwstr::fromUtf8(file.string()).text(), 15));
    }
    SpTxtFILEcontext context;
    ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8(file.string()).text()));
    fs::remove(file);
    SpTdbMODEL back;
    SpTgenLIST<SpTdbTOPent*> made;
    convertXtModel(&back, context, nullptr, made);
    // Every instance's transform applied to (1, 0, 0); the scaled one must land at (10, 22, 30).
    bool found = false;
    std::vector<SpTdbTOPent*> todo;
    for (auto* n = made.head; n; n = n->next == made.head ? nullptr : n->next) todo.push_back(n->value);
    while (!todo.empty()) {
        SpTdbTOPent* e = todo.back();
        todo.pop_back();
        if (e->type != kTypeAssembly) continue;
        auto* instance = static_cast<SpTdbINSTANCE*>(e);
        if (const SpTviewMATRIX* t = instance->instanceTransform()) {
            const double p[3] = {t->m[0][0] + t->m[3][0], t->m[0][1] + t->m[3][1], t->m[0][2] + t->m[3][2]};
            found = found || (std::abs(p[0] - 10) < 1e-9 && std::abs(p[1] - 22) < 1e-9 && std::abs(p[2] - 30) < 1e-9);
        }
        if (instance->definition)
            for (SpTpLiter<SpTdbTOPent> it(instance->definition->members); it.advance();)
                if (it.item()) todo.push_back(it.item());
    }
    EXPECT_TRUE(found);
}

namespace {

// The entity goes into the part instead of the model's top level.
template <class E>
E* into(SpTdbINSTgroup* part, SpTdbMODEL& model, E* entity)
{
    part->addMember(entity);
    model.releaseEntitySlot(entity);
    return entity;
}

SpTgeomBSPLcrv* lineAlongX(double from, double to)
{
    const double a[3] = {from, 0, 0}, b[3] = {to, 0, 0};
    return makeLineBspline(a, b, 1, 3, false);
}

SpTdbTOPbsplSRF* flatPatch(SpTdbMODEL& model, double a, double b)
{
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    return new SpTdbTOPbsplSRF(makePlanePatch(o, a, x, b, y), &model, nullptr);
}

// The kinds of the parts an XT assembly's instances place, in the order of its instance chain:
// 'S' solid, 'H' sheet, 'W' wire, 'A' an assembly.
std::string placedKinds(const SpTxtASSEMBLY& assembly)
{
    std::string kinds;
    for (auto* i = assembly.subInstance.as<SpTxtINSTANCE>(); i; i = i->nextInPart.as<SpTxtINSTANCE>()) {
        SpTxtENTITY* part = i->part.node();
        auto* body = part && part->typeCode == 12 ? static_cast<SpTxtBODY*>(part) : nullptr;
        kinds += !body ? 'A' : body->bodyType == 1 ? 'S' : body->bodyType == 3 ? 'H' : body->bodyType == 2 ? 'W' : '?';
    }
    return kinds;
}

} // namespace

// Curves, surfaces and composite curves inside an assembly's parts: a part of one item (a
// one-segment composite, a surface) is placed directly, a mixed part becomes a nested assembly
// placing its bodies, then its surfaces, then its curves and each composite's segments, whatever
// the order of its members. Read back, the curves have the lengths and colours given: a segment
// the composite's, a plain curve the top instance's.
TEST(XtAssemblyWriter, CurvesAndSurfacesOfPartsArePlacedBesideTheirBodies)
{
    installAlgorithmHooks();
    SpTcolor* red = findOrAddColor(1, 0, 0, 1e-4, 1.0);
    SpTcolor* green = findOrAddColor(0, 1, 0, 1e-4, 1.0);
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Meters);
    auto* chain = new SpTdbINSTgroup(&model.names, u"Chain");
    auto* single = into(chain, model, new SpTdbCOMPOSITE(&model, u"Single"));
    single->appendSegment(new SpTdbBSPLcrv(lineAlongX(0, 3), &model.names, nullptr));
    single->setColor(red);
    auto* mixed = new SpTdbINSTgroup(&model.names, u"Mixed");
    into(mixed, model, new SpTdbTOPbsplCRV(lineAlongX(0, 5), &model, u"Plain"));
    auto* pair = into(mixed, model, new SpTdbCOMPOSITE(&model, u"Pair"));
    pair->appendSegment(new SpTdbBSPLcrv(lineAlongX(0, 1), &model.names, nullptr));
    pair->appendSegment(new SpTdbBSPLcrv(lineAlongX(1, 3.5), &model.names, nullptr));
    pair->setColor(red);
    into(mixed, model, flatPatch(model, 2, 3));
    SpTdbBODY* box = into(mixed, model, qvxtest::boxBody(model, 1, 1, 1).body);
    box->kind = 1;
    auto* sheet = new SpTdbINSTgroup(&model.names, u"Sheet");
    into(sheet, model, flatPatch(model, 4, 3));
    auto* top = new SpTdbINSTgroup(&model.names, u"Top");
    for (SpTdbINSTANCE* i : {placed(chain, model, u"a", 0), placed(mixed, model, u"b", 10), placed(sheet, model, u"c", 20),
                             placed(chain, model, u"d", 30)})
        into(top, model, i);
    SpTdbINSTANCE* root = placed(top, model, u"Root", 0);
    root->setColor(green);

    const fs::path file = fs::temp_directory_path() / ("qvx-xtasmloose-" + std::to_string(::getpid()) + ".x_t");
    qvxtest::LogToString quiet;
    ASSERT_TRUE(writeXtAssembly(*root, SpTwstr::fromUtf8(file.string()).text(), false));
    SpTxtFILEcontext context;
    ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8(file.string()).text()));
    fs::remove(file);
    std::vector<std::string> kinds;
    for (int32_t i = 0; i < context.nodeTable.count; ++i)
        if (SpTxtENTITY* node = context.nodeTable[i]; node && node->typeCode == 10)
            kinds.push_back(placedKinds(static_cast<SpTxtASSEMBLY&>(*node)));
    // The root places the chain's segment, the mixed assembly, the sheet and the segment again.
    EXPECT_EQ(kinds, (std::vector<std::string>{"WAHW", "SHWWW"}));

    SpTdbMODEL back;
    const auto [counts, seen] = convertAndCount(context, back);
    EXPECT_EQ(counts.at(kTypeBody), 3);
    EXPECT_EQ(counts.at(kTypeCurve), 4);
    // Lengths and colours of the curves, once each.
    std::map<double, const SpTcolor*> curves;
    for (const SpTdbINSTgroup* d : seen)
        for (SpTpLiter<SpTdbTOPent> it(d->members); it.advance();)
            if (it.item() && it.item()->type == kTypeCurve) {
                auto* c = static_cast<SpTdbTOPbsplCRV*>(it.item());
                const double length = arcLengthBetween(*c->curve, c->curve->rangeStart(), c->curve->rangeEnd(), toleranceSettings);
                curves[std::round(length * 1e6) / 1e6] = c->getColor();
            }
    EXPECT_EQ(curves, (std::map<double, const SpTcolor*>{{1, red}, {2.5, red}, {3, red}, {5, green}}));
}
