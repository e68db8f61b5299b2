// The model's annotation written as IGES: the drawing file read, written and read again gives the
// same texts, leaders, witness lines and members; the written entities of each case as laid out
// by hand; Open CASCADE reads the written file.
#include "display/TextConversions.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/IgesAnnotationExport.h"
#include "iges/SpTigesANNOTATION.h"
#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesFILEctx.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLINEARleader.h"
#include "modeldb/SpTdbMODEL.h"
#include "support/LogCapture.h"
#include "IgesAnnotationFiles.h"
#include "IgesConversionFixture.h"
#include "OcctRead.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Converted = qvxtest::IgesConverted;

struct Written {
    std::string bytes;
    std::unique_ptr<SpTigesFILEctx> file = std::make_unique<SpTigesFILEctx>();
    std::vector<SpTigesAent*> of(int type) const
    {
        std::vector<SpTigesAent*> out;
        for (SpTigesAent* e : file->entities)
            if (e && e->igesType() == type) out.push_back(e);
        return out;
    }
};

Written writeModel(SpTdbMODEL& model)
{
    Written w;
    w.file->fromModel(&model, u"out.igs");
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    qvxtest::LogToString log;
    EXPECT_EQ(w.file->writeFile(out), 1);
    w.bytes = out.str();
    return w;
}

std::string rounded(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", std::abs(v) < 5e-6 ? 0.0 : v);
    return text;
}

const SpTbasicARRAY<SpTtextSTRING>* textsOf(SpTdbTOPent* e)
{
    if (auto* label = dynamic_cast<SpTdbLABELandSYMBOL*>(e)) return &label->texts;
    if (auto* dim = dynamic_cast<SpTdbDIMENSION*>(e)) return &dim->texts;
    return nullptr;
}

// The annotation as drawn: its texts with their model-space origins, then its polylines.
std::string signatureOf(SpTdbTOPent* e)
{
    std::string s = std::to_string(e->type) + ":";
    auto* a = dynamic_cast<SpTdbDRAWINGbase*>(e);
    if (!a) return s;
    if (const auto* texts = textsOf(e)) {
        for (int32_t i = 0; i < texts->count; ++i) {
            const SpTtextSTRING& t = (*texts)[i];
            double o[3] = {t.origin[0], t.origin[1], t.origin[2]};
            double x[3] = {t.xAxis[0], t.xAxis[1], t.xAxis[2]};
            a->placement.transformPoint(o);
            a->placement.transformVectors(x, 1, 3);
            s += SpTwstr(t.text).toUtf8() + "@" + rounded(o[0]) + "," + rounded(o[1]) + "," + rounded(o[2]) + "/" +
                 rounded(x[0]) + "," + rounded(x[1]) + ";";
        }
    }
    SpTpolylineSET set;
    a->collectPlacedPolylines(nullptr, nullptr, set);
    for (int32_t i = 0; i < set.pointCount(); ++i) {
        const double* p = set.point(i);
        s += SpTpolylineSET::isPenUp(p) ? std::string("|") : " " + rounded(p[0]) + "," + rounded(p[1]) + "," + rounded(p[2]);
    }
    return s;
}

// Every annotation of the model, top level and in drawings, as sorted signatures.
std::vector<std::string> annotationSignatures(SpTdbMODEL& model)
{
    std::vector<std::string> out;
    for (int32_t i = 1; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]; e && e->isAnnotation()) out.push_back(signatureOf(e));
    for (SpTpLiter<SpTdbTOPent> it(model.getDrawings()); it.advance();) {
        auto* drawing = static_cast<SpTdbDRAWING*>(it.item());
        out.push_back("drawing of " + std::to_string(drawing->members.count));
        for (int32_t i = 0; i < drawing->members.count; ++i) out.push_back("member " + signatureOf(drawing->members[i]));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(IgesAnnotationWrite, DrawingFileRoundTrip)
{
    const Converted first = qvxtest::convertIgesText(qvxtest::annotationDrawingFile().text());
    const Written w = writeModel(*first.model);
    const Converted back = qvxtest::convertIgesText(w.bytes);
    const std::vector<std::string> before = annotationSignatures(*first.model);
    const std::vector<std::string> after = annotationSignatures(*back.model);
    ASSERT_EQ(before.size(), 16u);
    EXPECT_EQ(after, before) << back.log;
    // The drawing keeps its view with its origin and angle.
    ASSERT_EQ(back.model->countDrawings(), 1);
    const auto* drawing = static_cast<SpTdbDRAWING*>(back.model->getDrawings().head->value);
    ASSERT_EQ(drawing->viewCount(), 1);
    SpTview* view = nullptr;
    const double* origin = nullptr;
    double angle = 0.0;
    drawing->getView(0, view, origin, angle);
    EXPECT_EQ(origin[0], 5.0);
    EXPECT_EQ(origin[1], 6.0);
    EXPECT_EQ(angle, 0.5);
    // The composite of the sectioned area comes back as a composite.
    EXPECT_EQ(back.tops(kTypeCompCrv).size(), 1u);
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    const fs::path folder = fs::temp_directory_path() / ("qvx-occt-annotation-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "drawing.igs", std::ios::binary) << w.bytes;
    const qvxtest::OcctFIGURES figures = qvxtest::readWithOcct(folder / "drawing.igs");
    fs::remove_all(folder);
    EXPECT_GE(figures.edges, 0) << "Open CASCADE failed to read the file";
    EXPECT_FALSE(figures.unknownEntities);
}

SpTtextSTRING textAt(const char16_t* text, double x, double y, int32_t font = 1)
{
    SpTtextSTRING t;
    t.text = SpTwstr(std::u16string(text));
    t.origin[0] = x;
    t.origin[1] = y;
    t.font = font;
    t.pointSize = -1.0;
    t.height = 1.0;
    t.width = 2.0;
    return t;
}

void setRecord(SpTdbLEADERdata& r, const std::vector<std::array<double, 3>>& points, bool first, bool second)
{
    for (const auto& p : points) r.appendPoint(p[0], p[1], p[2]);
    r.arrowAtFirst = first ? 1 : 0;
    r.arrowAtSecond = second ? 1 : 0;
}

TEST(IgesAnnotationWrite, NotesOnePerAxesGroupAndBareLabels)
{
    SpTdbMODEL model;
    auto* label = new SpTdbLABELandSYMBOL(&model, u"Note");
    label->addText(textAt(u"A", 0, 0));
    label->addText(textAt(u"B", 0, -2));
    SpTtextSTRING turned = textAt(u"C", 0, 5);
    std::fill(turned.xAxis, turned.xAxis + 3, 0.0);
    std::fill(turned.yAxis, turned.yAxis + 3, 0.0);
    turned.xAxis[1] = 1.0;
    turned.yAxis[0] = -1.0;
    label->addText(turned);
    const Written w = writeModel(model);
    // Two texts share their axes: one note; the turned one starts a second, which stands alone.
    const auto notes = w.of(212);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_TRUE(w.of(210).empty());
    auto* second = static_cast<SpTigesGENERALnote*>(notes[1]);
    EXPECT_EQ(notes[0]->subordinateSwitch(), 0);
    EXPECT_EQ(second->subordinateSwitch(), 0);
    EXPECT_EQ(notes[0]->entityUse(), 1);
    ASSERT_EQ(second->texts.size(), 1u);
    // (0, 5, 0) in axes turned 90 degrees about z is (5, 0, 0).
    EXPECT_NEAR(second->texts[0].start[0], 5.0, 1e-12);
    EXPECT_NEAR(second->texts[0].start[1], 0.0, 1e-12);
    ASSERT_NE(second->transformation, nullptr);
    // Read back: every text is there, the turned one where it was.
    const Converted back = qvxtest::convertIgesText(w.bytes);
    std::vector<std::string> got;
    for (SpTdbTOPent* e : back.tops(kTypeNoteSym)) got.push_back(signatureOf(e));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("A@0.00000,0.00000,0.00000/1.00000,0.00000;B@0.00000,-2.00000"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find("C@0.00000,5.00000,0.00000/0.00000,1.00000;"), std::string::npos) << got[1];
}

TEST(IgesAnnotationWrite, TextRecordsByFont)
{
    const struct {
        int32_t font;
        std::u16string text;
        int32_t code;
        std::string bytes;
    } cases[] = {
        {1, u"A~B", 1001, "A B"},
        {4, u"A~B", 3001, " A ~ B"},
        {8, std::u16string(1, char16_t(233)), 3001, ".i"},
        {5, u"1", 2001, "2331"},
        {6, u"XY", 1, ""},
        {7, u"K", 1, " K"},
    };
    for (const auto& c : cases) {
        SpTigesTEXTstring record;
        SpTtextSTRING line = textAt(c.text.c_str(), 0, 0, c.font);
        fillTextStringFromSegment(record, line);
        EXPECT_EQ(record.fontCode, c.code) << c.font;
        EXPECT_EQ(std::string(record.textBytes.view()), c.bytes) << c.font;
    }
}

TEST(IgesAnnotationWrite, DimensionCases)
{
    SpTdbMODEL model;
    // Two arrowheads on each of two records: four leaders, none referenced.
    auto* linear = new SpTdbLINEARdimension(&model, nullptr, u"Lin");
    setRecord(linear->leaders[0], {{0, 0, 0}, {4, 0, 0}}, true, true);
    setRecord(linear->leaders[1], {{0, 1, 0}, {4, 1, 0}}, true, true);
    linear->hasSecondLeader = 1;
    linear->texts.append(textAt(u"4", 2, 0.5));
    // Two further values: three 218s, three witness lines, three one-text notes.
    auto* ordinate = new SpTdbORDINATEdimension(&model, nullptr, u"Ord");
    for (int v = 0; v < 3; ++v) {
        SpTdbWITNESSdata w;
        w.appendPoint(10.0 * v, 0, 0);
        w.appendPoint(10.0 * v, 5, 0);
        if (v == 0) ordinate->witness = w;
        else ordinate->furtherWitnesses.append(w);
        ordinate->texts.append(textAt(v == 0 ? u"0" : v == 1 ? u"10" : u"20", 10.0 * v, 6));
    }
    ordinate->addPart(1);
    // A second leader record: form 1 whose L2 is that record's leader.
    auto* radius = new SpTdbRADIUSdimension(&model, nullptr, u"Rad");
    setRecord(radius->leaders[0], {{1, 0, 0}, {3, 0, 0}}, true, false);
    setRecord(radius->leaders[1], {{-1, 0, 0}, {-3, 0, 0}}, true, false);
    radius->hasSecondLeader = 1;
    // Two curves: one joined B-spline as the geometry.
    auto* point = new SpTdbPOINTdimension(&model, nullptr, u"Pt");
    setRecord(point->leader, {{0, 0, 0}, {2, 2, 0}}, true, false);
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {1, 1, 0};
    point->addCurve(makeLineBspline(a, b, 1, 3, false));
    point->addCurve(makeLineBspline(b, c, 1, 3, false));
    // Witness lines all at z = 5: IP 1 with common z 5; one point higher: IP 2.
    auto* flat = new SpTdbWITNESSctrline(&model, u"Flat");
    flat->lines.appendPoint(0, 0, 5);
    flat->lines.appendPoint(1, 0, 5);
    auto* raised = new SpTdbWITNESSctrline(&model, u"Raised");
    raised->lines.appendPoint(0, 0, 5);
    raised->lines.appendPoint(1, 0, 6);

    const Written w = writeModel(model);
    const auto linears = w.of(216);
    ASSERT_EQ(linears.size(), 1u);
    auto* l = static_cast<SpTigesLINEARdimension*>(linears[0]);
    EXPECT_EQ(l->leader1.get(), nullptr);
    EXPECT_EQ(l->leader2.get(), nullptr);
    const auto ordinates = w.of(218);
    ASSERT_EQ(ordinates.size(), 3u);
    for (SpTigesAent* o : ordinates) {
        auto* made = static_cast<SpTigesORDINATEdimension*>(o);
        EXPECT_EQ(made->formNumber, 0);
        ASSERT_NE(made->note.get(), nullptr);
        EXPECT_EQ(static_cast<SpTigesGENERALnote*>(made->note.get())->texts.size(), 1u);
        ASSERT_NE(made->second.get(), nullptr);
        EXPECT_EQ(made->second->formNumber, 40);
    }
    auto* r = static_cast<SpTigesRADIUSdimension*>(w.of(222).at(0));
    EXPECT_EQ(r->formNumber, 1);
    ASSERT_NE(r->leader2.get(), nullptr);
    EXPECT_EQ(static_cast<SpTigesLEADER*>(r->leader2.get())->head[0], -1.0);
    auto* p = static_cast<SpTigesPOINTdimension*>(w.of(220).at(0));
    ASSERT_NE(p->geometry.get(), nullptr);
    EXPECT_EQ(p->geometry->igesType(), 102);
    EXPECT_EQ(w.of(126).size(), 1u);
    std::vector<SpTigesCOPIOUSdata*> lines;
    for (SpTigesAent* e : w.of(106))
        if (e->subordinateSwitch() == 0) lines.push_back(static_cast<SpTigesCOPIOUSdata*>(e));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->ip, 1);
    EXPECT_EQ(lines[0]->zt, 5.0);
    EXPECT_EQ(lines[1]->ip, 2);

    // Read back: the ordinate's three values, the radius's two leaders, the point's curve.
    const Converted back = qvxtest::convertIgesText(w.bytes);
    int ordinatesBack = 0;
    for (SpTdbTOPent* e : back.tops(kTypeDimension)) {
        auto* d = static_cast<SpTdbDIMENSION*>(e);
        if (d->subtype == kDimOrdinate) ++ordinatesBack;
        if (d->subtype == kDimRadius) EXPECT_EQ(static_cast<SpTdbRADIUSdimension*>(d)->hasSecondLeader, 1);
        if (d->subtype == kDimPoint) EXPECT_EQ(static_cast<SpTdbPOINTdimension*>(d)->curves.count, 1);
    }
    EXPECT_EQ(ordinatesBack, 3);
}

// An angular dimension always references two leaders, so the reader keeps it: one arrowhead on
// a single record, none, and two records with both arrowheads each.
TEST(IgesAnnotationWrite, AngularDimensionAlwaysWithTwoLeaders)
{
    const struct {
        const char* what;
        bool start0, end0, second, start1, end1;
    } cases[] = {
        {"one record, one arrowhead", true, false, false, false, false},
        {"one record, no arrowhead", false, false, false, false, false},
        {"one record, both arrowheads", true, true, false, false, false},
        {"two records, four arrowheads", true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SpTdbMODEL model;
        auto* dim = new SpTdbANGULARdimension(&model, nullptr, u"Ang");
        dim->radius = 10.0;
        // Counter-clockwise from a0 to a1 when a1 > a0.
        auto fill = [](SpTdbARCdata& arc, bool start, bool end, double a0, double a1) {
            arc.appendPoint(10 * std::cos(a0), 10 * std::sin(a0), 0);
            arc.appendPoint(10 * std::cos(a1), 10 * std::sin(a1), 0);
            arc.arrowAtStart = start ? 1 : 0;
            arc.arrowAtEnd = end ? 1 : 0;
            arc.counterClockwise = a1 > a0 ? 1 : 0;
        };
        fill(dim->arcs[0], c.start0, c.end0, 0.0, 0.6);
        if (c.second) {
            fill(dim->arcs[1], c.start1, c.end1, 1.2, 0.6);
            dim->hasSecondArc = 1;
        }
        dim->texts.append(textAt(u"60", 8, 8));
        const Written w = writeModel(model);
        auto* made = static_cast<SpTigesANGULARdimension*>(w.of(202).at(0));
        EXPECT_NE(made->leader1.get(), nullptr) << c.what;
        EXPECT_NE(made->leader2.get(), nullptr) << c.what;
        const Converted back = qvxtest::convertIgesText(w.bytes);
        const auto dims = back.tops(kTypeDimension);
        ASSERT_EQ(dims.size(), 1u) << c.what << back.log;
        auto* angular = static_cast<SpTdbANGULARdimension*>(dims[0]);
        EXPECT_EQ(angular->hasSecondArc, 1) << c.what;
        EXPECT_EQ(std::u16string(angular->texts[0].text.view()), u"60") << c.what;
        // The arc from 0 to 0.6 radians is covered by the records read back.
        double lowest = 10.0, highest = -10.0;
        for (const SpTdbARCdata& arc : angular->arcs)
            for (int32_t i = 0; i < arc.pointCount(); ++i) {
                const double angle = std::atan2(arc.point(i)[1], arc.point(i)[0]);
                lowest = std::min(lowest, angle);
                highest = std::max(highest, angle);
            }
        EXPECT_NEAR(lowest, 0.0, 1e-9) << c.what;
        EXPECT_NEAR(highest, c.second ? 1.2 : 0.6, 1e-9) << c.what;
    }
}

TEST(IgesAnnotationWrite, DrawingMembersAreReferencedDependents)
{
    SpTdbMODEL model;
    auto* dim = new SpTdbDIAMETERdimension(&model, nullptr, u"Dia");
    setRecord(dim->leaders[0], {{5, 0, 0}, {8, 3, 0}}, true, false);
    dim->texts.append(textAt(u"10", 8, 3));
    auto* drawing = new SpTdbDRAWING(&model.names, u"Sheet", 0, 1);
    drawing->addEntity(dim);
    model.addDrawing(drawing);
    const Written w = writeModel(model);
    const auto drawings = w.of(404);
    ASSERT_EQ(drawings.size(), 1u);
    auto* made = static_cast<SpTigesDRAWING*>(drawings[0]);
    EXPECT_EQ(made->formNumber, 0) << "no views";
    ASSERT_EQ(made->annotations.size(), 1);
    EXPECT_EQ(made->annotations[0]->igesType(), 206);
    for (int type : {206, 212, 214}) {
        for (SpTigesAent* e : w.of(type)) {
            EXPECT_EQ(e->subordinateSwitch(), 1) << type;
            EXPECT_EQ(e->entityUse(), 1) << type;
        }
    }
    const Converted back = qvxtest::convertIgesText(w.bytes);
    ASSERT_EQ(back.model->countDrawings(), 1);
    auto* read = static_cast<SpTdbDRAWING*>(back.model->getDrawings().head->value);
    ASSERT_EQ(read->members.count, 1);
    EXPECT_EQ(read->members[0]->type, kTypeDimension);
}

} // namespace
