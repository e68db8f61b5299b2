// A unit cube written as an IGES B-rep solid (vertex and edge lists, loops, faces, a shell and the
// solid), with the variations the B-rep reader's tests and the stitch tests need.
#pragma once
#include "IgesFixtures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvxtest {

// Which way the cube is built: the first face's orientation flag in the shell, the shell's form,
// and damage done to one record.
struct CubeOptions {
    int firstFaceOf = 1;
    int shellForm = 1;
    bool freeShell = false;
    bool vertexOutOfRange = false;
    bool thirdUseOfAnEdge = false;
    bool shellPointerToAFace = false;
    bool verticesAtOrigin = false;
    // Every line runs from the edge's end vertex to its start vertex.
    bool curvesAgainstVertices = false;
    // The entity type (502, 504, 508, 510, 514 or 186) whose count, in its first record, claims
    // far more than the record holds.
    int oversizedCountIn = 0;
    // Replaces the fixture's native system (s5) or preprocessor version (s6) field.
    const char* nativeSystem = nullptr;
    const char* preprocessor = nullptr;
};

// The unit cube: vertices 0-7 at the corners (bit 0 x, bit 1 y, bit 2 z), twelve line edges in
// one edge list, six bilinear faces each with one loop of four edge uses running anticlockwise
// seen from outside.
inline std::string cubeFile(const CubeOptions& o)
{
    IgesFile f;
    auto count = [&o](int type, size_t n) { return o.oversizedCountIn == type ? std::string("1000000000") : std::to_string(n); };
    auto hollerith = [](const char* text) { return std::to_string(std::strlen(text)) + "H" + text; };
    if (o.nativeSystem) f.globalText.replace(f.globalText.find("5HMaker"), 7, hollerith(o.nativeSystem));
    if (o.preprocessor) f.globalText.replace(f.globalText.find("3H1.0"), 5, hollerith(o.preprocessor));
    auto corner = [](int v) { return std::array<double, 3>{double(v & 1), double((v >> 1) & 1), double((v >> 2) & 1)}; };
    const std::array<std::array<int, 4>, 6> faces{{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
    std::map<std::pair<int, int>, int> edgeIndex;  // (low, high) -> 1-based index
    std::vector<std::pair<int, int>> edges;
    for (const auto& face : faces)
        for (int k = 0; k < 4; ++k) {
            const int a = face[k], b = face[(k + 1) % 4];
            const auto key = std::minmax(a, b);
            if (!edgeIndex.count(key)) {
                edges.push_back(key);
                edgeIndex[key] = int(edges.size());
            }
        }
    std::vector<int> lines;
    for (const auto& [a, b] : edges) {
        const auto p = corner(o.curvesAgainstVertices ? b : a), q = corner(o.curvesAgainstVertices ? a : b);
        lines.push_back(f.entity(110, "110," + igesReal(p[0]) + "," + igesReal(p[1]) + "," + igesReal(p[2]) + "," + igesReal(q[0]) + "," +
                                          igesReal(q[1]) + "," + igesReal(q[2]) + ";",
                                 kDependentDe));
    }
    std::string vertices = "502," + count(502, 8);
    for (int v = 0; v < 8; ++v)
        for (double x : corner(v)) vertices += "," + igesReal(o.verticesAtOrigin ? 0.0 : x);
    const int vertexList = f.entity(502, vertices + ";", IgesDe{0, 0, 0, 0, 0, 0, "00010000", 0, 0, 1});
    std::string edgeText = "504," + count(504, edges.size());
    for (size_t i = 0; i < edges.size(); ++i) {
        const int last = o.vertexOutOfRange && i == 0 ? 9 : edges[i].second + 1;
        edgeText += "," + std::to_string(lines[i]) + "," + std::to_string(vertexList) + "," +
                    std::to_string(edges[i].first + 1) + "," + std::to_string(vertexList) + "," + std::to_string(last);
    }
    const int edgeList = f.entity(504, edgeText + ";", IgesDe{0, 0, 0, 0, 0, 0, "00010000", 0, 0, 1});
    std::vector<int> faceDes;
    for (size_t n = 0; n < faces.size(); ++n) {
        const auto& face = faces[n];
        std::string surface = "128,1,1,1,1,0,0,1,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.";
        for (int c : {face[0], face[1], face[3], face[2]})
            for (double x : corner(c)) surface += "," + igesReal(x);
        const int surfaceDe = f.entity(128, surface + ",0.,1.,0.,1.;", kDependentDe);
        std::string loop = "508," + (n == 0 ? count(508, 4) : "4");
        for (int k = 0; k < 4; ++k) {
            const int a = face[k], b = face[(k + 1) % 4];
            int index = edgeIndex[std::minmax(a, b)];
            // The top face takes the bottom's first edge again: a third use of that edge.
            if (o.thirdUseOfAnEdge && n == 1 && k == 0) index = 1;
            loop += ",0," + std::to_string(edgeList) + "," + std::to_string(index) + "," + (a < b ? "1" : "0") + ",0";
        }
        const int loopDe = f.entity(508, loop + ";", kDependentDe);
        faceDes.push_back(f.entity(510, "510," + std::to_string(surfaceDe) + "," + (n == 0 ? count(510, 1) : "1") + ",1," +
                                            std::to_string(loopDe) + ";",
                                   kDependentDe));
    }
    std::string shell = "514," + count(514, 6);
    for (size_t n = 0; n < faceDes.size(); ++n) shell += "," + std::to_string(faceDes[n]) + "," + (n == 0 ? std::to_string(o.firstFaceOf) : "1");
    const IgesDe shellDe{0, 0, 0, 0, 0, 0, o.freeShell ? "00000000" : "00010000", 0, 0, o.shellForm};
    const int shellNumber = f.entity(514, shell + ";", shellDe);
    if (!o.freeShell) {
        const int target = o.shellPointerToAFace ? faceDes[0] : shellNumber;
        f.entity(186, "186," + std::to_string(target) + ",1," + count(186, 0) + ";");
    }
    return f.text();
}

} // namespace qvxtest
