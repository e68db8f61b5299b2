// The hole finding options, the radius and blind measures of holes, their option tests and the
// filter over a search's holes.
#include "repair/SpTholeOPTIONS.h"

#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SurfaceRecognition.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "repair/SpTahole.h"

#include <algorithm>
#include <cmath>

SpTholeOPTIONS holeOptions;
SpTholeOPTIONSdialog holeOptionsDialog = nullptr;

bool confirmHoleOptions(bool listMode)
{
    if (holeOptionsDialog) return holeOptionsDialog(holeOptions, listMode);
    SpTwstr answer;
    if (windowPorts.answers.take(answer) && answer.equalsText(u"cancel")) return false;
    if (!listMode) holeOptions.forFillMode();
    return true;
}

namespace {

constexpr int kRadiusKinds = kAnalyPlane | kAnalyCirCylinder | kAnalyCirCone;
// Curvatures below this are taken as straight.
constexpr double kFlatCurvature = 1e-5;

SpTanalySRF* formOf(SpTdbFACE* face, SpTtolerances& tol, int kinds)
{
    return face->surface ? recogniseAnalytic(*face->surface, tol, kinds) : nullptr;
}

// The radius of curvature across a cone at a point: the circle's radius there over the cosine of
// the half-angle (the cone's other principal curvature is zero).
double coneCurvatureRadius(const SpTcirCONE& cone, const double* point)
{
    double d[3], radial[3];
    for (int k = 0; k < 3; ++k) d[k] = point[k] - cone.baseCentre[k];
    perpendicularComponent(cone.axis, d, radial);
    const double c = std::fabs(std::cos(cone.halfAngle));
    const double r = vectorLength(radial, 3);
    if (r <= 0.0 || c / r < kFlatCurvature) return -1.0;
    return r / c;
}

// The largest radius of curvature of the hole's cone faces at four points of each rim edge.
double rimCurvatureRadius(const SpTsimpleHOLE& hole, SpTtolerances& tol)
{
    double best = -1.0;
    for (int32_t e = 0; e < hole.ends.count; ++e) {
        for (SpTpLiter<SpTdbEDGE> it(hole.ends.items[e]->rimCopy); it.advance();) {
            SpTdbEDGE* edge = it.item();
            SpTdbEDGEuse* uses[2] = {nullptr, nullptr};
            edge->getUses(uses[0], uses[1]);
            for (SpTdbEDGEuse* use : uses) {
                SpTdbFACE* face = use ? use->getFace() : nullptr;
                if (!face || !edge->curve || hole.faces.indexOf(face) < 0) continue;
                SpTrefHOLDER<SpTanalySRF> form(formOf(face, tol, kRadiusKinds));
                if (!form || form->type != kAnalyCirCone) continue;
                const SpTgeomBSPLcrv& c = *edge->curve;
                const double a = c.rangeStart(), b = c.rangeEnd();
                for (int i = 0; i < 4; ++i) {
                    double point[3];
                    edge->curve->evalDerivs(a + (b - a) * i / 3.0, 0, point, false, false);
                    best = std::max(best, coneCurvatureRadius(static_cast<const SpTcirCONE&>(*form), point));
                }
            }
        }
    }
    return best;
}

bool passesBlindThrough(bool blind, const SpTholeOPTIONS& options)
{
    if (options.blindAllowed && options.throughAllowed) return true;
    return blind ? options.blindAllowed != 0 : options.throughAllowed != 0;
}

bool passesRadius(double measure, const SpTholeOPTIONS& options)
{
    return !options.radiusLimited || measure <= options.maxRadius;
}

// The axis the z test reads: a simple hole's, a step hole's first step's; null for others.
const double* holeAxis(const SpTahole* hole)
{
    if (hole->kind == 0) return static_cast<const SpTsimpleHOLE*>(hole)->axis;
    if (hole->kind != 1) return nullptr;
    const auto* step = static_cast<const SpTstepHOLE*>(hole);
    return step->steps.count > 0 ? step->steps.items[0]->axis : nullptr;
}

bool axisAlongZ(const SpTahole* hole, SpTtolerances& tol)
{
    const double* axis = holeAxis(hole);
    if (!axis) return false;
    double local[3] = {axis[0], axis[1], axis[2]};
    const auto activeLcs = SpTmsgLOG::getHooks().activeLcs;
    if (const SpTlocalSYSTEM* lcs = activeLcs ? activeLcs() : nullptr) lcs->toLocalVector(axis, local);
    return std::fabs(std::fabs(local[2]) - 1.0) <= tol.angleTolerance;
}

} // namespace

// ---- measures --------------------------------------------------------------------------------

double SpTsimpleHOLE::largestRadius(SpTtolerances& tol) const
{
    double best = -1.0;
    for (int32_t i = 0; i < faces.count; ++i) {
        SpTrefHOLDER<SpTanalySRF> form(formOf(faces.items[i], tol, kRadiusKinds));
        if (form && form->type == kAnalyCirCylinder) best = std::max(best, static_cast<SpTcirCYLINDER&>(*form).radius);
    }
    if (best > 0.0) return best;
    return rimCurvatureRadius(*this, tol);
}

int32_t SpTsimpleHOLE::openEnds(SpTbasicARRAY<SpTaholeEND*>& out) const
{
    int32_t n = 0;
    for (int32_t e = 0; e < ends.count; ++e)
        if (!ends.items[e]->closed) {
            out.append(ends.items[e]);
            ++n;
        }
    return n;
}

bool SpTsimpleHOLE::isBlind() const
{
    SpTbasicARRAY<SpTaholeEND*> open(2);
    return openEnds(open) == 1;
}

bool SpTstepHOLE::isBlind() const
{
    int32_t open = 0;
    for (int32_t e = 0; e < ends.count; ++e) open += ends.items[e]->closed ? 0 : 1;
    return open == 1;
}

void SpTstepHOLE::stepRadii(std::vector<double>& out, SpTtolerances& tol) const
{
    for (int32_t i = 0; i < steps.count; ++i) out.push_back(steps.items[i]->largestRadius(tol));
}

// ---- option tests ----------------------------------------------------------------------------

bool SpTsimpleHOLE::matchesOptions(const SpTholeOPTIONS& options, SpTtolerances& tol) const
{
    if (!options.simpleAllowed || !passesBlindThrough(isBlind(), options)) return false;
    return !options.radiusLimited || passesRadius(largestRadius(tol), options);
}

bool SpTstepHOLE::matchesOptions(const SpTholeOPTIONS& options, SpTtolerances& tol) const
{
    if (!options.stepAllowed || !passesBlindThrough(isBlind(), options)) return false;
    if (!options.radiusLimited) return true;
    std::vector<double> radii;
    stepRadii(radii, tol);
    double largest = -1.0;
    for (double r : radii) largest = std::max(largest, r);
    return passesRadius(largest, options);
}

void filterHoleList(SpTbasicARRAY<SpTahole*>& holes, const SpTholeOPTIONS& options, bool deleteFailed,
                    SpTtolerances& tol, double bodySize)
{
    auto each = [&](auto&& test) {
        for (int32_t i = 0; i < holes.count; ++i) {
            SpTahole* hole = holes.items[i];
            if (hole && hole->selected && !test(hole)) hole->selected = 0;
        }
    };
    if (options.zAxisOnly) each([&](SpTahole* h) { return axisAlongZ(h, tol); });
    if (options.mode == 1) each([&](SpTahole* h) { return h->matchesOptions(options, tol); });
    if (options.trialFills()) each([&](SpTahole* h) { return h->canFill(tol, bodySize); });
    if (!deleteFailed) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < holes.count; ++i) {
        SpTahole* hole = holes.items[i];
        if (hole && !hole->selected) {
            hole->unlinkFromFaces();
            delete hole;
            hole = nullptr;
        }
        if (hole) holes.items[kept++] = hole;
    }
    holes.count = kept;
}
