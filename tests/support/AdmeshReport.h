// admesh's report on an STL file: the figures the mesh tests read from it.
#pragma once
#include "support/ShellRun.h"

#include <filesystem>
#include <sstream>
#include <string>

namespace qvxtest {

// -1 where the report lacks the line.
struct Admesh {
    std::string text;
    int parts = -1, disconnected = -1, degenerate = -1, normalsFixed = -1, backwards = -1, facets = -1;
    int edgesFixed = -1, reversed = -1;
    double volume = 0;
};

inline Admesh admesh(const std::filesystem::path& file)
{
    Admesh a;
    a.text = runShell("admesh '" + file.string() + "'");
    auto read = [&](const std::string& key, auto& out) {
        const size_t at = a.text.find(key);
        if (at != std::string::npos) std::istringstream(a.text.substr(at + key.size())) >> out;
    };
    read("Number of facets                 :", a.facets);
    read("Number of parts       :", a.parts);
    read("Total disconnected facets        :", a.disconnected);
    read("Degenerate facets     :", a.degenerate);
    read("Normals fixed         :", a.normalsFixed);
    read("Backwards edges       :", a.backwards);
    read("Edges fixed           :", a.edgesFixed);
    read("Facets reversed       :", a.reversed);
    read("Volume   :", a.volume);
    return a;
}

} // namespace qvxtest
