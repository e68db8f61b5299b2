// VDA-FS statements into format entities: the header, statement syntax across records,
// duplicate names, references resolved after END, sets and groups, names hashing alike, and
// counts that claim more than the file holds.
#include "formats/vda/SpTvdaREADER.h"
#include "VdaFiles.h"
#include "support/HostileFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using qvxtest::vdaFile;

namespace {

// A file of 80-column records: the header, then the given record texts, then END.

struct Read {
    // The members are built in declaration order, so the log capture is running and the stream is
    // filled before the reader's constructor parses the text. The body then copies the captured
    // log into output. Moving log below reader would lose the messages the tests look for.
    explicit Read(const std::string& text) : in(text), reader(in, u"part.vda", int64_t(text.size())) { output = log.str(); }
    qvxtest::LogToString log;
    std::istringstream in;
    SpTvdaREADER reader;
    std::string output;
};

// P1, P2 and P3 spell the same point three ways: with commas, with blanks only, and broken after a
// comma with a D exponent (2.0D0 is 2). C1 also runs over two records, so a trailing comma must
// carry the statement on.
TEST(VdaReader, StatementsReadTheSameAcrossSpacingAndRecordBreaks)
{
    Read r(vdaFile({"P1 = POINT / 1, 2, 3", "P2=POINT/1 2 3", "P3 = POINT / 1,", "  2.0D0, 3", "C1 = CIRCLE / 0,0,0, 5,",
                    "1,0,0, 0,1,0, 270, 90"}));
    ASSERT_FALSE(r.reader.failed) << r.output;
    for (const char* name : {"P1", "P2", "P3"}) {
        const auto* p = static_cast<const SpTvdaPOINT*>(r.reader.findEntity(name));
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->typeCode, vdaPoint);
        EXPECT_DOUBLE_EQ(p->x, 1);
        EXPECT_DOUBLE_EQ(p->y, 2);
        EXPECT_DOUBLE_EQ(p->z, 3);
    }
    const auto* c = static_cast<const SpTvdaCIRCLE*>(r.reader.findEntity("C1"));
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->radius, 5);
    // The file gives angles in degrees and the entity holds radians: 270 becomes 1.5 times pi.
    EXPECT_NEAR(c->startAngle, 1.5 * 3.141592653589793, 1e-15);
    // The row counts the statements of one type, so the CIRCLE is not among the three.
    EXPECT_EQ(r.reader.row(vdaPoint)->totalInFile, 3);
    EXPECT_NE(r.output.find("[Info]:Reading file ... part.vda"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[Info]:Parsing done."), std::string::npos);
}

TEST(VdaReader, FilesWithoutAHeaderOrAnEndFail)
{
    // Three ways to fail: a header with no count after its slash, nothing but blank lines, and a
    // sound header and point whose END is left out by the false argument.
    for (const std::string& text : {std::string("VDAFS = HEADER / \n"), std::string("\n\n"), vdaFile({"P1 = POINT / 1,2,3"}, false)}) {
        Read r(text);
        EXPECT_TRUE(r.reader.failed);
        EXPECT_NE(r.output.find("Invalid file"), std::string::npos) << r.output;
    }
    // A header record without "/ count": the file is not read at all, rather than the count taken
    // from the first statement and the statements before the one it reaches dropped.
    std::string noCount = vdaFile({"P1 = POINT / 1,2,3", "P2 = POINT / 4,5,6", "P3 = POINT / 7,8,9"});
    // The replacement is ten characters long like the text it replaces, so the record keeps its 80
    // columns and the missing count is what fails, not a short line.
    noCount.replace(noCount.find("HEADER / 1"), 10, "HEADER    ");
    Read r(noCount);
    EXPECT_TRUE(r.reader.failed);
    EXPECT_NE(r.output.find("Invalid file"), std::string::npos) << r.output;
    EXPECT_EQ(r.reader.findEntity("P2"), nullptr);
    EXPECT_EQ(r.reader.findEntity("P3"), nullptr);
}

TEST(VdaReader, DuplicatesGetNamesNoStatementCarries)
{
    // The first P1 keeps its name. A later one gets P1, a seven-digit number and a slash, so the
    // second P1 becomes P10000001/ and the third P10000002/. The slash separates the renamed
    // entity from the genuine P10000001.
    Read r(vdaFile({"P1 = POINT / 1,1,1", "P10000001 = POINT / 2,2,2", "P1 = POINT / 3,3,3", "P1 = POINT / 4,4,4"}));
    ASSERT_FALSE(r.reader.failed);
    // A missing name gives -1, which no point here has as its x, so it shows as a failed
    // comparison instead of a null access.
    const auto x = [&](const char* name) {
        const auto* p = static_cast<const SpTvdaPOINT*>(r.reader.findEntity(name));
        return p ? p->x : -1.0;
    };
    EXPECT_EQ(x("P1"), 1);
    EXPECT_EQ(x("P10000001"), 2) << "a genuine statement is not mistaken for a renamed duplicate";
    EXPECT_EQ(x("P10000001/"), 3);
    EXPECT_EQ(x("P10000002/"), 4);
    size_t reports = 0;
    // Each search restarts one character past the last hit. Two reports are due: the first P1 is
    // no duplicate, and P10000001 is a different name.
    for (size_t at = r.output.find("Entity P1 exists in file already"); at != std::string::npos;
         at = r.output.find("Entity P1 exists in file already", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u);
}

TEST(VdaReader, ReferencesResolveAfterEnd)
{
    // One patch with all-zero coefficients will do, since only the links to S1 are checked, not
    // its shape.
    const std::string patch = "1,1, 0,1, 0,1, 1,1, 0,0,0,0,0,0,0,0,0,0,0,0";
    // A missing reference weighs differently by its role. K1 lacks only its model space curve and
    // stays valid with an error logged; K2 lacks its surface and becomes invalid. F1 is invalid
    // because one of its two CONS is missing, while F2 with K1 alone is valid. G1 just drops
    // MISSING and keeps two of its three members.
    Read r(vdaFile({"S1 = SURF / " + patch, "K1 = CONS / S1, NOCURVE, 0, 1, 1, 0, 1, 2, 0,1, 0,0",
                    "K2 = CONS / NOSURF, NOCURVE, 0, 1, 1, 0, 1, 2, 0,1, 0,0", "F1 = FACE / S1, 1, 2, K1,0,1, NOCONS,0,1",
                    "F2 = FACE / S1, 1, 1, K1,0,1", "G1 = GROUP / 3, S1, MISSING, F2"}));
    ASSERT_FALSE(r.reader.failed) << r.output;
    const auto* k1 = static_cast<const SpTvdaCONS*>(r.reader.findEntity("K1"));
    ASSERT_TRUE(k1);
    EXPECT_TRUE(k1->valid);
    EXPECT_FALSE(k1->curve);
    EXPECT_EQ(k1->surface.get(), r.reader.findEntity("S1"));
    EXPECT_NE(r.output.find("[Error]:Invalid model space curve. (K1)"), std::string::npos) << r.output;
    EXPECT_FALSE(r.reader.findEntity("K2")->valid);
    EXPECT_FALSE(r.reader.findEntity("F1")->valid);
    EXPECT_TRUE(r.reader.findEntity("F2")->valid);
    EXPECT_EQ(static_cast<const SpTvdaGROUP*>(r.reader.findEntity("G1"))->members.size(), 2u);
}

TEST(VdaReader, SetsCollectTheirStatementsAndTopIsSkipped)
{
    // S2 opens while S1 has no ENDSET, which closes S1 with P1 alone. The ENDSET named X closes S2
    // although the names differ, so P3 belongs to neither set. T1 is found but invalid and is no
    // member of S1, and its second record is not taken for a statement.
    Read r(vdaFile({"S1 = BEGINSET", "P1 = POINT / 1,2,3", "T1 = TOP / 1,2,3,", "4,5,6", "S2 = BEGINSET",
                    "P2 = POINT / 1,2,3", "X = ENDSET", "P3 = POINT / 1,2,3"}));
    ASSERT_FALSE(r.reader.failed) << r.output;
    const auto* s1 = static_cast<const SpTvdaSET*>(r.reader.findEntity("S1"));
    const auto* s2 = static_cast<const SpTvdaSET*>(r.reader.findEntity("S2"));
    ASSERT_TRUE(s1 && s2);
    ASSERT_EQ(s1->members.size(), 1u);
    EXPECT_EQ(s1->members[0].get(), r.reader.findEntity("P1"));
    ASSERT_EQ(s2->members.size(), 1u);
    EXPECT_EQ(s2->members[0].get(), r.reader.findEntity("P2"));
    EXPECT_FALSE(r.reader.findEntity("T1")->valid);
    EXPECT_TRUE(r.reader.findEntity("P3")->valid);
}

TEST(VdaReader, CurvesAndSurfacesKeepTheirSegmentsAndPatches)
{
    // Each segment of C1 is an order followed by that many coefficients for x, y and z in turn.
    // The second segment, 2, 1,1, 0,0, 0,0, is therefore x = 1 + t with y and z zero. The one
    // patch of S1 has orders 2 and 2, giving 2 * 2 * 3 = 12 coefficients.
    Read r(vdaFile({"C1 = CURVE / 2, 0, 1, 2,", "2, 0,1, 0,0, 0,0,", "2, 1,1, 0,0, 0,0",
                    "S1 = SURF / 1, 1, 0, 1, 0, 1, 2, 2, 0,1,0,1, 0,0,1,1, 0,0,0,0"}));
    ASSERT_FALSE(r.reader.failed) << r.output;
    const auto* c = static_cast<const SpTvdaPOLYcurve*>(r.reader.findEntity("C1"));
    ASSERT_TRUE(c && c->valid);
    ASSERT_EQ(c->segments.size(), 2u);
    EXPECT_EQ(c->parameters, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(c->segments[1].coefficients, (std::vector<double>{1, 1, 0, 0, 0, 0}));
    const auto* s = static_cast<const SpTvdaSURF*>(r.reader.findEntity("S1"));
    ASSERT_TRUE(s && s->valid);
    ASSERT_EQ(s->patches.size(), 1u);
    EXPECT_EQ(s->patches[0].coefficients.size(), 12u);
}

TEST(VdaReader, CountsBeyondTheFileMakeTheStatementInvalid)
{
    // The counts are picked to overflow or mislead: 2147483647 segments need one parameter more
    // than a 32-bit int can count, 65536 * 65536 is 2^32 and wraps to 0 in 32 bits, and two counts
    // are negative. P2 comes last to show that reading goes on at the next statement.
    Read r(vdaFile({"P1 = PSET / 2000000000, 1,2,3", "C1 = CURVE / 2147483647, 0, 1", "S1 = SURF / 65536, 65536, 0, 1",
                    "S2 = SURF / 1, 1, 0, 1, 0, 1, 2147483647, 2147483647, 0", "K1 = FACE / S, -3",
                    "G1 = GROUP / -1, A", "P2 = POINT / 7,8,9"}));
    ASSERT_FALSE(r.reader.failed) << r.output;
    for (const char* name : {"P1", "C1", "S1", "S2", "K1", "G1"}) {
        ASSERT_TRUE(r.reader.findEntity(name)) << name;
        EXPECT_FALSE(r.reader.findEntity(name)->valid) << name;
    }
    EXPECT_TRUE(r.reader.findEntity("P2")->valid);
}

// Junk is refused at its start: a NUL byte ends the input as broken (4 GiB of them, a sparse
// file, are not read through), and the header keyword is looked for in the first records only.
TEST(VdaReader, JunkIsRefusedAtItsStart)
{
    qvxtest::ScratchFolder dir("qvx-vda-junk");
    const auto zeros = dir.path / "zeros.vda";
    ASSERT_TRUE(qvxtest::makeSparseZeros(zeros, qvxtest::kFourGiB));
    std::string text;
    // The lines make 5,000,000 bytes without a header, far above the 65536 bytes the reader may
    // take before it gives up.
    for (int i = 0; i < 100000; ++i) text += "no statement of a VDA-FS file stands on this line\n";
    std::ifstream zeroInput(zeros, std::ios::binary);
    std::istringstream textInput(text);
    for (std::istream* in : {static_cast<std::istream*>(&zeroInput), static_cast<std::istream*>(&textInput)}) {
        qvxtest::LogToString log;
        SpTvdaREADER reader(*in, u"junk.vda", 0);
        EXPECT_TRUE(reader.failed);
        EXPECT_LT(qvxtest::bytesTaken(*in), 1 << 16);
        EXPECT_NE(log.str().find("Invalid file"), std::string::npos) << log.str();
    }
    // A zero inside a statement ends a sound file there too.
    std::string withZero = vdaFile({"P1 = POINT / 1,2,3", "P2 = POINT / 4,5,6"});
    // Offset 10 from P2 is the blank between POINT and the slash, so the record keeps its length
    // and the zero byte lies inside the statement.
    withZero[withZero.find("P2") + 10] = '\0';
    Read r(withZero);
    EXPECT_TRUE(r.reader.failed);
}

TEST(VdaReader, NamesThatHashAlikeAreAllFound)
{
    // Names of one bucket: found by trying names until 600 share the bucket of the first.
    std::vector<std::string> records, names;
    // The bucket is worked out for 512 slots, so the names collide only if the reader's table has
    // that size too; the tableSize check below makes sure of it.
    const uint32_t bucket = SpTvdaREADER::hashName("N0", 512);
    for (int i = 0; names.size() < 600; ++i) {
        const std::string name = "N" + std::to_string(i);
        if (SpTvdaREADER::hashName(name.c_str(), 512) != bucket) continue;
        names.push_back(name);
        // The x value is the name's position counted from 1, so the lookup below proves that each
        // name leads to its own point and not just to some entry of the shared bucket.
        records.push_back(name + " = POINT / " + std::to_string(names.size()) + ",0,0");
    }
    Read r(vdaFile(records));
    ASSERT_FALSE(r.reader.failed);
    EXPECT_EQ(r.reader.tableSize, 512);
    for (size_t i = 0; i < names.size(); ++i) {
        const auto* p = static_cast<const SpTvdaPOINT*>(r.reader.findEntity(names[i].c_str()));
        ASSERT_TRUE(p) << names[i];
        EXPECT_DOUBLE_EQ(p->x, double(i + 1));
    }
    // 16000000 gives 2000 slots, one for 8000. At that rate 4000000 would give 500, yet 512 is
    // expected, the same size the small file above gets.
    EXPECT_EQ(SpTvdaREADER::tableSizeFor(4000000), 512);
    EXPECT_EQ(SpTvdaREADER::tableSizeFor(16000000), 2000);
}

} // namespace
