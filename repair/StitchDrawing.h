// The display items that show, in yellow and three times the line width, the one-sided edges a
// stitch pass left: of a stitch request (SpTdrawSTITCH) or of a polygon stitch (SpTdrawSTITCHpoly).
#pragma once
#include "display/SpTdrawITEM.h"

#include <cstdint>
#include <vector>

class SpTgeomBSPLcrv;
struct SpTstitchPOLYGONS;
struct SpTstitchREQUEST;

constexpr int32_t kItemStitchEdges = 14;

// The curve each one-sided edge of the request is drawn with (its piece curve, else its model
// edge's curve); an edge with neither is left out.
std::vector<SpTgeomBSPLcrv*> oneSidedEdgeCurves(const SpTstitchREQUEST& request);
// The open edges of the polygon stitch as segments (six doubles each).
std::vector<double> openPolygonEdgeSegments(const SpTstitchPOLYGONS& record);

class SpTdrawSTITCH : public SpTdrawITEM {
public:
    // Compiles the display list when a GL context can be made current.
    explicit SpTdrawSTITCH(const SpTstitchREQUEST& request);
    ~SpTdrawSTITCH() override;
    void draw(SpTdrawPATH* path, SpTcolor* base) override;

    uint32_t displayList = 0;
};

class SpTdrawSTITCHpoly : public SpTdrawITEM {
public:
    explicit SpTdrawSTITCHpoly(const SpTstitchPOLYGONS& record);
    ~SpTdrawSTITCHpoly() override;
    void draw(SpTdrawPATH* path, SpTcolor* base) override;

    uint32_t displayList = 0;
};
