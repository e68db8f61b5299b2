// Reads the B-spline surfaces that Open CASCADE DRAW dumped into a fixture file beside the
// tests (poles "i, j : x, y, z  w", knots "k : value multiplicity") as our surfaces.
#pragma once
#include "geometry/SpTgeomBSPLsrf.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvxtest {

// Null when the file or the named surface is missing.
inline SpTgeomBSPLsrf* readOcctSurface(const std::string& file, const std::string& name, int kind)
{
    std::ifstream in(file);
    std::string line;
    bool found = false;
    while (std::getline(in, line))
        if (line == "surface " + name) {
            found = true;
            break;
        }
    if (!found) return nullptr;
    int p[2] = {0, 0}, poles[2] = {0, 0};
    std::vector<double> xyzw;
    std::vector<double> knots[2];
    int section = 0; // 1 poles, 2 u knots, 3 v knots
    while (std::getline(in, line) && line.rfind("surface ", 0) != 0) {
        if (line.find("Degrees :") != std::string::npos) {
            std::istringstream(line.substr(line.find(':') + 1)) >> p[0] >> p[1];
        } else if (line.find("NbPoles :") != std::string::npos) {
            std::istringstream(line.substr(line.find(':') + 1)) >> poles[0] >> poles[1];
        } else if (line.find("Poles :") != std::string::npos) {
            section = 1;
        } else if (line.find("UKnots :") != std::string::npos) {
            section = 2;
        } else if (line.find("VKnots :") != std::string::npos) {
            section = 3;
        } else if (line.find(':') != std::string::npos && section > 0) {
            std::string rest = line.substr(line.find(':') + 1);
            for (char& c : rest)
                if (c == ',') c = ' ';
            std::istringstream values(rest);
            if (section == 1) {
                double x, y, z, w = 1.0;
                values >> x >> y >> z;
                if (!(values >> w)) w = 1.0;
                xyzw.insert(xyzw.end(), {x, y, z, w});
            } else {
                double value;
                int mult;
                values >> value >> mult;
                for (int k = 0; k < mult; ++k) knots[section - 2].push_back(value);
            }
        }
    }
    auto* s = new SpTgeomBSPLsrf(poles[0] - 1, poles[1] - 1, p[0], p[1], 0, nullptr, 0, 0, kind);
    std::copy(knots[0].begin(), knots[0].end(), s->uKnots.knots);
    std::copy(knots[1].begin(), knots[1].end(), s->vKnots.knots);
    // DRAW lists the poles with u outermost; our net runs u fastest, homogeneous.
    for (int i = 0; i < poles[0]; ++i)
        for (int j = 0; j < poles[1]; ++j) {
            const double* q = &xyzw[4 * (static_cast<size_t>(i) * poles[1] + j)];
            double* net = s->netPoint(i, j);
            for (int c = 0; c < 3; ++c) net[c] = q[c] * q[3];
            net[3] = q[3];
        }
    return s;
}

inline std::string occtSurfaceFile() { return std::string(QVX_TEST_SOURCE_DIR) + "/occt-nurbs-surfaces.txt"; }

} // namespace qvxtest
