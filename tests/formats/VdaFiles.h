// Hand-made VDA-FS files for the tests: 80-column records numbered in columns 73 to 80.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace qvxtest {

// The header, then the given record texts, then END when asked.
inline std::string vdaFile(const std::vector<std::string>& records, bool withEnd = true)
{
    std::vector<std::string> all{"VDAFS = HEADER / 1", "$$ hand-made"};
    all.insert(all.end(), records.begin(), records.end());
    if (withEnd) all.push_back("E = END");
    std::string out;
    int sequence = 0;
    for (const std::string& r : all) {
        std::string line = r;
        line.resize(72, ' ');
        char number[16];
        std::snprintf(number, sizeof number, "%8d", ++sequence);
        out += line + number + "\n";
    }
    return out;
}

// A 10 x 10 bilinear SURF trimmed by four lines and their CONS to the square [2, 8]^2: one FACE.
inline std::string vdaSquareFaceFile()
{
    auto line = [](const char* name, double x0, double y0, double dx, double dy) {
        return std::string(name) + " = CURVE / 1, 0, 1, 2, " + std::to_string(x0) + "," + std::to_string(dx) + ", " +
               std::to_string(y0) + "," + std::to_string(dy) + ", 0,0";
    };
    auto cons = [](const char* name, const char* curve, double u0, double v0, double du, double dv) {
        return std::string(name) + " = CONS / S1, " + curve + ", 0, 1, 1, 0, 1, 2, " + std::to_string(u0) + "," +
               std::to_string(du) + ", " + std::to_string(v0) + "," + std::to_string(dv);
    };
    return vdaFile({"S1 = SURF / 1, 1, 0, 1, 0, 1, 2, 2, 0,10,0,0, 0,0,10,0, 0,0,0,0", line("L1", 2, 2, 6, 0),
                         line("L2", 8, 2, 0, 6), line("L3", 8, 8, -6, 0), line("L4", 2, 8, 0, -6),
                         cons("K1", "L1", 0.2, 0.2, 0.6, 0), cons("K2", "L2", 0.8, 0.2, 0, 0.6),
                         cons("K3", "L3", 0.8, 0.8, -0.6, 0), cons("K4", "L4", 0.2, 0.8, 0, -0.6),
                    "F1 = FACE / S1, 1, 4, K1,0,1, K2,0,1, K3,0,1, K4,0,1"});
}

} // namespace qvxtest
