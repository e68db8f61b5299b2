// The parameter domain of a trimmed face as the searches on its surface see it: the curve sets of
// its loops (outer loop first) and where a search last met the boundary.
#pragma once

class SpTcrvCRVintsec;

struct SpTfaceDOMAIN {
    SpTcrvCRVintsec* const* loops = nullptr; // not owned
    int loopCount = 0;
    // Boundary hit of the last answer: loop -1 when the point lies inside.
    int hitLoop = -1;
    int hitCurve = -1;
    double hitParam = 0.0;
};
