// Every STEP and IGES sample of the corpus through the console into STEP, and that STEP read back
// by Open CASCADE: its solids, faces, volume and area are the peer's figures of the original
// (occt-figures.tsv), so that a new loss of a face, solid or instance shows. Known differences
// are excused figure by figure in a table, each with its reason; a file the peer misreads is held
// against a copy amended so that the peer reads it as meant.
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// kRun: the run fails.
enum Figure : unsigned { kSolids = 1, kFaces = 2, kVolume = 4, kArea = 8, kRun = 16 };

struct Excuse {
    unsigned figures;
    const char* reason;
};

// The figures of a file that differ from the peer's, and why.
const std::map<std::string, Excuse>& excuses()
{
    static const std::map<std::string, Excuse> table = {
        {"bug32314_corrupted.stp", {kRun | kSolids | kFaces | kVolume | kArea, "a syntax error in the data fails the file"}},
        {"bug31292.stp",
         {kSolids | kFaces | kArea | kVolume,
          "one edge names no end vertex: the peer drops that solid, we take the vertex its loop runs on to and "
          "keep it (the peer reads the file with that vertex written in as our 764,520 and 141,079)"}},
        {"OCC26138_Torus.igs", {kFaces, "the torus face is split at its seam"}},
        {"screw.step", {kFaces, "two periodic faces are split at their seams"}},
        {"trj5_k1-pe-214.stp", {kSolids, "its closed shell is written as a solid"}},
    };
    return table;
}

// One of two mirror-image faces on a radius-60 sphere (radius 6 in the centimetre files), which
// share two edges used in opposite senses, is read by the peer as the rest of its sphere, whichever
// way its bound or the face is turned: the region left of each face's loops, summed as a spherical
// polygon from the file's edge curves, is 10788.755 for both, and the peer gives that one 34450.179.
// Put on the same sphere with other axes (z, seam toward +y), the face is read as the file means,
// and that copy's figures are the file's.
struct Amend {
    const char* face; // the ADVANCED_FACE, as "#1939"
    double excess;    // the peer's area of it in the original less the region its loops bound
};

const std::map<std::string, Amend>& amends()
{
    static const std::map<std::string, Amend> table = {
        {"trj3_s1-ct-203.stp", {"#1939", 34450.179 - 10788.755}},
        {"trj5_s1-in-214.stp", {"#1095", 100 * (344.5014 - 107.8880)}},
        {"trj3_s1-db-214.stp", {"#3850", 344.5015 - 107.8879}},
    };
    return table;
}

// The text of the entity with the id ("#12"), from its id to its ';', empty when absent.
std::string entityText(const std::string& text, const std::string& id)
{
    const size_t at = text.find(id + "=");
    if (at == std::string::npos) return "";
    const size_t end = text.find(';', at);
    return end == std::string::npos ? "" : text.substr(at, end + 1 - at);
}

// Where the digits of the id that starts with '#' at the index end.
size_t idEnd(const std::string& text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end;
}

// The ids an entity's text refers to, in order (its own id left out).
std::vector<std::string> referencesOf(const std::string& entity)
{
    std::vector<std::string> out;
    for (size_t at = entity.find('#', 1); at != std::string::npos; at = entity.find('#', at + 1))
        if (idEnd(entity, at) > at + 1) out.push_back(entity.substr(at, idEnd(entity, at) - at));
    return out;
}

// One more than the largest entity id of the file.
long nextEntityId(const std::string& text)
{
    long next = 1;
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) {
        const size_t end = idEnd(text, at);
        if (end > at + 1 && end < text.size() && text[end] == '=')
            next = std::max(next, std::stol(text.substr(at + 1, end - at - 1)) + 1);
    }
    return next;
}

// The file with the face put on a sphere of its own, of the same centre and radius, whose axis is
// z and whose seam lies toward +y; empty when the face is not on a SPHERICAL_SURFACE.
std::string withFaceOnTurnedSphere(std::string text, const std::string& face)
{
    const std::string faceText = entityText(text, face);
    const std::vector<std::string> faceRefs = referencesOf(faceText);
    if (faceRefs.empty()) return "";
    const std::string sphere = entityText(text, faceRefs.back());
    const std::vector<std::string> sphereRefs = referencesOf(sphere);
    if (sphere.find("SPHERICAL_SURFACE") == std::string::npos || sphereRefs.empty()) return "";
    const std::vector<std::string> placementRefs = referencesOf(entityText(text, sphereRefs[0]));
    const size_t radiusAt = sphere.rfind(',');
    const size_t dataEnd = text.find("ENDSEC;", text.find("DATA;"));
    if (placementRefs.empty() || dataEnd == std::string::npos) return "";
    const std::string radius = sphere.substr(radiusAt + 1, sphere.rfind(')') - radiusAt - 1);
    const long n = nextEntityId(text);
    const auto id = [n](int k) { return "#" + std::to_string(n + k); };
    const std::string added = id(0) + "=DIRECTION('',(0.,0.,1.));\n" + id(1) + "=DIRECTION('',(0.,1.,0.));\n" + id(2) +
                              "=AXIS2_PLACEMENT_3D(''," + placementRefs[0] + "," + id(0) + "," + id(1) + ");\n" + id(3) +
                              "=SPHERICAL_SURFACE(''," + id(2) + "," + radius + ");\n";
    std::string amended = faceText;
    amended.replace(amended.rfind(faceRefs.back()), faceRefs.back().size(), id(3));
    text.insert(dataEnd, added);
    text.replace(text.find(faceText), faceText.size(), amended);
    return text;
}

// Script lines that read the original and the amended copy and print "ORIG_<file> volume area",
// "COPY_<file> volume area" and "VALID_<file> 1" when the peer finds the copy valid.
std::string drawAmendLines(const std::string& file, const fs::path& original, const fs::path& copy)
{
    return "if {![catch {testreadstep {" + original.string() + "} o}]} {\n" + qvxtest::drawMassLine("ORIG_" + file, "o") +
           "}\nif {![catch {testreadstep {" + copy.string() + "} c}]} {\n" + qvxtest::drawMassLine("COPY_" + file, "c") +
           "if {[string match {*seems to be valid*} [checkshape c]]} {puts \"VALID_" + file + " 1\"}\n}\n";
}

// Options a file needs to be read as the peer reads it.
std::string optionsOf(const std::string& name)
{
    return name == "bug25837_S.igs" ? " -iges_orphans" : "";
}

struct Measured {
    bool read = false;
    int solids = 0, faces = 0;
    double volume = 0, area = 0;
};

// For an amended file, the peer's full-digit figures of our STEP and of the amended copy, which
// must be valid and differ from the original by the one face's excess; false when a figure is missing.
bool amendedFigures(const std::string& peer, const std::string& file, double excess, Measured& ours, Measured& copy)
{
    const std::vector<double> o = qvxtest::keyedNumbers(peer, "ORIG_" + file);
    const std::vector<double> c = qvxtest::keyedNumbers(peer, "COPY_" + file);
    const std::vector<double> w = qvxtest::keyedNumbers(peer, "OURS_" + file);
    EXPECT_FALSE(qvxtest::keyedNumbers(peer, "VALID_" + file).empty()) << "the peer finds the amended copy invalid";
    if (o.size() != 2 || c.size() != 2 || w.size() != 2) return false;
    EXPECT_NEAR(o[1] - c[1], excess, 1e-5 * excess) << "the copy changes more than that face";
    ours.volume = w[0];
    ours.area = w[1];
    copy.volume = c[0];
    copy.area = c[1];
    return true;
}

class CorpusPeerRoad : public qvxtest::ConsoleRoad {
protected:
    CorpusPeerRoad() : ConsoleRoad("qvx-corpus-peer-") {}
};

} // namespace

TEST_F(CorpusPeerRoad, EverySampleKeepsThePeersSolidsFacesVolumeAndArea)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    std::vector<qvxtest::OcctRow> rows;
    std::map<std::string, std::string> logs;
    std::string script;
    for (const qvxtest::OcctRow& row : qvxtest::occtFigureRows()) {
        fs::path input = qvxtest::corpusFile("step/" + row.file);
        if (input.empty()) input = qvxtest::corpusFile("iges/" + row.file);
        if (input.empty()) continue;
        const auto excused = excuses().find(row.file);
        const unsigned skip = excused == excuses().end() ? 0u : excused->second.figures;
        const std::string output = (dir / (row.file + ".stp")).string();
        const auto amend = amends().find(row.file);
        std::string ourMass;
        if (amend != amends().end()) {
            std::ifstream in(input, std::ios::binary);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            const std::string copy = withFaceOnTurnedSphere(text, amend->second.face);
            ASSERT_FALSE(copy.empty()) << row.file << ": " << amend->second.face << " is no face on a sphere";
            const fs::path copyPath = dir / ("amended-" + row.file);
            std::ofstream(copyPath, std::ios::binary) << copy;
            script += drawAmendLines(row.file, input, copyPath);
            ourMass = qvxtest::drawMassLine("OURS_" + row.file, "s");
        }
        int status = -1;
        logs[row.file] = console("-i '" + input.string() + "'" + optionsOf(row.file) + " -o '" + output + "'", status);
        // A run that converts nothing it was given fails.
        EXPECT_EQ(status == 0, !(skip & kRun)) << row.file << "\n" << logs[row.file];
        rows.push_back(row);
        // The area to a stated accuracy: the peer's default rule misjudges faces whose p-curves it
        // projects itself (our PRO20359-L4 face 3543.65 by it, 3422.37 converged, the original's
        // 3422.35).
        script += "if {![catch {testreadstep {" + output + "} s}]} {set n [nbshapes s]; regexp {SOLID +: +([0-9]+)} $n - so; "
                  "regexp {FACE +: +([0-9]+)} $n - fa; puts \"ROW " + row.file +
                  " $so $fa [lindex [vprops s] 2] [lindex [sprops s 1e-6] 2]\"\n" + ourMass + "}\n";
    }
    if (rows.empty()) GTEST_SKIP() << "corpus absent";
    std::map<std::string, Measured> measured;
    const std::string peerText = qvxtest::drawOutput(dir, script);
    std::istringstream peer(peerText);
    for (std::string line; std::getline(peer, line);) {
        std::istringstream fields(line);
        std::string tag, file;
        Measured m;
        if (fields >> tag >> file >> m.solids >> m.faces >> m.volume >> m.area && tag == "ROW") {
            m.read = true;
            measured[file] = m;
        }
    }
    for (const qvxtest::OcctRow& row : rows) {
        SCOPED_TRACE(row.file);
        const auto excused = excuses().find(row.file);
        const unsigned skip = excused == excuses().end() ? 0u : excused->second.figures;
        Measured m = measured[row.file];
        if (skip & kRun) continue;
        ASSERT_TRUE(m.read) << logs[row.file];
        Measured reference;
        reference.volume = row.volume;
        reference.area = row.area;
        double tolerance = 2e-3;
        const auto amend = amends().find(row.file);
        if (amend != amends().end()) {
            ASSERT_TRUE(amendedFigures(peerText, row.file, amend->second.excess, m, reference)) << peerText;
            // Full digits: the peer's own volume of the copy moves by about 1e-5 with the axes
            // the sphere is given.
            tolerance = 5e-5;
        }
        if (!(skip & kSolids)) EXPECT_EQ(m.solids, row.solids);
        if (!(skip & kFaces)) EXPECT_EQ(m.faces, row.faces) << logs[row.file];
        // An open shell's volume is no figure of the model: only solids compare.
        if (!(skip & kVolume) && row.solids > 0)
            EXPECT_NEAR(m.volume, reference.volume, tolerance * std::fabs(reference.volume));
        if (!(skip & kArea)) EXPECT_NEAR(m.area, reference.area, tolerance * reference.area) << logs[row.file];
        // Fewer faces than the peer's is never silent.
        if (m.faces < row.faces)
            EXPECT_TRUE(logs[row.file].find("[Warning]") != std::string::npos ||
                        logs[row.file].find("[Error]") != std::string::npos)
                << logs[row.file];
    }
}
