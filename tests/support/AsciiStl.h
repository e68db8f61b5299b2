// Facets of an ASCII STL file for the tests, until the STL reader is part of the build.
#pragma once
#include <fstream>
#include <string>

#include "modeldb/SpTfacetLIST.h"

namespace qvxtest {

inline bool readAsciiStl(const std::string& path, SpTfacetLIST& list)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string word;
    double normal[3] = {0, 0, 1}, corners[9] = {};
    int corner = 0;
    while (in >> word) {
        if (word == "normal") {
            in >> normal[0] >> normal[1] >> normal[2];
            corner = 0;
        } else if (word == "vertex" && corner < 3) {
            in >> corners[3 * corner] >> corners[3 * corner + 1] >> corners[3 * corner + 2];
            ++corner;
        } else if (word == "endfacet") {
            addFacet(list, corners, 3, normal);
        }
    }
    return true;
}

} // namespace qvxtest
