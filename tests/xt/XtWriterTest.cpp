// The XT writer: the transmit header, record layouts, the topology of written bodies, unit
// scaling, names, failed writes, and bodies read back through the XT reader.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTbsplOFFSET.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTlayer.h"
#include "modeldb/BrepFixtures.h"
#include "support/LogCapture.h"
#include "XtConvertedFixture.h"
#include "tessellation/SolidBodies.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"
#include "xt/XtBodyWriter.h"
#include "xt/XtModelConversion.h"
#include "xt/XtNodeBuilder.h"
#include "xt/XtPcurves.h"
#include "xt/XtReadFile.h"
#include "xt/XtWriteFile.h"

namespace {

using qvxtest::boxBody;

// The XT node the writer makes of a surface, in a body of a file context of its own, with the
// analytic form it recognised.
struct WrittenSurface {
    explicit WrittenSurface(SpTgeomBSPLsrf& surface) : builder(context, toleranceSettings), body(new SpTxtOUT<SpTxtBODY>())
    {
        builder.beginBody(body.get());
        SpTanalySRF* recognised = nullptr;
        node = builder.surfaceNode(surface, &recognised);
        form = SpTrefHOLDER<SpTanalySRF>::adopt(recognised);
    }
    SpTxtFILEcontext context;
    XtNodeBuilder builder;
    SpTrefHOLDER<SpTxtOUT<SpTxtBODY>> body;
    SpTxtSURFACE* node = nullptr;
    SpTrefHOLDER<SpTanalySRF> form;
};

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The records after the header as one stream of characters (line breaks carry no meaning).
std::string recordsOf(const std::string& text)
{
    const size_t end = text.find("**END_OF_HEADER");
    std::string rest = text.substr(text.find('\n', end) + 1);
    std::string joined;
    for (char c : rest)
        if (c != '\n') joined += c;
    return joined;
}

std::string writeBodies(const std::vector<SpTdbBODY*>& bodies, const SpTviewMATRIX* matrix = nullptr,
                        const char16_t* path = u"/tmp/part.x_t", int version = 15)
{
    SpTxtFILEcontext context;
    collectXtBodies(context, bodies.data(), int32_t(bodies.size()), matrix);
    std::ostringstream out;
    qvxtest::LogToString quiet;
    writeXtTransmitFile(context, out, path, version);
    return out.str();
}

// The fields a node writes, as text.
std::string fieldsOf(SpTxtENTITY& node)
{
    std::ostringstream out;
    {
        SpTxtLN w(nullptr, &out);
        node.writeFields(w);
        w.writeTerminator();
    }
    std::string text = out.str();
    // Drop the terminator and the line breaks.
    std::string joined;
    for (char c : text)
        if (c != '\n') joined += c;
    return joined.substr(0, joined.size() - 4);
}

class XtWriteFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "xtwriteXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The file read back into the model; its first body or null.
    SpTdbBODY* readBack(const std::filesystem::path& file, SpTdbMODEL& model)
    {
        qvxtest::LogToString quiet;
        SpTxtFILEcontext context;
        if (!readXtFile(context, SpTwstr::fromUtf8(file.string()).text())) return nullptr;
        SpTgenLIST<SpTdbTOPent*> made;
        convertXtModel(&model, context, nullptr, made);
        return made.head && made.head->value->type == kTypeBody ? static_cast<SpTdbBODY*>(made.head->value) : nullptr;
    }

    std::filesystem::path dir;
};

} // namespace

TEST(XtWriteHeader, LinesAndSchemaKeysByVersion)
{
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbBODY> cube(boxBody(model).body);
    const struct Case {
        int version;
        const char* key;
        const char* modeller;
    } cases[] = {{11, "SCH_1100203_11004", "110020317"}, {12, "SCH_1201154_12103", "120115417"},
                 {13, "SCH_1300166_13006", "130016617"}, {14, "SCH_1400184_14000", "140018417"},
                 {15, "SCH_1500137_15003", "150013717"}};
    for (const Case& c : cases) {
        const std::string text = writeBodies({cube.get()}, nullptr, u"/out/part.xmt_txt", c.version);
        const std::vector<std::string> lines = linesOf(text);
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ(lines[0], "**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz**************************");
        EXPECT_EQ(lines[1], "**PARASOLID !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~0123456789**************************");
        EXPECT_EQ(lines[2], "**PART1;MC=unknown;MC_MODEL=unknown;MC_ID=unknown;OS=unknown;OS_RELEASE=unknown;");
        EXPECT_EQ(lines[2].size(), 80u);
        EXPECT_EQ(lines[3].rfind("FRU=unknown;APPL=", 0), 0u);
        // The date masked: day, month name, year.
        const std::string fifth = lines[4].substr(0, lines[4].find("DATE="));
        EXPECT_EQ(fifth, "Format=text;GUISE=transmit;KEY=part;FILE=part.xmt_txt;");
        EXPECT_EQ(lines[4].size(), fifth.size() + std::string("DATE=14-Dec-2026;").size());
        EXPECT_EQ(lines[5], std::string("**PART2;SCH=") + c.key + ";USFLD_SIZE=0;");
        EXPECT_EQ(lines[6], "**PART3;");
        EXPECT_EQ(lines[7], "**END_OF_HEADER*****************************************************************");
        const std::string t51 = std::string("T51 : TRANSMIT FILE created by modeller version ") + c.modeller + " " + c.key;
        EXPECT_EQ(recordsOf(text).rfind(t51 + "0 12 1 ", 0), 0u);
        for (size_t i = 8; i + 1 < lines.size(); ++i) EXPECT_LE(lines[i].size(), 80u) << i;
    }
}

// A line whose 80th character would be a blank is cut after 79.
TEST(XtWriteHeader, BlankInColumnEightyStartsTheNextLine)
{
    std::ostringstream out;
    {
        SpTxtLN w(nullptr, &out);
        w.writeText(std::string(79, 'x').c_str());
        w.writeText(" ");
        w.writeText("y");
        w.writeTerminator();
    }
    const std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(79, 'x'));
    EXPECT_EQ(lines[1], " y1 0 ");
}

TEST(XtWriteRecords, GoldensOfSingleNodes)
{
    SpTxtFILEcontext context;
    XtNodeBuilder builder(context, toleranceSettings);
    auto* edgeAt4 = builder.make<SpTxtOUT<SpTxtEDGE>>();
    edgeAt4->tolerance = 4e-9;
    auto* edgeAt5 = builder.make<SpTxtOUT<SpTxtEDGE>>();
    edgeAt5->tolerance = 5e-9;
    auto* text = builder.make<SpTxtOUT<SpTxtCHARvalues>>();
    for (char c : std::string("a\\b")) text->values.append(c);
    auto* block = builder.make<SpTxtOUT<SpTxtPTRlstBLOCK>>();
    block->fixedBlock = 1;
    for (int i = 0; i < 3; ++i) {
        SpTxtPTR entry;
        entry.setNode(text);
        block->entries.append(entry);
    }
    auto* list = builder.make<SpTxtLIST>();
    list->links.owner = block;
    list->entryCount = 3;
    list->firstBlock = block;
    auto* def = builder.make<SpTxtATTRdefOUT>();
    def->typeId = 8001;
    const std::string t = std::to_string(text->nodeIndex), b = std::to_string(block->nodeIndex);
    std::string padding;
    for (int i = 0; i < 17; ++i) padding += "0 ";

    EXPECT_EQ(fieldsOf(*edgeAt4), "0 0 ?0 0 0 0 0 0 0 ");
    EXPECT_EQ(fieldsOf(*edgeAt5), "0 0 5.E-09 0 0 0 0 0 0 0 ");
    EXPECT_EQ(text->variableCount(), 3);
    EXPECT_EQ(fieldsOf(*text), "a\\\\b");
    EXPECT_EQ(block->variableCount(), 20);
    EXPECT_EQ(fieldsOf(*block), "3 0 " + t + " " + t + " " + t + " " + padding);
    const struct Case {
        int version;
        std::string list;
        std::string definition;
    } cases[] = {
        {15, "0 4 T" + b + " 0 0 3 20 1 " + b + " " + b + " ", "0 0 8001 0 0 0 0 0 0 0 0 0 FFFFFFFFFFFFFF2 "},
        {13, "0 " + b + " 0 0 4 3 20 4 " + b + " " + b + " 1 T", "0 0 8001 0 0 0 0 0 0 0 0 0 FFFFFFFFFFFFFF2 "},
        {11, "0 " + b + " 0 0 4 3 20 4 " + b + " " + b + " 1 T", "0 0 8001 0 0 0 0 0 0 0 0 FFFFFFFFFFFFFF2 "},
    };
    for (const Case& c : cases) {
        list->links.version = c.version;
        def->links.version = c.version;
        EXPECT_EQ(fieldsOf(*list), c.list) << c.version;
        EXPECT_EQ(fieldsOf(*def), c.definition) << c.version;
    }
}

TEST(XtWriteRecords, OneBodyHasNoPointerListAndTwoHaveOne)
{
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbBODY> a(boxBody(model).body), b(boxBody(model, 2, 1, 1).body);
    const std::string t51 = "T51 : TRANSMIT FILE created by modeller version 150013717 SCH_1500137_15003";
    // The body is node 1; two bodies stand behind a block of entries 2 and 3 at node 1.
    EXPECT_EQ(recordsOf(writeBodies({a.get()})).rfind(t51 + "0 12 1 ", 0), 0u);
    EXPECT_EQ(recordsOf(writeBodies({a.get(), b.get()})).rfind(t51 + "0 74 2 1 2 0 2 3 12 2 ", 0), 0u);
}

TEST(XtWriteTopology, CubeRegionsEdgesFinsAndVertices)
{
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbBODY> cube(boxBody(model).body);
    cube->kind = 1;
    SpTxtFILEcontext context;
    SpTdbBODY* bodies[] = {cube.get()};
    collectXtBodies(context, bodies, 1, nullptr);
    auto* body = static_cast<SpTxtBODY*>(context.nodeAt(1));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->bodyType, 1);
    std::vector<char> regions;
    for (auto* r = body->region.as<SpTxtREGION>(); r; r = r->next.as<SpTxtREGION>()) regions.push_back(char(r->type));
    EXPECT_EQ(regions, (std::vector<char>{'V', 'S'}));

    std::map<SpTxtEDGE*, std::multiset<int>> finSenses;
    std::map<SpTxtENTITY*, int> finsAtVertex;
    for (int32_t i = 1; i < context.nodeTable.count; ++i) {
        SpTxtENTITY* node = context.nodeAt(i);
        if (!node || node->typeCode != 17) continue;
        auto* fin = static_cast<SpTxtOUT<SpTxtHEDGE>*>(node);
        finSenses[fin->edge.as<SpTxtEDGE>()].insert(fin->sense);
        EXPECT_EQ(fin->other.as<SpTxtHEDGE>()->other.node(), fin);
    }
    EXPECT_EQ(finSenses.size(), 12u);
    for (const auto& [edge, senses] : finSenses) EXPECT_EQ(senses, (std::multiset<int>{0, 1}));
    int vertexCount = 0;
    for (int32_t i = 1; i < context.nodeTable.count; ++i) {
        SpTxtENTITY* node = context.nodeAt(i);
        if (!node || node->typeCode != 18) continue;
        ++vertexCount;
        int reached = 0;
        for (auto* f = static_cast<SpTxtVERTEX*>(node)->halfedge.as<SpTxtOUT<SpTxtHEDGE>>(); f;
             f = static_cast<SpTxtOUT<SpTxtHEDGE>*>(f->links.nextAtVertex)) {
            EXPECT_EQ(f->vertex.node(), node);
            ++reached;
        }
        EXPECT_EQ(reached, 3);
    }
    EXPECT_EQ(vertexCount, 8);
}

TEST_F(XtWriteFiles, CubeReadsBackWithItsCornersInMetres)
{
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Meters);
    SpTrefHOLDER<SpTdbBODY> cube(boxBody(model, 1, 2, 3).body);
    cube->kind = 1;
    model.addEntity(cube.get());
    {
        qvxtest::LogToString quiet;
        ASSERT_TRUE(writeXtModel(&model, SpTwstr::fromUtf8((dir / "cube").string()).text(), false));
    }
    SpTdbMODEL back;
    SpTdbBODY* body = readBack(dir / "cube.x_t", back);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->countFaces(), 6);
    EXPECT_EQ(body->countEdges(nullptr), 12);
    EXPECT_EQ(body->countVertices(), 8);
    const double scale = back.unitConversionFactor(SpTlengthUNITS(SpTlengthUNITS::Meters));
    std::set<std::array<long, 3>> corners;
    for (const auto& c : qvxtest::boxCorners(1, 2, 3)) corners.insert({std::lround(c[0]), std::lround(c[1]), std::lround(c[2])});
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                    const double* p = u.item()->edge()->start->position;
                    const std::array<long, 3> key{std::lround(p[0] / scale), std::lround(p[1] / scale), std::lround(p[2] / scale)};
                    EXPECT_TRUE(corners.count(key)) << p[0] << " " << p[1] << " " << p[2];
                }
}

// Line breaks, a carriage return and backslashes in a name come back as they were.
TEST_F(XtWriteFiles, NamesWithControlCharactersReadBack)
{
    const std::u16string names[] = {u"plain", u"two\nlines", u"carriage\rreturn", u"back\\slash\\", u"a\r\n\\b"};
    int k = 0;
    for (const std::u16string& name : names) {
        SpTdbMODEL model;
        model.units = SpTlengthUNITS(SpTlengthUNITS::Meters);
        SpTrefHOLDER<SpTdbBODY> cube(boxBody(model).body);
        cube->kind = 1;
        cube->setName(&model.names, name.c_str());
        model.addEntity(cube.get());
        const std::filesystem::path base = dir / ("named" + std::to_string(k++));
        {
            qvxtest::LogToString quiet;
            ASSERT_TRUE(writeXtModel(&model, SpTwstr::fromUtf8(base.string()).text(), false));
        }
        SpTdbMODEL back;
        SpTdbBODY* body = readBack(base.string() + ".x_t", back);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(std::u16string(body->getName()), name);
    }
}

TEST_F(XtWriteFiles, AFileThatCannotBeMadeFailsAndAnOutOfRangeVersionWritesFifteen)
{
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbBODY> cube(boxBody(model).body);
    model.addEntity(cube.get());
    qvxtest::LogToString log;
    EXPECT_FALSE(writeXtModel(&model, SpTwstr::fromUtf8((dir / "missing" / "cube").string()).text(), false));
    EXPECT_NE(log.str().find("Fail to open file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // An earlier file is replaced whole by a write that succeeds.
    std::ofstream(dir / "cube.x_t") << "earlier";
    const int kept = translatorOptions.xtWriteVersion;
    translatorOptions.xtWriteVersion = 99;
    EXPECT_TRUE(writeXtModel(&model, SpTwstr::fromUtf8((dir / "cube").string()).text(), false));
    translatorOptions.xtWriteVersion = kept;
    std::ifstream in(dir / "cube.x_t");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("SCH=SCH_1500137_15003;"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// Millimetres scale by 0.001, a model without units by an inch of 0.0254 m, metres not at all.
TEST(XtWriteUnits, PointsAreWrittenInMetres)
{
    const struct Case {
        SpTlengthUNITS units;
        double factor;
    } cases[] = {{SpTlengthUNITS(SpTlengthUNITS::Meters), 1.0},
                 {SpTlengthUNITS(), 0.0254},
                 {SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters), 0.001}};
    for (const Case& c : cases) {
        SpTdbMODEL model;
        model.units = c.units;
        EXPECT_NEAR(xtUnitFactor(&model), c.factor, 1e-12);
        SpTrefHOLDER<SpTdbBODY> cube(boxBody(model, 10, 20, 30).body);
        SpTrefHOLDER<SpTviewMATRIX> scale;
        if (xtNeedsScale(xtUnitFactor(&model))) scale.reset(new SpTviewMATRIX(c.factor, c.factor, c.factor));
        SpTxtFILEcontext context;
        SpTdbBODY* bodies[] = {cube.get()};
        collectXtBodies(context, bodies, 1, scale.get());
        double largest = 0;
        for (int32_t i = 1; i < context.nodeTable.count; ++i)
            if (SpTxtENTITY* node = context.nodeAt(i); node && node->typeCode == 29)
                for (double x : static_cast<SpTxtPOINT*>(node)->pvec) largest = std::max(largest, x);
        EXPECT_NEAR(largest, 30 * c.factor, 1e-12);
    }
}

TEST(XtWriteGeometry, NurbsDataOfCurves)
{
    SpTxtFILEcontext context;
    XtNodeBuilder builder(context, toleranceSettings);
    // A clamped cubic of six control points.
    SpTrefHOLDER<SpTgeomBSPLcrv> cubic(new SpTgeomBSPLcrv(5, 3, 1, 0));
    const double knots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    std::copy(std::begin(knots), std::end(knots), cubic->knots());
    for (int i = 0; i <= 5; ++i) {
        const double p[3] = {double(i), double(i * i), 0};
        cubic->setControlPoint(i, p);
    }
    auto* data = builder.nurbsCurveData(*cubic, false, false);
    EXPECT_EQ(data->nVertices, 6);
    EXPECT_EQ(data->nKnots, 4);
    EXPECT_EQ(data->vertexDim, 3);
    EXPECT_EQ(fieldsOf(*data->knots.node()), "0. 1. 2. 3. ");
    EXPECT_EQ(fieldsOf(*data->knotMult.node()), "4 1 1 4 ");
    // 2-D curves written in space gain z = 0 before their weight.
    const struct Case {
        uint8_t nonRational;
        bool twoD;
        int dim;
        std::string first;
    } cases[] = {{1, true, 2, "1. 2. "}, {1, false, 3, "1. 2. 0. "}, {0, false, 4, "1. 2. 0. 0.5 "}};
    for (const Case& c : cases) {
        SpTrefHOLDER<SpTgeomBSPLcrv> flat(new SpTgeomBSPLcrv(1, 1, c.nonRational, 1));
        const double k[] = {0, 0, 1, 1};
        std::copy(std::begin(k), std::end(k), flat->knots());
        // The stored values, as the net keeps them.
        const double p[2][3] = {{1, 2, 0.5}, {3, 4, 1}};
        for (int i = 0; i < 2; ++i) std::copy_n(p[i], flat->dim, flat->controlPoint(i));
        auto* d = builder.nurbsCurveData(*flat, c.twoD, false);
        EXPECT_EQ(d->vertexDim, c.dim);
        EXPECT_EQ(fieldsOf(*d->bsplineVertices.node()).substr(0, c.first.size()), c.first);
    }
}

// A full circle on a cylinder, starting three quarters round: its fin curve's u runs on past 2 pi
// instead of jumping back to 0, at the circle's height.
TEST(XtWritePcurves, CircleOnACylinderRunsPastAFullTurn)
{
    SpTrefHOLDER<SpTxtOUT<SpTxtCYLINDER>> cylinder(new SpTxtOUT<SpTxtCYLINDER>());
    const double axis[3] = {0, 0, 1}, xAxis[3] = {1, 0, 0}, centre[3] = {0, 0, 1}, start[3] = {0, -2, 1};
    std::copy_n(axis, 3, cylinder->axis);
    std::copy_n(xAxis, 3, cylinder->xAxis);
    cylinder->radius = 2;
    SpTrefHOLDER<SpTdbVERTEX> vertex(new SpTdbVERTEX(start, nullptr, nullptr));
    SpTrefHOLDER<SpTdbEDGE> edge(
        new SpTdbEDGE(vertex.get(), vertex.get(), makeCircularArc(centre, start, axis, 2 * M_PI), nullptr, nullptr));
    SpTrefHOLDER<SpTdbLOOP> loop(new SpTdbLOOP(nullptr, nullptr));
    auto* use = new SpTdbEDGEuse(edge.get(), loop.get(), nullptr, true, nullptr, nullptr, false);
    const double origin[3] = {0, 0, 0};
    SpTrefHOLDER<SpTcirCYLINDER> form(new SpTcirCYLINDER(origin, axis, 2, 0));
    ASSERT_EQ(use->edge(), edge.get());
    ASSERT_NE(edge->curve, nullptr);
    ASSERT_TRUE(cylinder->isEvaluable());
    double deviation = -1;
    SpTrefHOLDER<SpTgeomBSPLcrv> pcurve(analyticFinPcurve(*cylinder, *form, *use, toleranceSettings, &deviation));
    ASSERT_NE(pcurve.get(), nullptr);
    EXPECT_LT(deviation, 1e-9);
    double first[3], last[3];
    pcurve->getStartPoint(first);
    pcurve->getEndPoint(last);
    EXPECT_NEAR(first[0], 1.5 * M_PI, 1e-9);
    EXPECT_NEAR(last[0], 3.5 * M_PI, 1e-9);
    double previous = first[0];
    for (int i = 0; i <= pcurve->n(); ++i) {
        double p[3];
        pcurve->getControlPoint(i, p);
        EXPECT_GE(p[0], previous - 1e-12);
        EXPECT_NEAR(p[1], 1.0, 1e-9);
        previous = p[0];
    }
}

// A sheet whose edges all run against its loop: the file's fins run along their edges, the
// model keeps its edges as they were, and the sheet reads back.
TEST_F(XtWriteFiles, ReversedFreeEdgesLeaveTheModelAsItWas)
{
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Meters);
    const qvxtest::Corner corners[4] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    std::vector<SpTdbVERTEX*> v;
    for (const auto& c : corners) v.push_back(qvxtest::vertexAt(&model.names, c[0], c[1], c[2]));
    auto* loop = new SpTdbLOOP(&model.names, nullptr);
    static const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        SpTdbEDGE* e = qvxtest::lineEdge(&model.names, v[(k + 1) % 4], v[k]);
        auto* use = new SpTdbEDGEuse(e, loop, nullptr, false, &model.names, nullptr, false);
        use->addPcurve(qvxtest::uvLine(uv[k][0], uv[k][1], uv[(k + 1) % 4][0], uv[(k + 1) % 4][1]));
    }
    auto* face = new SpTdbFACE(loop, qvxtest::quadPlane(corners[0], corners[1], corners[3]), &model.names, nullptr);
    SpTrefHOLDER<SpTdbBODY> sheet(new SpTdbBODY(face, &model, nullptr));
    model.addEntity(sheet.get());
    const auto signature = [&] {
        std::vector<double> s;
        for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();) {
            SpTdbEDGE* e = u.item()->edge();
            double p[3];
            e->curve->getStartPoint(p);
            s.insert(s.end(), {double(u.item()->sense), e->start->position[0], e->start->position[1], p[0], p[1]});
        }
        return s;
    };
    const std::vector<double> before = signature();
    {
        qvxtest::LogToString quiet;
        ASSERT_TRUE(writeXtModel(&model, SpTwstr::fromUtf8((dir / "sheet").string()).text(), false));
    }
    EXPECT_EQ(signature(), before);
    SpTdbMODEL back;
    SpTdbBODY* body = readBack(dir / "sheet.x_t", back);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->countFaces(), 1);
    EXPECT_EQ(body->countEdges(nullptr), 4);
}

// A cone closed by a disc: the apex loop of vertex uses makes no loop; three faces on one edge:
// every fin's partner names it back.
TEST(XtWriteTopology, ApexLoopsAndEdgesOfThreeFaces)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbBODY> cone(qvxtest::closedFrustum(model, 2, 0, 3, toleranceSettings));
    cone->kind = 1;
    const std::vector<qvxtest::Corner> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                  {1, 0, 1}, {0, 0, 1}, {1, 0, -1}, {0, 0, -1}};
    qvxtest::Polyhedron two = qvxtest::polyhedron(model, corners, {{0, 1, 2, 3}, {1, 0, 5, 4}});
    SpTrefHOLDER<SpTdbBODY> fan(two.body);
    // The third face joins edge 0-1 in its partner ring.
    {
        const int q[4] = {0, 1, 6, 7};
        static const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        auto* loop = new SpTdbLOOP(&model.names, nullptr);
        for (int k = 0; k < 4; ++k) {
            const int a = q[k], b = q[(k + 1) % 4];
            SpTdbEDGE*& e = two.edges[std::minmax(a, b)];
            SpTdbEDGEuse* use = nullptr;
            if (!e) {
                e = qvxtest::lineEdge(&model.names, two.vertices[size_t(a)], two.vertices[size_t(b)]);
                use = new SpTdbEDGEuse(e, loop, nullptr, true, &model.names, nullptr, false);
            } else {
                use = new SpTdbEDGEuse(e, loop, e->firstUse, e->start == two.vertices[size_t(a)], &model.names, nullptr, true);
            }
            use->addPcurve(qvxtest::uvLine(uv[k][0], uv[k][1], uv[(k + 1) % 4][0], uv[(k + 1) % 4][1]));
        }
        two.shell->addFace(new SpTdbFACE(loop, qvxtest::quadPlane(corners[0], corners[1], corners[7]), &model.names, nullptr), true);
    }
    for (SpTdbBODY* body : {cone.get(), fan.get()}) {
        SpTxtFILEcontext context;
        collectXtBodies(context, &body, 1, nullptr);
        int loops = 0, fins = 0;
        for (int32_t i = 1; i < context.nodeTable.count; ++i) {
            SpTxtENTITY* node = context.nodeAt(i);
            if (!node) continue;
            if (node->typeCode == 15) {
                ++loops;
                EXPECT_NE(static_cast<SpTxtLOOP*>(node)->halfedge.node(), nullptr);
            }
            if (node->typeCode != 17) continue;
            ++fins;
            auto* fin = static_cast<SpTxtHEDGE*>(node);
            ASSERT_NE(fin->other.node(), nullptr);
            EXPECT_EQ(fin->other.as<SpTxtHEDGE>()->other.node(), fin);
            EXPECT_EQ(fin->other.as<SpTxtHEDGE>()->edge.node(), fin->edge.node());
        }
        EXPECT_GT(fins, 0);
        // The cone: its base circle and the disc's; the fan: one loop per face.
        EXPECT_EQ(loops, body == cone.get() ? 2 : 3);
    }
}

// A frustum of radius 2 at z = 0 and 1 at z = 3: the cone widens along its axis (so the axis
// points down), every point of the model's band lies on it, and the face's normal (the surface's
// turned by the senses) points away from the axis.
TEST(XtWriteGeometry, ConeAxisAndSenseFollowTheModel)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbBODY> frustum(qvxtest::closedFrustum(model, 2, 1, 3, toleranceSettings));
    frustum->kind = 1;
    SpTxtFILEcontext context;
    SpTdbBODY* body = frustum.get();
    collectXtBodies(context, &body, 1, nullptr);
    int cones = 0;
    for (int32_t i = 1; i < context.nodeTable.count; ++i) {
        auto* face = dynamic_cast<SpTxtOUT<SpTxtFACE>*>(context.nodeAt(i));
        if (!face || face->surface.node()->typeCode != 52) continue;
        ++cones;
        auto* cone = face->surface.as<SpTxtCONE>();
        EXPECT_NEAR(cone->axis[2], -1.0, 1e-9);
        EXPECT_GT(cone->sinHalfAngle, 0.0);
        EXPECT_NEAR(cone->sinHalfAngle / cone->cosHalfAngle, 1.0 / 3.0, 1e-9);
        const double points[3][3] = {{2, 0, 0}, {0, -1, 3}, {-1.5, 0, 1.5}};
        for (const double* p : points) {
            double uv[2], foot[3], normal[3], distance = DBL_MAX;
            ASSERT_TRUE(cone->invertPoint(p, uv, foot, normal, &distance, toleranceSettings, 3, nullptr));
            EXPECT_NEAR(std::sqrt(distanceSquared(p, foot, 3)), 0.0, 1e-9);
            const double outward = (normal[0] * p[0] + normal[1] * p[1]) * (cone->sense == face->sense ? 1 : -1);
            EXPECT_GT(outward, 0.0);
        }
    }
    EXPECT_EQ(cones, 1);
}

// Splines asked for: the cylinder's circles and surfaces come out as B-curves and B-surfaces.
TEST(XtWriteGeometry, SplinesWhenAskedFor)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbBODY> cylinder(qvxtest::closedCylinder(model, 2, 3, toleranceSettings));
    cylinder->kind = 1;
    const uint8_t kept = translatorOptions.writeAsSplines;
    for (const uint8_t splines : {uint8_t(0), uint8_t(1)}) {
        translatorOptions.writeAsSplines = splines;
        SpTxtFILEcontext context;
        SpTdbBODY* body = cylinder.get();
        collectXtBodies(context, &body, 1, nullptr);
        std::multiset<int32_t> codes;
        for (int32_t i = 1; i < context.nodeTable.count; ++i)
            if (SpTxtENTITY* node = context.nodeAt(i)) codes.insert(node->typeCode);
        EXPECT_EQ(codes.count(31) + codes.count(50) + codes.count(51), splines ? 0u : 5u) << int(splines);
        EXPECT_EQ(codes.count(124), splines ? 3u : 0u) << int(splines);
    }
    translatorOptions.writeAsSplines = kept;
}

// A body on two layers: two layer names and two layer numbers (their levels 1 and 2), each kind
// chained by its definition; the reader makes a layer of each name and of each number.
TEST_F(XtWriteFiles, BodyLayersAreWrittenAndReadBack)
{
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Meters);
    SpTrefHOLDER<SpTdbBODY> cube(boxBody(model).body);
    cube->kind = 1;
    model.addEntity(cube.get());
    model.findOrAddLayer(u"Bolts", 4)->addEntity(cube.get());
    model.findOrAddLayer(u"Nuts", 4)->addEntity(cube.get());
    {
        SpTxtFILEcontext context;
        SpTdbBODY* body = cube.get();
        collectXtBodies(context, &body, 1, nullptr);
        std::map<int32_t, int> byFieldType;
        for (int32_t i = 1; i < context.nodeTable.count; ++i) {
            auto* attribute = dynamic_cast<SpTxtOUT<SpTxtATTRIB>*>(context.nodeAt(i));
            if (!attribute) continue;
            auto* def = attribute->definition.as<SpTxtATTRdefOUT>();
            if (def->typeId != 9000) continue;
            ++byFieldType[def->fieldType];
            EXPECT_EQ(attribute->links.owner, body == cube.get() ? context.nodeAt(1) : nullptr);
            // The second of each kind follows the first in its definition's chain.
            if (attribute->links.previousOfType) {
                EXPECT_EQ(static_cast<SpTxtOUT<SpTxtATTRIB>*>(attribute->links.previousOfType)->links.nextOfType, attribute);
            }
        }
        EXPECT_EQ(byFieldType[3], 2);
        EXPECT_EQ(byFieldType[1], 2);
    }
    {
        qvxtest::LogToString quiet;
        ASSERT_TRUE(writeXtModel(&model, SpTwstr::fromUtf8((dir / "layered").string()).text(), false));
    }
    SpTdbMODEL back;
    SpTdbBODY* body = readBack(dir / "layered.x_t", back);
    ASSERT_NE(body, nullptr);
    std::set<std::u16string> names;
    for (SpTpLiter<SpTlayer> it(body->layers); it.advance();) names.insert(it.item()->getName());
    EXPECT_EQ(names, (std::set<std::u16string>{u"1", u"2", u"Bolts", u"Nuts"}));
}

// A torus of radii 10 and 2 about z: its radii and axis, an x axis square to it, and the model
// surface's points and normals carried by the node once its sense is applied.
TEST(XtWriteGeometry, TorusFollowsItsSurface)
{
    const double C[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> surface(makeFullTorusSurface(C, Z, X, X, 10, 2));
    const WrittenSurface written(*surface);
    SpTxtSURFACE* node = written.node;
    ASSERT_EQ(node->typeCode, 54);
    auto* torus = static_cast<SpTxtTORUS*>(node);
    EXPECT_NEAR(torus->majorRadius, 10, 1e-9);
    EXPECT_NEAR(torus->minorRadius, 2, 1e-9);
    EXPECT_NEAR(std::fabs(torus->axis[2]), 1, 1e-12);
    EXPECT_NEAR(dotProduct(torus->xAxis, torus->axis, 3), 0, 1e-12);
    EXPECT_NEAR(vectorLength(torus->xAxis, 3), 1, 1e-12);
    for (double s : {0.1, 0.35, 0.6, 0.85})
        for (double t : {0.2, 0.45, 0.7, 0.95}) {
            const double u = surface->rangeStart(0) + s * (surface->rangeEnd(0) - surface->rangeStart(0));
            const double v = surface->rangeStart(1) + t * (surface->rangeEnd(1) - surface->rangeStart(1));
            double p[3], normal[3], uv[2], foot[3], xtNormal[3], distance = DBL_MAX;
            int degenerate = 0;
            surface->evalPointNormal(u, v, p, normal, &degenerate, nullptr);
            // On the torus by its closed form.
            EXPECT_NEAR(std::pow(std::hypot(p[0], p[1]) - 10, 2) + p[2] * p[2], 4, 1e-9);
            ASSERT_TRUE(torus->invertPoint(p, uv, foot, xtNormal, &distance, toleranceSettings, 12, nullptr));
            EXPECT_NEAR(std::sqrt(distanceSquared(p, foot, 3)), 0, 1e-9);
            EXPECT_NEAR(dotProduct(normal, xtNormal, 3) * (torus->sense ? -1 : 1), 1, 1e-9);
        }
}

// A metre cube written on B-surfaces, with one edge's line moved 2 um off both its faces along
// (1, 1, 1): with its p-curves where the faces were, they stray 2 um x sqrt 3 from it and the edge
// is written tolerant, its curve left to its fins; with one p-curve moved 0.1 mm further in its
// face, the p-curves are no description of the edge: it keeps its own curve, with the 2 um as its
// tolerance, and reads back within micrometres of the moved line instead of 0.1 mm off.
TEST_F(XtWriteFiles, StrayPcurvesLeaveATolerantEdgeItsOwnCurve)
{
    installAlgorithmHooks();
    // Faces on B-surfaces: their fins take the model's p-curves as they are.
    struct Splines {
        const uint8_t kept = translatorOptions.writeAsSplines;
        Splines() { translatorOptions.writeAsSplines = 1; }
        ~Splines() { translatorOptions.writeAsSplines = kept; }
    } splines;
    const double offset = 2e-6;
    for (const double stray : {0.0, 1e-4}) {
        SCOPED_TRACE(stray);
        SpTdbMODEL model;
        model.units = SpTlengthUNITS(SpTlengthUNITS::Meters);
        qvxtest::Polyhedron cube = boxBody(model);
        SpTrefHOLDER<SpTdbBODY> body(cube.body);
        body->kind = 1;
        SpTdbEDGE* moved = cube.edges.begin()->second;
        double ends[2][3];
        for (int i = 0; i < 2; ++i) std::copy_n((i ? moved->end : moved->start)->position, 3, ends[i]);
        SpTgeomBSPLcrv* line = moved->curve;
        for (int i = 0; i <= line->n(); ++i)
            for (int k = 0; k < 3; ++k) line->controlPoint(i)[k] += offset * (line->nonRational ? 1.0 : line->controlPoint(i)[3]);
        line->clearCaches(true);
        SpTgeomBSPLcrv* pcurve = moved->firstUse->pcurves.head->value;
        for (int i = 0; i <= pcurve->n(); ++i)
            for (int k = 0; k < 2; ++k) pcurve->controlPoint(i)[k] += stray;
        pcurve->clearCaches(true);
        {
            qvxtest::LogToString quiet;
            ASSERT_TRUE(writeXtModel(&model, SpTwstr::fromUtf8((dir / "cube").string()).text(), false));
        }
        SpTxtFILEcontext context;
        {
            qvxtest::LogToString quiet;
            ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8((dir / "cube.x_t").string()).text()));
        }
        std::vector<SpTxtEDGE*> tolerant;
        for (int32_t i = 1; i < context.nodeTable.count; ++i)
            if (auto* edge = dynamic_cast<SpTxtEDGE*>(context.nodeAt(i)); edge && edge->tolerance != nullReal)
                tolerant.push_back(edge);
        ASSERT_EQ(tolerant.size(), 1u);
        if (stray == 0) {
            EXPECT_EQ(tolerant[0]->curve.node(), nullptr);
            EXPECT_NEAR(tolerant[0]->tolerance, offset * std::sqrt(3.0), 1e-9);
            continue;
        }
        ASSERT_NE(tolerant[0]->curve.node(), nullptr);
        EXPECT_NEAR(tolerant[0]->tolerance, offset, 1e-9);
        SpTdbMODEL back;
        SpTdbBODY* read = readBack(dir / "cube.x_t", back);
        ASSERT_NE(read, nullptr);
        // The moved line's middle, by hand.
        double middle[3];
        for (int k = 0; k < 3; ++k) middle[k] = 0.5 * (ends[0][k] + ends[1][k]) + offset;
        double nearest = DBL_MAX;
        for (SpTpLiter<SpTdbSHELL> sh(read->shells); sh.advance();)
            for (SpTpLiter<SpTdbFACE> f(sh.item()->faces); f.advance();)
                for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();)
                    for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                        SpTgeomBSPLcrv* c = u.item()->edge()->curve;
                        double p[3];
                        c->evalDerivs(0.5 * (c->rangeStart() + c->rangeEnd()), 0, p, false, false);
                        nearest = std::min(nearest, std::sqrt(distanceSquared(p, middle, 3)));
                    }
        EXPECT_LT(nearest, 2 * offset);
    }
}

// The slab of 10 x 20 x 5 mm with its top on an offset surface: the plane 1 mm below (or above,
// against the patch's normal) offset by 1 mm. Written, the top is an offset node of 0.001 m over a
// B-surface of the plane z = 4 mm, and the face it reads back as lies at z = 5 mm.
TEST_F(XtWriteFiles, OffsetSurfacesAreWrittenOverTheirBase)
{
    installAlgorithmHooks();
    xttest::ConvertedFixture slab;
    ASSERT_TRUE(slab.read("block.x_t")) << slab.log;
    const double unit = slab.mm;
    // The block of 10 x 20 x 30 mm squashed to the slab.
    static_cast<SpTdbBODY*>(slab.made.head->value)->transform(SpTviewMATRIX(1.0, 1.0, 1.0 / 6.0));
    int moved = 0;
    for (SpTdbFACE* face : slab.faces) {
        SpTgeomBSPLsrf* top = face->surface;
        double p[3], normal[3];
        int degenerate = 0;
        top->evalPointNormal(0.5 * (top->rangeStart(0) + top->rangeEnd(0)), 0.5 * (top->rangeStart(1) + top->rangeEnd(1)), p,
                             normal, &degenerate, nullptr);
        if (std::fabs(p[2] / unit - 5) > 1e-9) continue;
        SpTrefHOLDER<SpTgeomBSPLsrf> base(new SpTgeomBSPLsrf(*top));
        const double shift = -normal[2] * unit;
        for (int i = 0; i <= base->n(0); ++i)
            for (int j = 0; j <= base->n(1); ++j) {
                double* q = base->netPoint(i, j);
                q[2] += shift * (base->dim == 4 ? q[3] : 1.0);
            }
        base->clearCaches();
        face->setSurface(new SpTbsplOFFSET(*base, unit));
        ++moved;
    }
    ASSERT_EQ(moved, 1);
    {
        qvxtest::LogToString quiet;
        ASSERT_TRUE(writeXtModel(&slab.model, SpTwstr::fromUtf8((dir / "slab").string()).text(), false));
    }
    SpTxtFILEcontext context;
    {
        qvxtest::LogToString quiet;
        ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8((dir / "slab.x_t").string()).text()));
    }
    int offsets = 0;
    for (int32_t i = 1; i < context.nodeTable.count; ++i) {
        auto* offset = dynamic_cast<SpTxtOFFSET*>(context.nodeAt(i));
        if (!offset) continue;
        ++offsets;
        EXPECT_NEAR(offset->offset, 0.001, 1e-12);
        auto* base = offset->surface.as<SpTxtSURFACE>();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->typeCode, 124);
        // A plane: every point of its net's span at the same height.
        const double uvs[2][2] = {{0.2, 0.3}, {0.7, 0.9}};
        for (const auto& uv : uvs) {
            double at[9];
            ASSERT_TRUE(base->evaluateAtUV(uv, false, at));
            EXPECT_NEAR(at[2], 0.004, 1e-12);
        }
    }
    EXPECT_EQ(offsets, 1);

    SpTdbMODEL back;
    SpTdbBODY* body = readBack(dir / "slab.x_t", back);
    ASSERT_NE(body, nullptr);
    const double mm = 0.001 * back.unitConversionFactor(SpTlengthUNITS(SpTlengthUNITS::Meters));
    // The reader fits a plain B-spline to the offset of a plane: the top is found by its height.
    int tops = 0;
    for (SpTpLiter<SpTdbSHELL> sh(body->shells); sh.advance();)
        for (SpTpLiter<SpTdbFACE> f(sh.item()->faces); f.advance();) {
            SpTgeomBSPLsrf* surface = f.item()->surface;
            int high = 0;
            for (double s : {0.1, 0.5, 0.9}) {
                double p[3];
                surface->evalDerivs(surface->rangeStart(0) + s * (surface->rangeEnd(0) - surface->rangeStart(0)),
                                    surface->rangeStart(1) + s * (surface->rangeEnd(1) - surface->rangeStart(1)), 0, p,
                                    nullptr, false);
                high += std::fabs(p[2] / mm - 5) < 1e-9 ? 1 : 0;
            }
            tops += high == 3 ? 1 : 0;
        }
    EXPECT_EQ(tops, 1);
}

// The sense of an analytic node from its form's orientation bytes: a sphere's, torus's or
// cylinder's "-" when its byte is set differs from its row index being 1; a cone's "-" when its
// first byte XOR (row index 1) differs from its second byte being clear; a plane's always "+".
TEST(XtWriteGeometry, SenseFromTheOrientationBytes)
{
    const double C[3] = {0, 0, 0}, Z[3] = {0, 0, 1};
    enum Kind { plane, cylinder, sphere, torus, cone };
    struct Case {
        Kind kind;
        int row, first, second;
        int sense;
    };
    const Case cases[] = {
        {plane, -1, 0, 0, 0},
        {cylinder, 0, 0, 0, 0}, {cylinder, 0, 1, 0, 1}, {cylinder, 1, 0, 0, 1}, {cylinder, 1, 1, 0, 0},
        {sphere, 0, 0, 0, 0},   {sphere, 0, 1, 0, 1},   {sphere, 1, 0, 0, 1},   {sphere, 1, 1, 0, 0},
        {torus, 0, 0, 0, 0},    {torus, 0, 1, 0, 1},    {torus, 1, 0, 0, 1},    {torus, 1, 1, 0, 0},
        {cone, 0, 0, 1, 0},     {cone, 0, 0, 0, 1},     {cone, 0, 1, 1, 1},     {cone, 0, 1, 0, 0},
        {cone, 1, 0, 1, 1},     {cone, 1, 0, 0, 0},     {cone, 1, 1, 1, 0},     {cone, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SpTanalySRF> form;
        switch (c.kind) {
        case plane: form = std::make_unique<SpTplane>(C, Z, Z, uint8_t(1), 1); break;
        case cylinder: {
            auto f = std::make_unique<SpTcirCYLINDER>(C, Z, 2.0, c.row);
            f->rulingsReversed = uint8_t(c.first);
            form = std::move(f);
            break;
        }
        case sphere: {
            auto f = std::make_unique<SpTsphere>(C, 2.0, Z, c.row);
            f->meridianReversed = uint8_t(c.first);
            form = std::move(f);
            break;
        }
        case torus: {
            auto f = std::make_unique<SpTtorus>(C, Z, 10.0, 2.0, c.row);
            f->tubeTurnsWithSpine = uint8_t(c.first);
            form = std::move(f);
            break;
        }
        case cone: {
            auto f = std::make_unique<SpTcirCONE>(C, 2.0, 0.3, Z, c.row);
            f->rulingsReversed = uint8_t(c.first);
            f->turnsWithAxis = uint8_t(c.second);
            form = std::move(f);
            break;
        }
        }
        EXPECT_EQ(xtSurfaceSense(*form), c.sense) << c.kind << " " << c.row << " " << c.first << " " << c.second;
    }
}

// Patches of each kind, as made and with u and v exchanged (their normals turned round): the node
// is the analytic one, its sense is the one the recognised bytes give, it turns over with the
// patch (a plane's normal does), and the node's normal with its sense applied is the patch's own at every sample.
TEST(XtWriteGeometry, AnalyticNodesKeepTheirPatchesNormals)
{
    installAlgorithmHooks();
    const double C[3] = {1, 2, 3}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    SpTboxREC axial;
    SpTboxREC::initBox(&axial, 3);
    const double low[3] = {-20, -20, 3}, high[3] = {20, 20, 9};
    extendBoxByPoint(&axial, low);
    extendBoxByPoint(&axial, high);
    struct Case {
        const char* name;
        int32_t code;
        std::function<SpTgeomBSPLsrf*()> make;
    };
    const Case cases[] = {
        {"plane", 50, [&] { return makePlanePatch(C, 4, X, 3, Y); }},
        {"cylinder", 51, [&] { return makeCylinderSectorPatch(2, C, Z, X, 0.3, 4.0, &axial, false); }},
        {"cone", 52, [&] { return makeConeSectorPatch(4, 0.4, C, Z, X, 0.3, 4.0, &axial, false); }},
        {"sphere", 53, [&] { return makeSphereSectorPatch(C, Z, X, 5, 0.2, 5.0, 0.4, 2.5, toleranceSettings); }},
        {"torus", 54, [&] { return makeTorusSectorPatch(C, Z, X, Z, 10, 2, 0.2, 5.0); }},
    };
    for (const Case& c : cases) {
        int32_t senses[2] = {-1, -1};
        for (const bool exchanged : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (exchanged ? " exchanged" : ""));
            SpTrefHOLDER<SpTgeomBSPLsrf> surface(c.make());
            ASSERT_TRUE(surface);
            if (exchanged) surface->swapUV(true);
            const WrittenSurface written(*surface);
            SpTxtSURFACE* node = written.node;
            ASSERT_EQ(node->typeCode, c.code);
            ASSERT_TRUE(written.form);
            EXPECT_EQ(node->sense, xtSurfaceSense(*written.form));
            senses[exchanged] = node->sense;
            for (double s : {0.1, 0.5, 0.9})
                for (double t : {0.2, 0.6, 0.95}) {
                    const double u = surface->rangeStart(0) + s * (surface->rangeEnd(0) - surface->rangeStart(0));
                    const double v = surface->rangeStart(1) + t * (surface->rangeEnd(1) - surface->rangeStart(1));
                    double p[3], normal[3], uv[2], foot[3], xtNormal[3], distance = DBL_MAX;
                    int degenerate = 0;
                    ASSERT_EQ(surface->evalPointNormal(u, v, p, normal, &degenerate, nullptr), 1);
                    ASSERT_TRUE(node->invertPoint(p, uv, foot, xtNormal, &distance, toleranceSettings, 20, nullptr));
                    EXPECT_NEAR(std::sqrt(distanceSquared(p, foot, 3)), 0, 1e-9);
                    EXPECT_NEAR(dotProduct(normal, xtNormal, 3) * (node->sense ? -1 : 1), 1, 1e-9);
                }
        }
        // A plane turns its normal over instead.
        if (c.code != 50) {
            EXPECT_NE(senses[0], senses[1]) << c.name;
        }
    }
}

// A whole sphere's net starts at a pole: its x axis is the seam meridian's direction, whichever
// way the seam turns and whichever direction runs along it (a corner of the net's rings, 45 degrees
// off the seam, would move the read-back's seam off the vertices the edges were split at).
TEST(XtWriteGeometry, SphereXAxisFollowsItsSeam)
{
    const double C[3] = {1, 2, 3}, Z[3] = {0, 0, 1};
    const double seams[][3] = {{1, 0, 0}, {0.6, 0.8, 0}, {0, -1, 0}};
    for (const auto& X : seams)
        for (const bool exchanged : {false, true}) {
            SCOPED_TRACE(std::to_string(X[0]) + " " + std::to_string(X[1]) + (exchanged ? " exchanged" : ""));
            SpTrefHOLDER<SpTgeomBSPLsrf> surface(makeFullSphereSurface(C, Z, X, 5, toleranceSettings));
            ASSERT_TRUE(surface);
            if (exchanged) surface->swapUV(true);
            // The seam's point halfway between the poles, off the surface itself.
            double seam[3] = {0, 0, 0}, best = -1;
            for (int d = 0; d < 2; ++d) {
                const double u = d == 0 ? surface->rangeStart(0) : 0.5 * (surface->rangeStart(0) + surface->rangeEnd(0));
                const double v = d == 1 ? surface->rangeStart(1) : 0.5 * (surface->rangeStart(1) + surface->rangeEnd(1));
                double p[3], normal[3];
                int degenerate = 0;
                ASSERT_EQ(surface->evalPointNormal(u, v, p, normal, &degenerate, nullptr), 1);
                const double r[3] = {p[0] - C[0], p[1] - C[1], 0};
                if (vectorLength(r, 3) > best) {
                    best = vectorLength(r, 3);
                    std::copy_n(r, 3, seam);
                }
            }
            normalizeVector(seam, seam, 3);
            const WrittenSurface written(*surface);
            ASSERT_EQ(written.node->typeCode, 53);
            const auto* sphere = static_cast<SpTxtSPHERE*>(written.node);
            EXPECT_NEAR(dotProduct(sphere->xAxis, seam, 3), 1, 1e-9);
            EXPECT_NEAR(dotProduct(sphere->xAxis, X, 3), 1, 1e-9);
        }
}

// A net closed in u with a smooth seam and more than three rows is periodic and closed there; a
// three-row net closed in u (a triangular prism's side) is closed only.
TEST(XtWriteGeometry, ClosedAndPeriodicBsurfaceFlags)
{
    const double C[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> torus(makeFullTorusSurface(C, Z, X, X, 10, 2));
    // Rows A, B, A at z = 0 and z = 1, u running fastest.
    const double prism[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1};
    SpTrefHOLDER<SpTgeomBSPLsrf> side(makeBilinearSurface(prism, 3, 2, false));
    SpTxtFILEcontext context;
    XtNodeBuilder builder(context, toleranceSettings);
    auto* full = builder.nurbsSurfaceData(*torus);
    EXPECT_TRUE(full->uClosed && full->vClosed);
    EXPECT_TRUE(full->uPeriodic && full->vPeriodic);
    EXPECT_GT(full->nUVertices, 3);
    auto* three = builder.nurbsSurfaceData(*side);
    EXPECT_EQ(three->nUVertices, 3);
    EXPECT_TRUE(three->uClosed);
    EXPECT_FALSE(three->uPeriodic);
    EXPECT_FALSE(three->vClosed);
}
