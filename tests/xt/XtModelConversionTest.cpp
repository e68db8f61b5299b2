// XT node graphs into the model: the hand-written files in text and binary as bodies and
// instances with their faces, edges and corners where the files put them; names, layers and
// colours from attribute chains; surfaces and curves of the analytic nodes against their
// formulas; and damaged graphs whose chains come round on themselves converting without a hang.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "XtNodeFixtures.h"
#include "XtTestFiles.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbFACE.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/VectorMath.h"
#include "xt/XtReadFile.h"
#include "modeldb/SpTlayer.h"
#include "support/LogCapture.h"
#include "xt/SpTxtATTRIB.h"
#include "xt/SpTxtBSPLINE.h"
#include "xt/SpTxtLN.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtTOPOLOGY.h"
#include "xt/XtModelConversion.h"

namespace fs = std::filesystem;

namespace {

constexpr double pi = 3.14159265358979323846;

const fs::path dataFolder = fs::path(QVX_TEST_SOURCE_DIR) / "data";

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class XtModelConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qvx-xtconv-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The file read and converted into the model; its top entities.
    std::vector<SpTdbTOPent*> import(SpTdbMODEL& model, const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        SpTgenLIST<SpTdbTOPent*>* made = nullptr;
        const std::u16string path = SpTwstr::fromUtf8((dir / name).string()).text();
        std::vector<SpTdbTOPent*> out;
        EXPECT_TRUE(importXtFile(&model, path.c_str(), nullptr, made)) << log.str();
        if (!made) return out;
        for (auto* n = made->head; n; n = n->next == made->head ? nullptr : n->next) out.push_back(n->value);
        delete made;
        return out;
    }

    qvxtest::LogToString log;
    fs::path dir;
};

// A node of the class for the code, stored at the index.
template <class T>
T* place(SpTxtFILEcontext& context, int32_t code, int32_t index)
{
    return xttest::placeNode<T>(context, code, index);
}

// An attribute at the index of the definition, with value fields at the given indices.
SpTxtATTRIB* attribute(SpTxtFILEcontext& context, int32_t index, int32_t definition, int32_t next,
                       std::vector<int32_t> fields)
{
    auto* a = place<SpTxtATTRIB>(context, 81, index);
    a->definition.setIndex(definition);
    a->next.setIndex(next);
    for (int32_t f : fields) {
        SpTxtPTR p;
        p.setIndex(f);
        a->fields.append(p);
    }
    return a;
}

void definition(SpTxtFILEcontext& context, int32_t index, int32_t type, int32_t identifierIndex, const char* identifier)
{
    auto* d = place<SpTxtATTRdef>(context, 80, index);
    d->typeId = type;
    if (!identifier) return;
    d->identifier.setIndex(identifierIndex);
    place<SpTxtATTdefID>(context, 79, identifierIndex)->string = SpTstr(identifier);
}

void chars(SpTxtFILEcontext& context, int32_t index, const std::string& text)
{
    auto* c = place<SpTxtCHARvalues>(context, 84, index);
    for (char ch : text) c->values.append(ch);
}

void reals(SpTxtFILEcontext& context, int32_t index, std::vector<double> values)
{
    auto* r = place<SpTxtREALvalues>(context, 83, index);
    for (double v : values) r->values.append(v);
}

std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::vector<SpTdbTOPent*> membersOf(const SpTdbINSTgroup& group)
{
    std::vector<SpTdbTOPent*> out;
    for (auto* n = group.members.head; n; n = n->next == group.members.head ? nullptr : n->next) out.push_back(n->value);
    return out;
}

} // namespace

// Each file in text and in its binary twin: the bodies and instances, each body closed, with the
// faces, edges and corners written down in counts.tsv; the assembly's two placements 0.05 apart
// (metres: the model has no units).
TEST_F(XtModelConversion, HandWrittenFilesBecomeClosedBodiesAndInstances)
{
    struct Case {
        const char* file;
        int32_t bodies, instances, faces, edges, vertices;
    };
    // The cylinder's side is bounded by its two circles; its seam comes with the writers that
    // need one (Open CASCADE counts three edges in our STEP output).
    const Case cases[] = {
        {"block", 1, 0, 6, 12, 8},
        {"cylinder", 1, 0, 3, 2, 2},
        {"assembly", 0, 1, 6, 12, 8},
    };
    for (const Case& c : cases) {
        const std::string text = readBytes(dataFolder / (std::string(c.file) + ".x_t"));
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (binary ? " binary" : " text"));
            SpTdbMODEL model;
            const std::vector<SpTdbTOPent*> top =
                import(model, std::string(c.file) + (binary ? ".x_b" : ".x_t"),
                       binary ? xttest::binaryTwin(text, xttest::BinaryEncoder::b) : text);
            int32_t bodies = 0, instances = 0;
            SpTdbBODY* body = nullptr;
            for (SpTdbTOPent* e : top) {
                if (e->type == kTypeBody) body = static_cast<SpTdbBODY*>(e), ++bodies;
                if (e->type == kTypeAssembly) ++instances;
            }
            EXPECT_EQ(bodies, c.bodies);
            EXPECT_EQ(instances, c.instances);
            if (!body && instances == 1) {
                // The assembly's group places the block's group twice, 0.05 apart.
                auto* root = static_cast<SpTdbINSTANCE*>(top[0]);
                ASSERT_NE(root->definition, nullptr);
                const std::vector<SpTdbTOPent*> placed = membersOf(*root->definition);
                ASSERT_EQ(placed.size(), 2u);
                auto* first = static_cast<SpTdbINSTANCE*>(placed[0]);
                auto* second = static_cast<SpTdbINSTANCE*>(placed[1]);
                EXPECT_EQ(first->definition, second->definition);
                // The first stays where it is (its transformation's flag is 0: none applied).
                EXPECT_EQ(first->placement, nullptr);
                ASSERT_NE(second->placement, nullptr);
                const double shift = std::hypot(second->placement->m[3][0], second->placement->m[3][1],
                                                second->placement->m[3][2]);
                EXPECT_NEAR(shift, 0.05, 1e-12);
                const std::vector<SpTdbTOPent*> part = membersOf(*first->definition);
                ASSERT_EQ(part.size(), 1u);
                body = static_cast<SpTdbBODY*>(part[0]);
            }
            ASSERT_NE(body, nullptr);
            int32_t kind = 0, shells = 0, firstFaces = 0, faces = 0, free = -1;
            body->getBodyCounts(kind, shells, firstFaces, faces);
            EXPECT_EQ(shells, 1);
            EXPECT_EQ(faces, c.faces);
            EXPECT_EQ(body->countEdges(&free), c.edges);
            EXPECT_EQ(free, 0);
            EXPECT_EQ(body->countVertices(), c.vertices);
        }
    }
}

TEST(XtAttributes, NamesLayersAndColoursOfAChain)
{
    SpTxtFILEcontext context;
    // Definitions: 10 name (8017), 11 user name, 12 generic layer, 13 colour, 14 translucency.
    definition(context, 10, 8017, 0, nullptr);
    definition(context, 11, 9000, 21, "ATTRIB_XPARASOLID_NAME");
    definition(context, 12, 9000, 22, "ATTRIB_XGENERIC_LAYER_NAME");
    definition(context, 13, 8001, 0, nullptr);
    definition(context, 14, 8015, 0, nullptr);
    // The user name comes first in the chain, a feature sits between two attributes, the 8017
    // name's first field is empty.
    attribute(context, 1, 11, 2, {30});
    place<SpTxtFEATURE>(context, 90, 2)->next.setIndex(3);
    attribute(context, 3, 10, 4, {31, 32});
    attribute(context, 4, 12, 5, {33, 34});
    attribute(context, 5, 12, 6, {35, 36, 37});
    attribute(context, 6, 14, 7, {38});
    attribute(context, 7, 13, 0, {39});
    chars(context, 30, "user name");
    chars(context, 31, "");
    chars(context, 32, "part name");
    chars(context, 33, "A b");
    chars(context, 34, "");
    chars(context, 35, "0");
    auto* ints = place<SpTxtINTvalues>(context, 82, 36);
    ints->values.append(0);
    ints->values.append(7);
    reals(context, 37, {1.5});
    reals(context, 38, {0.25});
    reals(context, 39, {1, 0, 0});
    context.resolveAll();

    std::u16string name;
    ASSERT_TRUE(xtNodeName(context.nodeAt(1), name));
    EXPECT_EQ(narrow(name), "part name");
    // From the layer attributes on, the chain holds no name.
    std::u16string none = u"kept";
    EXPECT_FALSE(xtNodeName(context.nodeAt(4), none));
    EXPECT_EQ(narrow(none), "kept");

    SpTdbMODEL model;
    std::vector<SpTlayer*> layers;
    xtNodeLayers(context.nodeAt(1), &model, layers);
    std::vector<std::string> names;
    for (SpTlayer* layer : layers) names.push_back(narrow(layer->nameEntry->name.get()));
    // Blanks become '_', the empty field adds none, "0" is "Layer_0", the integers 0 and 7 are
    // "9999" and "7"; the list runs from the last name to the first.
    EXPECT_EQ(names, (std::vector<std::string>{"7", "9999", "Layer_0", "A_b"}));

    double rgb[3] = {}, opacity = 0;
    ASSERT_TRUE(xtFaceColour(context.nodeAt(1), rgb, opacity));
    EXPECT_EQ(rgb[0], 1.0);
    EXPECT_EQ(rgb[1], 0.0);
    EXPECT_EQ(opacity, 0.75);
    // A chain of the colour alone: opaque.
    ASSERT_TRUE(xtFaceColour(context.nodeAt(7), rgb, opacity));
    EXPECT_EQ(opacity, 1.0);
}

TEST(XtAttributes, AChainThatComesRoundEnds)
{
    SpTxtFILEcontext context;
    definition(context, 10, 8001, 0, nullptr);
    attribute(context, 1, 10, 2, {});
    attribute(context, 2, 10, 3, {});
    attribute(context, 3, 10, 1, {});
    context.resolveAll();
    std::u16string name;
    EXPECT_FALSE(xtNodeName(context.nodeAt(1), name));
    double rgb[3];
    EXPECT_FALSE(xtNodeColour(context.nodeAt(2), rgb));
    SpTdbMODEL model;
    std::vector<SpTlayer*> layers;
    xtNodeLayers(context.nodeAt(3), &model, layers);
    EXPECT_TRUE(layers.empty());
}

TEST(XtAttributes, LayerNamesAreMended)
{
    struct Case {
        std::u16string in;
        bool accepted;
        std::u16string out;
    };
    const Case cases[] = {{u"", false, u""}, {u"0", true, u"Layer_0"}, {u"00", true, u"00"}, {u" a b ", true, u"_a_b_"}};
    for (const Case& c : cases) {
        std::u16string name = c.in;
        EXPECT_EQ(fixLayerName(name), c.accepted);
        EXPECT_EQ(name, c.out);
    }
}

// The surfaces' points and derivatives by their formulas, worked out by hand at chosen
// parameters; the 4-degree step counts; a torus of next to no major radius meshed as a sphere.
TEST(XtAnalyticSurfaces, PointsStepsAndSpans)
{
    SpTxtFILEcontext context;
    auto* cylinder = place<SpTxtCYLINDER>(context, 51, 1);
    cylinder->pvec[2] = 1;
    cylinder->axis[2] = 1;
    cylinder->xAxis[0] = 1;
    cylinder->radius = 2;
    double out[9];
    const double uv[2] = {pi / 2, 3};
    ASSERT_TRUE(cylinder->evaluateAtUV(uv, true, out));
    // P + v A + r (cos u X + sin u Y), Y = A x X = (0, 1, 0).
    EXPECT_NEAR(out[0], 0, 1e-12);
    EXPECT_NEAR(out[1], 2, 1e-12);
    EXPECT_NEAR(out[2], 4, 1e-12);
    EXPECT_NEAR(out[3], -2, 1e-12);
    EXPECT_NEAR(out[4], 0, 1e-12);
    EXPECT_NEAR(out[8], 1, 1e-12);
    const double a[2] = {0, 0}, half[2] = {pi, 0}, small[2] = {3.9 * pi / 180, 0};
    EXPECT_EQ(cylinder->angleStepCount(a, half), 45);
    EXPECT_EQ(cylinder->angleStepCount(a, small), 0);
    EXPECT_EQ(cylinder->paramSpan(1), 2 * pi);
    EXPECT_EQ(cylinder->sizeScale(), 2);

    auto* sphere = place<SpTxtSPHERE>(context, 53, 2);
    sphere->axis[2] = 1;
    sphere->xAxis[0] = 1;
    sphere->radius = 3;
    const double suv[2] = {pi / 3, pi / 6};
    double withDerivatives[9], pointOnly[9];
    sphere->evaluateAtUV(suv, true, withDerivatives);
    sphere->evaluateAtUV(suv, false, pointOnly);
    // r (cos u cos v, sin u cos v, sin v).
    EXPECT_NEAR(pointOnly[0], 3 * 0.5 * std::sqrt(3.0) / 2, 1e-12);
    EXPECT_NEAR(pointOnly[1], 3 * std::sqrt(3.0) / 2 * std::sqrt(3.0) / 2, 1e-12);
    EXPECT_NEAR(pointOnly[2], 1.5, 1e-12);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pointOnly[i], withDerivatives[i]);
    const double far[2] = {0.1, 2.0};
    EXPECT_EQ(sphere->angleStepCount(a, far), int32_t(2.0 / (4 * pi / 180)));
    EXPECT_EQ(sphere->meanParamSpan(), 1.5 * pi);

    // Major radius 5e-7, minor 2: the patch is the sphere of radius 2 about the centre.
    auto* torus = place<SpTxtTORUS>(context, 54, 3);
    torus->centre[0] = 1;
    torus->axis[2] = 1;
    torus->xAxis[0] = 1;
    torus->majorRadius = 5e-7;
    torus->minorRadius = 2;
    SpTloopARRAY noLoops(1);
    SpTboxREC noPoints;
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(torus->faceSurface(noLoops, noPoints, false));
    ASSERT_TRUE(patch);
    int far_ = 0;
    for (double u = 0.05; u < 1; u += 0.1)
        for (double v = 0.05; v < 1; v += 0.1) {
            const double s = patch->rangeStart(0) + u * (patch->rangeEnd(0) - patch->rangeStart(0));
            const double t = patch->rangeStart(1) + v * (patch->rangeEnd(1) - patch->rangeStart(1));
            double p[3];
            patch->evalDerivs(s, t, 0, p, nullptr, false);
            far_ += std::fabs(std::hypot(p[0] - 1, p[1], p[2]) - 2) > 1e-6;
        }
    EXPECT_EQ(far_, 0);
}

// A circle's edge of one vertex is the whole circle from that vertex; a reversed circle runs from
// its start to its end clockwise about the normal; an intersection curve's and a line's edge join
// their vertices.
TEST(XtAnalyticCurves, EdgeCurvesRunBetweenTheirVertices)
{
    // A stand-in dropped for a closed edge frees its mark through the model's attribute hook.
    installAlgorithmHooks();
    SpTxtFILEcontext context;
    auto* circle = place<SpTxtCIRCLE>(context, 31, 1);
    circle->normal[2] = 1;
    circle->xAxis[0] = 1;
    circle->radius = 2;
    const double onCircle[3] = {0, 2, 0}, other[3] = {2, 0, 0};
    SpTrefHOLDER<SpTdbVERTEX> v1(new SpTdbVERTEX(onCircle, nullptr, nullptr));
    SpTrefHOLDER<SpTdbVERTEX> v2(new SpTdbVERTEX(other, nullptr, nullptr));
    SpTrefHOLDER<SpTgeomBSPLcrv> whole(circle->edgeCurve(v1.get(), v1.get(), -1, true));
    ASSERT_TRUE(whole);
    double start[3], end[3], middle[3];
    whole->getStartPoint(start);
    whole->getEndPoint(end);
    EXPECT_NEAR(start[1], 2, 1e-12);
    EXPECT_NEAR(end[1], 2, 1e-12);
    // Half-way round the whole circle lies the opposite point.
    whole->evalDerivs(0.5 * (whole->rangeStart() + whole->rangeEnd()), 0, middle, false, false);
    EXPECT_NEAR(middle[1], -2, 1e-9);

    // From (0, 2) to (2, 0): a quarter counter-clockwise is the long way (three quarters through
    // (-2, 0)); reversed it is the short quarter through (sqrt 2, sqrt 2).
    for (const int sense : {0, 1}) {
        circle->sense = sense;
        SpTrefHOLDER<SpTgeomBSPLcrv> arc(circle->edgeCurve(v1.get(), v2.get(), -1, false));
        ASSERT_TRUE(arc);
        arc->getStartPoint(start);
        arc->getEndPoint(end);
        EXPECT_NEAR(start[1], 2, 1e-9) << sense;
        EXPECT_NEAR(end[0], 2, 1e-9) << sense;
        arc->evalDerivs(0.5 * (arc->rangeStart() + arc->rangeEnd()), 0, middle, false, false);
        if (sense == 0) {
            EXPECT_LT(middle[0], -1.0);
        } else {
            EXPECT_NEAR(middle[0], std::sqrt(2.0), 1e-9);
            EXPECT_NEAR(middle[1], std::sqrt(2.0), 1e-9);
        }
    }

    // An intersection curve stands in as the straight segment between distinct vertices, marked
    // "xtInsct" with its node (the mark taken once).
    auto* intersection = place<SpTxtINTSECT>(context, 38, 3);
    SpTrefHOLDER<SpTgeomBSPLcrv> substitute(intersection->edgeCurve(v1.get(), v2.get(), -1, false));
    ASSERT_TRUE(substitute);
    EXPECT_EQ(substitute->degree(), 1);
    substitute->getStartPoint(start);
    EXPECT_EQ(start[1], 2);
    EXPECT_EQ(SpTxtINTSECT::takeStandInMark(*substitute), intersection);
    EXPECT_EQ(SpTxtINTSECT::takeStandInMark(*substitute), nullptr);
    EXPECT_EQ(intersection->edgeCurve(v1.get(), v1.get(), -1, true), nullptr);

    auto* line = place<SpTxtLINE>(context, 30, 2);
    SpTrefHOLDER<SpTgeomBSPLcrv> segment(line->edgeCurve(v1.get(), v2.get(), -1, false));
    ASSERT_TRUE(segment);
    segment->getEndPoint(end);
    EXPECT_EQ(end[0], 2);
    EXPECT_EQ(line->edgeCurve(nullptr, nullptr, -1, false), nullptr);
}

// Graphs a damaged file may hold: an assembly that places itself, a shell whose next is itself
// and a loop whose fins never come back to the first. Each converts to an end, and what is sound
// still converts.
TEST(XtDamagedGraphs, RingsEndWithAWarning)
{
    qvxtest::LogToString log;
    {
        SpTxtFILEcontext context;
        auto* a = place<SpTxtASSEMBLY>(context, 10, 1);
        a->subInstance.setIndex(2);
        auto* i = place<SpTxtINSTANCE>(context, 11, 2);
        i->part.setIndex(1);
        i->nextInPart.setIndex(2);
        context.resolveAll();
        SpTdbMODEL model;
        SpTgenLIST<SpTdbTOPent*> out;
        convertXtModel(&model, context, nullptr, out);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_NE(log.str().find("places itself"), std::string::npos) << log.str();
    }
    {
        SpTxtFILEcontext context;
        auto* body = place<SpTxtBODY>(context, 12, 1);
        body->shell.setIndex(2);
        auto* shell = place<SpTxtSHELL>(context, 13, 2);
        shell->next.setIndex(2);
        shell->face.setIndex(3);
        auto* face = place<SpTxtFACE>(context, 14, 3);
        face->next.setIndex(3);
        face->loop.setIndex(4);
        face->surface.setIndex(9);
        auto* loop = place<SpTxtLOOP>(context, 15, 4);
        loop->halfedge.setIndex(5);
        // Fins 5 -> 6 -> 7 -> 6: the ring never returns to 5.
        for (int32_t k = 5; k <= 7; ++k) place<SpTxtHEDGE>(context, 17, k)->forward.setIndex(k == 7 ? 6 : k + 1);
        auto* plane = place<SpTxtPLANE>(context, 50, 9);
        plane->plane.normal[2] = 1;
        plane->plane.xDirection[0] = 1;
        context.resolveAll();
        SpTdbMODEL model;
        SpTgenLIST<SpTdbTOPent*> out;
        convertXtModel(&model, context, nullptr, out);
        // The face's only loop is dropped and an unbounded plane makes no face: nothing.
        EXPECT_TRUE(out.isEmpty());
        EXPECT_NE(log.str().find("met twice"), std::string::npos) << log.str();
    }
}

// Feet of points on each analytic surface, without and with an expected distance choosing the
// side, each worked out by hand: (u, v), the foot, the natural normal there, the signed distance
// and whether the point was off the axis.
TEST(XtAnalyticSurfaces, PointsInvertOntoTheSideTheDistanceAsks)
{
    SpTxtFILEcontext context;
    auto* plane = place<SpTxtPLANE>(context, 50, 1);
    plane->plane.origin[2] = 1;
    plane->plane.normal[2] = 1;
    plane->plane.xDirection[0] = 1;
    auto* cylinder = place<SpTxtCYLINDER>(context, 51, 2);
    auto* cone = place<SpTxtCONE>(context, 52, 3);
    auto* sphere = place<SpTxtSPHERE>(context, 53, 4);
    auto* torus = place<SpTxtTORUS>(context, 54, 5);
    for (double* a : {cylinder->axis, cone->axis, sphere->axis, torus->axis}) a[2] = 1;
    for (double* x : {cylinder->xAxis, cone->xAxis, sphere->xAxis, torus->xAxis}) x[0] = 1;
    cylinder->radius = 2;
    sphere->radius = 2;
    // A cone of radius 1 at its origin opening at 45 degrees.
    cone->radius = 1;
    cone->sinHalfAngle = cone->cosHalfAngle = std::sqrt(0.5);
    torus->majorRadius = 3;
    torus->minorRadius = 1;

    constexpr double none = std::numeric_limits<double>::max();
    const double r2 = std::sqrt(2.0);
    struct Case {
        SpTxtSURFACE* surface;
        double q[3];
        double expected;
        double uv[2];
        double foot[3];
        double normal[3];
        double distance;
        bool offAxis;
    };
    const Case cases[] = {
        {plane, {2, 3, 5}, none, {2, 3}, {2, 3, 1}, {0, 0, 1}, 4, true},
        // Outside the cylinder: the near side, unless a negative distance asks for the far one.
        {cylinder, {3, 0, 1}, none, {0, 1}, {2, 0, 1}, {1, 0, 0}, 1, true},
        {cylinder, {3, 0, 1}, 1, {0, 1}, {2, 0, 1}, {1, 0, 0}, 1, true},
        {cylinder, {3, 0, 1}, -1, {pi, 1}, {-2, 0, 1}, {-1, 0, 0}, -5, true},
        // Inside: the side whose distance |e| is nearer, r - rho = 1.5 or r + rho = 2.5.
        {cylinder, {0.5, 0, 0}, -1.5, {0, 0}, {2, 0, 0}, {1, 0, 0}, -1.5, true},
        {cylinder, {0.5, 0, 0}, -2.5, {pi, 0}, {-2, 0, 0}, {-1, 0, 0}, -2.5, true},
        {sphere, {3, 0, 0}, none, {0, 0}, {2, 0, 0}, {1, 0, 0}, 1, true},
        {sphere, {3, 0, 0}, -1, {pi, 0}, {-2, 0, 0}, {-1, 0, 0}, -5, true},
        // On the axis: answered, but reported.
        {sphere, {0, 0, 3}, none, {0, pi / 2}, {0, 0, 2}, {0, 0, 1}, 1, false},
        // (3, 0, 0) lies sqrt 2 off the generator through (2, 0, 1); the far foot is on the
        // opposite generator at (1, 0, -2), 2 sqrt 2 away.
        {cone, {3, 0, 0}, none, {0, 1}, {2, 0, 1}, {1 / r2, 0, -1 / r2}, r2, true},
        {cone, {3, 0, 0}, -1, {pi, -2}, {1, 0, -2}, {-1 / r2, 0, -1 / r2}, -2 * r2, true},
        // Outside the near tube: its outer side; asked for a negative distance, the near tube's
        // opposite side (3 away) rather than the far tube's (9 away).
        {torus, {5, 0, 0}, none, {0, 0}, {4, 0, 0}, {1, 0, 0}, 1, true},
        {torus, {5, 0, 0}, -1, {0, pi}, {2, 0, 0}, {-1, 0, 0}, -3, true},
        // Inside the near tube with a positive distance: the far tube's outer side.
        {torus, {3.5, 0, 0}, 1, {pi, pi}, {-2, 0, 0}, {1, 0, 0}, 5.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.surface->typeCode) + " at " + std::to_string(c.q[0]) + " " + std::to_string(c.q[2]) +
                     " expecting " + std::to_string(c.expected));
        double uv[2] = {0, 0}, foot[3], normal[3], distance = c.expected;
        EXPECT_EQ(c.surface->invertPoint(c.q, uv, foot, normal, &distance, toleranceSettings, 0, nullptr), c.offAxis);
        EXPECT_NEAR(std::remainder(uv[0] - c.uv[0], 2 * pi), 0, 1e-9);
        EXPECT_NEAR(std::remainder(uv[1] - c.uv[1], 2 * pi), 0, 1e-9);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(foot[i], c.foot[i], 1e-9) << i;
            EXPECT_NEAR(normal[i], c.normal[i], 1e-9) << i;
        }
        EXPECT_NEAR(distance, c.distance, 1e-9);
    }
}

namespace {

// The block read into the context (its node graph, resolved), for changes before converting.
bool readBlock(SpTxtFILEcontext& context)
{
    const std::u16string path = SpTwstr::fromUtf8((dataFolder / "block.x_t").string()).text();
    return readXtFile(context, path.c_str());
}

// The node of the code with the lowest index.
template <class T>
T* firstNodeOf(SpTxtFILEcontext& context, int32_t code)
{
    for (int32_t i = 1; i < context.nodeTable.count; ++i)
        if (context.nodeAt(i) && context.nodeAt(i)->typeCode == code) return static_cast<T*>(context.nodeAt(i));
    return nullptr;
}

// Calls visit on every edge use of the body.
template <class Visit>
void forEachEdgeUse(const SpTdbBODY& body, Visit visit)
{
    for (auto* s = body.shells.head; s; s = s->next == body.shells.head ? nullptr : s->next)
        for (auto* f = s->value->faces.head; f; f = f->next == s->value->faces.head ? nullptr : f->next)
            for (auto* l = f->value->loops.head; l; l = l->next == f->value->loops.head ? nullptr : l->next)
                for (auto* u = l->value->uses.head; u; u = u->next == l->value->uses.head ? nullptr : u->next)
                    visit(*u->value);
}

SpTdbBODY* onlyBody(const SpTgenLIST<SpTdbTOPent*>& made)
{
    return made.head && made.head->value->type == kTypeBody ? static_cast<SpTdbBODY*>(made.head->value) : nullptr;
}

// The model face made from the XT face of the node index.
SpTdbFACE* faceOfNode(SpTdbBODY& body, int32_t index)
{
    for (auto* s = body.shells.head; s; s = s->next == body.shells.head ? nullptr : s->next)
        for (auto* f = s->value->faces.head; f; f = f->next == s->value->faces.head ? nullptr : f->next) {
            const SpTattriVALUE mark = findAttribute(f->value->attributes, "XtEnt");
            if (mark.present() && mark.i == index) return f->value;
        }
    return nullptr;
}

} // namespace

// A face whose sense or whose surface's sense (not both) is '-' has its patch's u and v exchanged,
// so that its normal runs against the plane's: at the middle of the patch, the normal is the
// file's plane normal or its opposite.
TEST(XtFaceSense, OneReversedSenseTurnsThePatch)
{
    qvxtest::LogToString log;
    struct Case {
        int32_t faceSense, surfaceSense;
        double along;
    };
    const Case cases[] = {{0, 0, 1}, {-1, -1, 1}, {1, 0, -1}, {0, 1, -1}, {1, 1, 1}, {-1, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.faceSense) + " " + std::to_string(c.surfaceSense));
        SpTxtFILEcontext context;
        ASSERT_TRUE(readBlock(context)) << log.str();
        auto* face = firstNodeOf<SpTxtFACE>(context, 14);
        ASSERT_NE(face, nullptr);
        auto* plane = face->surface.as<SpTxtPLANE>();
        ASSERT_NE(plane, nullptr);
        face->sense = c.faceSense;
        plane->sense = c.surfaceSense;
        SpTdbMODEL model;
        SpTgenLIST<SpTdbTOPent*> made;
        convertXtModel(&model, context, nullptr, made);
        SpTdbBODY* body = onlyBody(made);
        ASSERT_NE(body, nullptr);
        SpTdbFACE* converted = faceOfNode(*body, face->nodeIndex);
        ASSERT_NE(converted, nullptr);
        SpTgeomBSPLsrf& s = *converted->surface;
        double point[3], normal[3];
        int degenerate = 0;
        s.evalPointNormal(0.5 * (s.rangeStart(0) + s.rangeEnd(0)), 0.5 * (s.rangeStart(1) + s.rangeEnd(1)), point, normal,
                          &degenerate, nullptr);
        EXPECT_NEAR(dotProduct(normal, plane->plane.normal, 3), c.along, 1e-9);
    }
}

// In a model of millimetres the metres of the file are scaled by 1000: the block's corners span
// 10 x 20 x 30 and the assembly's second placement moves 50 along x.
TEST(XtUnits, AMillimetreModelScalesByAThousand)
{
    qvxtest::LogToString log;
    for (const char* stem : {"block", "assembly"}) {
        SCOPED_TRACE(stem);
        SpTxtFILEcontext context;
        const std::u16string path = SpTwstr::fromUtf8((dataFolder / (std::string(stem) + ".x_t")).string()).text();
        ASSERT_TRUE(readXtFile(context, path.c_str()));
        SpTdbMODEL model;
        model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
        SpTgenLIST<SpTdbTOPent*> made;
        convertXtModel(&model, context, nullptr, made);
        ASSERT_FALSE(made.isEmpty());
        if (SpTdbBODY* body = onlyBody(made)) {
            SpTboxREC corners;
            forEachEdgeUse(*body, [&](const SpTdbEDGEuse& use) { extendBoxByPoint(&corners, use.startVertex()->position); });
            const double spans[3] = {10, 20, 30};
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(corners.minCorner[i], 0, 1e-9) << i;
                EXPECT_NEAR(corners.maxCorner[i], spans[i], 1e-9) << i;
            }
            continue;
        }
        auto* root = static_cast<SpTdbINSTANCE*>(made.head->value);
        const std::vector<SpTdbTOPent*> placed = membersOf(*root->definition);
        ASSERT_EQ(placed.size(), 2u);
        const SpTviewMATRIX* second = static_cast<SpTdbINSTANCE*>(placed[1])->placement;
        ASSERT_NE(second, nullptr);
        EXPECT_NEAR(second->m[3][0], 50, 1e-9);
    }
}

namespace {

// NURBS curve data at index 10 (vertices at 11, multiplicities at 12, distinct knots at 13) under
// a B-curve at index 1.
SpTxtBcrv* nurbsCurve(SpTxtFILEcontext& context, int32_t degree, bool rational, int32_t dim, std::vector<double> points,
                      std::vector<double> knots, std::vector<int32_t> mult)
{
    auto* curve = place<SpTxtBcrv>(context, 134, 1);
    curve->nurbs.setIndex(10);
    auto* data = place<SpTxtNURBScrv>(context, 136, 10);
    data->degree = degree;
    data->rational = rational;
    data->vertexDim = dim;
    data->nVertices = int32_t(points.size()) / dim;
    data->bsplineVertices.setIndex(11);
    data->knotMult.setIndex(12);
    data->knots.setIndex(13);
    auto* v = place<SpTxtBvertices>(context, 45, 11);
    for (double x : points) v->vertices.append(x);
    auto* m = place<SpTxtKNOTmult>(context, 127, 12);
    for (int32_t x : mult) m->mult.append(x);
    auto* k = place<SpTxtKNOTset>(context, 128, 13);
    for (double x : knots) k->knots.append(x);
    context.resolveAll();
    return curve;
}

} // namespace

// B-curves from their NURBS data: a rational quarter circle whose middle lies on the unit circle,
// reversed by its sense; multiplicities that do not fill the knot vector give no curve and no
// message; knots out of order give the error line and end the conversion.
TEST(XtBsplineCurves, NurbsDataBecomeModelCurves)
{
    qvxtest::LogToString log;
    const double w = std::sqrt(0.5);
    const std::vector<double> quarter = {1, 0, 0, 1, w, w, 0, w, 0, 1, 0, 1};
    for (const int sense : {0, 1}) {
        SpTxtFILEcontext context;
        SpTxtBcrv* curve = nurbsCurve(context, 2, true, 4, quarter, {0, 1}, {3, 3});
        curve->sense = sense;
        SpTrefHOLDER<SpTgeomBSPLcrv> whole(curve->curveBetweenPoints(nullptr, nullptr, -1, false));
        ASSERT_TRUE(whole);
        double start[3], middle[3];
        whole->getStartPoint(start);
        EXPECT_NEAR(start[0], sense ? 0 : 1, 1e-12);
        whole->evalDerivs(0.5 * (whole->rangeStart() + whole->rangeEnd()), 0, middle, false, false);
        EXPECT_NEAR(std::hypot(middle[0], middle[1]), 1, 1e-12);
        EXPECT_NEAR(middle[0], w, 1e-12);
    }
    {
        SpTxtFILEcontext context;
        SpTxtBcrv* curve = nurbsCurve(context, 1, false, 3, {0, 0, 0, 1, 2, 3}, {0, 1}, {2, 1});
        EXPECT_EQ(curve->curveBetweenPoints(nullptr, nullptr, -1, false), nullptr);
        EXPECT_EQ(log.str().find("Invalid"), std::string::npos);
    }
    {
        SpTxtFILEcontext context;
        SpTxtBcrv* curve = nurbsCurve(context, 1, false, 3, {0, 0, 0, 1, 2, 3}, {1, 0}, {2, 2});
        EXPECT_THROW(curve->curveBetweenPoints(nullptr, nullptr, -1, false), SpTxtCONVERSIONthrow);
        EXPECT_NE(log.str().find("[Error]:Invalid knot sequence"), std::string::npos) << log.str();
    }
}

// An XT edge is one model edge for the first two faces that use it; a third face gets an edge of
// its own. A seventh face is put in the block's shell ahead of the others, bounded by one fin on
// one of the box's edges: 13 model edges, the third use's edge free (used once).
TEST(XtEdgeSharing, TwoFacesShareAModelEdgeAndAThirdGetsItsOwn)
{
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    ASSERT_TRUE(readBlock(context)) << log.str();
    auto* shell = firstNodeOf<SpTxtSHELL>(context, 13);
    ASSERT_NE(shell, nullptr);
    auto* first = shell->face.as<SpTxtFACE>();
    auto* fin = first->loop.as<SpTxtLOOP>()->halfedge.as<SpTxtHEDGE>();
    const int32_t at = context.nodeTable.count;
    auto* face = place<SpTxtFACE>(context, 14, at);
    auto* loop = place<SpTxtLOOP>(context, 15, at + 1);
    auto* extra = place<SpTxtHEDGE>(context, 17, at + 2);
    face->surface.setNode(first->surface.node());
    face->loop.setNode(loop);
    face->next.setNode(first);
    loop->halfedge.setNode(extra);
    extra->forward.setNode(extra);
    extra->backward.setNode(extra);
    extra->edge.setNode(fin->edge.node());
    extra->vertex.setNode(fin->vertex.node());
    extra->sense = 0;
    shell->face.setNode(face);

    SpTdbMODEL model;
    SpTgenLIST<SpTdbTOPent*> made;
    convertXtModel(&model, context, nullptr, made);
    SpTdbBODY* body = onlyBody(made);
    ASSERT_NE(body, nullptr);
    int32_t free = -1;
    EXPECT_EQ(body->countFaces(), 7);
    EXPECT_EQ(body->countEdges(&free), 13);
    EXPECT_EQ(free, 1);
}

// The block's shell cut in two (its last three faces moved to a second shell): a body of type 2
// or 3 (sheet or general) gives a body per shell, each marked with the XT body; a solid (type 1)
// keeps both shells in one body.
TEST(XtBodyTypes, SheetAndGeneralBodiesGiveABodyPerShell)
{
    qvxtest::LogToString log;
    struct Case {
        int32_t bodyType;
        int32_t bodies;
        int32_t shellsEach;
        int32_t facesEach;
    };
    const Case cases[] = {{1, 1, 2, 6}, {2, 2, 1, 3}, {3, 2, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodyType);
        SpTxtFILEcontext context;
        ASSERT_TRUE(readBlock(context)) << log.str();
        SpTxtSHELL* shell = nullptr;
        SpTxtBODY* xtBody = nullptr;
        for (int32_t i = 1; i < context.nodeTable.count; ++i) {
            SpTxtENTITY* n = context.nodeAt(i);
            if (n && n->typeCode == 13 && !shell) shell = static_cast<SpTxtSHELL*>(n);
            if (n && n->typeCode == 12) xtBody = static_cast<SpTxtBODY*>(n);
        }
        ASSERT_TRUE(shell && xtBody);
        xtBody->bodyType = c.bodyType;
        auto* third = shell->face.as<SpTxtFACE>()->next.as<SpTxtFACE>()->next.as<SpTxtFACE>();
        auto* second = place<SpTxtSHELL>(context, 13, context.nodeTable.count);
        second->face.setNode(third->next.node());
        third->next.setNode(nullptr);
        shell->next.setNode(second);

        SpTdbMODEL model;
        SpTgenLIST<SpTdbTOPent*> made;
        convertXtModel(&model, context, nullptr, made);
        int32_t bodies = 0;
        for (auto* n = made.head; n; n = n->next == made.head ? nullptr : n->next) {
            ASSERT_EQ(n->value->type, kTypeBody);
            auto* body = static_cast<SpTdbBODY*>(n->value);
            ++bodies;
            int32_t kind = 0, shells = 0, firstFaces = 0, faces = 0;
            body->getBodyCounts(kind, shells, firstFaces, faces);
            EXPECT_EQ(shells, c.shellsEach);
            EXPECT_EQ(faces, c.facesEach);
            const SpTattriVALUE mark = findAttribute(body->attributes, "XtEnt");
            EXPECT_TRUE(mark.present() && mark.i == xtBody->nodeIndex);
        }
        EXPECT_EQ(bodies, c.bodies);
    }
}

// The assembly's two placements of the block moved into a sub-assembly that the root places
// twice: the sub-assembly's group is built once and both instances place it, so the block's body
// is converted once.
TEST(XtAssemblies, AnAssemblyPlacedTwiceIsBuiltOnce)
{
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    const std::u16string path = SpTwstr::fromUtf8((dataFolder / "assembly.x_t").string()).text();
    ASSERT_TRUE(readXtFile(context, path.c_str())) << log.str();
    auto* root = context.nodeAt(1)->typeCode == 10 ? static_cast<SpTxtASSEMBLY*>(context.nodeAt(1)) : nullptr;
    ASSERT_NE(root, nullptr);
    const int32_t at = context.nodeTable.count;
    auto* sub = place<SpTxtASSEMBLY>(context, 10, at);
    sub->subInstance.setNode(root->subInstance.node());
    auto* first = place<SpTxtINSTANCE>(context, 11, at + 1);
    auto* second = place<SpTxtINSTANCE>(context, 11, at + 2);
    first->part.setNode(sub);
    second->part.setNode(sub);
    first->nextInPart.setNode(second);
    root->subInstance.setNode(first);

    SpTdbMODEL model;
    SpTgenLIST<SpTdbTOPent*> made;
    convertXtModel(&model, context, nullptr, made);
    ASSERT_FALSE(made.isEmpty());
    auto* top = static_cast<SpTdbINSTANCE*>(made.head->value);
    const std::vector<SpTdbTOPent*> placed = membersOf(*top->definition);
    ASSERT_EQ(placed.size(), 2u);
    const SpTdbINSTgroup* group = static_cast<SpTdbINSTANCE*>(placed[0])->definition;
    EXPECT_NE(group, nullptr);
    EXPECT_EQ(static_cast<SpTdbINSTANCE*>(placed[1])->definition, group);
    EXPECT_EQ(membersOf(*group).size(), 2u);
    EXPECT_NE(log.str().find("Total of 1 parts/objects"), std::string::npos) << log.str();
}

namespace {

// A degree-1 B-curve through the points (three reals each) over the given distinct knots, each
// of multiplicity one but the ends (two).
SpTxtBcrv* polylineCurve(SpTxtFILEcontext& context, std::vector<double> points, std::vector<double> knots)
{
    std::vector<int32_t> mult(knots.size(), 1);
    mult.front() = mult.back() = 2;
    return nurbsCurve(context, 1, false, 3, std::move(points), std::move(knots), std::move(mult));
}

void expectPoint(const double* p, double x, double y, double z, const char* what)
{
    EXPECT_NEAR(p[0], x, 1e-9) << what;
    EXPECT_NEAR(p[1], y, 1e-9) << what;
    EXPECT_NEAR(p[2], z, 1e-9) << what;
}

// The point of a curve at t.
std::vector<double> pointAt(SpTgeomBSPLcrv& curve, double t)
{
    std::vector<double> p(3);
    curve.evalDerivs(t, 0, p.data(), false, false);
    return p;
}

} // namespace

// Pieces of B-curves between parameters, worked out on straight pieces whose points are their
// parameters' linear images: inside the range, beyond both ends (continued along the ends),
// reversed (the node's t at s + e - t of the reversed curve), and round the seam of a closed
// square run as periodic, a whole turn starting where asked.
TEST(XtBsplineCurves, PiecesBetweenParametersKeepTheNodesParameters)
{
    struct Case {
        const char* what;
        bool square;
        int32_t sense;
        double t0, t1;
        double low, high;
        double start[3], end[3];
        double at, point[3];
    };
    // The line: P(t) = (t - 1, 0, 0) over [1, 3]. The square: corners (0,0) (1,0) (1,1) (0,1)
    // at 0, 1, 2, 3, closed at 4. A reversed node's piece runs over the reversed curve's
    // parameters, s + e - t.
    const Case cases[] = {
        {"inside", false, 0, 1.5, 2.5, 1.5, 2.5, {0.5, 0, 0}, {1.5, 0, 0}, 2, {1, 0, 0}},
        {"given high first", false, 0, 2.5, 1.5, 1.5, 2.5, {0.5, 0, 0}, {1.5, 0, 0}, 2, {1, 0, 0}},
        {"beyond both ends", false, 0, 0, 4, 0, 4, {-1, 0, 0}, {3, 0, 0}, 3.5, {2.5, 0, 0}},
        {"reversed", true, 1, 1.5, 2, 2, 2.5, {1, 1, 0}, {1, 0.5, 0}, 2.25, {1, 0.75, 0}},
        {"reversed line", false, 1, 1.5, 2, 2, 2.5, {1, 0, 0}, {0.5, 0, 0}, 2.25, {0.75, 0, 0}},
        {"through the seam", true, 0, 3.5, 4.5, 3.5, 4.5, {0, 0.5, 0}, {0.5, 0, 0}, 4, {0, 0, 0}},
        {"from below the range", true, 0, -0.5, 0.5, -0.5, 0.5, {0, 0.5, 0}, {0.5, 0, 0}, 0.25, {0.25, 0, 0}},
        {"a whole turn", true, 0, 1, 5, 1, 5, {1, 0, 0}, {1, 0, 0}, 3, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTxtFILEcontext context;
        SpTxtBcrv* node = c.square ? polylineCurve(context, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}, {0, 1, 2, 3, 4})
                                   : polylineCurve(context, {0, 0, 0, 2, 0, 0}, {1, 3});
        auto* data = context.nodeAt(10);
        static_cast<SpTxtNURBScrv*>(data)->closed = c.square;
        static_cast<SpTxtNURBScrv*>(data)->periodic = c.square;
        node->sense = c.sense;
        SpTrefHOLDER<SpTgeomBSPLcrv> piece(node->curveBetweenParameters(c.t0, c.t1));
        ASSERT_TRUE(piece);
        EXPECT_DOUBLE_EQ(piece->rangeStart(), c.low);
        EXPECT_DOUBLE_EQ(piece->rangeEnd(), c.high);
        double p[3];
        piece->getStartPoint(p);
        expectPoint(p, c.start[0], c.start[1], c.start[2], "start");
        piece->getEndPoint(p);
        expectPoint(p, c.end[0], c.end[1], c.end[2], "end");
        expectPoint(pointAt(*piece, c.at).data(), c.point[0], c.point[1], c.point[2], "inner point");
    }
    SpTxtFILEcontext context;
    EXPECT_EQ(polylineCurve(context, {0, 0, 0, 2, 0, 0}, {1, 3})->curveBetweenParameters(nullReal, 2), nullptr);
}

// B-curves evaluate on their whole curve: a reversed node at t gives the point at s + e - t with
// the derivative turned; a periodic one wraps t by whole periods; a rational quarter of the unit
// circle has curvature 1 everywhere and a straight one none.
TEST(XtBsplineCurves, EvaluationWrapsPeriodicCurvesAndFollowsTheSense)
{
    SpTxtFILEcontext context;
    SpTxtBcrv* line = polylineCurve(context, {0, 0, 0, 2, 0, 0}, {1, 3});
    ASSERT_TRUE(line->canEvaluate());
    double out[6];
    line->sense = 1;
    ASSERT_TRUE(line->evaluateAt(1.5, 1, out));
    expectPoint(out, 0.5, 0, 0, "reversed point");
    expectPoint(out + 3, -1, 0, 0, "reversed derivative");
    EXPECT_EQ(line->curvatureAt(2), 0);

    SpTxtFILEcontext squareContext;
    SpTxtBcrv* square = polylineCurve(squareContext, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}, {0, 1, 2, 3, 4});
    static_cast<SpTxtNURBScrv*>(squareContext.nodeAt(10))->periodic = 1;
    for (const double t : {0.5, 8.5, -3.5, -7.5}) {
        ASSERT_TRUE(square->evaluateAt(t, 0, out));
        expectPoint(out, 0.5, 0, 0, std::to_string(t).c_str());
    }

    SpTxtFILEcontext circleContext;
    const double w = std::sqrt(0.5);
    SpTxtBcrv* quarter = nurbsCurve(circleContext, 2, true, 4, {1, 0, 0, 1, w, w, 0, w, 0, 1, 0, 1}, {0, 1}, {3, 3});
    for (const double t : {0.0, 0.3, 0.5, 1.0}) EXPECT_NEAR(quarter->curvatureAt(t), 1.0, 1e-9) << t;
    // Without data nothing evaluates; the curvature is the neutral 1.
    auto* empty = place<SpTxtBcrv>(circleContext, 134, 2);
    EXPECT_FALSE(empty->evaluateAt(0, 1, out));
    EXPECT_EQ(empty->curvatureAt(0), 1.0);
}

// Trimmed curves give their basis between their parameters (or their points when a parameter is
// unset), turned by their own sense, then cut at the edge's vertices; the same vertex twice keeps
// a closed basis whole. A basis that leads back to the trimmed curve gives nothing.
TEST(XtTrimmedCurves, BasisPiecesBetweenParametersOrPoints)
{
    // Cutting at points finds them on the curve through the algorithms' closest-point hook.
    installAlgorithmHooks();
    SpTxtFILEcontext context;
    auto* line = place<SpTxtLINE>(context, 30, 1);
    line->pvec[0] = -1;
    line->direction[0] = 1;
    auto* trim = place<SpTxtTRIMcrv>(context, 133, 2);
    trim->basisCurve.setIndex(1);
    auto* circle = place<SpTxtCIRCLE>(context, 31, 3);
    circle->normal[2] = 1;
    circle->xAxis[0] = 1;
    circle->radius = 2;
    auto* trimmedCircle = place<SpTxtTRIMcrv>(context, 133, 4);
    trimmedCircle->basisCurve.setIndex(3);
    trimmedCircle->parm1 = 0;
    trimmedCircle->parm2 = 2 * pi;
    auto* selfish = place<SpTxtTRIMcrv>(context, 133, 5);
    selfish->basisCurve.setIndex(5);
    selfish->parm1 = nullReal;
    context.resolveAll();

    struct Case {
        const char* what;
        double parm1, parm2;
        int32_t sense;
        double start, end;
    };
    // The line's point at t is (t - 1, 0, 0); point_1 and point_2 are (5, 0, 0) and (7, 0, 0).
    const Case cases[] = {
        {"parameters", 1, 3, 0, 0, 2},
        {"parameters reversed", 1, 3, 1, 2, 0},
        {"points when a parameter is unset", nullReal, 3, 0, 5, 7},
    };
    trim->point1[0] = 5;
    trim->point2[0] = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trim->parm1 = c.parm1;
        trim->parm2 = c.parm2;
        trim->sense = c.sense;
        SpTrefHOLDER<SpTgeomBSPLcrv> curve(trim->curveBetweenPoints(nullptr, nullptr, -1, false));
        ASSERT_TRUE(curve);
        double p[3];
        curve->getStartPoint(p);
        EXPECT_NEAR(p[0], c.start, 1e-12);
        curve->getEndPoint(p);
        EXPECT_NEAR(p[0], c.end, 1e-12);
    }

    // Cut at the vertices (0.5 and 1.5) of the piece from 0 to 2.
    trim->parm1 = 1;
    trim->parm2 = 3;
    trim->sense = 0;
    const double a[3] = {0.5, 0, 0}, b[3] = {1.5, 0, 0}, onCircle[3] = {0, 2, 0};
    SpTrefHOLDER<SpTdbVERTEX> va(new SpTdbVERTEX(a, nullptr, nullptr)), vb(new SpTdbVERTEX(b, nullptr, nullptr));
    SpTrefHOLDER<SpTdbVERTEX> vc(new SpTdbVERTEX(onCircle, nullptr, nullptr));
    SpTrefHOLDER<SpTgeomBSPLcrv> cut(trim->edgeCurve(va.get(), vb.get(), -1, false));
    ASSERT_TRUE(cut);
    double p[3];
    cut->getStartPoint(p);
    EXPECT_NEAR(p[0], 0.5, 1e-9);
    cut->getEndPoint(p);
    EXPECT_NEAR(p[0], 1.5, 1e-9);

    // The whole circle's edge of one vertex at (0, 2): closed, from that vertex round to it.
    SpTrefHOLDER<SpTgeomBSPLcrv> loop(trimmedCircle->edgeCurve(vc.get(), vc.get(), -1, false));
    ASSERT_TRUE(loop);
    loop->getStartPoint(p);
    expectPoint(p, 0, 2, 0, "loop start");
    loop->getEndPoint(p);
    expectPoint(p, 0, 2, 0, "loop end");
    expectPoint(pointAt(*loop, 0.5 * (loop->rangeStart() + loop->rangeEnd())).data(), 0, -2, 0, "opposite point");

    // Evaluation and curvature are the basis's, the derivative turned by the trimmed sense.
    double out[6];
    trimmedCircle->sense = 1;
    ASSERT_TRUE(trimmedCircle->canEvaluate());
    ASSERT_TRUE(trimmedCircle->evaluateAt(pi / 2, 1, out));
    expectPoint(out, 0, 2, 0, "point");
    expectPoint(out + 3, 2, 0, 0, "turned derivative");
    EXPECT_NEAR(trimmedCircle->curvatureAt(0), 0.5, 1e-12);

    EXPECT_EQ(selfish->curveBetweenPoints(nullptr, nullptr, -1, false), nullptr);
    EXPECT_EQ(selfish->edgeCurve(va.get(), vb.get(), -1, false), nullptr);
    EXPECT_FALSE(selfish->canEvaluate());
    EXPECT_FALSE(selfish->evaluateAt(0, 1, out));
    EXPECT_EQ(selfish->curvatureAt(0), 0);
    selfish->transformInPlace(SpTviewMATRIX(2, 2, 2));
}

// Scaling curve nodes in place, as the writer does by units: a trimmed line moves its basis and
// points; B-curve vertices scale coordinate by coordinate, a weight and the missing third
// coordinate of a plane curve left alone; a surface-parameter curve scales lengths only (both
// parameters of a plane, the axial one of a cylinder, none of a sphere).
TEST(XtCurveTransforms, ScalingMovesPointsAndLengthsNotWeightsOrAngles)
{
    const SpTviewMATRIX twice(2, 3, 4);
    struct Case {
        const char* what;
        int32_t dim;
        bool rational;
        std::vector<double> in, out;
    };
    const Case cases[] = {
        {"plane", 2, false, {1, 1, 1, 1}, {2, 3, 2, 3}},
        {"plane rational", 3, true, {1, 1, 0.5}, {2, 3, 0.5}},
        {"space", 3, false, {1, 1, 1}, {2, 3, 4}},
        {"space rational", 4, true, {1, 1, 1, 0.5}, {2, 3, 4, 0.5}},
    };
    for (const Case& c : cases) {
        SpTxtBvertices vertices;
        for (double x : c.in) vertices.vertices.append(x);
        vertices.scaleByDiagonal(twice, c.dim, c.rational);
        EXPECT_EQ(std::vector<double>(vertices.vertices.items, vertices.vertices.items + vertices.vertices.count), c.out)
            << c.what;
    }

    SpTxtFILEcontext context;
    auto* line = place<SpTxtLINE>(context, 30, 1);
    line->pvec[0] = 1;
    line->direction[0] = 1;
    auto* trim = place<SpTxtTRIMcrv>(context, 133, 2);
    trim->basisCurve.setIndex(1);
    trim->point1[0] = 3;
    context.resolveAll();
    trim->transformInPlace(SpTviewMATRIX(2, 2, 2));
    EXPECT_EQ(line->pvec[0], 2);
    EXPECT_EQ(line->direction[0], 1);
    EXPECT_EQ(trim->point1[0], 6);

    for (const int32_t surfaceCode : {50, 51, 53}) {
        SpTxtFILEcontext spContext;
        auto* sp = place<SpTxtSPcrv>(spContext, 137, 2);
        sp->bCurve.setIndex(1);
        sp->surface.setIndex(3);
        place<SpTxtSURFACE>(spContext, surfaceCode, 3);
        // Resolves the graph.
        SpTxtBcrv* pcurve = nurbsCurve(spContext, 1, false, 2, {1, 1, 2, 2}, {0, 1}, {2, 2});
        ASSERT_EQ(sp->bCurve.node(), pcurve);
        sp->transformInPlace(SpTviewMATRIX(2, 2, 2));
        const auto& v = static_cast<SpTxtBvertices*>(spContext.nodeAt(11))->vertices;
        const double u = surfaceCode == 50 ? 2 : 1, along = surfaceCode == 53 ? 1 : 2;
        EXPECT_EQ(v[0], u) << surfaceCode;
        EXPECT_EQ(v[1], along) << surfaceCode;
    }
}

// The analytic forms of the analytic nodes come from their fields: an ellipse whose minor radius
// is the larger is turned so that its major axis is normal x x_axis.
TEST(XtCurveTransforms, AnalyticFormsOfTheAnalyticNodes)
{
    SpTxtFILEcontext context;
    auto* ellipse = place<SpTxtELLIPSE>(context, 32, 1);
    ellipse->normal[2] = 1;
    ellipse->xAxis[0] = 1;
    ellipse->majorRadius = 1;
    ellipse->minorRadius = 3;
    SpTrefHOLDER<SpTanalyCRV> form(SpTxtCURVE::toAnalyticCurve(*ellipse, nullptr, toleranceSettings, false));
    ASSERT_TRUE(form);
    const auto* turned = static_cast<const SpTellipse*>(form.get());
    EXPECT_EQ(turned->majorRadius, 3);
    EXPECT_EQ(turned->minorRadius, 1);
    expectPoint(turned->majorDirection, 0, 1, 0, "major direction");
    auto* circle = place<SpTxtCIRCLE>(context, 31, 2);
    circle->radius = 4;
    SpTrefHOLDER<SpTanalyCRV> round(SpTxtCURVE::toAnalyticCurve(*circle, nullptr, toleranceSettings, false));
    ASSERT_TRUE(round);
    EXPECT_EQ(static_cast<const SpTcircle*>(round.get())->radius, 4);
    // Other nodes: what their model curve is, or nothing without one.
    EXPECT_EQ(SpTxtCURVE::toAnalyticCurve(*place<SpTxtBcrv>(context, 134, 3), nullptr, toleranceSettings, false), nullptr);
}

// The block with one edge's line replaced by another curve node stays whole (12 edges, each on
// two faces), the edge's model curve running between its vertices: an intersection curve's
// stand-in, whose "xtInsct" mark is taken off once the shell is made; a trimmed curve on the
// line, between parameters reaching beyond the edge or between points beyond it.
TEST(XtEdgeCurveNodes, EachKindClosesTheBlock)
{
    installAlgorithmHooks();
    enum Kind { intersection, trimmedByParameters, trimmedByPoints };
    for (const Kind kind : {intersection, trimmedByParameters, trimmedByPoints}) {
        SCOPED_TRACE(kind);
        qvxtest::LogToString log;
        SpTxtFILEcontext context;
        ASSERT_TRUE(readBlock(context)) << log.str();
        auto* edge = firstNodeOf<SpTxtEDGE>(context, 16);
        ASSERT_NE(edge, nullptr);
        auto* line = edge->curve.as<SpTxtLINE>();
        ASSERT_TRUE(line && line->typeCode == 30);
        const double* from = edgeStartVertex(*edge)->point.as<SpTxtPOINT>()->pvec;
        const double* to = edgeEndVertex(*edge)->point.as<SpTxtPOINT>()->pvec;
        if (kind == intersection) {
            edge->curve.setNode(place<SpTxtINTSECT>(context, 38, context.nodeTable.count));
        } else {
            auto* trim = place<SpTxtTRIMcrv>(context, 133, context.nodeTable.count);
            trim->basisCurve.setNode(line);
            // The line's parameters of the vertices, a tenth of a millimetre beyond each.
            double a[3], b[3];
            for (int i = 0; i < 3; ++i) {
                a[i] = from[i] - line->pvec[i];
                b[i] = to[i] - line->pvec[i];
            }
            const double ta = dotProduct(a, line->direction, 3), tb = dotProduct(b, line->direction, 3);
            const double t0 = std::min(ta, tb) - 1e-4, t1 = std::max(ta, tb) + 1e-4;
            trim->parm1 = kind == trimmedByParameters ? t0 : nullReal;
            trim->parm2 = t1;
            for (int i = 0; i < 3; ++i) {
                trim->point1[i] = line->pvec[i] + t0 * line->direction[i];
                trim->point2[i] = line->pvec[i] + t1 * line->direction[i];
            }
            edge->curve.setNode(trim);
        }
        SpTdbMODEL model;
        SpTgenLIST<SpTdbTOPent*> made;
        convertXtModel(&model, context, nullptr, made);
        SpTdbBODY* body = onlyBody(made);
        ASSERT_NE(body, nullptr);
        int32_t free = -1, marked = 0, onEdge = 0;
        EXPECT_EQ(body->countEdges(&free), 12);
        EXPECT_EQ(free, 0);
        forEachEdgeUse(*body, [&](const SpTdbEDGEuse& use) {
            SpTgeomBSPLcrv& curve = *use.edge()->curve;
            marked += curve.attributes != nullptr;
            double start[3], end[3];
            curve.getStartPoint(start);
            curve.getEndPoint(end);
            onEdge += distanceSquared(start, from, 3) < 1e-20 && distanceSquared(end, to, 3) < 1e-20;
        });
        EXPECT_EQ(marked, 0);
        // Both faces of the edge use the one model curve from the edge's start to its end.
        EXPECT_EQ(onEdge, 2);
    }
}

// The block's faces are flat patches of degree 1 both ways: each runs over [0, lu] x [0, lv],
// lu : lv the lengths of its sides (the smaller made 1), measured between the patch's corners.
TEST(XtFlatPatches, RunOverTheirSideLengths)
{
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    ASSERT_TRUE(readBlock(context)) << log.str();
    SpTdbMODEL model;
    SpTgenLIST<SpTdbTOPent*> made;
    convertXtModel(&model, context, nullptr, made);
    SpTdbBODY* body = onlyBody(made);
    ASSERT_NE(body, nullptr);
    int32_t faces = 0;
    for (auto* s = body->shells.head; s; s = s->next == body->shells.head ? nullptr : s->next)
        for (auto* f = s->value->faces.head; f; f = f->next == s->value->faces.head ? nullptr : f->next) {
            SpTgeomBSPLsrf& patch = *f->value->surface;
            ++faces;
            ASSERT_EQ(patch.degree(0), 1);
            ASSERT_EQ(patch.degree(1), 1);
            EXPECT_EQ(patch.rangeStart(0), 0);
            EXPECT_EQ(patch.rangeStart(1), 0);
            const double lu = patch.rangeEnd(0), lv = patch.rangeEnd(1);
            EXPECT_NEAR(std::min(lu, lv), 1, 1e-12);
            double origin[3], alongU[3], alongV[3];
            patch.evalDerivs(0, 0, 0, origin, nullptr, false);
            patch.evalDerivs(lu, 0, 0, alongU, nullptr, false);
            patch.evalDerivs(0, lv, 0, alongV, nullptr, false);
            const double sideU = std::sqrt(distanceSquared(origin, alongU, 3));
            const double sideV = std::sqrt(distanceSquared(origin, alongV, 3));
            EXPECT_NEAR(lu / lv, sideU / sideV, 1e-9);
        }
    EXPECT_EQ(faces, 6);
}

// A body whose chain or fin ring comes round on itself is skipped with a warning, and what it had
// made (the point of its shell's isolated vertex) leaves the model; the assembly's two other
// placements convert. One damaged chain a case: regions, shells, faces, loops, fins that never
// return to the first, wire edges and isolated vertices.
TEST(XtDamagedGraphs, ABodyWhoseChainsComeRoundIsSkipped)
{
    struct Nodes {
        SpTxtBODY* body;
        SpTxtREGION* region;
        SpTxtSHELL* shell;
        SpTxtSHELL* second;
        SpTxtFACE* face;
        SpTxtLOOP* loop;
        SpTxtHEDGE* fins[2];
        SpTxtEDGE* edge;
        SpTxtVERTEX* vertex;
    };
    struct Case {
        const char* what;
        void (*damage)(Nodes&);
    };
    const Case cases[] = {
        {"none (the body converts, with its point)", nullptr},
        {"regions", [](Nodes& n) { n.region->next.setNode(n.region); }},
        {"shells", [](Nodes& n) { n.second->next.setNode(n.shell); }},
        {"faces", [](Nodes& n) { n.face->next.setNode(n.face); }},
        {"loops", [](Nodes& n) { n.loop->next.setNode(n.loop); }},
        {"fins", [](Nodes& n) { n.fins[1]->forward.setNode(n.fins[1]); }},
        {"wire edges", [](Nodes& n) { n.edge->next.setNode(n.edge); }},
        {"isolated vertices", [](Nodes& n) { n.vertex->next.setNode(n.vertex); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvxtest::LogToString log;
        SpTxtFILEcontext context;
        const std::u16string path = SpTwstr::fromUtf8((dataFolder / "assembly.x_t").string()).text();
        ASSERT_TRUE(readXtFile(context, path.c_str())) << log.str();
        auto* root = static_cast<SpTxtASSEMBLY*>(context.nodeAt(1));
        ASSERT_EQ(root->typeCode, 10);
        // A solid region of two shells; the first with a face of one loop of two fins (no
        // edges: they close no loop), a wire edge and an isolated vertex.
        int32_t at = context.nodeTable.count;
        auto* placing = place<SpTxtINSTANCE>(context, 11, at++);
        Nodes n{};
        n.body = place<SpTxtBODY>(context, 12, at++);
        n.region = place<SpTxtREGION>(context, 19, at++);
        n.shell = place<SpTxtSHELL>(context, 13, at++);
        n.second = place<SpTxtSHELL>(context, 13, at++);
        n.face = place<SpTxtFACE>(context, 14, at++);
        n.loop = place<SpTxtLOOP>(context, 15, at++);
        n.fins[0] = place<SpTxtHEDGE>(context, 17, at++);
        n.fins[1] = place<SpTxtHEDGE>(context, 17, at++);
        n.edge = place<SpTxtEDGE>(context, 16, at++);
        n.vertex = place<SpTxtVERTEX>(context, 18, at++);
        auto* point = place<SpTxtPOINT>(context, 29, at++);
        placing->part.setNode(n.body);
        placing->nextInPart.setNode(root->subInstance.node());
        root->subInstance.setNode(placing);
        n.body->bodyType = 1;
        n.body->region.setNode(n.region);
        n.region->shell.setNode(n.shell);
        n.shell->next.setNode(n.second);
        n.shell->face.setNode(n.face);
        n.shell->edge.setNode(n.edge);
        n.shell->vertex.setNode(n.vertex);
        n.face->loop.setNode(n.loop);
        n.face->surface.setNode(firstNodeOf<SpTxtSURFACE>(context, 50));
        n.loop->halfedge.setNode(n.fins[0]);
        n.fins[0]->forward.setNode(n.fins[1]);
        n.fins[1]->forward.setNode(n.fins[0]);
        n.vertex->point.setNode(point);
        if (c.damage) c.damage(n);

        SpTdbMODEL model;
        SpTgenLIST<SpTdbTOPent*> made;
        convertXtModel(&model, context, nullptr, made);
        ASSERT_FALSE(made.isEmpty());
        const auto* top = static_cast<SpTdbINSTANCE*>(made.head->value);
        EXPECT_EQ(membersOf(*top->definition).size(), c.damage ? 2u : 3u);
        const bool skipped = log.str().find("XT node " + std::to_string(n.body->nodeIndex) + " skipped") != std::string::npos;
        EXPECT_EQ(skipped, c.damage != nullptr) << log.str();
        EXPECT_EQ(log.str().find("met twice") != std::string::npos, c.damage != nullptr) << log.str();
        // The point lives on in the body's group only, out of the model's top entities.
        int32_t points = 0, placedPoints = 0;
        for (int32_t i = 1; i < model.entities.count; ++i) points += model.entityAt(i) && model.entityAt(i)->type == kTypePoint;
        for (SpTdbTOPent* placed : membersOf(*top->definition))
            for (SpTdbTOPent* e : membersOf(*static_cast<SpTdbINSTANCE*>(placed)->definition)) placedPoints += e->type == kTypePoint;
        EXPECT_EQ(points, 0);
        EXPECT_EQ(placedPoints, c.damage ? 0 : 1);
    }
}

// The topology queries: an edge runs from its partner half-edge's vertex to its own's; a loop
// counts its half-edges once each, also when the ring never returns to the first; a transform
// places an instance only when its flag is set.
TEST(XtTopologyQueries, EdgeEndsLoopCountsAndTransforms)
{
    SpTxtFILEcontext context;
    auto* edge = place<SpTxtEDGE>(context, 16, 1);
    auto* own = place<SpTxtHEDGE>(context, 17, 2);
    auto* partner = place<SpTxtHEDGE>(context, 17, 3);
    auto* startVertex = place<SpTxtVERTEX>(context, 18, 4);
    auto* endVertex = place<SpTxtVERTEX>(context, 18, 5);
    edge->halfedge.setNode(own);
    own->other.setNode(partner);
    own->vertex.setNode(endVertex);
    partner->vertex.setNode(startVertex);
    EXPECT_EQ(edgeStartVertex(*edge), startVertex);
    EXPECT_EQ(edgeEndVertex(*edge), endVertex);
    auto* bare = place<SpTxtEDGE>(context, 16, 6);
    EXPECT_EQ(edgeStartVertex(*bare), nullptr);
    EXPECT_EQ(edgeEndVertex(*bare), nullptr);

    auto* loop = place<SpTxtLOOP>(context, 15, 7);
    EXPECT_EQ(loopHalfedgeCount(*loop), 0);
    // 10 -> 11 -> 12 -> 10, then 12 -> 11 (never back at 10).
    std::vector<SpTxtHEDGE*> fins;
    for (int32_t k = 10; k <= 12; ++k) fins.push_back(place<SpTxtHEDGE>(context, 17, k));
    for (int32_t k = 0; k < 3; ++k) fins[size_t(k)]->forward.setNode(fins[size_t((k + 1) % 3)]);
    loop->halfedge.setNode(fins[0]);
    EXPECT_EQ(loopHalfedgeCount(*loop), 3);
    fins[2]->forward.setNode(fins[1]);
    EXPECT_EQ(loopHalfedgeCount(*loop), 3);
    fins[1]->forward.setNode(nullptr);
    EXPECT_EQ(loopHalfedgeCount(*loop), 2);

    auto* xform = place<SpTxtXFORM>(context, 100, 20);
    EXPECT_FALSE(instanceHasTransform(nullptr));
    EXPECT_FALSE(instanceHasTransform(xform));
    xform->flag = 1;
    EXPECT_TRUE(instanceHasTransform(xform));
    EXPECT_FALSE(instanceHasTransform(loop));
}

// The block scaled by 2 in place: every point, plane origin and line point doubles exactly once,
// although the solid's outer region lists its faces again and each vertex, line and plane is met
// from several fins and faces.
TEST(XtTopologyQueries, ABodyMovesEachGeometricNodeOnce)
{
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    ASSERT_TRUE(readBlock(context)) << log.str();
    std::vector<std::pair<double*, double>> coordinates;
    SpTxtBODY* body = nullptr;
    for (int32_t i = 1; i < context.nodeTable.count; ++i) {
        SpTxtENTITY* n = context.nodeAt(i);
        if (!n) continue;
        double* p = n->typeCode == 29 ? static_cast<SpTxtPOINT*>(n)->pvec
                  : n->typeCode == 30 ? static_cast<SpTxtLINE*>(n)->pvec
                  : n->typeCode == 50 ? static_cast<SpTxtPLANE*>(n)->plane.origin
                                      : nullptr;
        if (p)
            for (int k = 0; k < 3; ++k) coordinates.emplace_back(p + k, p[k]);
        if (n->typeCode == 12) body = static_cast<SpTxtBODY*>(n);
    }
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->bodyType, 1);
    ASSERT_EQ(coordinates.size(), size_t(3 * (8 + 12 + 6)));
    transformXtBody(*body, SpTviewMATRIX(2, 2, 2));
    for (const auto& [at, was] : coordinates) EXPECT_EQ(*at, 2 * was);
}

// Analytic surfaces scaled by 2 in place, as the writer scales by units: every point doubles, the
// axial parameter of a cylinder or cone doubling with it and angles staying; the cone keeps its
// half-angle.
TEST(XtAnalyticSurfaces, ScalingInPlaceDoublesEveryPoint)
{
    SpTxtFILEcontext context;
    auto* cylinder = place<SpTxtCYLINDER>(context, 51, 1);
    auto* cone = place<SpTxtCONE>(context, 52, 2);
    auto* sphere = place<SpTxtSPHERE>(context, 53, 3);
    auto* torus = place<SpTxtTORUS>(context, 54, 4);
    for (double* axis : {cylinder->axis, cone->axis, sphere->axis, torus->axis}) axis[2] = 1;
    for (double* x : {cylinder->xAxis, cone->xAxis, sphere->xAxis, torus->xAxis}) x[0] = 1;
    cylinder->pvec[0] = cone->pvec[1] = sphere->centre[2] = torus->centre[0] = 0.5;
    cylinder->radius = cone->radius = sphere->radius = 1;
    cone->sinHalfAngle = 0.6;
    cone->cosHalfAngle = 0.8;
    torus->majorRadius = 3;
    torus->minorRadius = 1;
    struct Case {
        SpTxtSURFACE* surface;
        double vFactor;
    };
    const Case cases[] = {{cylinder, 2}, {cone, 2}, {sphere, 1}, {torus, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface->typeCode);
        const double uv[2] = {0.7, 0.4}, scaledUv[2] = {0.7, 0.4 * c.vFactor};
        double before[9], after[9];
        ASSERT_TRUE(c.surface->evaluateAtUV(uv, false, before));
        c.surface->transformInPlace(SpTviewMATRIX(2, 2, 2));
        ASSERT_TRUE(c.surface->evaluateAtUV(scaledUv, false, after));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], 2 * before[i], 1e-12) << i;
    }
    EXPECT_EQ(cone->sinHalfAngle, 0.6);
    EXPECT_EQ(cone->cosHalfAngle, 0.8);
}

// The older B-spline curves: closed when the first and last vertex coincide (the last read where
// the values run out), periodic by their knot vector's flag; a closed periodic square wraps its
// evaluation and gives its piece through the seam.
TEST(XtBsplineCurves, OlderCurvesAreClosedByTheirEndsAndPeriodicByTheirKnots)
{
    SpTxtFILEcontext context;
    auto* node = place<SpTxtCPC>(context, 48, 1);
    node->bspline.setIndex(2);
    auto* data = place<SpTxtBSPLINEcrv>(context, 43, 2);
    data->vertexDimension = 3;
    data->vertexCount = 5;
    data->order = 2;
    data->knotVector.setIndex(3);
    data->bsplineVertices.setIndex(4);
    auto* knots = place<SpTxtKNOTvector>(context, 44, 3);
    for (double k : {0, 0, 1, 2, 3, 4, 4}) knots->knots.append(k);
    knots->periodic = 1;
    auto* vertices = place<SpTxtBvertices>(context, 45, 4);
    for (double x : {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}) vertices->vertices.append(x);
    context.resolveAll();

    EXPECT_TRUE(data->isClosed());
    double out[3];
    ASSERT_TRUE(node->evaluateAt(8.5, 0, out));
    expectPoint(out, 0.5, 0, 0, "wrapped");
    SpTrefHOLDER<SpTgeomBSPLcrv> piece(node->curveBetweenParameters(3.5, 4.5));
    ASSERT_TRUE(piece);
    double p[3];
    piece->getStartPoint(p);
    expectPoint(p, 0, 0.5, 0, "piece start");
    piece->getEndPoint(p);
    expectPoint(p, 0.5, 0, 0, "piece end");

    // Open: the last vertex moved. With fewer values than the count, the last one read counts:
    // (0, 1, 0), then moved onto the first.
    vertices->vertices[14] = 1;
    EXPECT_FALSE(data->isClosed());
    vertices->vertices.count = 12;
    EXPECT_FALSE(data->isClosed());
    vertices->vertices[10] = 0;
    EXPECT_TRUE(data->isClosed());
}
