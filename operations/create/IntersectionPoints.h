// Points where geometry meets or balances: at the intersections of two picked curves or edges or
// of their extensions (32951), at the common point of three planar surfaces, faces or facets
// (33216), where a typed ray meets picked bodies, surfaces and polygons (33205), and at the
// centroid of the closed volume of picked bodies and polygons (32990).
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTdrawPATH;
class SpTentARGitem;
class SpTgeomBSPLcrv;

class SpTcrINTcrvPNT : public SpToper {
public:
    SpTcrINTcrvPNT();
    bool execute() override;
};

class SpTcrINTplPNT : public SpToper {
public:
    SpTcrINTplPNT();
    bool execute() override;
};

class SpTcrINTrayBODY : public SpToper {
public:
    SpTcrINTrayBODY();
    bool execute() override;
};

class SpTcrCENTROIDpnt : public SpToper {
public:
    SpTcrCENTROIDpnt();
    bool execute() override;
};

// When two curves do not meet: the crossing of their straight extensions or of the tangent lines
// at the ends nearer the picked points, with its extension marks; true when a point, a distance or
// parallel lines were reported.
bool intersectExtendedCurves(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, const double* pickedA, const double* pickedB);

// The candidate filter of the three-plane pick: refuses surfaces and faces that are not planar.
bool acceptPlanarPick(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation);
