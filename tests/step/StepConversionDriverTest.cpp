// The STEP conversion driver over small files: a part named after its product, assemblies that
// share one part definition between occurrences, units between representations, mapped items,
// coordinate systems and files whose references run in circles.
#include "StepTestSupport.h"
#include "StepTextWriter.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLEADERdata.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTlayer.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <array>
#include <cmath>
#include <memory>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qvxtest;

namespace {

// A file with the context records, placements and products the fixtures share.
struct ProductFile : Writer {
    // Record numbers, filled in by the constructor: the placement at the origin, the millimetre
    // and the inch context, and the application context that product() refers to.
    int origin = 0, mm = 0, inch = 0, appContext = 0;

    // Writes the shared records first, so that they have the lowest numbers and each later record
    // can refer to them. A test that uses only one of the two contexts still carries both in its
    // file.
    ProductFile()
    {
        origin = placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        const int millimetre = add("(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))");
        const int radian = add("(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.))");
        const int dims = add("DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.)");
        // One inch is given as 25.4 of the millimetre record, so a reader has to follow the
        // conversion to the SI unit to get the factor.
        const int measure = add("LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#" + std::to_string(millimetre) + ")");
        const int inchUnit = add("(CONVERSION_BASED_UNIT('INCH'," + ref(measure) + ")LENGTH_UNIT()NAMED_UNIT(" + ref(dims) + "))");
        mm = context(millimetre, radian);
        inch = context(inchUnit, radian);
        appContext = add("APPLICATION_CONTEXT('')");
    }
    // A context whose length unit is a conversion-based unit of the given millimetres.
    int unitContext(double millimetres)
    {
        // Writes unit records of its own instead of using those of the constructor. With 2.5, one
        // unit of this context is 2.5 mm, which in a millimetre model asks for a factor of 2.5.
        const int millimetre = add("(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))");
        const int radian = add("(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.))");
        const int measure = add("LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(" + real(millimetres) + ")," + ref(millimetre) + ")");
        const int dims = add("DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.)");
        return context(add("(CONVERSION_BASED_UNIT('U'," + ref(measure) + ")LENGTH_UNIT()NAMED_UNIT(" + ref(dims) + "))"), radian);
    }
    // One complex record that carries the dimension and the units of a representation. It lists a
    // length and an angle unit, with no solid angle and no uncertainty.
    int context(int length, int angle)
    {
        return add("(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((" + ref(length) + "," + ref(angle) +
                   "))REPRESENTATION_CONTEXT('',''))");
    }
    // The axis comes before the reference direction, in the order of the record: z is the local z
    // axis and x the local x axis.
    int placement(Corner o, Corner z, Corner x)
    {
        return add("AXIS2_PLACEMENT_3D(''," + ref(point(o)) + "," + ref(direction(z)) + "," + ref(direction(x)) + ")");
    }
    // A cube of side s at the origin as a faceted B-rep (keys apart per cube).
    int cube(double s, int keyBase)
    {
        // Cubes in one file are given key bases such as 0, 100 and 200 so that their keys do not
        // meet. The last argument is true here; the tests that build loose faces or a
        // MANIFOLD_SOLID_BREP pass false.
        const std::vector<int> f = faces(boxCorners({0, 0, 0}, s), kBoxQuads, keyBase, true);
        return add("FACETED_BREP(''," + ref(add("CLOSED_SHELL(''," + refList(f) + ")")) + ")");
    }
    // The product definition of a new product with the id.
    int product(const std::string& id)
    {
        // The inner add runs before the outer one, so the context is in the text before the
        // product that refers to it. The number returned at the end is that of the definition,
        // which shape() and occurrence() take.
        const int p = add("PRODUCT('" + id + "','" + id + "','',(" + ref(add("PRODUCT_CONTEXT(''," + ref(appContext) + ",'')")) + "))");
        const int formation = add("PRODUCT_DEFINITION_FORMATION('',''," + ref(p) + ")");
        return add("PRODUCT_DEFINITION('design',''," + ref(formation) + "," +
                   ref(add("PRODUCT_DEFINITION_CONTEXT(''," + ref(appContext) + ",'design')")) + ")");
    }
    // The representation of the items shaping the product definition (its shape in lastShape).
    int shape(int definition, const std::string& kind, const std::vector<int>& items, int ctx)
    {
        // Returns the representation, which occurrence() needs, and leaves the number of the
        // definition's shape in lastShape.
        const int rep = add(kind + "(''," + refList(items) + "," + ref(ctx) + ")");
        lastShape = add("PRODUCT_DEFINITION_SHAPE('',''," + ref(definition) + ")");
        add("SHAPE_DEFINITION_REPRESENTATION(" + ref(lastShape) + "," + ref(rep) + ")");
        return rep;
    }
    // Overwritten by each call of shape(): a test that wants the shape of one product has to read
    // it before shaping the next.
    int lastShape = 0;
    // An occurrence of part in assembly placed from partPlacement onto assemblyPlacement; reversed
    // lists the placements the other way round.
    void occurrence(int assemblyDef, int partDef, int assemblyRep, int partRep, int assemblyPlacement, int partPlacement,
                    const std::string& name, bool reversed)
    {
        // Four things are tied together: the usage joins the two definitions, the transformation
        // the two placements, the relationship the two representations, and the last record joins
        // that relationship to the shape of the usage.
        const int usage = add("NEXT_ASSEMBLY_USAGE_OCCURRENCE('" + name + "','" + name + "',''," + ref(assemblyDef) + "," +
                              ref(partDef) + ",$)");
        // Only the two placements change places when reversed; the relationship below still names
        // the part first and the assembly second. The converter therefore cannot go by the order
        // in this record alone.
        const int transform = add("ITEM_DEFINED_TRANSFORMATION('',''," +
                                  ref(reversed ? partPlacement : assemblyPlacement) + "," +
                                  ref(reversed ? assemblyPlacement : partPlacement) + ")");
        const int relation = add("(REPRESENTATION_RELATIONSHIP(''," + std::string("''") + "," + ref(partRep) + "," +
                                 ref(assemblyRep) + ")REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + ref(transform) +
                                 ")SHAPE_REPRESENTATION_RELATIONSHIP())");
        add("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + ref(relation) + "," +
            ref(add("PRODUCT_DEFINITION_SHAPE('',''," + ref(usage) + ")")) + ")");
    }
};

// The least and greatest x of a body's vertices (1e9 and 0 at the most and least).
struct XRange {
    double low = 1e9, high = 0;
};

// Looks at the start vertex of each edge use. In a closed loop every vertex is the start of one
// use, so the end vertices need no look of their own.
XRange xRange(const SpTdbBODY* body)
{
    XRange r;
    SpTdbBREPiter it;
    it.startOnBody(body);
    while (SpTdbEDGEuse* use = it.nextEdgeUse()) {
        r.low = std::min(r.low, use->startVertex()->position[0]);
        r.high = std::max(r.high, use->startVertex()->position[0]);
    }
    return r;
}

// Parses records held in a string and converts them at once, then keeps the results, the names
// given and the log for the checks. The text is the bare data section, without header or section
// marks.
struct Converted {
    // Without a target the entities go into the object's own model. Passing the model of an
    // earlier conversion shows what happens to names already taken there, and passing a prepared
    // one fixes the units beforehand; it must outlive this object.
    explicit Converted(const std::string& text, SpTdbMODEL* into = nullptr)
        : parsed(text), model(into ? into : &own)
    {
        // The recorder is a local passed by address, so it is good for the length of the
        // conversion call. It stores the wanted name first and the name really given second.
        const SpTstepSOURCErecorder record = [this](const char16_t* wanted, const char16_t* finalName) {
            renamed.emplace_back(utf16ToUtf8(wanted), utf16ToUtf8(finalName));
        };
        results.reset(convertStepInstances(model, parsed.ctx, &record));
        log = capture.str();
    }
    // The list is a ring whose last node points back to the head. The walk stops when it would
    // come round, and a null head gives an empty vector.
    std::vector<SpTdbTOPent*> tops() const
    {
        std::vector<SpTdbTOPent*> out;
        for (auto* n = results->head; n; n = n->next == results->head ? nullptr : n->next) out.push_back(n->value);
        return out;
    }
    // Declared before parsed, and so built before it: messages from the parsing are captured as
    // well as those of the conversion.
    LogToString capture;
    ParsedStepData parsed;
    SpTdbMODEL own;
    SpTdbMODEL* model;
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> results;
    std::vector<std::pair<std::string, std::string>> renamed;
    std::string log;
};

// A file read from disk through the reader with the driver installed; the conversion installed
// before is put back afterwards.
struct ReadFromDisk {
    // Goes through the whole reader, with header, external files and file name, where Converted
    // starts from parsed records. The hook has to be installed before readStepFile is called.
    explicit ReadFromDisk(const std::filesystem::path& path)
    {
        installAlgorithmHooks();
        // The hook is global. Without saving it and putting it back, this read would change how
        // later tests in the same program convert.
        const SpTstepCONVERTfn saved = stepConversionHook;
        connectStepConversion();
        SpTrefLIST<SpTdbTOPent>* list = nullptr;
        bool ownFile = false, third = false;
        const std::u16string wide = path.u16string();
        ok = readStepFile(&model, wide.c_str(), nullptr, list, ownFile, third, nullptr);
        stepConversionHook = saved;
        // The list may be null after a read that made nothing, so made has to be tested before its
        // head is used, as count() does.
        made.reset(list);
        output = log.str();
    }
    // Looks at the top entities only. A body inside an assembly is not counted here; placedCount
    // goes down into definitions.
    int count(int32_t type) const
    {
        int n = 0;
        for (auto* i = made ? made->head : nullptr; i; i = i->next == made->head ? nullptr : i->next) n += i->value->type == type;
        return n;
    }
    LogToString log;
    SpTdbMODEL model;
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made;
    bool ok = false;
    std::string output;
};

// Walks the member ring of a definition as Converted::tops() walks the results, and gives the
// members in their stored order.
std::vector<SpTdbTOPent*> members(const SpTdbINSTgroup* g)
{
    std::vector<SpTdbTOPent*> out;
    for (auto* n = g->members.head; n; n = n->next == g->members.head ? nullptr : n->next) out.push_back(n->value);
    return out;
}

// The cast is unchecked, so the entity has to be a body; the tests check the type or know it from
// the file they built.
int faceCount(const SpTdbTOPent* e)
{
    int32_t kind = 0, shells = 0, first = 0, faces = 0;
    static_cast<const SpTdbBODY*>(e)->getBodyCounts(kind, shells, first, faces);
    return faces;
}

// The far corner of a cube of the body through the instance's transform.
Corner placedCorner(const SpTdbINSTANCE* instance, Corner c)
{
    // An instance without a transform stands where its definition stands, so the corner comes back
    // unchanged.
    double p[3] = {c[0], c[1], c[2]};
    if (instance->instanceTransform()) instance->instanceTransform()->transformPoint(p);
    return {p[0], p[1], p[2]};
}

TEST(StepConversionDriver, APartBecomesOneBodyNamedAfterItsProductAndTheTotalsAreLogged)
{
    ProductFile f;
    const int part = f.product("cube-part");
    // The cube has side 2 and the file is in millimetres. The placement beside it in the item list
    // must not become an object of its own, hence one result below.
    f.shape(part, "ADVANCED_BREP_SHAPE_REPRESENTATION", {f.cube(2, 0), f.origin}, f.mm);
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    const auto tops = c.tops();
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(tops[0]->type, kTypeBody);
    EXPECT_EQ(faceCount(tops[0]), 6);
    EXPECT_EQ(std::string(tops[0]->getNameNarrow()), "cube-part");
    // A product without occurrences becomes the body itself and not an instance holding a body, so
    // the assembly total is 0 while the object total is 1.
    EXPECT_NE(c.log.find("[Info]:Total of 0 top assemblies in memory.stp\n"), std::string::npos) << c.log;
    EXPECT_NE(c.log.find("[Info]:Total of 1 objects in memory.stp\n"), std::string::npos) << c.log;
    EXPECT_EQ(c.model->units.prefix, SpTlengthUNITS::Milli);
    // Read again into the same model: the name is taken, the body keeps its own and the pair is
    // recorded.
    Converted again(f.text, c.model);
    // The second reading shares the first one's model, where "cube-part" exists already. The
    // conversion still gives one body, and the only trace of the wanted name is the recorded pair.
    ASSERT_EQ(again.tops().size(), 1u);
    ASSERT_EQ(again.renamed.size(), 1u);
    EXPECT_EQ(again.renamed[0].first, "cube-part");
    EXPECT_EQ(again.renamed[0].second, std::string(again.tops()[0]->getNameNarrow()));
}

// An assembly in millimetres holding two occurrences of a part in inches: one shared definition,
// the part's geometry scaled by its own unit, the placements by the assembly's; the second
// occurrence lists its placements the other way round and lands the same way.
TEST(StepConversionDriver, TwoOccurrencesShareOnePartDefinitionWithTheirOwnPlacements)
{
    ProductFile f;
    const int asmDef = f.product("asm"), partDef = f.product("cube-part");
    const int partOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    // The cube has side 1 in the inch context, so its far corner belongs at 25.4 in the millimetre
    // model. The placements of the assembly are in millimetres and must not be scaled.
    const int partRep = f.shape(partDef, "ADVANCED_BREP_SHAPE_REPRESENTATION", {f.cube(1, 0), partOrigin}, f.inch);
    const int asmOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const int at1 = f.placement({100, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const int at2 = f.placement({0, 200, 0}, {0, 0, 1}, {0, 1, 0}); // turned a quarter about z
    const int asmRep = f.shape(asmDef, "SHAPE_REPRESENTATION", {asmOrigin, at1, at2}, f.mm);
    f.occurrence(asmDef, partDef, asmRep, partRep, at1, partOrigin, "first", false);
    f.occurrence(asmDef, partDef, asmRep, partRep, at2, partOrigin, "second", true);
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    const auto tops = c.tops();
    ASSERT_EQ(tops.size(), 1u);
    ASSERT_EQ(tops[0]->type, kTypeAssembly);
    const auto* top = static_cast<const SpTdbINSTANCE*>(tops[0]);
    EXPECT_EQ(std::string(top->getNameNarrow()), "asm");
    const auto occurrences = members(top->definition);
    ASSERT_EQ(occurrences.size(), 2u);
    const auto* a = static_cast<const SpTdbINSTANCE*>(occurrences[0]);
    const auto* b = static_cast<const SpTdbINSTANCE*>(occurrences[1]);
    // The pointers are compared, not the names: both occurrences have to hold the very same
    // definition, so that the cube is stored once.
    ASSERT_EQ(a->definition, b->definition);
    EXPECT_EQ(std::string(a->definition->getNameNarrow()), "cube-part");
    const auto parts = members(a->definition);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(faceCount(parts[0]), 6);
    EXPECT_NEAR(xRange(static_cast<const SpTdbBODY*>(parts[0])).high, 25.4, 1e-9) << "an inch cube in a millimetre model";
    // The corner (25.4, 0, 0) moves by 100 along x to 125.4 for the first. The second turns x onto
    // y, which gives (0, 25.4, 0), and then moves by 200 along y to 225.4.
    const Corner pa = placedCorner(a, {25.4, 0, 0}), pb = placedCorner(b, {25.4, 0, 0});
    EXPECT_NEAR(pa[0], 125.4, 1e-9);
    EXPECT_NEAR(pa[1], 0, 1e-9);
    EXPECT_NEAR(pb[0], 0, 1e-9);
    EXPECT_NEAR(pb[1], 225.4, 1e-9);
    EXPECT_NE(c.log.find("Total of 1 top assemblies"), std::string::npos) << c.log;
}

TEST(StepConversionDriver, MappedItemsOutsideProductsAreTransformedCopiesAndPlacementsBecomeCoordinateSystems)
{
    ProductFile f;
    const int source = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const int target = f.placement({10, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const int mappedRep = f.add("SHAPE_REPRESENTATION('',(" + ref(f.cube(1, 0)) + ")," + ref(f.mm) + ")");
    // The map gives the source frame in the mapped representation and the item gives the target
    // frame. The copy is carried from one onto the other, here by 10 along x.
    const int map = f.add("REPRESENTATION_MAP(" + ref(source) + "," + ref(mappedRep) + ")");
    const int item = f.add("MAPPED_ITEM(''," + ref(map) + "," + ref(target) + ")");
    const int twin = f.placement({10, 0, 0}, {0, 0, 1}, {1, 0, 0});
    f.add("SHAPE_REPRESENTATION('',(" + ref(item) + "," + ref(target) + "," + ref(twin) + "," + ref(source) + ")," +
          ref(f.mm) + ")");
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    const auto tops = c.tops();
    // The representation that is only mapped must not come in a second time by itself, and the
    // placements listed beside the item do not count as results.
    ASSERT_EQ(tops.size(), 1u);
    ASSERT_EQ(tops[0]->type, kTypeBody);
    // A cube of side 1 moved by 10 begins at x = 10; left where it was drawn it would begin at 0.
    EXPECT_NEAR(xRange(static_cast<const SpTdbBODY*>(tops[0])).low, 10.0, 1e-9);
    // Two equal placements away from the origin make one system; the origin makes none.
    EXPECT_EQ(c.model->getLcsList().count(), 1);
}

// A mapped item whose target or origin has an axis or reference direction of no length or a point
// beyond a double's range is left out, named; a cube beside it in the same representation stays.
TEST(StepConversionDriver, MappedItemsOfUnsoundPlacementAreLeftOutNamed)
{
    // Each case spoils one number group of the placement and leaves the others sound. 1.E400 is
    // above the greatest double, about 1.8E308, so it cannot be read as a finite number.
    const struct {
        const char* what;
        const char* point;
        const char* axis;
        const char* refDirection;
        bool atTarget;
    } cases[] = {
        {"target axis of no length", "(10.,0.,0.)", "(0.,0.,0.)", "(1.,0.,0.)", true},
        {"target location beyond range", "(1.E400,0.,0.)", "(0.,0.,1.)", "(1.,0.,0.)", true},
        {"origin reference direction of no length", "(0.,0.,0.)", "(0.,0.,1.)", "(0.,0.,0.)", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ProductFile f;
        // Put together from raw text, because placement() takes numbers and 1.E400 has to reach
        // the parser as written.
        const int bad = f.add("AXIS2_PLACEMENT_3D(''," + ref(f.add(std::string("CARTESIAN_POINT('',") + k.point + ")")) + "," +
                              ref(f.add(std::string("DIRECTION('',") + k.axis + ")")) + "," +
                              ref(f.add(std::string("DIRECTION('',") + k.refDirection + ")")) + ")");
        const int sound = f.placement({10, 0, 0}, {0, 0, 1}, {1, 0, 0});
        const int mappedRep = f.add("SHAPE_REPRESENTATION('',(" + ref(f.cube(1, 0)) + ")," + ref(f.mm) + ")");
        // The bad placement stands either at the target or at the origin of the map, never at
        // both, so each end is tested by itself.
        const int map = f.add("REPRESENTATION_MAP(" + ref(k.atTarget ? f.origin : bad) + "," + ref(mappedRep) + ")");
        const int item = f.add("MAPPED_ITEM(''," + ref(map) + "," + ref(k.atTarget ? bad : sound) + ")");
        // The second cube shares the representation with the mapped item. If one bad item made the
        // whole representation fall out, no body would be left.
        f.add("SHAPE_REPRESENTATION('',(" + ref(item) + "," + ref(f.cube(2, 100)) + ")," + ref(f.mm) + ")");
        Converted c(f.text);
        ASSERT_TRUE(c.parsed.ok);
        EXPECT_NE(c.log.find("[Warning]:The mapped item #" + std::to_string(item) +
                             " is placed by numbers that are not finite or about an axis of no length: it is left out."),
                  std::string::npos)
            << c.log;
        const auto tops = c.tops();
        // One body with its far corner at 2 is the cube that stays. The mapped one has side 1, so
        // it cannot be mistaken for it.
        ASSERT_EQ(tops.size(), 1u);
        ASSERT_EQ(tops[0]->type, kTypeBody);
        EXPECT_NEAR(xRange(static_cast<const SpTdbBODY*>(tops[0])).high, 2.0, 1e-12) << "the cube of side 2 at the origin";
    }
}

TEST(StepConversionDriver, ReferencesThatRunInCirclesAreSkippedWithAWarning)
{
    ProductFile f;
    // A free representation maps one that maps itself; a part's representation is related to one
    // of two representations related to each other.
    const int selfRep = 1000, selfMap = 1001, selfItem = 1002;
    // These three records refer to each other, so they cannot all get their numbers from add();
    // fixed ones from 1000 up stay clear of those handed out. cube() appends its own records while
    // the right side is being built, and the finished string goes in after them.
    f.text += ref(selfRep) + "=SHAPE_REPRESENTATION('',(" + ref(selfItem) + "," + ref(f.cube(1, 0)) + ")," + ref(f.mm) + ");\n";
    f.text += ref(selfMap) + "=REPRESENTATION_MAP(" + ref(f.origin) + "," + ref(selfRep) + ");\n";
    f.text += ref(selfItem) + "=MAPPED_ITEM(''," + ref(selfMap) + "," + ref(f.origin) + ");\n";
    const int map = f.add("REPRESENTATION_MAP(" + ref(f.origin) + "," + ref(selfRep) + ")");
    const int item = f.add("MAPPED_ITEM(''," + ref(map) + "," + ref(f.origin) + ")");
    f.add("SHAPE_REPRESENTATION('',(" + ref(item) + ")," + ref(f.mm) + ")");
    const int main = f.shape(f.product("p"), "SHAPE_REPRESENTATION", {f.origin}, f.mm);
    const int a = f.add("SHAPE_REPRESENTATION('',(" + ref(f.cube(1, 100)) + ")," + ref(f.mm) + ")");
    const int b = f.add("SHAPE_REPRESENTATION('',()," + ref(f.mm) + ")");
    // The part's representation reaches a, a leads to b and b leads back to a. The circle does not
    // contain the representation where the walk begins.
    f.add("SHAPE_REPRESENTATION_RELATIONSHIP('',''," + ref(main) + "," + ref(a) + ")");
    f.add("SHAPE_REPRESENTATION_RELATIONSHIP('',''," + ref(a) + "," + ref(b) + ")");
    f.add("SHAPE_REPRESENTATION_RELATIONSHIP('',''," + ref(b) + "," + ref(a) + ")");
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    // One warning for each circle: the representation that maps itself, and the pair related in
    // both directions.
    EXPECT_EQ(countOf(c.log, "[Warning]:STEP representation refers back to itself"), 2) << c.log;
    EXPECT_NE(c.log.find("Total of 0 top assemblies"), std::string::npos) << c.log;
    // Each cube still comes in once.
    int bodies = 0;
    for (SpTdbTOPent* e : c.tops()) bodies += e->type == kTypeBody;
    EXPECT_EQ(bodies, 2);
}

// The part's own representation has just a placement; its geometry sits in two representations
// related to it. With stepRelatedGeometry on both come in, with it off one of them does. The count
// is checked, not which one was kept.
TEST(StepConversionDriver, WithoutRelatedGeometryOnlyThePreferredRelatedRepresentationConverts)
{
    ProductFile f;
    const int part = f.product("p");
    const int main = f.shape(part, "SHAPE_REPRESENTATION", {f.origin}, f.mm);
    const int brep = f.add("ADVANCED_BREP_SHAPE_REPRESENTATION('',(" + ref(f.cube(1, 0)) + ")," + ref(f.mm) + ")");
    const int wires = f.add("GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('',(" + ref(f.cube(1, 100)) + ")," + ref(f.mm) + ")");
    // The relation to the wireframe is written before the one to the solid, so the order in the
    // file does not favour the B-rep.
    f.add("SHAPE_REPRESENTATION_RELATIONSHIP('',''," + ref(main) + "," + ref(wires) + ")");
    f.add("SHAPE_REPRESENTATION_RELATIONSHIP('',''," + ref(main) + "," + ref(brep) + ")");
    for (const bool related : {true, false}) {
        translatorOptions.stepRelatedGeometry = related ? 1 : 0;
        Converted c(f.text);
        // The option is global and is set back before the first ASSERT, which could leave the test
        // early.
        translatorOptions.stepRelatedGeometry = 1;
        ASSERT_TRUE(c.parsed.ok);
        EXPECT_EQ(c.tops().size(), related ? 2u : 1u);
    }
}

} // namespace

namespace {

// The conversion marks an entity with the number of its record in the file. A result of 0 means
// there is no such mark, as the records written here have numbers above 0.
int stepEntOf(const SpTdbENTITY* e)
{
    return findIntAttribute(e->attributes, "StepEnt", 0);
}

// A trimmed line from a over length along the direction.
int trimmedLine(Writer& w, Corner a, Corner d, double length, const std::string& name)
{
    // The vector has magnitude 1, so the line's parameter is the distance from a, and trimming
    // from 0 to length gives a line of just that length.
    const int line = w.add("LINE(''," + ref(w.point(a)) + "," + ref(w.add("VECTOR(''," + ref(w.direction(d)) + ",1.)")) + ")");
    return w.add("TRIMMED_CURVE('" + name + "'," + ref(line) + ",(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(" + real(length) +
                 ")),.T.,.PARAMETER_VALUE.)");
}

TEST(StepGeometricItems, ASetGivesAPointACurveAndASurfaceEachMarkedWithItsInstance)
{
    ProductFile f;
    const int point = f.point({1, 2, 3});
    const int curve = trimmedLine(f, {0, 0, 0}, {1, 0, 0}, 5, "edge line");
    // Degree 1 both ways with two by two poles, knots 0 and 1 each twice: the flat unit square in
    // the plane z = 0.
    const int surface = f.add("B_SPLINE_SURFACE_WITH_KNOTS('patch',1,1,((" + ref(f.point({0, 0, 0})) + "," +
                              ref(f.point({0, 1, 0})) + "),(" + ref(f.point({1, 0, 0})) + "," + ref(f.point({1, 1, 0})) +
                              ")),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)");
    // The set itself makes no entity. Its three members come out one by one, in the order listed
    // here, on which the indexes below rely.
    const int set = f.add("GEOMETRIC_SET(''," + refList({point, curve, surface}) + ")");
    f.add("GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('',(" + ref(set) + ")," + ref(f.mm) + ")");
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    const auto tops = c.tops();
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops[0]->type, kTypePoint);
    EXPECT_EQ(stepEntOf(tops[0]), point);
    EXPECT_EQ(tops[1]->type, kTypeCurve);
    EXPECT_EQ(stepEntOf(tops[1]), curve);
    EXPECT_EQ(std::string(tops[1]->getNameNarrow()), "edge line");
    EXPECT_EQ(tops[2]->type, kTypeSurface);
    EXPECT_EQ(stepEntOf(tops[2]), surface);
    EXPECT_NE(c.log.find("Total of 3 objects"), std::string::npos) << c.log;
    // The name is taken the second time: an automatic name and the pair recorded.
    Converted again(f.text, c.model);
    ASSERT_EQ(again.tops().size(), 3u);
    bool recorded = false;
    // Other names may be recorded too, so the pairs are searched for the curve's, whose second
    // half must be the name the new curve really has.
    for (const auto& [wanted, got] : again.renamed)
        recorded = recorded || (wanted == "edge line" && got == std::string(again.tops()[1]->getNameNarrow()));
    EXPECT_TRUE(recorded);
}

TEST(StepGeometricItems, CompositeCurvesWarnWhenTheirSegmentsDoNotMeet)
{
    // Two segments with a gap warn, two that meet do not. A single segment has no joint to check
    // and comes in as a plain curve instead of a composite.
    const struct {
        bool meet;
        int segments;
        int type;
        bool warned;
    } cases[] = {{false, 2, kTypeCompCrv, true}, {true, 2, kTypeCompCrv, false}, {false, 1, kTypeCurve, false}};
    for (const auto& k : cases) {
        ProductFile f;
        const int a = trimmedLine(f, {0, 0, 0}, {1, 0, 0}, 1, "");
        // The first line ends at (1, 0, 0); this one starts there or 0.5 beside it in y. With one
        // segment nothing refers to it, and the single result shows that such a loose curve is not
        // taken as geometry.
        const int b = trimmedLine(f, {1, k.meet ? 0.0 : 0.5, 0}, {0, 1, 0}, 1, "");
        std::vector<int> segs{f.add("COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.," + ref(a) + ")")};
        if (k.segments == 2) segs.push_back(f.add("COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.," + ref(b) + ")"));
        const int composite = f.add("COMPOSITE_CURVE(''," + refList(segs) + ",.F.)");
        f.add("GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('',(" +
              ref(f.add("GEOMETRIC_CURVE_SET(''," + refList({composite}) + ")")) + ")," + ref(f.mm) + ")");
        Converted c(f.text);
        ASSERT_TRUE(c.parsed.ok);
        ASSERT_EQ(c.tops().size(), 1u);
        EXPECT_EQ(c.tops()[0]->type, k.type);
        const std::string warning = "[Warning]:Illegal Composite Curve " + std::to_string(composite) + " is not C0";
        EXPECT_EQ(c.log.find(warning) != std::string::npos, k.warned) << c.log;
    }
}

TEST(StepGeometricItems, FreeFacesSharingAnEdgeKnitIntoOneBody)
{
    ProductFile f;
    const std::vector<Quad> twoQuads{kBoxQuads[0], kBoxQuads[2]}; // the bottom and the front share 0-1
    // The faces are in no shell and in no representation, so they have to be found as loose
    // records. The keys of the corners they share give them one common edge.
    f.faces(boxCorners({0, 0, 0}, 1), twoQuads, 0, false);
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    const auto tops = c.tops();
    ASSERT_EQ(tops.size(), 1u);
    ASSERT_EQ(tops[0]->type, kTypeBody);
    EXPECT_EQ(faceCount(tops[0]), 2);
}

} // namespace

namespace {

// The figures of a whole tree. The set remembers the definitions already entered, so a part placed
// many times adds its faces and solids once.
struct ModelFigures {
    int faces = 0, solids = 0;
    std::set<const SpTdbINSTgroup*> seen;
};

// Bodies are counted directly, instances are followed into their definition, and all other types
// are passed over. Callers use one ModelFigures for all top entities, so a definition shared
// between two of them is also counted once.
void countFigures(const SpTdbTOPent* e, ModelFigures& m)
{
    if (e->type == kTypeBody) {
        int32_t kind = 0, shells = 0, first = 0, faces = 0;
        static_cast<const SpTdbBODY*>(e)->getBodyCounts(kind, shells, first, faces);
        m.faces += faces;
        // Only a body of kind 1 counts as a solid; the faces of other bodies are still added.
        m.solids += kind == 1;
        return;
    }
    if (e->type != kTypeAssembly) return;
    const SpTdbINSTgroup* d = static_cast<const SpTdbINSTANCE*>(e)->definition;
    // insert reports false for a definition seen before, which ends the descent there.
    if (!d || !m.seen.insert(d).second) return;
    for (SpTdbTOPent* member : members(d)) countFigures(member, m);
}

// Every clean sample file opens with the peer's faces, each part counted once, and its solids.
TEST(StepConversionDriver, SampleFilesOpenWithThePeersFacesAndSolids)
{
    // Files that differ from the peer, and why.
    const std::map<std::string, const char*> differ = {
        {"bug31292.stp", "one edge names no end vertex: the peer drops that solid, we take its loop's vertex"},
    };
    // Counts the files really opened, so that the test is skipped, and not passed, where none of
    // the samples is there.
    int tried = 0;
    for (const qvxtest::OcctRow& row : qvxtest::occtFigureRows()) {
        const std::string& name = row.file;
        const int solids = row.solids, faces = row.faces;
        const auto path = corpusFile("step/" + name);
        // Left out are files not in the corpus, the one damaged on purpose and those listed above
        // as different. None of them adds to the count of files tried.
        if (path.empty() || name == "bug32314_corrupted.stp" || differ.count(name)) continue;
        SCOPED_TRACE(name);
        ++tried;
        const ReadFromDisk r(path);
        ASSERT_TRUE(r.ok);
        ModelFigures m;
        for (auto* n = r.made ? r.made->head : nullptr; n; n = n->next == r.made->head ? nullptr : n->next) countFigures(n->value, m);
        EXPECT_EQ(m.faces, faces);
        // A row without solids is compared by its faces alone.
        if (solids > 0) EXPECT_EQ(m.solids, solids);
    }
    if (tried == 0) GTEST_SKIP() << "sample files absent";
}

// An edge curve whose end reference is out of range takes the vertex its loop runs on to, said in
// a warning, so that its two faces and their solid stay whole: the peer reads the file with that
// vertex written in as 4 solids and a fifth, 53 faces (its volume is held in the mesh tests).
TEST(StepConversionDriver, AnEdgeNamingNoVertexTakesTheOneItsLoopRunsTo)
{
    const auto path = corpusFile("step/bug31292.stp");
    if (path.empty()) GTEST_SKIP() << "sample file absent";
    const ReadFromDisk r(path);
    ASSERT_TRUE(r.ok);
    ModelFigures m;
    for (auto* n = r.made ? r.made->head : nullptr; n; n = n->next == r.made->head ? nullptr : n->next) countFigures(n->value, m);
    EXPECT_EQ(m.faces, 53);
    EXPECT_EQ(m.solids, 5);
    // The warning has to name both the edge and the vertex put in, so that a user can find the
    // place in the file.
    EXPECT_NE(r.output.find("Edge #69 names no end vertex; the loop's vertex #72 is taken."), std::string::npos) << r.output;
}

} // namespace

namespace {

// Annotation records over one file: styles, occurrences and callouts.
struct AnnotationFile : ProductFile {
    // Numbers of the two style assignments, which the occurrence builders below put on curves and
    // texts.
    int curveStyle = 0, textStyle = 0;

    // Curves are styled red and texts blue. The colours differ so that a test can tell from a note
    // which of the two styles its colour came from.
    AnnotationFile()
    {
        const int font = add("DRAUGHTING_PRE_DEFINED_CURVE_FONT('continuous')");
        const int red = add("COLOUR_RGB('',1.,0.,0.)");
        curveStyle = add("PRESENTATION_STYLE_ASSIGNMENT((" +
                         ref(add("CURVE_STYLE(''," + ref(font) + ",POSITIVE_LENGTH_MEASURE(0.1)," + ref(red) + ")")) + "))");
        const int blue = add("COLOUR_RGB('',0.,0.,1.)");
        textStyle = add("PRESENTATION_STYLE_ASSIGNMENT((" +
                        ref(add("TEXT_STYLE(''," + ref(add("TEXT_STYLE_FOR_DEFINED_FONT(" + ref(blue) + ")")) + ")")) + "))");
    }
    // Builds one complex record whose parts stand in alphabetical order, as STEP files require.
    // kindPart goes between the G and the R parts: LEADER_CURVE() makes the curve a leader, an
    // empty string leaves a plain annotation curve.
    int curveOccurrence(const std::vector<Corner>& points, const std::string& kindPart)
    {
        std::vector<int> ids;
        for (const Corner& p : points) ids.push_back(point(p));
        const int polyline = add("POLYLINE(''," + refList(ids) + ")");
        return add("(ANNOTATION_CURVE_OCCURRENCE()ANNOTATION_OCCURRENCE()GEOMETRIC_REPRESENTATION_ITEM()" + kindPart +
                   "REPRESENTATION_ITEM('')STYLED_ITEM((" + ref(curveStyle) + ")," + ref(polyline) + "))");
    }
    // The symbol's target is the origin with scales 2 and 3, of which the first is read back as
    // the arrow's width. The TERMINATOR_SYMBOL part names the curve that the arrow belongs to.
    int terminator(const std::string& symbol, int leader, const std::string& rolePart)
    {
        const int target = add("SYMBOL_TARGET(''," + ref(origin) + ",2.,3.)");
        const int defined = add("DEFINED_SYMBOL(''," + ref(add("PRE_DEFINED_TERMINATOR_SYMBOL('" + symbol + "')")) + "," +
                                ref(target) + ")");
        return add("(ANNOTATION_OCCURRENCE()ANNOTATION_SYMBOL_OCCURRENCE()" + rolePart +
                   "GEOMETRIC_REPRESENTATION_ITEM()REPRESENTATION_ITEM('')STYLED_ITEM((" + ref(curveStyle) + ")," +
                   ref(defined) + ")TERMINATOR_SYMBOL(" + ref(leader) + "))");
    }
    int textFont() { return add("DRAUGHTING_PRE_DEFINED_TEXT_FONT('ISO 3098-1 font')"); }
    // The literal goes into the record as it is, so a test can pass the escape sequences of STEP
    // strings. The placement is a plain number and may name a record that does not exist.
    int textOccurrence(const std::string& literal, int at)
    {
        const int text = add("TEXT_LITERAL('','" + literal + "'," + ref(at) + ",'baseline left',.RIGHT.," + ref(textFont()) + ")");
        return add("(ANNOTATION_OCCURRENCE()ANNOTATION_TEXT_OCCURRENCE()GEOMETRIC_REPRESENTATION_ITEM()"
                   "REPRESENTATION_ITEM('')STYLED_ITEM((" + ref(textStyle) + ")," + ref(text) + "))");
    }
};

// Gives null unless the conversion made exactly one top entity and that is a note, so callers have
// to check the pointer before they use it.
const SpTdbLABELandSYMBOL* onlyNote(const Converted& c)
{
    const auto tops = c.tops();
    if (tops.size() != 1 || tops[0]->type != kTypeNoteSym) return nullptr;
    return static_cast<const SpTdbLABELandSYMBOL*>(tops[0]);
}

TEST(StepAnnotation, ALeaderCalloutBecomesANoteWithItsArrowTextAndColour)
{
    // The same callout with two ways of saying what the terminator is. Both make an arrow at the
    // leader's first point; they differ in the end of the curve that it belongs to.
    const struct {
        const char* role; // terminator part
        bool reversed;
    } cases[] = {{"LEADER_TERMINATOR()", false}, {"DIMENSION_CURVE_TERMINATOR(.TARGET.)", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.role);
        AnnotationFile f;
        const int leader = f.curveOccurrence({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}, "LEADER_CURVE()");
        const int term = f.terminator("filled arrow", leader, k.role);
        const int text = f.textOccurrence("HELLO", f.origin);
        f.add("LEADER_DIRECTED_CALLOUT('',(" + ref(leader) + "," + ref(text) + "," + ref(term) + "))");
        Converted c(f.text);
        ASSERT_TRUE(c.parsed.ok);
        const SpTdbLABELandSYMBOL* note = onlyNote(c);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->kind, kLabelGeneral);
        ASSERT_EQ(note->leaders.count, 1);
        const SpTdbLEADERdata& l = note->leaders[0];
        EXPECT_EQ(l.arrowAtFirst, 1);
        EXPECT_EQ(l.arrows[0].kind, 3);
        EXPECT_DOUBLE_EQ(l.arrows[0].width, 2.0);
        ASSERT_GE(l.pointCount(), 2);
        // The polyline runs from (0, 0) by (10, 0) to (10, 5). In the first case the note keeps
        // that order and begins at y = 0; in the second the points are turned round, so that the
        // arrow is again at the first one, at y = 5.
        EXPECT_NEAR(l.point(0)[1], k.reversed ? 5.0 : 0.0, 1e-12);
        ASSERT_EQ(note->texts.count, 1);
        EXPECT_EQ(note->texts[0].text.toUtf8(), "HELLO");
        // The note takes the blue of its text and not the red of its leader and arrow.
        ASSERT_TRUE(note->getColor());
        EXPECT_EQ(note->getColor()->blue, 1.0f);
        EXPECT_EQ(note->getColor()->red, 0.0f);
    }
}

TEST(StepAnnotation, LeadersWithoutTerminatorsAreSymbolCurvesAndEmptyCalloutsLeaveNothing)
{
    AnnotationFile f;
    // No terminator record names this curve, so it is kept among the note's curves and not as a
    // leader, although its record says LEADER_CURVE.
    const int leader = f.curveOccurrence({{0, 0, 0}, {10, 0, 0}}, "LEADER_CURVE()");
    // The escape stands for the single character U+4E2D, so the literal is an A and one character
    // beyond the 8-bit range; that is what the font number below depends on.
    const int text = f.textOccurrence("A\\X2\\4E2D\\X0\\", f.origin);
    f.add("LEADER_DIRECTED_CALLOUT('',(" + ref(leader) + "," + ref(text) + "))");
    // No record has the number 99999, so this text has no place to stand and its callout has
    // nothing to show.
    const int badPlacement = f.textOccurrence("LOST", 99999);
    f.add("LEADER_DIRECTED_CALLOUT('',(" + ref(badPlacement) + "))");
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    const SpTdbLABELandSYMBOL* note = onlyNote(c);
    ASSERT_TRUE(note) << "the callout of a text without placement leaves no note";
    EXPECT_EQ(note->leaders.count, 0);
    EXPECT_EQ(note->curves.count, 1);
    ASSERT_EQ(note->texts.count, 1);
    EXPECT_EQ(note->texts[0].font, 5) << "a character above 255";
    int notes = 0;
    // Goes through the whole entity table and not just the results: a note begun for the second
    // callout and then given up must not remain in the model. Slots can be null.
    for (int32_t i = 1; i < c.model->entities.count; ++i)
        notes += c.model->entities.items[i] && c.model->entities.items[i]->type == kTypeNoteSym;
    EXPECT_EQ(notes, 1);
}

TEST(StepAnnotation, BoxCharacteristicsSizeTheTextAndASheetBecomesADrawing)
{
    AnnotationFile f;
    // The box sizes are those of one character: height 3.5 and width 2.
    const int box = f.add("TEXT_STYLE_WITH_BOX_CHARACTERISTICS(''," + ref(f.add("TEXT_STYLE_FOR_DEFINED_FONT(" +
                          ref(f.add("COLOUR_RGB('',0.,1.,0.)")) + ")")) + ",(BOX_HEIGHT(3.5),BOX_WIDTH(2.)))");
    const int style = f.add("PRESENTATION_STYLE_ASSIGNMENT((" + ref(box) + "))");
    const int literal = f.add("TEXT_LITERAL('','ABCD'," + ref(f.origin) + ",'baseline left',.RIGHT.," + ref(f.textFont()) + ")");
    const int text = f.add("(ANNOTATION_OCCURRENCE()ANNOTATION_TEXT_OCCURRENCE()GEOMETRIC_REPRESENTATION_ITEM()"
                           "REPRESENTATION_ITEM('')STYLED_ITEM((" + ref(style) + ")," + ref(literal) + "))");
    std::vector<int> items{text};
    for (int i = 0; i < 3; ++i) items.push_back(f.curveOccurrence({{0, double(i), 0}, {5, double(i), 0}}, ""));
    // The sheet is reached through the usage record, which ties it to a revision of the drawing
    // definition; its items are the text and the three curves.
    const int sheet = f.add("DRAWING_SHEET_REVISION('sheet'," + refList(items) + "," + ref(f.mm) + ",'A')");
    const int drawingDef = f.add("DRAWING_DEFINITION('1','')");
    const int revision = f.add("DRAWING_REVISION('A'," + ref(drawingDef) + ",'')");
    f.add("DRAWING_SHEET_REVISION_USAGE(" + ref(sheet) + "," + ref(revision) + ",'1')");
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    const auto tops = c.tops();
    ASSERT_EQ(tops.size(), 1u);
    ASSERT_EQ(tops[0]->type, kTypeDrawing);
    const auto* drawing = static_cast<const SpTdbDRAWING*>(tops[0]);
    // The text and the three curves, four in all, have moved into the drawing, which is the one
    // result.
    ASSERT_EQ(drawing->members.count, 4);
    int curves = 0;
    for (int32_t i = 0; i < drawing->members.count; ++i) {
        const SpTdbTOPent* m = drawing->members[i];
        curves += m->type == kTypeCurve;
        if (m->type != kTypeNoteSym) continue;
        const auto* note = static_cast<const SpTdbLABELandSYMBOL*>(m);
        ASSERT_EQ(note->texts.count, 1);
        EXPECT_DOUBLE_EQ(note->texts[0].height, 3.5);
        // Four letters of width 2 make 8, the width of the whole text.
        EXPECT_DOUBLE_EQ(note->texts[0].width, 8.0);
        EXPECT_EQ(note->texts[0].pointSize, -1);
    }
    EXPECT_EQ(curves, 3);
    for (int32_t i = 1; i < c.model->entities.count; ++i)
        if (const SpTdbTOPent* e = c.model->entities.items[i]) EXPECT_NE(e->type, kTypeCurve) << "left at the top level";
    EXPECT_NE(c.log.find("Total of 1 drawings"), std::string::npos) << c.log;
}

// The sample files' callouts come in with their texts.
TEST(StepAnnotation, SampleCalloutsCarryTheirTexts)
{
    const struct {
        const char* file;
        const char* text;
    } cases[] = {{"trj7_c2-ac-214.stp", "This surface is green and the text is blue"}};
    // This test does not read through ReadFromDisk, which installs the hooks itself, so it does
    // that here.
    installAlgorithmHooks();
    for (const auto& k : cases) {
        const auto path = corpusFile(std::string("step/") + k.file);
        if (path.empty()) GTEST_SKIP() << "sample files absent";
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Converted takes the bare records, so the data section is cut out: it begins 5 characters
        // after the start of "DATA;" and ends at the last "ENDSEC;", because the header has one of
        // its own.
        const size_t data = text.find("DATA;");
        const size_t end = text.rfind("ENDSEC;");
        Converted c(text.substr(data + 5, end - data - 5));
        ASSERT_TRUE(c.parsed.ok);
        int notes = 0, leaders = 0;
        std::string found;
        for (SpTdbTOPent* e : c.tops()) {
            if (e->type != kTypeNoteSym) continue;
            const auto* note = static_cast<const SpTdbLABELandSYMBOL*>(e);
            ++notes;
            leaders += note->leaders.count;
            // The texts of all notes are joined in order, so a missing, doubled or misplaced piece
            // changes the string.
            for (int32_t i = 0; i < note->texts.count; ++i) found += note->texts[i].text.toUtf8();
        }
        EXPECT_EQ(notes, 1);
        EXPECT_EQ(leaders, 1);
        EXPECT_EQ(found, k.text);
    }
}

} // namespace

namespace {

// A work plan of two steps listed out of order, one operation each, whose tool paths hold
// polylines in millimetres.
struct ToolpathFile : ProductFile {
    std::vector<int> paths;
    // Hangs a path below the operation at the given position, then ties a polyline to it through
    // an action property and a representation. The x of the line is what identifies the path in
    // the results.
    int toolpath(int operation, double position, const std::string& propertyName, double x)
    {
        const int path = add("MACHINING_TOOLPATH('','',$,$)");
        add("MACHINING_TOOLPATH_SEQUENCE_RELATIONSHIP('',''," + ref(operation) + "," + ref(path) + "," + real(position) + ")");
        const int line = add("POLYLINE('path'," + refList({point({x, 0, 0}), point({x, 10, 0})}) + ")");
        const int rep = add("REPRESENTATION('',(" + ref(line) + ")," + ref(mm) + ")");
        add("ACTION_PROPERTY_REPRESENTATION('',''," + ref(add("ACTION_PROPERTY('" + propertyName + "',''," + ref(path) + ")")) +
            "," + ref(rep) + ")");
        paths.push_back(path);
        return path;
    }
    // Returns the operation below the step, because that is the record toolpath() attaches its
    // paths to; the position orders the steps within the plan.
    int step(int plan, double position)
    {
        const int s = add("MACHINING_WORKSTEP('','',$,$,$)");
        add("MACHINING_PROCESS_SEQUENCE_RELATIONSHIP('',''," + ref(plan) + "," + ref(s) + "," + real(position) + ")");
        const int op = add("FREEFORM_MILLING_OPERATION('','',$,$,$)");
        add("MACHINING_OPERATION_RELATIONSHIP('',''," + ref(s) + "," + ref(op) + ")");
        return op;
    }
};

TEST(StepToolpaths, PlansConvertInSequenceOrderInTheModelsUnits)
{
    ToolpathFile f;
    const int plan = f.add("MACHINING_WORKPLAN('','',$,$,$)");
    // The step written first has position 1 and the second has position 0, so file order and
    // sequence order disagree.
    const int later = f.step(plan, 1), first = f.step(plan, 0);
    f.toolpath(later, 0, "basic curve", 3);
    f.toolpath(first, 0, "basic curve", 1);
    f.toolpath(first, 0, "basic curve", 2); // same position: after the last one
    f.toolpath(first, 5, "BASIC CURVE", 9); // links nothing
    SpTdbMODEL model;
    // The model has its units before the reading, so the millimetres of the file have to be turned
    // into inches and must not replace them.
    model.units = SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches);
    Converted c(f.text, &model);
    ASSERT_TRUE(c.parsed.ok);
    std::vector<double> xs;
    for (SpTdbTOPent* e : c.tops()) {
        ASSERT_EQ(e->type, kTypeCurve);
        double p[3];
        static_cast<const SpTdbTOPbsplCRV*>(e)->curve->getStartPoint(p);
        xs.push_back(p[0]);
    }
    // Step 0 comes first with x = 1 and 2, then step 1 with x = 3, each divided by 25.4. The path
    // at x = 9 is missing because its property name is in capitals and does not match.
    const std::vector<double> want{1 / 25.4, 2 / 25.4, 3 / 25.4};
    ASSERT_EQ(xs.size(), want.size());
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], want[i], 1e-12);
    EXPECT_NE(c.log.find("[Info]:Contain 3 NC toolpaths in memory.stp"), std::string::npos) << c.log;
    EXPECT_NE(c.log.find("[Info]:Total of 3 objects in memory.stp"), std::string::npos) << c.log;
}

} // namespace

namespace {

// Factors within [0.99, 1.1] come from rounded unit definitions and are left unapplied.
TEST(StepConversionDriver, UnitFactorsNearOneAreNotApplied)
{
    // 1.05 lies inside the range and 1.1 on its upper bound, so the cube keeps side 1. 0.98 and
    // 2.5 lie outside and scale it to just those numbers.
    const struct {
        double unit, far;
    } cases[] = {{1.05, 1.0}, {1.1, 1.0}, {0.98, 0.98}, {2.5, 2.5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.unit);
        ProductFile f;
        const int part = f.product("p");
        // The first representation fixes the model's units in millimetres.
        f.add("SHAPE_REPRESENTATION('',(" + ref(f.origin) + ")," + ref(f.mm) + ")");
        // The cube's side is 1 in a unit of its own, so its far corner reads off the factor that
        // was applied.
        f.shape(part, "ADVANCED_BREP_SHAPE_REPRESENTATION", {f.cube(1, 0)}, f.unitContext(k.unit));
        SpTdbMODEL model;
        model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
        Converted c(f.text, &model);
        ASSERT_TRUE(c.parsed.ok);
        ASSERT_EQ(c.tops().size(), 1u);
        EXPECT_NEAR(xRange(static_cast<const SpTdbBODY*>(c.tops()[0])).high, k.far, 1e-9);
    }
}

// Writing only the assembly index: solids come with their shells and no faces.
TEST(StepConversionDriver, WritingOnlyTheAssemblyIndexDropsTheFaces)
{
    ProductFile f;
    f.shape(f.product("p"), "ADVANCED_BREP_SHAPE_REPRESENTATION", {f.cube(1, 0)}, f.mm);
    // The option is global: it is set just around the conversion and cleared before any check can
    // end the test.
    translatorOptions.saaStructureOnly = 1;
    Converted c(f.text);
    translatorOptions.saaStructureOnly = 0;
    ASSERT_EQ(c.tops().size(), 1u);
    int32_t kind = 0, shells = 0, first = 0, faces = 0;
    static_cast<const SpTdbBODY*>(c.tops()[0])->getBodyCounts(kind, shells, first, faces);
    EXPECT_EQ(shells, 1);
    EXPECT_EQ(faces, 0);
}

} // namespace

namespace {

// trj2 colours its solid yellow and face #137 red over it (its twelve other over-riding items give
// edges a surface style, which colours no edge).
TEST(StepConversionDriver, SampleColoursComeInAsTheStyledItemsSay)
{
    const auto path = corpusFile("step/trj2_io1-ec-214.stp");
    if (path.empty()) GTEST_SKIP() << "sample files absent";
    installAlgorithmHooks();
    const ReadFromDisk r(path);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.made && r.made->head);
    const auto* body = static_cast<const SpTdbBODY*>(r.made->head->value);
    ASSERT_EQ(body->type, kTypeBody);
    // A missing colour becomes -1 three times, which equals no real colour, so the comparisons
    // below need no test for null.
    auto rgb = [](const SpTcolor* c) { return c ? std::array<float, 3>{c->red, c->green, c->blue} : std::array<float, 3>{-1, -1, -1}; };
    EXPECT_EQ(rgb(body->getColor()), (std::array<float, 3>{1, 1, 0}));
    int reds = 0, others = 0;
    SpTdbBREPiter it;
    it.startOnBody(body);
    // startOnBody already stands on the first face, so the loop reads the current face before it
    // asks for the next.
    for (SpTdbFACE* face = it.currentFace(); face; face = it.nextFace()) {
        const int number = findIntAttribute(face->attributes, "StepEnt", 0);
        const auto c = rgb(face->getColor());
        if (number == 137) {
            EXPECT_EQ(c, (std::array<float, 3>{1, 0, 0}));
            ++reds;
        } else {
            others += c != std::array<float, 3>{1, 0, 0};
        }
    }
    // Face #137 is met once. A second red face would add to neither counter, so the 16 below also
    // shows that the red did not spread.
    EXPECT_EQ(reds, 1);
    EXPECT_EQ(others, 16);
}

// trj4's six linear dimensions are styled in its drawing views and reached only through those
// styled items; each comes in once with its two witness lines and its value texts, as the file's
// callout records list them (counted from the file), and on layer "  0" with the solid (leading
// blanks dropped). bug24283's three layer assignments have blank names and make no layer.
TEST(StepConversionDriver, SampleDimensionsAndLayersComeInAsTheRecordsSay)
{
    const auto trj4 = corpusFile("step/trj4_d2-db-214.stp");
    const auto spheres = corpusFile("step/bug24283_spheres.stp");
    if (trj4.empty() || spheres.empty()) GTEST_SKIP() << "sample files absent";
    // The number of each dimension's record with its texts in order; an empty string is a text
    // that is there and blank. The plus-minus literal is split before the 5, because a hex escape
    // would take the 5 as one more digit.
    const std::map<int, std::vector<std::string>> values{{572, {"40"}},
                                                         {638, {"50"}},
                                                         {704, {"10", "+10.7", "-8"}},
                                                         {790, {"10", "+13.3", ""}},
                                                         // \S\1: 0xB1 of ISO 8859-1, the plus-minus sign
                                                         {876, {"50", "\xc2\xb1" "5"}},
                                                         {961, {"13"}}};
    ReadFromDisk r(trj4);
    ASSERT_TRUE(r.ok);
    // The count comes first, since the layer is then taken from the head of the list without a
    // check.
    ASSERT_EQ(r.model.countLayers(), 1);
    const SpTlayer* layer = r.model.getLayers().head->value;
    EXPECT_STREQ(layer->getNameNarrow(), "0");
    std::map<int, std::vector<std::string>> found;
    int solids = 0;
    // The whole entity table is searched, not just the results. Slots can be null and are passed
    // over.
    for (int32_t i = 1; i < r.model.entities.count; ++i) {
        SpTdbTOPent* e = r.model.entities.items[i];
        if (!e) continue;
        const int number = findIntAttribute(e->attributes, "StepEnt", 0);
        if (e->type == kTypeBody) {
            ++solids;
            EXPECT_TRUE(layer->hasMember(e));
        }
        if (e->type != kTypeDimension) continue;
        SCOPED_TRACE(number);
        const auto* d = static_cast<const SpTdbLINEARdimension*>(e);
        EXPECT_EQ(d->witnessCount, 2);
        EXPECT_TRUE(layer->hasMember(e));
        // The entry is made even for a dimension without texts, and one that came in twice would
        // add its texts twice; both would break the comparison of the maps below.
        std::vector<std::string>& texts = found[number];
        for (int32_t t = 0; t < d->texts.count; ++t) texts.push_back(d->texts[t].text.toUtf8());
    }
    EXPECT_EQ(solids, 1);
    EXPECT_EQ(found, values);

    ReadFromDisk s(spheres);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.model.countLayers(), 0);
}

} // namespace

namespace {

// The header argument is the FILE_NAME record, which the test varies because it carries the fields
// on the writing system.
std::string fileWith(const std::string& header, const std::string& data)
{
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n" + header + "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n" +
           data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// A part file read from an assembly's document reference comes into the same model, and the
// assembly's own sender rules hold again after it.
TEST(StepConversionDriver, AnExternalPartFileIsReadAndTheSendersRulesComeBack)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-external-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ProductFile child;
    child.shape(child.product("wheel"), "ADVANCED_BREP_SHAPE_REPRESENTATION", {child.cube(1, 0)}, child.mm);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before anything reads it.
    std::ofstream(folder / "Wheel.STEP") << fileWith("FILE_NAME('c','',(''),(''),'CATIA Version 5','','');\n", child.text);
    ProductFile parent;
    const int rep = parent.shape(parent.product("car"), "SHAPE_REPRESENTATION", {parent.origin}, parent.mm);
    // The assembly names the file through a chain: the document record, an identification with the
    // external source, and a property that ties the document to the representation the part
    // belongs in.
    const int document = parent.add("DOCUMENT_FILE('Wheel.STEP','',$," + ref(parent.add("DOCUMENT_TYPE('')")) + ",'','')");
    parent.add("APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT('Wheel.STEP'," + ref(parent.add("IDENTIFICATION_ROLE('',$)")) +
               "," + ref(parent.add("EXTERNAL_SOURCE(IDENTIFIER('Wheel.STEP'))")) + ",(" + ref(document) + "))");
    parent.add("PROPERTY_DEFINITION_REPRESENTATION(" + ref(parent.add("PROPERTY_DEFINITION('',''," + ref(document) + ")")) +
               "," + ref(rep) + ")");
    std::ofstream(folder / "car.stp") << fileWith("FILE_NAME('p','',(''),(''),'','UGS - NX','');\n", parent.text);
    installAlgorithmHooks();
    const ReadFromDisk r(folder / "car.stp");
    EXPECT_TRUE(r.ok);
    // The two headers name different senders. The part file is read in the middle of the assembly,
    // so these values show that the assembly's settings are in force again at the end.
    EXPECT_EQ(translatorOptions.sendingSystemCode, 4);
    EXPECT_FALSE(translatorOptions.senderCompanionFlag);
    // The part file's entities come as one occurrence of a definition named after the file.
    ASSERT_EQ(r.count(kTypeAssembly), 1) << r.output;
    const auto* occurrence = static_cast<const SpTdbINSTANCE*>(r.made->head->value);
    EXPECT_STREQ(occurrence->getNameNarrow(), "car");
    EXPECT_STREQ(occurrence->definition->getNameNarrow(), "Wheel");
    const auto parts = members(occurrence->definition);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->type, kTypeBody);
    // Reading left the sender's values in the global options; they are cleared for the tests that
    // follow.
    translatorOptions.sendingSystemCode = 0;
    translatorOptions.senderCompanionFlag = false;
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// Where each placed body of the tree lands: the corner at the part's origin carried through
// every instance above it.
void placedOrigins(const SpTdbTOPent* e, const SpTviewMATRIX& above, std::multiset<std::array<long, 3>>& out)
{
    // Rounded to whole numbers, so that the points can be compared exactly as keys. A multiset
    // keeps two bodies that land on the same place as two.
    if (e->type == kTypeBody) {
        double p[3] = {0, 0, 0};
        above.transformPoint(p);
        out.insert({std::lround(p[0]), std::lround(p[1]), std::lround(p[2])});
        return;
    }
    if (e->type != kTypeAssembly) return;
    const auto* instance = static_cast<const SpTdbINSTANCE*>(e);
    if (!instance->definition) return;
    // Joins the instance's transform with all those above it; an instance without one passes the
    // matrix on as it is.
    const SpTviewMATRIX here =
        instance->instanceTransform() ? above.premultiplied(*instance->instanceTransform()) : SpTviewMATRIX(above);
    for (SpTdbTOPent* m : members(instance->definition)) placedOrigins(m, here, out);
}

std::multiset<std::array<long, 3>> placedOrigins(const std::vector<SpTdbTOPent*>& tops)
{
    // Starts each top entity from a default matrix, so a body that is itself a top entity counts
    // as placed at the origin.
    std::multiset<std::array<long, 3>> out;
    for (const SpTdbTOPent* t : tops) placedOrigins(t, SpTviewMATRIX(), out);
    return out;
}

// Two ways writers spell a product structure that lost instances or the whole file: usages that
// name the definition's shape instead of the definition (the top's usages, in a nested tree),
// and occurrences given as mapped items of a master representation that a presentation maps
// once more. Every placed cube lands where the placements put it, as spelt plainly.
TEST(StepProductStructure, WritersVariantsPlaceEveryOccurrence)
{
    using Origins = std::multiset<std::array<long, 3>>;
    // A top holds a sub-assembly twice (x 100 and 200) and the part once (z 7); the sub-assembly
    // holds the part twice (y 10 and 20).
    const Origins nested{{100, 10, 0}, {100, 20, 0}, {200, 10, 0}, {200, 20, 0}, {0, 0, 7}};
    // Two sub-assemblies with two parts each, and one part directly below the top, make five
    // cubes. (100, 10, 0) is the sub-assembly at x 100 with its part at y 10.
    for (const bool usageNamesShape : {false, true}) {
        SCOPED_TRACE(usageNamesShape ? "usages name the top's shape" : "usages name definitions");
        ProductFile f;
        const int topDef = f.product("top"), subDef = f.product("sub"), partDef = f.product("part");
        const int partOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        const int partRep = f.shape(partDef, "ADVANCED_BREP_SHAPE_REPRESENTATION", {f.cube(1, 0), partOrigin}, f.mm);
        const int subOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        const int y10 = f.placement({0, 10, 0}, {0, 0, 1}, {1, 0, 0}), y20 = f.placement({0, 20, 0}, {0, 0, 1}, {1, 0, 0});
        const int subRep = f.shape(subDef, "SHAPE_REPRESENTATION", {subOrigin, y10, y20}, f.mm);
        const int topOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        const int x100 = f.placement({100, 0, 0}, {0, 0, 1}, {1, 0, 0}), x200 = f.placement({200, 0, 0}, {0, 0, 1}, {1, 0, 0});
        const int z7 = f.placement({0, 0, 7}, {0, 0, 1}, {1, 0, 0});
        const int topRep = f.shape(topDef, "SHAPE_REPRESENTATION", {topOrigin, x100, x200, z7}, f.mm);
        // Read straight after the top was shaped, while lastShape still belongs to it. Only the
        // usages directly below the top use it; those of the sub-assembly name its definition in
        // both rounds.
        const int topUsing = usageNamesShape ? f.lastShape : topDef;
        f.occurrence(subDef, partDef, subRep, partRep, y10, partOrigin, "p1", false);
        f.occurrence(subDef, partDef, subRep, partRep, y20, partOrigin, "p2", false);
        f.occurrence(topUsing, subDef, topRep, subRep, x100, subOrigin, "s1", false);
        // This occurrence also lists its placements the other way round, so both spellings meet in
        // one tree.
        f.occurrence(topUsing, subDef, topRep, subRep, x200, subOrigin, "s2", true);
        f.occurrence(topUsing, partDef, topRep, partRep, z7, partOrigin, "p3", false);
        Converted c(f.text);
        ASSERT_TRUE(c.parsed.ok);
        EXPECT_EQ(placedOrigins(c.tops()), nested) << c.log;
    }
    // A master representation places the part twice by mapped items; each occurrence's own shape
    // holds its mapped item.
    const Origins mapped{{0, 0, 0}, {50, 0, 0}};
    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented ? "the master also mapped into a presentation" : "the master alone");
        ProductFile f;
        const int topDef = f.product("top"), partDef = f.product("part");
        const int partOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        const int partRep = f.shape(partDef, "SHAPE_REPRESENTATION", {f.cube(1, 0), partOrigin}, f.mm);
        std::vector<int> items;
        // The part is placed at x 0 and x 50. Each mapped item is reachable twice, from the
        // occurrence's own shape and from the master, and still has to give one cube.
        for (int k = 0; k < 2; ++k) {
            const int map = f.add("REPRESENTATION_MAP(" + ref(partOrigin) + "," + ref(partRep) + ")");
            const int at = f.placement({50.0 * k, 0, 0}, {0, 0, 1}, {1, 0, 0});
            items.push_back(f.add("MAPPED_ITEM('m" + std::to_string(k) + "'," + ref(map) + "," + ref(at) + ")"));
            const int usage = f.add("NEXT_ASSEMBLY_USAGE_OCCURRENCE('o','o',''," + ref(topDef) + "," + ref(partDef) + ",$)");
            const int occurrenceShape = f.add("PRODUCT_DEFINITION_SHAPE('',''," + ref(usage) + ")");
            f.add("SHAPE_DEFINITION_REPRESENTATION(" + ref(occurrenceShape) + "," +
                  ref(f.add("SHAPE_REPRESENTATION('',(" + ref(items.back()) + ")," + ref(f.mm) + ")")) + ")");
        }
        const int masterOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        items.push_back(masterOrigin);
        const int master = f.shape(topDef, "SHAPE_REPRESENTATION", items, f.mm);
        // The presentation maps the finished master once more at the origin. If it were followed
        // as geometry of its own, each cube would appear a second time.
        if (presented) {
            const int map = f.add("REPRESENTATION_MAP(" + ref(masterOrigin) + "," + ref(master) + ")");
            const int item = f.add("MAPPED_ITEM(''," + ref(map) + "," + ref(f.origin) + ")");
            f.add("MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(" + ref(item) + ")," + ref(f.mm) + ")");
        }
        Converted c(f.text);
        ASSERT_TRUE(c.parsed.ok);
        EXPECT_EQ(placedOrigins(c.tops()), mapped) << c.log;
    }
}

// A face that only records this reader skips refer to (a construction history's profile, say) is
// not free geometry; a face that nothing refers to is.
TEST(StepGeometricItems, FacesHeldOnlyBySkippedRecordsAreNotFree)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by a history" : "free");
        ProductFile f;
        const std::vector<Quad> oneQuad{kBoxQuads[0]};
        const std::vector<int> faces = f.faces(boxCorners({0, 0, 0}, 1), oneQuad, 0, false);
        if (held) {
            // The face hangs on a record that is itself held by a history representation. Being
            // referred to is enough to keep it out, even though nothing comes of the record that
            // holds it.
            const int sequence = f.add("OPERATION_SEQUENCE(''," + refList(faces) + ")");
            f.add("CONSTRUCTION_HISTORY_SHAPE_REPRESENTATION('',(" + ref(sequence) + ")," + ref(f.mm) + ")");
        }
        Converted c(f.text);
        ASSERT_TRUE(c.parsed.ok);
        EXPECT_EQ(c.tops().size(), held ? 0u : 1u) << c.log;
    }
}

// An assembly with a cube of its own beside an occurrence of a part placed by the identity:
// its definition holds the occurrence and an identity instance of a second definition with the
// cube; a mapped item in a product's representation is an occurrence, not a copy.
TEST(StepConversionDriver, AssembliesWithGeometryOfTheirOwnAndMappedOccurrences)
{
    ProductFile f;
    const int asmDef = f.product("asm"), partDef = f.product("part"), mappedDef = f.product("mapped");
    const int partOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const int partRep = f.shape(partDef, "ADVANCED_BREP_SHAPE_REPRESENTATION", {f.cube(1, 0), partOrigin}, f.mm);
    const int mappedOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const int mappedRep = f.shape(mappedDef, "ADVANCED_BREP_SHAPE_REPRESENTATION", {f.cube(2, 200), mappedOrigin}, f.mm);
    const int at = f.placement({0, 0, 5}, {0, 0, 1}, {1, 0, 0});
    const int map = f.add("REPRESENTATION_MAP(" + ref(mappedOrigin) + "," + ref(mappedRep) + ")");
    const int item = f.add("MAPPED_ITEM(''," + ref(map) + "," + ref(at) + ")");
    const int asmOrigin = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    // The assembly's representation lists a cube of its own and the mapped item; the part comes in
    // only through the occurrence record below.
    const int asmRep = f.shape(asmDef, "SHAPE_REPRESENTATION", {asmOrigin, f.cube(3, 100), item}, f.mm);
    f.occurrence(asmDef, partDef, asmRep, partRep, asmOrigin, partOrigin, "only", false);
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    const auto tops = c.tops();
    ASSERT_EQ(tops.size(), 1u);
    ASSERT_EQ(tops[0]->type, kTypeAssembly);
    // The occurrence comes first and the instance with the assembly's own geometry second; the two
    // casts below rely on that order and on both being instances.
    const auto inside = members(static_cast<const SpTdbINSTANCE*>(tops[0])->definition);
    ASSERT_EQ(inside.size(), 2u);
    const auto* occurrence = static_cast<const SpTdbINSTANCE*>(inside[0]);
    const auto* own = static_cast<const SpTdbINSTANCE*>(inside[1]);
    EXPECT_EQ(std::string(occurrence->definition->getNameNarrow()), "part");
    EXPECT_TRUE(occurrence->hasIdentityTransform()) << "an identity placement leaves no transform";
    EXPECT_TRUE(own->hasIdentityTransform());
    int bodies = 0, mapped = 0;
    for (SpTdbTOPent* m : members(own->definition)) {
        if (m->type == kTypeBody) ++bodies;
        if (m->type != kTypeAssembly) continue;
        const auto* o = static_cast<const SpTdbINSTANCE*>(m);
        EXPECT_EQ(std::string(o->definition->getNameNarrow()), "mapped");
        // The mapped part goes from its origin onto the placement at z 5, and as an instance it
        // carries that move in its transform.
        EXPECT_NEAR(placedCorner(o, {0, 0, 0})[2], 5.0, 1e-12);
        ++mapped;
    }
    // The own definition holds the cube of side 3 as a body. The mapped cube is not there as a
    // second body but behind an instance.
    EXPECT_EQ(bodies, 1);
    EXPECT_EQ(mapped, 1);
}

} // namespace

namespace {

// ec_turbine-A's plane face #384 lists its hole (edge #277) before its rim (edge #391, the circle
// of radius 22 round the hole): the rim is the face's first loop.
TEST(StepConversionDriver, ASampleFaceListingItsHoleFirstStartsWithItsRim)
{
    const auto path = corpusFile("step/ec_turbine-A.stp");
    if (path.empty()) GTEST_SKIP() << "sample files absent";
    const ReadFromDisk r(path);
    ASSERT_TRUE(r.ok && r.made && r.made->head);
    const auto* body = static_cast<const SpTdbBODY*>(r.made->head->value);
    ASSERT_EQ(body->type, kTypeBody);
    std::vector<int> firstLoopEdges;
    SpTdbBREPiter it;
    it.startOnBody(body);
    for (SpTdbFACE* face = it.currentFace(); face; face = it.nextFace()) {
        if (findIntAttribute(face->attributes, "StepEnt", 0) != 384) continue;
        ASSERT_EQ(face->loops.count(), 2);
        // The iterator stands before the first use until advance() is called, which is why the
        // loop has no step of its own.
        for (SpTpLiter<SpTdbEDGEuse> use(face->loops.head->value->uses); use.advance();)
            firstLoopEdges.push_back(findIntAttribute(use.item()->edge()->attributes, "StepEnt", 0));
    }
    // The rim is one circle and so one edge. If the face were not found the vector would stay
    // empty, and this would fail as well.
    EXPECT_EQ(firstLoopEdges, std::vector<int>{391});
}

} // namespace

namespace {

// A fill-area surface style of the colour on the item.
int styleItem(ProductFile& f, int item, const std::string& rgb)
{
    // Builds the chain from the inside out, from the colour to the item, since each record needs
    // the number of the one it holds. The colour is the three values as STEP text, such as
    // "1.,0.,0.".
    const int colour = f.add("COLOUR_RGB(''," + rgb + ")");
    const int fill = f.add("FILL_AREA_STYLE('',(" + ref(f.add("FILL_AREA_STYLE_COLOUR(''," + ref(colour) + ")")) + "))");
    const int side = f.add("SURFACE_SIDE_STYLE('',(" + ref(f.add("SURFACE_STYLE_FILL_AREA(" + ref(fill) + ")")) + "))");
    const int usage = f.add("SURFACE_STYLE_USAGE(.BOTH.," + ref(side) + ")");
    return f.add("STYLED_ITEM('',(" + ref(f.add("PRESENTATION_STYLE_ASSIGNMENT((" + ref(usage) + "))")) + "))," + ref(item) + ")");
}

// A cube whose first face is styled red, its solid blue and its shape representation green: the
// face keeps red, the body takes blue and the other faces no colour of their own (they show the
// body's); the representation's style colours nothing.
TEST(StepConversionDriver, AStyledFaceSolidAndRepresentationEachKeepTheirOwnColour)
{
    ProductFile f;
    const int part = f.product("cube-part");
    // The faces are made here and not by cube(), because one of them has to be styled by its
    // number.
    const std::vector<int> faces = f.faces(boxCorners({0, 0, 0}, 2), kBoxQuads, 0, false);
    const int solid = f.add("MANIFOLD_SOLID_BREP(''," + ref(f.add("CLOSED_SHELL(''," + refList(faces) + ")")) + ")");
    const int rep = f.shape(part, "ADVANCED_BREP_SHAPE_REPRESENTATION", {solid, f.origin}, f.mm);
    // Three colours that share no component, so a colour that ended up on the wrong entity shows
    // at once.
    styleItem(f, faces[0], "1.,0.,0.");
    styleItem(f, solid, "0.,0.,1.");
    styleItem(f, rep, "0.,1.,0.");
    Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    const auto tops = c.tops();
    ASSERT_EQ(tops.size(), 1u);
    ASSERT_EQ(tops[0]->type, kTypeBody);
    auto rgb = [](const SpTcolor* col) { return std::array<float, 3>{col->red, col->green, col->blue}; };
    EXPECT_EQ(rgb(tops[0]->getColor()), (std::array<float, 3>{0, 0, 1}));
    std::map<int, std::array<float, 3>> byFace;
    SpTdbBREPiter it;
    it.startOnBody(static_cast<const SpTdbBODY*>(tops[0]));
    for (SpTdbFACE* face = it.currentFace(); face; face = it.nextFace())
        byFace[findIntAttribute(face->attributes, "StepEnt", 0)] = rgb(face->getColor());
    // Six entries mean that each face carries the number of its own record; faces with the same
    // mark would fall together in the map.
    ASSERT_EQ(byFace.size(), 6u);
    // Colour 0 of the table is what a face without a colour of its own is expected to report, so
    // unset faces are compared with it and not with the body's blue.
    const std::array<float, 3> unset = rgb(colorTable.predefinedColor(0));
    for (const auto& [number, colour] : byFace)
        EXPECT_EQ(colour, number == faces[0] ? (std::array<float, 3>{1, 0, 0}) : unset) << number;
}

} // namespace

namespace {

// A folder of STEP files, removed afterwards.
class StepFolder {
public:
    explicit StepFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("qvx-" + name + "-" + std::to_string(::getpid())))
    {
        // Clears what an earlier run that ended abruptly may have left under the same process
        // number.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    // Also runs when an ASSERT leaves the test early, so the tests need no clean-up of their own.
    ~StepFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path write(const std::string& name, const std::string& text) const
    {
        // The temporary stream closes here, so the path returned can be read at once. Writing the
        // same name again replaces the file.
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
    std::filesystem::path path;
};

// Names the file through a document reference on the representation.
void nameFile(ProductFile& f, int rep, const std::string& name)
{
    // The same chain of records as in the external part test above; several calls on one
    // representation make it name several files.
    const int document = f.add("DOCUMENT_FILE('" + name + "','',$," + ref(f.add("DOCUMENT_TYPE('')")) + ",'','')");
    f.add("APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT('" + name + "'," + ref(f.add("IDENTIFICATION_ROLE('',$)")) + "," +
          ref(f.add("EXTERNAL_SOURCE(IDENTIFIER('" + name + "'))")) + ",(" + ref(document) + "))");
    f.add("PROPERTY_DEFINITION_REPRESENTATION(" + ref(f.add("PROPERTY_DEFINITION('',''," + ref(document) + ")")) + "," +
          ref(rep) + ")");
}

// The header is empty, so these files say nothing about the system that wrote them, unlike those
// of fileWith.
std::string stepFile(const std::string& data)
{
    return "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n" + data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// A part whose shape is a point at (x, 0, 0) and which names the files given.
std::string partNaming(const std::string& product, const std::vector<std::string>& names, double x)
{
    // The x coordinate differs from file to file. The shape is a single point, so counting points
    // counts how often files were placed.
    ProductFile f;
    const int set = f.add("GEOMETRIC_CURVE_SET('',(" + ref(f.point({x, 0, 0})) + "))");
    const int rep = f.shape(f.product(product), "SHAPE_REPRESENTATION", {set}, f.mm);
    for (const std::string& n : names) nameFile(f, rep, n);
    return stepFile(f.text);
}

// Entities of the type below the entity, counted once per path to them.
int placedCount(const SpTdbTOPent* e, int32_t type)
{
    // An instance is not counted itself but followed, and shared definitions are entered again at
    // each placement, where countFigures enters them once.
    if (e->type != kTypeAssembly) return e->type == type;
    int n = 0;
    for (const SpTdbTOPent* m : members(static_cast<const SpTdbINSTANCE*>(e)->definition)) n += placedCount(m, type);
    return n;
}

int placedCount(const ReadFromDisk& r, int32_t type)
{
    // Adds up all top entities of a reading; one that made nothing gives 0.
    int n = 0;
    for (auto* i = r.made ? r.made->head : nullptr; i; i = i->next == r.made->head ? nullptr : i->next)
        n += placedCount(i->value, type);
    return n;
}

// A part file naming itself, whatever the spelling, is refused: it is never read again, its
// own shape arrives once, and the read fails.
TEST(StepNamedFiles, ReferencesBackToTheFileBeingReadAreRefused)
{
    const StepFolder folder("step-self");
    std::filesystem::create_directories(folder.path / "sub");
    // Each entry is the list of names one file refers to: a dot, a doubled slash, a way through a
    // folder that exists and a name in capitals all lead back to self.stp.
    const std::vector<std::vector<std::string>> spellings = {
        {"self.stp"}, {"./self.stp"}, {"./self.stp", ".//self.stp"}, {"sub/../self.stp", "SELF.stp"}};
    for (const auto& names : spellings) {
        SCOPED_TRACE(names.front());
        ProductFile f;
        const int rep = f.shape(f.product("p"), "ADVANCED_BREP_SHAPE_REPRESENTATION", {f.cube(1, 0)}, f.mm);
        for (const std::string& n : names) nameFile(f, rep, n);
        const ReadFromDisk r(folder.write("self.stp", stepFile(f.text)));
        // The read reports failure although the shape did come in: the count of 1 below shows that
        // the refusal costs neither the file's own body nor doubles it.
        EXPECT_FALSE(r.ok);
        ASSERT_TRUE(r.made);
        EXPECT_EQ(r.count(kTypeBody), 1);
        EXPECT_EQ(countOf(r.output, "[Info]:Reading external file"), 0) << r.output;
        // The message gives the folder joined with the name as it was spelt, so "./self.stp" keeps
        // its dot.
        EXPECT_NE(r.output.find("[Error]:STEP external file " + (folder.path / names.front()).string() +
                                " is being read already or nests too deep"),
                  std::string::npos)
            << r.output;
    }
}

// Files naming the files of the next level, three by three: each file is read once and every
// later reference places the same definition again; eight files naming each other are read
// once each, the circles refused.
TEST(StepNamedFiles, EachFileIsReadOnceAndShared)
{
    const StepFolder folder("step-shared");
    const std::vector<std::string> a{"a0.stp", "a1.stp", "a2.stp"}, b{"b0.stp", "b1.stp", "b2.stp"},
        c{"c0.stp", "c1.stp", "c2.stp"};
    // Every a file names all the b files and every b file all the c files. Reading along each path
    // would open 3 + 9 + 27 files.
    for (size_t i = 0; i < 3; ++i) {
        folder.write(a[i], partNaming("a" + std::to_string(i), b, 10.0 + double(i)));
        folder.write(b[i], partNaming("b" + std::to_string(i), c, 20.0 + double(i)));
        folder.write(c[i], partNaming("c" + std::to_string(i), {}, 30.0 + double(i)));
    }
    const ReadFromDisk top(folder.write("top.stp", partNaming("top", a, 1)));
    EXPECT_TRUE(top.ok) << top.output;
    // Three files on each of three levels. The top file was opened directly and is not announced
    // as an external one.
    EXPECT_EQ(countOf(top.output, "[Info]:Reading external file "), 9) << top.output;
    // The top's own point, then 3 for the a files, 3 times 3 for b and 3 times 3 times 3 for c: 40
    // placements out of ten files.
    EXPECT_EQ(placedCount(top, kTypePoint), 1 + 3 + 9 + 27);
    // Collects the definitions behind each name. Sharing means one definition per name; a second
    // would mean that a file was converted twice.
    std::map<std::string, std::set<const SpTdbINSTgroup*>> byName;
    for (int32_t i = 1; i < top.model.entities.count; ++i)
        if (const SpTdbTOPent* e = top.model.entities.items[i]; e && e->type == kTypeAssembly) {
            const SpTdbINSTgroup* d = static_cast<const SpTdbINSTANCE*>(e)->definition;
            byName[d->getNameNarrow()].insert(d);
        }
    for (const auto& [name, definitions] : byName) EXPECT_EQ(definitions.size(), 1u) << name;

    std::vector<std::string> eight;
    for (int i = 0; i < 8; ++i) eight.push_back("m" + std::to_string(i) + ".stp");
    // Each file also names itself, so the circles are of all lengths from one up.
    for (int i = 0; i < 8; ++i) folder.write(eight[size_t(i)], partNaming("m" + std::to_string(i), eight, 100 + i));
    const ReadFromDisk m(folder.path / "m0.stp");
    EXPECT_FALSE(m.ok);
    // The seven files other than m0, each announced once. The circles are refused and so the
    // reading as a whole has failed.
    EXPECT_EQ(countOf(m.output, "[Info]:Reading external file "), 7) << m.output;
}

// Only a file that opens as a STEP file is followed, and a named file's faults are reported by
// line and position without its text; a reference leaving the folder is followed and named.
TEST(StepNamedFiles, ForeignFilesAreRefusedAndNeverEchoed)
{
    const StepFolder folder("step-foreign");
    std::filesystem::create_directories(folder.path / "inner");
    // Has the ending of a STEP file but not its opening, so the name alone must not be enough to
    // have it read.
    folder.write("secret.stp", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n");
    ProductFile bad;
    bad.shape(bad.product("bad"), "SHAPE_REPRESENTATION", {bad.origin}, bad.mm);
    // The third coordinate is a string where a number belongs, which gives the parser a fault to
    // report on a line whose text can be recognised.
    bad.text += "#9000=CARTESIAN_POINT('SECRET-TOKEN-0123',(1.,2.,'x'));\n";
    folder.write("bad.stp", stepFile(bad.text));
    folder.write("outside.stp", partNaming("outside", {}, 7));

    const ReadFromDisk secret(folder.write("inner/a.stp", partNaming("a", {"../secret.stp"}, 1)));
    EXPECT_FALSE(secret.ok);
    // The path is printed as it was put together, with the step up still in it.
    EXPECT_NE(secret.output.find("[Error]:External file " + (folder.path / "inner/../secret.stp").string() +
                                 " is not in STEP format; it is not read"),
              std::string::npos)
        << secret.output;
    EXPECT_EQ(secret.output.find("root:"), std::string::npos) << secret.output;

    // The same fault is met through a reference: the place is reported, and the text of the line
    // is not.
    const ReadFromDisk named(folder.write("inner/b.stp", partNaming("b", {"../bad.stp"}, 1)));
    EXPECT_NE(named.output.find("@ line"), std::string::npos) << named.output;
    EXPECT_EQ(named.output.find("SECRET-TOKEN"), std::string::npos) << named.output;
    // Opened directly, the same file does show the faulty line. What is reported depends on who
    // named the file, not on the file.
    const ReadFromDisk own(folder.path / "bad.stp");
    EXPECT_NE(own.output.find("SECRET-TOKEN"), std::string::npos) << "the file the user named shows its own lines";

    const ReadFromDisk outside(folder.write("inner/c.stp", partNaming("c", {"../outside.stp"}, 1)));
    EXPECT_TRUE(outside.ok) << outside.output;
    // One point from the file itself at x 1 and one from the file outside its folder at x 7.
    EXPECT_EQ(placedCount(outside, kTypePoint), 2);
    // Here the path is the resolved one, without the step up, so the log says which file was
    // really read.
    EXPECT_NE(outside.output.find("[Info]:Reading external file " +
                                  std::filesystem::canonical(folder.path / "outside.stp").string() + "\n"),
              std::string::npos)
        << outside.output;
}

} // namespace

namespace {

// Levels of definitions below the instance, down its first member instances.
int chainLevels(const SpTdbINSTANCE* top)
{
    // Counts the definitions passed on the way down, beginning with the one of the given instance:
    // three products in a chain give 3. It ends at a definition with no instance among its
    // members.
    int n = 0;
    for (const SpTdbINSTgroup* d = top->definition; d; ++n) {
        const SpTdbINSTgroup* next = nullptr;
        for (const SpTdbTOPent* m : members(d))
            if (!next && m->type == kTypeAssembly) next = static_cast<const SpTdbINSTANCE*>(m)->definition;
        d = next;
    }
    return n;
}

// A product structure p0 > p1 > ... of the given depth, each product with a point of its own or
// only the deepest one.
std::string productChain(int levels, bool pointAtEachLevel = true)
{
    // The products are named from p0 and all placed at the origin. Shapes and placements are
    // written first for all of them, because an occurrence needs the numbers of both its ends.
    ProductFile f;
    std::vector<int> definitions, representations, origins;
    for (int i = 0; i < levels; ++i) {
        definitions.push_back(f.product("p" + std::to_string(i)));
        origins.push_back(f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));
        std::vector<int> items{origins.back()};
        // Without a point at each level just the last product has geometry, so everything above it
        // depends on whether that one is reached.
        if (pointAtEachLevel || i + 1 == levels)
            items.push_back(f.add("GEOMETRIC_CURVE_SET('',(" + ref(f.point({double(i), 0, 0})) + "))"));
        representations.push_back(f.shape(definitions.back(), "SHAPE_REPRESENTATION", items, f.mm));
    }
    for (size_t i = 0; i + 1 < definitions.size(); ++i)
        f.occurrence(definitions[i], definitions[i + 1], representations[i], representations[i + 1], origins[i],
                     origins[i + 1], "o" + std::to_string(i), false);
    return f.text;
}

// Product structures nest as deep as the native file holds, 1000 levels; deeper occurrences
// are left out with a warning naming the product, however long the chain.
TEST(StepProductStructure, ChainsStopAtTheNativeDepth)
{
    // The last chain that fits, the first that does not, and one far beyond it. As the names start
    // at p0, the 1001st product is p1000.
    for (const int levels : {1000, 1001, 5000}) {
        SCOPED_TRACE(levels);
        const Converted c(productChain(levels));
        ASSERT_TRUE(c.parsed.ok);
        const std::string warning = "[Warning]:Assembly p1000 lies more than 1000 levels deep; it is left out";
        // One warning however much lies below the cut: with 5000 levels the other 3999 products
        // are not named one by one.
        EXPECT_EQ(countOf(c.log, warning), levels > 1000 ? 1 : 0);
        const auto tops = c.tops();
        ASSERT_EQ(tops.size(), 1u);
        ASSERT_EQ(tops[0]->type, kTypeAssembly);
        // All three chains end with the same 1000 levels: the cut takes off what lies deeper and
        // leaves the rest as it was.
        EXPECT_EQ(chainLevels(static_cast<const SpTdbINSTANCE*>(tops[0])), 1000);
        EXPECT_TRUE(checkWrittenAssemblies(*c.model));
        EXPECT_FALSE(c.parsed.ctx.failed);
    }
    // Only the deepest product had a shape: nothing is left, and the read fails.
    const Converted c(productChain(1001, false));
    EXPECT_TRUE(c.tops().empty());
    EXPECT_TRUE(c.parsed.ctx.failed);
}

// A child naming the top as its component: the circle is cut where the top comes round, with a
// warning naming it, and the rest converts; a circle with nothing else fails the read.
TEST(StepProductStructure, ACircleIsCutAtTheRepeatedProduct)
{
    ProductFile f;
    const int top = f.product("top"), child = f.product("child"), leaf = f.product("leaf");
    const int topAt = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), childAt = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0}),
              leafAt = f.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const int topRep = f.shape(top, "SHAPE_REPRESENTATION", {topAt}, f.mm);
    const int childRep = f.shape(child, "SHAPE_REPRESENTATION", {childAt}, f.mm);
    const int leafRep = f.shape(leaf, "ADVANCED_BREP_SHAPE_REPRESENTATION", {leafAt, f.cube(1, 0)}, f.mm);
    f.occurrence(top, child, topRep, childRep, topAt, childAt, "c", false);
    f.occurrence(child, leaf, childRep, leafRep, childAt, leafAt, "l", false);
    // Closes the circle top, child, top. The leaf hangs beside it below the child and has to
    // survive the cut.
    f.occurrence(child, top, childRep, topRep, childAt, topAt, "back", false);
    const Converted c(f.text);
    ASSERT_TRUE(c.parsed.ok);
    // A circle that still leaves geometry is a warning; the second half of the test shows the case
    // that fails the read.
    EXPECT_FALSE(c.parsed.ctx.failed);
    EXPECT_EQ(countOf(c.log, "[Warning]:STEP product top is used inside itself; that occurrence is left out"), 1) << c.log;
    EXPECT_NE(c.log.find("Total of 1 top assemblies"), std::string::npos) << c.log;
    const auto tops = c.tops();
    ASSERT_EQ(tops.size(), 1u);
    ASSERT_EQ(tops[0]->type, kTypeAssembly);
    EXPECT_STREQ(tops[0]->getNameNarrow(), "top");
    // Down the tree the top holds the child, the child holds the leaf, and the occurrence back to
    // the top is gone.
    const auto below = members(static_cast<const SpTdbINSTANCE*>(tops[0])->definition);
    ASSERT_EQ(below.size(), 1u);
    const SpTdbINSTgroup* childDefinition = static_cast<const SpTdbINSTANCE*>(below[0])->definition;
    EXPECT_STREQ(childDefinition->getNameNarrow(), "child");
    const auto leaves = members(childDefinition);
    ASSERT_EQ(leaves.size(), 1u) << "the leaf, and no way back to the top";
    EXPECT_EQ(placedCount(tops[0], kTypeBody), 1);

    // Two products holding each other and nothing else.
    ProductFile g;
    // Each product is a component of the other, so neither is a top by itself. The conversion
    // still has to start somewhere, and the warning names p, the first in the file.
    const int p = g.product("p"), q = g.product("q");
    const int pAt = g.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), qAt = g.placement({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const int pRep = g.shape(p, "SHAPE_REPRESENTATION", {pAt}, g.mm), qRep = g.shape(q, "SHAPE_REPRESENTATION", {qAt}, g.mm);
    g.occurrence(p, q, pRep, qRep, pAt, qAt, "pq", false);
    g.occurrence(q, p, qRep, pRep, qAt, pAt, "qp", false);
    const Converted empty(g.text);
    ASSERT_TRUE(empty.parsed.ok);
    EXPECT_TRUE(empty.tops().empty());
    EXPECT_TRUE(empty.parsed.ctx.failed) << empty.log;
    EXPECT_NE(empty.log.find("[Warning]:STEP product p is used inside itself"), std::string::npos) << empty.log;
}

} // namespace
