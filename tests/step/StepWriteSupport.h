// Helpers of the writer tests: records written as literal text under the writer's numbers, the
// product records that make a shape representation a part for other readers, and a run of
// Open CASCADE's reader (occt-draw) over a written file.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "step/SpTwriteSTEP.h"

namespace qvxtest {

inline int32_t literalRecord(SpTwriteSTEP& w, const std::string& text)
{
    const int32_t n = w.takeInstance();
    w.writeRefNumber(n);
    w.writeText("=");
    w.writeText(text.c_str());
    w.flushLine();
    return n;
}

// The records as one text, each line checked against the 79-column rule: the rule may break a
// record between any two of its texts.
inline std::string unwrapped(const std::string& text)
{
    std::string joined;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
        joined += line;
    }
    return joined;
}

inline std::string stepRef(int32_t n)
{
    return "#" + std::to_string(n);
}

// Millimetre, radian and steradian units with their context; answers the context.
inline int32_t literalContext(SpTwriteSTEP& w)
{
    const int32_t mm = literalRecord(w, "(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));");
    const int32_t rad = literalRecord(w, "(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));");
    const int32_t sr = literalRecord(w, "(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());");
    const int32_t unc = literalRecord(
        w, "UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07)," + stepRef(mm) + ",'distance_accuracy_value','');");
    return literalRecord(w, "(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((" +
                                stepRef(unc) + "))GLOBAL_UNIT_ASSIGNED_CONTEXT((" + stepRef(mm) + "," + stepRef(rad) +
                                "," + stepRef(sr) + "))REPRESENTATION_CONTEXT('',''));");
}

// A product whose shape is the representation.
inline void literalProduct(SpTwriteSTEP& w, int32_t representation)
{
    const int32_t app = literalRecord(w, "APPLICATION_CONTEXT('automotive design');");
    literalRecord(w, "APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2001," +
                         stepRef(app) + ");");
    const int32_t pc = literalRecord(w, "PRODUCT_CONTEXT(''," + stepRef(app) + ",'mechanical');");
    const int32_t product = literalRecord(w, "PRODUCT('part','part','',(" + stepRef(pc) + "));");
    const int32_t formation = literalRecord(w, "PRODUCT_DEFINITION_FORMATION('',''," + stepRef(product) + ");");
    const int32_t pdc = literalRecord(w, "PRODUCT_DEFINITION_CONTEXT('part definition'," + stepRef(app) + ",'design');");
    const int32_t pd =
        literalRecord(w, "PRODUCT_DEFINITION('design',''," + stepRef(formation) + "," + stepRef(pdc) + ");");
    const int32_t pds = literalRecord(w, "PRODUCT_DEFINITION_SHAPE('',''," + stepRef(pd) + ");");
    literalRecord(w, "SHAPE_DEFINITION_REPRESENTATION(" + stepRef(pds) + "," + stepRef(representation) + ");");
}

inline bool haveOcctDraw()
{
    return std::system("command -v occt-draw >/dev/null 2>&1") == 0;
}

// What occt-draw prints reading the file: its status line, then the shape counts and what the
// extra command (run on the shape, as "sprops") prints, or FAILED.
inline std::string occtReadStep(const std::filesystem::path& file, const std::filesystem::path& folder,
                                const std::string& extra = "")
{
    const std::filesystem::path script = folder / "read.tcl";
    std::ofstream(script) << "pload ALL\nif {[catch {testreadstep {" << file.string()
                          << "} s} msg]} {puts \"FAILED $msg\"} else {puts $msg; puts [nbshapes s]"
                          << (extra.empty() ? "" : "; puts [" + extra + " s]") << "}\nexit\n";
    std::string text;
    FILE* pipe = popen(("occt-draw -b -f '" + script.string() + "' 2>&1").c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    pclose(pipe);
    return text;
}

// What Open CASCADE makes of a file: its shape counts, and the volume and area of the whole shape
// (ok false when the reader or occt-draw failed).
struct OcctFigures {
    bool ok = false;
    int vertices = 0, edges = 0, faces = 0, shells = 0, solids = 0;
    double volume = 0, area = 0;
    std::string text;
};

inline OcctFigures occtFigures(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    OcctFigures f;
    f.text = occtReadStep(file, folder, "vprops");
    const std::filesystem::path script = folder / "area.tcl";
    std::ofstream(script) << "pload ALL\nif {[catch {testreadstep {" << file.string()
                          << "} s} msg]} {puts FAILED} else {puts \"AREA [sprops s]\"}\nexit\n";
    std::string areaText;
    if (FILE* pipe = popen(("occt-draw -b -f '" + script.string() + "' 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe))
            areaText += buffer;
        pclose(pipe);
    }
    const auto number = [](const std::string& text, const std::string& key, double& out) {
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return false;
        out = std::strtod(text.c_str() + text.find(':', at) + 1, nullptr);
        return true;
    };
    double v = 0;
    const auto count = [&](const char* key, int& out) {
        if (number(f.text, key, v))
            out = static_cast<int>(v);
    };
    count(" VERTEX    :", f.vertices);
    count(" EDGE      :", f.edges);
    count(" FACE      :", f.faces);
    count(" SHELL     :", f.shells);
    count(" SOLID     :", f.solids);
    f.ok = f.text.find("FAILED") == std::string::npos && number(f.text, "Mass :", f.volume);
    const size_t area = areaText.find("AREA");
    f.ok = f.ok && area != std::string::npos && number(areaText.substr(area), "Mass :", f.area);
    return f;
}

} // namespace qvxtest
