// What Open CASCADE's DRAW reports for an IGES file: its edge and face counts, its surface area
// and its bounding box, read through testreadiges, and on request its volume and each face's
// surface type; tests skip when occt-draw is not installed.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace qvxtest {

inline bool occtDrawPresent() { return std::system("command -v occt-draw >/dev/null 2>&1") == 0; }

struct OcctFIGURES {
    int edges = -1;
    int faces = -1;
    double area = -1.0;
    std::vector<double> box;
    // Open CASCADE named an entity it could not resolve.
    bool unknownEntities = false;
    // With solid figures asked for: the volume and the faces' surface types in face order
    // ("Plane", "CylindricalSurface", "SurfaceOfRevolution", "BSplineSurface", ...).
    double volume = 0.0;
    // The volume integrated to a relative error of 1e-6. The plain figure takes a fixed number of
    // Gauss points per face and misses long B-spline faces by up to 1 % (the corpus cylinder and
    // spring), by amounts that change with how the faces' boundaries are given.
    double exactVolume = 0.0;
    std::vector<std::string> surfaces;
};

inline OcctFIGURES readWithOcct(const std::filesystem::path& igs, bool solidFigures = false)
{
    OcctFIGURES figures;
    const std::filesystem::path script = igs.parent_path() / (igs.stem().string() + "-read.tcl");
    {
        std::ofstream tcl(script);
        tcl << "pload ALL\n"
            << "if {[catch {testreadiges {" << igs.string() << "} s}]} {puts FAILED} else {"
            << " puts [nbshapes s]; puts \"BOX [bounding s]\"; puts [sprops s]";
        if (solidFigures)
            tcl << "; regexp {Mass\\s*:\\s*(\\S+)} [vprops s] -> v; puts \"VOLUME $v\""
                << "; regexp {Mass\\s*:\\s*(\\S+)} [vprops s 1e-6] -> w; puts \"EXACTVOLUME $w\""
                << "; foreach f [explode s f] { mksurface su $f;"
                << " regexp {Dump of su \\*+\\s+(\\S+)} [dump su] -> t; puts \"SURFACE $t\" }";
        tcl << " }\nexit\n";
    }
    FILE* pipe = popen(("occt-draw -b -f '" + script.string() + "' 2>&1").c_str(), "r");
    if (!pipe) return figures;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::istringstream words(buffer);
        std::string first, colon;
        words >> first;
        if (std::string(buffer).find("Unknown entity") != std::string::npos) figures.unknownEntities = true;
        if (first == "EDGE") words >> colon >> figures.edges;
        if (first == "FACE") words >> colon >> figures.faces;
        if (first == "Mass") words >> colon >> figures.area;
        if (first == "VOLUME") words >> figures.volume;
        if (first == "EXACTVOLUME") words >> figures.exactVolume;
        if (first == "SURFACE")
            if (std::string type; words >> type) figures.surfaces.push_back(type);
        if (first == "BOX")
            for (double v; words >> v;) figures.box.push_back(v);
    }
    pclose(pipe);
    std::filesystem::remove(script);
    return figures;
}

// The same for bytes held in memory, written to a scratch folder first.
inline OcctFIGURES readBytesWithOcct(const std::string& bytes, const std::string& tag, bool solidFigures = false)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("qvx-occt-" + tag + "-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "written.igs", std::ios::binary) << bytes;
    const OcctFIGURES figures = readWithOcct(folder / "written.igs", solidFigures);
    fs::remove_all(folder);
    return figures;
}

} // namespace qvxtest
