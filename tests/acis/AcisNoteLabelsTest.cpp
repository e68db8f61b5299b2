// Notes through SAT and SAB: a note without leaders as a text label, one with leaders as a
// general label; texts, where every line and leader point lands, arrowheads and line styles come
// back as placed by hand, and ezdxf finds the label records with their texts, links and points.
#include "acis/AcisModelExport.h"
#include "acis/AcisReadFile.h"
#include "acis/SpTacisLIST.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Builds small models by hand, writes them to a temporary file, reads that file into a second
// model and compares the two. buildNotes supplies the input of the first and third tests,
// throughFile does the round trip, and notesOf, linesOf and leaderPointsOf extract what is
// compared. Positions are compared in model coordinates, after the placements are applied, so a
// reader may divide a position between local coordinates and placement as it likes. The expected
// positions are literals worked out by hand, so a mistake in matrix order cannot cancel itself
// out. The third test does not read the file back but searches the text an ezdxf script prints
// about it.
constexpr double kHalfTurn = 3.141592653589793;

struct Point {
    double x, y, z;
};

// Where the point p of the annotation's own coordinates lands in the model.
Point placed(const double* p, const SpTviewMATRIX& m)
{
    // transformPoint overwrites the array it is given, so it works on a copy and the annotation's
    // own coordinates stay untouched.
    double q[3] = {p[0], p[1], p[2]};
    m.transformPoint(q);
    return {q[0], q[1], q[2]};
}

// The tolerance absorbs rounding: the cosine of a quarter turn is not exactly zero in doubles. The
// checks are non-fatal, so one failure still reports the other coordinates.
void expectNear(const Point& a, const Point& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

// Makes one text line from an origin and two axes given in the annotation's own coordinates. Both
// axes should be unit length and perpendicular, since nothing here normalises them.
SpTtextSTRING textLine(const char16_t* text, const double* origin, const double* x, const double* y)
{
    SpTtextSTRING line;
    line.text = SpTwstr(text);
    for (int c = 0; c < 3; ++c) {
        line.origin[c] = origin[c];
        line.xAxis[c] = x[c];
        line.yAxis[c] = y[c];
    }
    // The z axis is the cross product of x and y, which keeps the frame right-handed. For the
    // note's x = (0, 1, 0) and y = (-1, 0, 0) it gives (0, 0, 1).
    line.zAxis[0] = x[1] * y[2] - x[2] * y[1];
    line.zAxis[1] = x[2] * y[0] - x[0] * y[2];
    line.zAxis[2] = x[0] * y[1] - x[1] * y[0];
    // The first test expects this font, height and width back on the note's lines, so a change
    // here must be made there too.
    line.font = 1;
    line.height = 3.5;
    line.width = 2.0;
    line.pointSize = -1;
    return line;
}

// A note turned a quarter about z and moved; a label with two leaders, one of them off z = 0 and
// turned by its own placement; a note with a leader but no text, which is left out.
void buildNotes(SpTdbMODEL& model)
{
    const double alongY[3] = {0, 1, 0}, minusX[3] = {-1, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    // The label objects are tied to the model only through the &model passed to their
    // constructors; no later call here adds them. They are created in the order in which the tests
    // expect them back: the note first, then the label.
    auto* note = new SpTdbLABELandSYMBOL(kLabelNote, &model, u"Note A");
    const double a0[3] = {10, 20, 5}, a1[3] = {10, 18, 5};
    note->addText(textLine(u"First line", a0, alongY, minusX));
    note->addText(textLine(u"Second line", a1, alongY, minusX));
    // A.premultiplied(B) applies B first and then A, so this turns about z and then moves. The
    // first origin (10, 20, 5) turns to (-20, 10, 5) and lands at (80, 10, 5); the other order
    // would give a different place.
    note->placement = SpTviewMATRIX::makeTranslation(100, 0, 0).premultiplied(SpTviewMATRIX(kHalfTurn / 2, 2));

    auto* label = new SpTdbLABELandSYMBOL(kLabelGeneral, &model, u"Label B");
    const double b0[3] = {1, 2, 0};
    label->addText(textLine(u"With leaders", b0, x, y));
    label->placement = SpTviewMATRIX::makeTranslation(0, 0, 50);
    label->setColor(colorTable.predefinedColor(2));
    label->addLayer(model.findOrAddLayer(u"Notes", 4));
    // The arrowhead in arrows[0] belongs to the first point, so the order of the appendPoint calls
    // decides which end of the leader carries it.
    SpTdbLEADERdata first;
    first.arrowAtFirst = 1;
    first.arrows[0] = {kArrowFilledTriangle, 3.0, 1.0};
    first.appendPoint(0, 0, 0);
    first.appendPoint(5, 5, 0);
    first.appendPoint(10, 5, 0);
    // Set on this leader only. The second one keeps its initial value, and the first test expects
    // 3 and 1 respectively.
    first.lineFont = 3;
    SpTdbLEADERdata second;
    second.arrowAtFirst = 1;
    second.arrows[0] = {kArrowCircle, 0.5, 0.5};
    second.appendPoint(1, 1, 7);
    second.appendPoint(2, 2, 7);
    // This placement comes on top of the label's own: a point is turned about x first and then
    // raised by 50 with the label.
    second.placement = SpTviewMATRIX(kHalfTurn / 2, 0);
    label->leaders.append(first);
    label->leaders.append(second);

    auto* bare = new SpTdbLABELandSYMBOL(kLabelGeneral, &model, u"Bare");
    // Uses the same leader as the label, so if this text-less annotation were written after all,
    // the counts of notes and leaders in the tests would come out too high.
    bare->leaders.append(first);
}

// Collects the annotations in the order of the model's entity list, which the tests rely on when
// they index the result. Slots can be null, and the type is tested before the cast because the
// list holds other kinds of entity too.
std::vector<SpTdbLABELandSYMBOL*> notesOf(SpTdbMODEL& model)
{
    std::vector<SpTdbLABELandSYMBOL*> out;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeNoteSym)
            out.push_back(static_cast<SpTdbLABELandSYMBOL*>(e));
    return out;
}

// Of every text line: its text, where its start lands and which way its x axis points.
struct LineSeen {
    std::u16string text;
    Point start, along;
};

std::vector<LineSeen> linesOf(const SpTdbLABELandSYMBOL& note)
{
    std::vector<LineSeen> out;
    const double zero[3] = {0, 0, 0};
    for (int32_t i = 0; i < note.texts.count; ++i) {
        const SpTtextSTRING& line = note.texts[i];
        const Point o = placed(line.origin, note.placement), base = placed(zero, note.placement);
        // An axis is a direction, so its image is the difference between the placed tip and the
        // placed zero point, which cancels the translation. For the note, the tip (0, 1, 0) lands
        // at (99, 0, 0) and zero at (100, 0, 0), leaving (-1, 0, 0).
        const Point tip = placed(line.xAxis, note.placement);
        // A line without a text buffer counts as an empty string, since building a string from a
        // null pointer is undefined.
        out.push_back({line.text.buffer ? std::u16string(line.text.buffer) : u"", o,
                       {tip.x - base.x, tip.y - base.y, tip.z - base.z}});
    }
    return out;
}

// Every leader point in model coordinates: through the leader's placement, then the note's.
std::vector<Point> leaderPointsOf(const SpTdbLEADERdata& leader, const SpTviewMATRIX& notePlacement)
{
    std::vector<Point> out;
    // The leader's placement is the argument because it must act first. For the second leader (1,
    // 1, 7) becomes (1, -7, 1) and then (1, -7, 51).
    const SpTviewMATRIX both = notePlacement.premultiplied(leader.placement);
    for (int32_t i = 0; i < leader.pointCount(); ++i) out.push_back(placed(leader.point(i), both));
    return out;
}

// The process id keeps test processes running side by side out of each other's files. Within one
// process the name depends on the extension alone, so a file must be finished with before the next
// test writes its own.
std::filesystem::path tempFile(const char* extension)
{
    return std::filesystem::temp_directory_path() / ("qvx-notes-" + std::to_string(::getpid()) + extension);
}

// The model written to a ".sat" or ".sab" file and read back into back.
bool throughFile(SpTdbMODEL& model, const char* extension, SpTdbMODEL& back)
{
    const std::filesystem::path file = tempFile(extension);
    if (!writeAcisModelFile(&model, file.u16string().c_str())) return false;
    // The reader may hand back a list through this pointer, which the caller then deletes. It
    // starts as null so that the delete below is harmless if no list was made.
    SpTgenLIST<SpTdbTOPent*>* made = nullptr;
    bool f1 = false, f2 = false;
    const bool read =
        readAcisFile(&back, file.u16string().c_str(), extension[2] == 'a' ? u"sat" : u"sab", made, f1, f2, nullptr);
    delete made;
    // Runs whether or not reading succeeded, so a failed read leaves no file behind; only a failed
    // write returns earlier.
    std::filesystem::remove(file);
    return read;
}

} // namespace

TEST(AcisNoteLabels, NotesAndLeadersComeBackWhereTheyWere)
{
    installAlgorithmHooks();
    // Placed by hand: the quarter turn takes (x, y) to (-y, x), then 100 along x.
    const std::vector<LineSeen> noteLines = {{u"First line", {80, 10, 5}, {-1, 0, 0}},
                                             {u"Second line", {82, 10, 5}, {-1, 0, 0}}};
    const std::vector<Point> firstLeader = {{0, 0, 50}, {5, 5, 50}, {10, 5, 50}};
    // The quarter turn about x takes (x, y, z) to (x, -z, y).
    const std::vector<Point> secondLeader = {{1, -7, 51}, {2, -7, 52}};
    for (const char* extension : {".sat", ".sab"}) {
        SpTdbMODEL model;
        buildNotes(model);
        SpTdbMODEL back;
        ASSERT_TRUE(throughFile(model, extension, back)) << extension;
        const std::vector<SpTdbLABELandSYMBOL*> notes = notesOf(back);
        // buildNotes makes three annotations and two are expected, because the one without text is
        // left out. The check is fatal since the next lines index the result.
        ASSERT_EQ(notes.size(), 2u) << extension;
        const SpTdbLABELandSYMBOL& note = *notes[0];
        const SpTdbLABELandSYMBOL& label = *notes[1];
        EXPECT_EQ(note.kind, kLabelNote);
        EXPECT_EQ(note.leaders.count, 0);
        const std::vector<LineSeen> seen = linesOf(note);
        ASSERT_EQ(seen.size(), noteLines.size()) << extension;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].text, noteLines[i].text);
            expectNear(seen[i].start, noteLines[i].start, std::string(extension) + " note line start");
            expectNear(seen[i].along, noteLines[i].along, std::string(extension) + " note line axis");
            EXPECT_DOUBLE_EQ(note.texts[int32_t(i)].height, 3.5);
            EXPECT_DOUBLE_EQ(note.texts[int32_t(i)].width, 2.0);
            EXPECT_EQ(note.texts[int32_t(i)].font, 1);
        }

        EXPECT_EQ(label.kind, kLabelGeneral);
        const std::vector<LineSeen> labelLines = linesOf(label);
        ASSERT_EQ(labelLines.size(), 1u);
        EXPECT_EQ(labelLines[0].text, u"With leaders");
        expectNear(labelLines[0].start, {1, 2, 50}, std::string(extension) + " label line start");
        EXPECT_EQ(label.getColor(), colorTable.predefinedColor(2));
        std::vector<std::u16string> layers;
        for (SpTpLiter<SpTlayer> it(label.layers); it.advance();) layers.push_back(it.item()->getName());
        // Comparing the whole list also catches an extra or a repeated layer, not just a missing
        // one.
        EXPECT_EQ(layers, std::vector<std::u16string>{u"Notes"});
        ASSERT_EQ(label.leaders.count, 2);
        // Expected values for each leader, in the order buildNotes appends them. The points are
        // held by pointer to the vectors above, which outlive this table.
        const struct {
            int32_t arrow;
            double length, width;
            int32_t lineFont;
            const std::vector<Point>* points;
        } leaders[] = {{kArrowFilledTriangle, 3.0, 1.0, 3, &firstLeader}, {kArrowCircle, 0.5, 0.5, 1, &secondLeader}};
        for (int32_t k = 0; k < 2; ++k) {
            const SpTdbLEADERdata& leader = label.leaders[k];
            EXPECT_EQ(leader.arrows[0].kind, leaders[k].arrow);
            EXPECT_DOUBLE_EQ(leader.arrows[0].length, leaders[k].length);
            EXPECT_DOUBLE_EQ(leader.arrows[0].width, leaders[k].width);
            EXPECT_EQ(leader.lineFont, leaders[k].lineFont);
            const std::vector<Point> points = leaderPointsOf(leader, label.placement);
            ASSERT_EQ(points.size(), leaders[k].points->size()) << extension << " leader " << k;
            for (size_t i = 0; i < points.size(); ++i)
                expectNear(points[i], (*leaders[k].points)[i], std::string(extension) + " leader point");
        }
    }
}

// Notes of a definition land where the instance places them, as the bodies beside them do: a
// quarter turn about z, then 10 along x, worked by hand.
TEST(AcisNoteLabels, NotesInsideAnInstanceComeBackAtTheirOccurrence)
{
    installAlgorithmHooks();
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    for (const char* extension : {".sat", ".sab"}) {
        SpTdbMODEL model;
        SpTrefHOLDER<SpTdbINSTgroup> definition(new SpTdbINSTgroup(&model.names, nullptr));
        auto* note = new SpTdbLABELandSYMBOL(kLabelNote, &model, u"Plain");
        // Under the instance's transform (1, 2, 0) turns to (-2, 1, 0) and moves to (8, 1, 0), the
        // start expected below.
        const double n0[3] = {1, 2, 0};
        note->addText(textLine(u"Inside", n0, x, y));
        auto* label = new SpTdbLABELandSYMBOL(kLabelGeneral, &model, u"Pointed");
        // The text sits at z = 3 while its leader stays at z = 0, so the checks below would notice
        // if one took over the depth of the other.
        const double l0[3] = {0, 0, 3};
        label->addText(textLine(u"Here", l0, x, y));
        SpTdbLEADERdata leader;
        leader.arrowAtFirst = 1;
        leader.arrows[0] = {kArrowFilledTriangle, 1.0, 0.5};
        leader.appendPoint(0, 0, 0);
        leader.appendPoint(4, 0, 0);
        label->leaders.append(leader);
        // The casts give both list elements one type; a braced list of two different pointer types
        // would not compile here. Each member joins the definition before it gives up its slot in
        // the model, and the file is expected to yield each of them once, at the place of the
        // single instance.
        for (SpTdbTOPent* member : {static_cast<SpTdbTOPent*>(note), static_cast<SpTdbTOPent*>(label)}) {
            definition->addMember(member);
            model.releaseEntitySlot(member);
        }
        auto* instance = new SpTdbINSTANCE(definition.get(), &model, u"Placed");
        instance->setTransform(new SpTviewMATRIX(
            SpTviewMATRIX::makeTranslation(10, 0, 0).premultiplied(SpTviewMATRIX(kHalfTurn / 2, 2))));

        SpTdbMODEL back;
        ASSERT_TRUE(throughFile(model, extension, back)) << extension;
        const std::vector<SpTdbLABELandSYMBOL*> notes = notesOf(back);
        ASSERT_EQ(notes.size(), 2u) << extension;
        const std::vector<LineSeen> plain = linesOf(*notes[0]);
        ASSERT_EQ(plain.size(), 1u) << extension;
        expectNear(plain[0].start, {8, 1, 0}, std::string(extension) + " note line start");
        // The direction is turned but not moved: the x axis becomes (0, 1, 0), with no trace of
        // the shift by 10.
        expectNear(plain[0].along, {0, 1, 0}, std::string(extension) + " note line axis");
        const std::vector<LineSeen> pointed = linesOf(*notes[1]);
        ASSERT_EQ(pointed.size(), 1u) << extension;
        expectNear(pointed[0].start, {10, 0, 3}, std::string(extension) + " label line start");
        expectNear(pointed[0].along, {0, 1, 0}, std::string(extension) + " label line axis");
        ASSERT_EQ(notes[1]->leaders.count, 1) << extension;
        const std::vector<Point> points = leaderPointsOf(notes[1]->leaders[0], notes[1]->placement);
        ASSERT_EQ(points.size(), 2u) << extension;
        expectNear(points[0], {10, 0, 0}, std::string(extension) + " arrowhead");
        expectNear(points[1], {10, 4, 0}, std::string(extension) + " leader end");
    }
}

// ezdxf's own parsers find one text label for the note, and a general label linking its text
// label and its two leaders, the texts inside the text records; in SAT and in SAB.
TEST(AcisNoteLabels, EzdxfFindsTheLabelRecordsAndTheirLinks)
{
    // The import is tried in a separate process first, so a machine without python3 or ezdxf skips
    // the test instead of failing it.
    if (std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") != 0) GTEST_SKIP() << "no ezdxf";
    installAlgorithmHooks();
    for (const char* extension : {".sat", ".sab"}) {
        SpTdbMODEL model;
        buildNotes(model);
        const std::filesystem::path file = tempFile(extension);
        ASSERT_TRUE(writeAcisModelFile(&model, file.u16string().c_str()));
        std::istringstream records(qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                                     "/../platform/kernel/ezdxf_peer.py labels " + file.string()));
        // Only now can the file go, because the script had to read it; its output is already held
        // in the stream.
        std::filesystem::remove(file);
        int texts = 0, general = 0, leaders = 0;
        // Keeps the complete output for the searches after the loop and for the failure messages.
        std::string all;
        for (std::string line; std::getline(records, line);) {
            all += line + "\n";
            // rfind with position 0 can match only at the start of the line, so this is a prefix
            // test. The trailing space keeps longer record names from being counted.
            if (line.rfind("SpT_LABEL ", 0) == 0) ++texts;
            if (line.rfind("SpT_LEADER ", 0) == 0) ++leaders;
            if (line.rfind("SpT_GENLABEL ", 0) != 0) continue;
            ++general;
            // The text link must come before the first leader link. If there is no leader link,
            // one is npos and one + 1 wraps to 0, so the search for a second link scans the whole
            // line, finds nothing and the check fails.
            const size_t text = line.find("$SpT_LABEL"), one = line.find("$SpT_LEADER");
            EXPECT_NE(text, std::string::npos) << line;
            EXPECT_LT(text, one) << line;
            EXPECT_NE(line.find("$SpT_LEADER", one + 1), std::string::npos) << line;
        }
        // One text record for the note, whose two lines share it, and one for the label. The
        // annotation without text adds nothing here, nor to the leader count, which would
        // otherwise be 3.
        EXPECT_EQ(texts, 2) << extension << "\n" << all;
        EXPECT_EQ(general, 1) << extension;
        EXPECT_EQ(leaders, 2) << extension;
        // The leader off z = 0 keeps its depth: head (1, 1, 7), one more point (2, 2, 7).
        EXPECT_NE(all.find("SpT_LEADER 5 0.5 0.5 1 1 7 1 2 2 7 "), std::string::npos) << extension << "\n" << all;
        for (const char* text : {"First line", "Second line", "With leaders"})
            EXPECT_NE(all.find(text), std::string::npos) << extension << " " << text << "\n" << all;
    }
}
