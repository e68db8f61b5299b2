// SAT and SAB files through the kernel: the public samples with the counts ezdxf gives them, files
// ezdxf writes, our saves read back by ezdxf, header versions, text variants and progress.
#include "KernelFixtures.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace kerneltest;

namespace {

// The structure of a restored list as text: record kinds in walk order with their numbers, so two
// restores of one model compare equal.
std::string fingerprint(const ENTITY_LIST& list)
{
    // Surfaces enter the text by type name only; the numbers come from vertex positions and edge
    // parameters. Two models that differ just in a surface's own values give the same text.
    std::ostringstream out;
    // 17 significant digits tell any two different doubles apart, so a value that changed in its
    // last bit on the way through a file shows up as a text difference.
    out.precision(17);
    for (int i = 0; i < list.count(); ++i) {
        ENTITY* top = list[i];
        out << top->type_name() << ':';
        for (ATTRIB* a = top->attrib(); a; a = a->next()) out << ' ' << a->type_name();
        out << '\n';
        // Declared inside the loop, so each top entity starts with empty lists and its faces and
        // coedges are printed under its own heading.
        ENTITY_LIST faces, coedges;
        api_get_faces(top, faces);
        for (int f = 0; f < faces.count(); ++f) {
            auto* face = static_cast<FACE*>(faces[f]);
            out << " face " << face->sense() << face->sides() << ' '
                << (face->geometry() ? face->geometry()->type_name() : "-");
            for (ATTRIB* a = face->attrib(); a; a = a->next()) out << ' ' << a->type_name();
            out << '\n';
        }
        api_get_coedges(top, coedges);
        for (int c = 0; c < coedges.count(); ++c) {
            auto* ce = static_cast<COEDGE*>(coedges[c]);
            const VERTEX* v = ce->start();
            // A coedge with a partner prints p, one without prints a dash. A missing vertex, point
            // or edge leaves its numbers out instead of failing, so losing one in a round trip
            // still changes the line.
            out << " coedge " << ce->sense() << (ce->partner() ? 'p' : '-');
            if (v && v->geometry()) out << ' ' << v->geometry()->coords().x() << ' ' << v->geometry()->coords().y() << ' ' << v->geometry()->coords().z();
            if (ce->edge()) out << ' ' << ce->edge()->start_param() << ' ' << ce->edge()->end_param();
            out << '\n';
        }
    }
    return out.str();
}

// Sets the save version and then saves. The version is kernel state, not an argument of the save,
// and it stays set after the return; HeaderNumbersAndTheVersionRecord relies on that. The checks
// are EXPECT because ASSERT needs a function returning void.
std::string saveAt(const ENTITY_LIST& list, int major, int minor, bool text)
{
    EXPECT_TRUE(api_save_version(major, minor).ok());
    outcome r;
    std::string bytes = saveBytes(list, text, &r);
    EXPECT_TRUE(r.ok()) << r.error_message();
    return bytes;
}

std::filesystem::path scratchFile(const std::string& name)
{
    // The process id keeps test processes that run at the same time out of each other's files.
    // Within one process a name used twice is the same file.
    const auto dir = std::filesystem::temp_directory_path() / ("qvx_kernel_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

std::string writeScratch(const std::string& name, const std::string& bytes)
{
    const auto p = scratchFile(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to another program. Binary mode keeps SAB bytes and line ends unchanged.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

} // namespace

TEST(SatCorpus, SamplesRestoreWithTheirCountsAndSurviveASave)
{
    // Figures of the samples' README (ezdxf's counts).
    const struct {
        const char* file;
        // The cube's 6 faces, 12 edges and 8 vertices show the order of the last three numbers. A
        // whole torus or sphere is one face with no edges or vertices, hence the zeros.
        Counts counts;
        const char* keptType; // a record type written back under its own name (if any)
    } cases[] = {
        {"sat/cube777.sat", {1, 6, 12, 8}, "ref_vt-eye-attrib"},
        {"sat/prism.sat", {1, 10, 16, 8}, nullptr},
        {"sat/solid1.sat", {1, 9, 21, 14}, "material-adesk-attrib"},
        {"sat/solid2.sat", {1, 8, 17, 11}, "ref_vt-eye-attrib"},
        {"sat/solid3.sat", {1, 8, 18, 12}, "cone-surface"},
        {"sat/solid4.sat", {1, 7, 14, 10}, "torus-surface"},
        {"sat/torus_v400.sat", {1, 1, 0, 0}, "torus-surface"},
        {"sat/torus_v700.sat", {1, 1, 0, 0}, "torus-surface"},
        {"sat/sphere.sab", {1, 1, 0, 0}, "sphere-surface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QVX_REQUIRE_CORPUS(path, c.file);
        const std::string bytes = fileBytes(path);
        Restored original(bytes);
        ASSERT_TRUE(original.result.ok()) << original.result.error_message();
        EXPECT_EQ(countBodies(original.list), c.counts);
        FileInfo info;
        // The call names no file, so it has to come after this restore and before the loops below
        // start others.
        api_get_file_info(info);
        EXPECT_STREQ(info.product_id(), "Open Design Alliance ACIS Builder");
        EXPECT_DOUBLE_EQ(info.units(), 1.0);
        // The record of a type we do not build is written back under its own name.
        const std::string print = fingerprint(original.list);
        if (c.keptType) {
            // Searched in a text save, where record names stand as plain words.
            EXPECT_NE(saveAt(original.list, 7, 0, true).find(c.keptType), std::string::npos);
        }
        for (const bool text : {true, false})
            for (const auto& [major, minor] : {std::pair{7, 0}, std::pair{21, 8}}) {
                // The two versions lie on either side of 20.0, where the header numbering changes
                // and the version record appears, so both layouts are tried in both forms.
                SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor) + (text ? " SAT" : " SAB"));
                Restored again(saveAt(original.list, major, minor, text), text);
                ASSERT_TRUE(again.result.ok()) << again.result.error_message();
                // The print was taken before the first save, so this also catches a save that
                // alters the model it writes.
                EXPECT_EQ(fingerprint(again.list), print);
            }
    }
}

TEST(SatCorpus, UnknownSurfacesStayKnownByTheirBase)
{
    QVX_REQUIRE_CORPUS(path, "sat/solid4.sat");
    // The torus record under a name no kernel knows.
    std::string text = fileBytes(path);
    // The new name is one character longer than the 13 it replaces, which text allows because
    // record names carry no length. Only the first match changes, and if there were none, replace
    // would throw and fail the test.
    text.replace(text.find("torus-surface"), 13, "qvxtor-surface");
    Restored r(text);
    ASSERT_TRUE(r.result.ok());
    ENTITY_LIST faces;
    api_get_faces(r.list[0], faces);
    int tori = 0, planes = 0;
    for (int i = 0; i < faces.count(); ++i) {
        const SURFACE* s = static_cast<FACE*>(faces[i])->geometry();
        ASSERT_NE(s, nullptr);
        // Level 1 of the identity is the general kind, level 2 the concrete one. The renamed torus
        // must still answer as a surface at level 1 while level 2 says unknown.
        EXPECT_EQ(s->identity(1), SURFACE_TYPE);
        if (std::strcmp(s->type_name(), "qvxtor-surface") == 0) {
            ++tori;
            EXPECT_EQ(s->identity(2), UNKNOWN_ENTITY_TYPE);
        }
        planes += s->identity(2) == PLANE_TYPE;
    }
    EXPECT_EQ(tori, 1);
    // 1 renamed torus and 6 planes make up the 7 faces that the sample table gives for this file.
    EXPECT_EQ(planes, 6);
}

TEST(SatCorpus, EzdxfReadsOurSavesOfThePolyhedralSamples)
{
    if (!haveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const struct {
        const char* file;
        // Kept as text because it is searched for in the answer: digits after the ones given here
        // still match. The cube's figure is 777 cubed, 469097433.
        const char* volume; // the README's
    } cases[] = {{"sat/cube777.sat", "469097433"}, {"sat/prism.sat", "20.493389"}, {"sat/solid1.sat", "875"},
                 {"sat/solid2.sat", "962.02716"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QVX_REQUIRE_CORPUS(path, c.file);
        Restored r(fileBytes(path));
        ASSERT_TRUE(r.result.ok());
        // Text, as the samples: records of types we keep opaque are written as they were read.
        const std::string out = writeScratch("corpus.sat", saveAt(r.list, 21, 8, true));
        const std::string answer = peer("read " + out);
        EXPECT_NE(answer.find(std::string("volume ") + c.volume), std::string::npos) << answer;
    }
}

TEST(SatEzdxfPeer, RestoresWhatEzdxfWrites)
{
    if (!haveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const struct {
        const char* kind;
        // The prism is triangular: 2 ends and 3 sides make 5 faces, with 9 edges and 6 vertices.
        Counts counts;
    } shapes[] = {{"box", {1, 6, 12, 8}}, {"prism", {1, 5, 9, 6}}};
    for (const auto& s : shapes)
        for (const char* form : {"sat700", "sat21800", "sab"}) {
            SCOPED_TRACE(std::string(s.kind) + " " + form);
            const auto path = scratchFile(std::string(s.kind) + "." + form);
            peer(std::string("write ") + s.kind + " " + form + " " + path.string());
            // Only the form "sab" is binary; strcmp gives nonzero for the other two, which are
            // read as text.
            Restored r(fileBytes(path), std::strcmp(form, "sab") != 0);
            ASSERT_TRUE(r.result.ok()) << r.result.error_message();
            EXPECT_EQ(countBodies(r.list), s.counts);
            FileInfo info;
            api_get_file_info(info);
            // rfind from position 0 is a prefix test, so whatever follows the name in the product
            // id does not matter.
            EXPECT_EQ(std::string(info.product_id()).rfind("ezdxf", 0), 0u) << info.product_id();
            EXPECT_DOUBLE_EQ(info.units(), 1.0);
        }
}

TEST(SatEzdxfPeer, EzdxfReadsTheBoxWeSave)
{
    if (!haveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    // Our own box, and the box ezdxf wrote as SAT 700 and as SAB after a restore here.
    Restored built;
    // 10 x 20 x 30 gives the volume 6000 expected below. The boxes ezdxf writes must have that
    // volume too, since one answer serves all three sources.
    built.list.add(makeBox(10, 20, 30));
    const struct {
        const char* name;
        const char* form; // ezdxf's file, or null for ours
    } sources[] = {{"built", nullptr}, {"ezdxf sat700", "sat700"}, {"ezdxf sab", "sab"}};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        Restored restored;
        if (source.form) {
            const auto path = scratchFile(std::string("ezdxf-box.") + source.form);
            peer(std::string("write box ") + source.form + " " + path.string());
            restored.result = restoreBytes(fileBytes(path), restored.list, std::strcmp(source.form, "sab") != 0);
            ASSERT_TRUE(restored.result.ok()) << restored.result.error_message();
        }
        // Both branches are lvalues of one type, so this binds to the chosen list without copying
        // it. For the null form, restored stays empty and unused.
        const ENTITY_LIST& list = source.form ? restored.list : built.list;
        for (const bool text : {true, false})
            for (const auto& [major, minor] : {std::pair{7, 0}, std::pair{21, 8}}) {
                SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor) + (text ? " SAT" : " SAB"));
                const std::string out = writeScratch(text ? "box.sat" : "box.sab", saveAt(list, major, minor, text));
                // The whole answer is compared, line end included. The scratch file is overwritten
                // on each pass, so it has to be read before the next save.
                EXPECT_EQ(peer("read " + out), "bodies 1 vertices 8 faces 6 volume 6000\n");
            }
    }
}

TEST(SatVersions, HeaderNumbersAndTheVersionRecord)
{
    ENTITY_LIST list;
    list.add(makeBox(1, 1, 1));
    // Files from 20.0 on count their records and the version record among their entities.
    const struct {
        // Below 20.0 the number is major * 100 + minor, so 19.99 gives 1999. From 20.0 on it is
        // major * 1000 + minor * 100, so 21.8 gives 21800.
        int major, minor, number;
        bool versionRecord;
    } cases[] = {{7, 0, 700, false},     {16, 0, 1600, false},  {18, 0, 1800, false}, {19, 99, 1999, false},
                 {20, 0, 20000, true},   {21, 8, 21800, true},  {31, 0, 31000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string text = saveAt(list, c.major, c.minor, true);
        int records = 0;
        // Each record ends in a blank, a # and a line end, so counting these marks counts the
        // records, the version record included.
        for (std::size_t at = text.find(" #\n"); at != std::string::npos; at = text.find(" #\n", at + 1)) ++records;
        // For 7.0 this gives "700 0 1 0". For 21.8 it gives "21800", the record count and "2 0",
        // the 2 being the box and the version record.
        const std::string expected = std::to_string(c.number) + (c.versionRecord ? " " + std::to_string(records) + " 2 0" : " 0 1 0");
        EXPECT_EQ(text.substr(0, text.find('\n')), expected);
        EXPECT_EQ(text.find("\nasmheader ") != std::string::npos, c.versionRecord);
        const std::string binary = saveAt(list, c.major, c.minor, false);
        int32_t number = 0;
        // The number sits at byte 15, which is not aligned for an int32_t, so it is copied out
        // rather than read through a cast pointer.
        std::memcpy(&number, binary.data() + 15, 4);
        EXPECT_EQ(number, c.number);
        Restored back(text);
        EXPECT_TRUE(back.result.ok()) << back.result.error_message();
    }
    // Versions the kernel does not write fail and leave the last one set.
    for (const auto& [major, minor] : {std::pair{6, 0}, std::pair{4, 0}, std::pair{21, 12}, std::pair{100, 0}, std::pair{16, -1}})
        EXPECT_EQ(api_save_version(major, minor).error_number(), KERNEL_BAD_VERSION) << major << "." << minor;
    // No version is set here on purpose: 31.0, the last row of the table, must have outlived the
    // refused versions. Reordering the table changes the number expected below.
    const std::string text = saveBytes(list, true);
    EXPECT_EQ(text.rfind("31000 ", 0), 0u);
    api_del_entity_list(list);
}

TEST(SatText, LineEndsAndRecordNumbers)
{
    QVX_REQUIRE_CORPUS(path, "sat/cube777.sat");
    const std::string lf = fileBytes(path);
    std::string crlf, numbered;
    int record = -3; // three header lines
    for (std::size_t at = 0; at < lf.size();) {
        std::size_t eol = lf.find('\n', at);
        // A last line without a line end is taken up to the end of the text; at then passes the
        // size and the loop stops.
        if (eol == std::string::npos) eol = lf.size();
        const std::string line = lf.substr(at, eol - at);
        crlf += line + "\r\n";
        // The three header lines count as -3 to -1 and stay bare, the first record gets "-0 ", the
        // next "-1 ", and the closing End line gets none. This relies on the sample having one
        // record to a line.
        numbered += (record >= 0 && line.rfind("End", 0) != 0 ? "-" + std::to_string(record) + " " : "") + line + "\n";
        ++record;
        at = eol + 1;
    }
    for (const std::string* bytes : {&crlf, &numbered}) {
        Restored r(*bytes);
        ASSERT_TRUE(r.result.ok()) << r.result.error_message();
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        EXPECT_EQ(countBodies(r.list), (Counts{1, 6, 12, 8}));
    }
}

// A sheet triangle in the layout of newer files: two numbers after the attribute link, boxes,
// a loop kind with a link, a double-sided face, finite curve ranges and record numbers.
const char* const kNewerTriangle = R"(2000 0 1 0
@4 test @12 ACIS 20.0 NT @24 Mon Jan 01 00:00:00 2024
1 1e-06 1e-10
-0 body $-1 -1 -1 $-1 $1 $-1 $-1 T 0 0 0 1 1 0 #
-1 lump $-1 -1 -1 $-1 $-1 $2 $0 T 0 0 0 1 1 0 #
-2 shell $-1 -1 -1 $-1 $-1 $-1 $3 $-1 $1 T 0 0 0 1 1 0 #
-3 face $4 -1 -1 $-1 $-1 $5 $2 $-1 $6 forward double out F F #
-4 string_attrib-name_attrib-gen-attrib $-1 -1 $-1 $-1 $3 keep keep_kept ignore copy @4 name @3 tri #
-5 loop $-1 -1 -1 $-1 $-1 $7 $3 T 0 0 0 1 1 0 periphery $6 F #
-6 plane-surface $-1 -1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #
-7 coedge $-1 -1 -1 $-1 $8 $9 $-1 $10 forward $5 $-1 #
-8 coedge $-1 -1 -1 $-1 $9 $7 $-1 $11 forward $5 $-1 #
-9 coedge $-1 -1 -1 $-1 $7 $8 $-1 $12 forward $5 $-1 #
-10 edge $-1 -1 -1 $-1 $13 0 $14 1 $7 $16 forward @7 unknown T 0 0 0 1 0 0 #
-11 edge $-1 -1 -1 $-1 $14 0 $15 1.4142135623730951 $8 $17 forward @7 unknown F #
-12 edge $-1 -1 -1 $-1 $15 0 $13 1 $9 $18 forward @7 unknown F #
-13 vertex $-1 -1 -1 $-1 $10 $19 #
-14 vertex $-1 -1 -1 $-1 $11 $20 #
-15 vertex $-1 -1 -1 $-1 $12 $21 #
-16 straight-curve $-1 -1 -1 $-1 0 0 0 1 0 0 F 0 F 1 #
-17 straight-curve $-1 -1 -1 $-1 1 0 0 -0.70710678118654746 0.70710678118654746 0 F 0 F 1.4142135623730951 #
-18 straight-curve $-1 -1 -1 $-1 0 1 0 0 -1 0 F 0 F 1 #
-19 point $-1 -1 -1 $-1 0 0 0 #
-20 point $-1 -1 -1 $-1 1 0 0 #
-21 point $-1 -1 -1 $-1 0 1 0 #
End-of-ACIS-data
)";

TEST(SatText, NewerRecordLayout)
{
    Restored r(kNewerTriangle);
    ASSERT_TRUE(r.result.ok()) << r.result.error_message();
    ASSERT_EQ(r.list.count(), 1);
    EXPECT_EQ(countBodies(r.list), (Counts{1, 1, 3, 3}));
    ENTITY_LIST faces, edges;
    api_get_faces(r.list[0], faces);
    auto* face = static_cast<FACE*>(faces[0]);
    EXPECT_EQ(face->sides(), DOUBLE_SIDED);
    // Comes from the word "out" after "double" in record 3.
    EXPECT_EQ(face->cont(), BOTH_OUTSIDE);
    ATTRIB_GEN_NAME* name = nullptr;
    ASSERT_TRUE(api_find_named_attribute(face, "name", name).ok());
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(static_cast<ATTRIB_GEN_STRING*>(name)->value(), "tri");
    api_get_edges(r.list[0], edges);
    // edges[1] is record 11, the slanted side from (1,0,0) to (0,1,0), whose length is the square
    // root of 2. This depends on the edges being listed in loop order.
    EXPECT_DOUBLE_EQ(static_cast<EDGE*>(edges[1])->end_param(), std::sqrt(2.0));
    const auto* line = static_cast<STRAIGHT*>(static_cast<EDGE*>(edges[1])->geometry());
    EXPECT_DOUBLE_EQ(line->subset_range().end_pt(), std::sqrt(2.0));
    // The direction in the file and the computed root can differ in the last bit, about 1.1e-16,
    // so this needs a tolerance.
    EXPECT_NEAR(line->direction().x(), -std::sqrt(0.5), 1e-15);
    EXPECT_DOUBLE_EQ(static_cast<PLANE*>(face->geometry())->normal().z(), 1.0);
    // Written in our own layout, it reads back the same.
    for (const bool text : {true, false}) {
        Restored again(saveAt(r.list, 20, 0, text), text);
        ASSERT_TRUE(again.result.ok()) << again.result.error_message();
        EXPECT_EQ(fingerprint(again.list), fingerprint(r.list));
    }
}

namespace {

std::vector<int> progressSeen;
// Percentages end at 100, so 101 never stops a restore. The callback is a plain function without
// user data, which is why this and the list above are globals.
int stopAt = 101;

int onProgress(SPA_progress_info* info)
{
    // Recorded before the stop is decided, so the report that ends a restore is in the list too. A
    // nonzero return asks the kernel to stop.
    progressSeen.push_back(info->percentage());
    return info->percentage() >= stopAt;
}

} // namespace

TEST(SatProgress, ReportsRisingPercentagesAndStopsWhenAsked)
{
    QVX_REQUIRE_CORPUS(path, "sat/prism.sat");
    const std::string bytes = fileBytes(path);
    set_progress_callback(onProgress, 1);
    progressSeen.clear();
    stopAt = 101;
    {
        Restored r(bytes);
        EXPECT_TRUE(r.result.ok());
    }
    // An ASSERT, because back() below must not run on an empty vector.
    ASSERT_GT(progressSeen.size(), 10u);
    // Equal neighbours pass: a percentage may be reported twice but may not fall.
    EXPECT_TRUE(std::is_sorted(progressSeen.begin(), progressSeen.end()));
    EXPECT_EQ(progressSeen.back(), 100);
    progressSeen.clear();
    stopAt = 50;
    {
        Restored r(bytes);
        EXPECT_EQ(r.result.error_number(), KERNEL_INTERRUPTED);
        // An interrupted restore hands over nothing, not the part read so far.
        EXPECT_EQ(r.list.count(), 0);
    }
    // The callback outlives this test's restores. Left in place with stopAt at 50, it would
    // interrupt restores in tests that run later in the same process.
    set_progress_callback(nullptr, 1);
}
