// The label entity types in SAT and SAB: every field of a label with leaders comes back, the
// records are laid out field by field as the format gives them, and a stored string longer than
// its count keeps only the count's characters.
#include "acis/SpTacisLIST.h"
#include "acis/SpTacisLabelEntities.h"
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Builds label, text and leader entities in memory, passes them through the kernel's save and
// restore, and compares what comes back field by field. The two byte helpers take the place of
// files: one turns an entity list into a string at version 7.0, the other parses such a string
// into a new list, and both must be given the same text flag. The builders set fixed values that
// the tests repeat as literals, so a number changed there must change in the checks too. Each test
// starts the kernel before it makes an entity.
std::string saveBytes(const ENTITY_LIST& entities, bool text)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    EXPECT_TRUE(api_save_version(7, 0).ok());
    EXPECT_TRUE(api_save_entity_list(f, text, entities).ok());
    // The stream settles its buffer and size only on a flush or close, so the string is built
    // after this line. The buffer is then the caller's to free.
    std::fclose(f);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

ENTITY_LIST restoreBytes(const std::string& bytes, bool text)
{
    ENTITY_LIST out;
    // The cast only satisfies the signature: a stream opened with "rb" does not write to the
    // string, whose storage it reads in place until the close below.
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    const outcome result = api_restore_entity_list(f, text, out);
    EXPECT_TRUE(result.ok()) << result.error_message();
    std::fclose(f);
    return out;
}

// Only the text, the font and the rotate flag vary. Width, height and the two angles all differ
// from one another, so two of them swapped in a record would show.
SpTacisTEXTstring line(const char* text, int font, bool rotate)
{
    SpTacisTEXTstring s;
    s.start = SPAposition(1, 2, 3);
    s.slantAngle = 1.25;
    s.rotationAngle = 0.5;
    s.boxHeight = 4;
    s.boxWidth = 2.5;
    s.mirror = 1;
    s.rotateInternal = rotate;
    s.fontCode = font;
    s.text = text;
    return s;
}

// One leader has two segment points and no placement set, the other a rotation and no points, so a
// filled and an empty point list are both saved. The order of the addLeader calls gives the
// indices 0 and 1 that the round trip checks.
SpTacisGENLABEL* makeLabel()
{
    auto* text = new SpTacisTEXT;
    text->placement = translate_transf(SPAvector(5, 6, 7));
    text->strings = {line("Hello", 17, true), line("", 1, false)};
    auto* withPoints = new SpTacisLEADER;
    withPoints->arrowheadForm = 2;
    withPoints->arrowheadHeight = 0.75;
    withPoints->arrowheadWidth = 0.25;
    withPoints->arrowheadPoint = SPAposition(9, 8, 0);
    withPoints->segmentPoints = {SPAposition(1, 1, 0), SPAposition(2, 3, 0)};
    auto* single = new SpTacisLEADER;
    single->arrowheadForm = 1;
    single->placement = rotate_transf(0.5, SPAvector(0, 0, 1));
    auto* label = new SpTacisGENLABEL;
    label->setText(text);
    label->addLeader(withPoints);
    label->addLeader(single);
    label->placement = translate_transf(SPAvector(-1, 0, 2));
    return label;
}

// Transforms are compared by where they send one point. It lies off every axis and has unequal
// coordinates, so a lost translation or a lost turn about z moves it.
void expectSameTransf(const SPAtransf& a, const SPAtransf& b)
{
    const SPAposition p(0.3, -0.7, 1.9);
    const SPAposition pa = p * a, pb = p * b;
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(pa.coordinate(k), pb.coordinate(k));
}

} // namespace

TEST(AcisLabelEntities, LabelWithLeadersComesBackThroughSatAndSab)
{
    ASSERT_TRUE(startAcisKernel());
    SpTacisGENLABEL* original = makeLabel();
    ENTITY_LIST list;
    list.add(original);
    for (const bool text : {true, false}) {
        ENTITY_LIST back = restoreBytes(saveBytes(list, text), text);
        // Only the label was listed for saving, so only it comes back at top level; its text and
        // leaders are reached through it. The original stays alive until after the loop, since
        // both passes save it and compare with it.
        ASSERT_EQ(back.count(), 1) << text;
        ASSERT_EQ(back[0]->identity(), SpTacisGENLABEL_TYPE);
        auto* label = static_cast<SpTacisGENLABEL*>(back[0]);
        expectSameTransf(label->placement, original->placement);
        ASSERT_NE(label->text(), nullptr);
        const SpTacisTEXT& t = *label->text();
        EXPECT_EQ(t.reserved, 0);
        expectSameTransf(t.placement, original->text()->placement);
        ASSERT_EQ(t.strings.size(), 2u);
        // The first string has five characters, font 17 and the flag set; the second is empty,
        // with font 1 and the flag clear. A reader that lost its place at the empty string would
        // fail on the numbers after it.
        for (size_t i = 0; i < 2; ++i) {
            const SpTacisTEXTstring& got = t.strings[i];
            const SpTacisTEXTstring& want = original->text()->strings[i];
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.fontCode, want.fontCode);
            EXPECT_EQ(got.rotateInternal, want.rotateInternal);
            EXPECT_EQ(got.mirror, 1);
            EXPECT_DOUBLE_EQ(got.slantAngle, 1.25);
            EXPECT_DOUBLE_EQ(got.rotationAngle, 0.5);
            EXPECT_DOUBLE_EQ(got.boxHeight, 4);
            EXPECT_DOUBLE_EQ(got.boxWidth, 2.5);
            EXPECT_DOUBLE_EQ(got.start.z(), 3);
        }
        ASSERT_EQ(label->leaderCount(), 2);
        const SpTacisLEADER& first = *label->leader(0);
        EXPECT_EQ(first.arrowheadForm, 2);
        EXPECT_DOUBLE_EQ(first.arrowheadHeight, 0.75);
        EXPECT_DOUBLE_EQ(first.arrowheadWidth, 0.25);
        EXPECT_DOUBLE_EQ(first.arrowheadPoint.x(), 9);
        ASSERT_EQ(first.segmentPoints.size(), 2u);
        EXPECT_DOUBLE_EQ(first.segmentPoints[1].y(), 3);
        const SpTacisLEADER& second = *label->leader(1);
        EXPECT_EQ(second.arrowheadForm, 1);
        EXPECT_TRUE(second.segmentPoints.empty());
        expectSameTransf(second.placement, original->leader(1)->placement);
        api_del_entity_list(back);
    }
    api_del_entity_list(list);
}

// The records field by field: a text of one empty line writes its count 0 and no string; a
// leader its form, sizes, arrowhead, its points and its placement.
TEST(AcisLabelEntities, RecordsAreLaidOutFieldByField)
{
    ASSERT_TRUE(startAcisKernel());
    auto* text = new SpTacisTEXT;
    text->strings = {line("", 3, true)};
    auto* leader = new SpTacisLEADER;
    leader->arrowheadForm = 4;
    leader->arrowheadHeight = 2;
    leader->arrowheadWidth = 1;
    leader->arrowheadPoint = SPAposition(1, 2, 0);
    leader->segmentPoints = {SPAposition(3, 4, 0)};
    ENTITY_LIST list;
    list.add(text);
    list.add(leader);
    const std::string sat = saveBytes(list, true);
    // An identity transform as SAT text: nine matrix entries, three for the translation, the scale
    // 1, then three flags in words.
    const std::string identity = "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear";
    // After the transform come 1 string, its character count 0 with no text behind it, width 2.5,
    // height 4, font 3, slant 1.25, rotation 0.5, mirror 1, rotate flag 1 and the start 1 2 3.
    EXPECT_NE(sat.find("SpT_LABEL $-1 -1 0 " + identity + " 1 0 2.5 4 3 1.25 0.5 1 1 1 2 3 #"), std::string::npos) << sat;
    // Form 4, height 2, width 1, arrowhead 1 2 0, then a point count of 1 and the point 3 4 0. The
    // placement was not set, so it is written as the identity.
    EXPECT_NE(sat.find("SpT_LEADER $-1 -1 4 2 1 1 2 0 1 3 4 0 " + identity + " #"), std::string::npos) << sat;
    api_del_entity_list(list);
}

// A stored string longer than the count before it keeps the count's characters; a negative count
// reads as no string; a label whose text pointer names no text has none.
TEST(AcisLabelEntities, StringsKeepAtMostTheirCount)
{
    ASSERT_TRUE(startAcisKernel());
    std::ifstream in(std::string(QVX_TEST_SOURCE_DIR) + "/../platform/kernel/fuzz-seeds/label-longer-string-7.0.sat");
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty string, so the test stops here and not in a
    // confusing restore failure.
    ASSERT_FALSE(file.empty());
    ENTITY_LIST back = restoreBytes(file, true);
    ASSERT_EQ(back.count(), 2);
    auto* text = static_cast<SpTacisTEXT*>(back[0]);
    ASSERT_EQ(text->strings.size(), 2u);
    EXPECT_EQ(text->strings[0].text, "abc");
    // The font and the flag follow the string in its record, so their values show that reading
    // went on after the surplus characters and did not take them for the next field.
    EXPECT_EQ(text->strings[0].fontCode, 17);
    EXPECT_TRUE(text->strings[0].rotateInternal);
    EXPECT_EQ(text->strings[1].text, "");
    EXPECT_EQ(static_cast<SpTacisGENLABEL*>(back[1])->text(), nullptr);
    api_del_entity_list(back);
}
