// The IGES rational B-spline surface entity: its parameter data read into a model B-spline
// surface and checked, its evaluation, and the entities built from model surfaces for writing
// (a B-spline surface, and an offset surface on a B-spline base).
#pragma once
#include <cstdint>

#include "iges/SpTigesAent.h"
#include "iges/SpTigesSURFACES.h"

class SpTbsplOFFSET;
class SpTdbTOPbsplSRF;
class SpTtolerances;

// Messages of the B-spline readers and checks.
constexpr int32_t msgIgesCloseKnots = 62535;
constexpr int32_t msgIgesInvalidKnots = 62536;
constexpr int32_t msgIgesKnotGaps = 62537;
constexpr int32_t msgIgesBadWeight = 62559;
constexpr int32_t msgIgesParamOutside = 62560;
constexpr int32_t msgIgesStartAboveEnd = 62561;

class SpTigesBSPLsrf : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    // For writing: the model entity's surface (shared, not copied) and its blanking.
    SpTigesBSPLsrf(SpTdbTOPbsplSRF& model, SpTigesFILEctx* writer);
    // For writing a base or face surface: physically dependent.
    SpTigesBSPLsrf(SpTgeomBSPLsrf* surface, SpTigesFILEctx* writer);
    ~SpTigesBSPLsrf() override;

    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    bool keepsParamAsBspline() override { return true; }
    bool isSimpleSurface() override { return true; }
    bool evalPoint(const double* uv, int order, double* out) override;
    SpTgeomBSPLsrf* toBsplineSurface() override;
    bool modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                   SpTgeomBSPLsrf* surface) override;

    // Reduction of equal weights, knot normalisation, the read parameter ranges (u0, u1, v0, v1;
    // replaced where they had to be) and clamping; false with its report when the surface is
    // unusable.
    bool checkSurface(double* ranges, SpTtolerances& tol);

    SpTgeomBSPLsrf* surface = nullptr;  // counted
    bool periodicU = false;             // PROP4
    bool periodicV = false;             // PROP5
    // Set by the writing constructors only; a read surface keeps its own closed flags.
    bool closedU = false;
    bool closedV = false;

private:
    void takeSurface(SpTgeomBSPLsrf* s);
    void setFormAndClosure();
    // Cuts the surface to [a, b] in the direction where that is narrower than its knots or the
    // knots are not clamped; false (with 62536) when nothing usable is left.
    bool cutToRange(int direction, double a, double b, SpTtolerances& tol);
};
