// The curvature-centre measures: the centres come from the point-creation computations, which log
// the picked location and the radii; the measures add the centre lines, points and arrows.
#include "measure/SpTcenterMEASURE.h"

#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "measure/MeasureFrame.h"
#include "modeldb/EntityTypes.h"
#include "operations/create/CurvePoints.h"
#include "operations/create/SurfacePoints.h"

namespace {

// Reports centres of curvature at a picked point and shows them. Each execute fetches the last
// pick, lets a shared computation fill its arrays, then logs and draws the centres that exist.
// Surface results come in pairs, and a negative radius marks a centre that does not exist. The
// pick itself is needed as well, because the arrows start at its point.
enum : int32_t {
    kPromptCurveCenter = 62428,
    kPromptIsoCenters = 62429,
    kPromptPrincipalCenters = 62430,
    kMsgArcCenterAt = 62660,
    kMsgCurvatureCenterAt = 62661,
    kMsgIsoCircleCenterAt = 62662,
    kMsgIsoCurvatureCenterAt = 62663,
    kMsgPrincipalArrows = 62664,
    kMsgSinglePrincipalArrows = 62665,
    kMsgUmbilic = 62666,
};

void addPoint(const double* at)
{
    SpTrefHOLDER<SpTcosmeticPOINT> marker(new SpTcosmeticPOINT(at));
    appendCosmetic(marker.get());
}

void logLine(int32_t id)
{
    msgLog.appendText(loadString(id));
    msgLog.endLine();
}

// The line, a blank and the centre in the active system.
void logCentre(const char16_t* text, const double* centre)
{
    msgLog.appendText(text).appendText(u" ").appendPointInLcs(centre);
    msgLog.endLine();
}

const SpTpickENTpt* lastPick(const SpToper& operation)
{
    const SpTargLIST* inputs = operation.results(0);
    // The last item counts, matching the computations that work on the operation's last pick; an
    // empty or absent list gives null instead of index -1.
    return inputs && inputs->count > 0 ? measurePickPoint(operation, 0, inputs->count - 1) : nullptr;
}

} // namespace

bool reportCurveCenter(const SpToper& operation, double* centre, double* radius, double* normal, uint8_t* circle)
{
    if (!computeCurveCurvatureCenter(operation, centre, radius, normal, circle)) return false;
    // The flag written by the computation chooses the wording: a true circle has a centre, any
    // other curve a curvature centre at this point.
    logCentre(loadString(*circle ? kMsgArcCenterAt : kMsgCurvatureCenterAt), centre);
    return true;
}

SpTcrvedgeCTRpntMEAS::SpTcrvedgeCTRpntMEAS() : SpToper(kTitleCurveCenter, 1)
{
    transparent = 1;
    addMeasurePointPicks(*this, 1, kPromptCurveCenter, {kTypeCurve, kTypeEdge});
}

bool SpTcrvedgeCTRpntMEAS::execute()
{
    double centre[3], radius = 0, normal[3];
    uint8_t circle = 0;
    const SpTpickENTpt* pick = lastPick(*this);
    // The pick is tested first, so that without one the computation is not run and nothing is
    // logged.
    if (!pick || !reportCurveCenter(*this, centre, &radius, normal, &circle)) return false;
    addDirectionArrow(pick->point, centre);
    addPoint(centre);
    displaySettings.flags |= kRedrawRequest;
    return false;
}

SpTsrffaceCTRpntMEAS::SpTsrffaceCTRpntMEAS() : SpToper(kTitlePrincipalCenters, 1)
{
    transparent = 1;
    addMeasurePointPicks(*this, 1, kPromptPrincipalCenters, {kTypeSurface, kTypeFace});
}

bool SpTsrffaceCTRpntMEAS::execute()
{
    // The two triples lie one after the other: entry i starts at 3 * i, so the second centre
    // occupies indices 3 to 5.
    double centres[6], directions[6], radii[2];
    uint8_t umbilic = 0;
    const SpTpickENTpt* pick = lastPick(*this);
    if (!pick || !computePrincipalCurvatureCenters(*this, centres, directions, radii, &umbilic)) return false;
    int known = 0;
    for (int i = 0; i < 2; ++i) {
        // No centre on this side, so neither a point nor an arrow is drawn; the other one may
        // still exist.
        if (radii[i] < 0) continue;
        ++known;
        addPoint(centres + 3 * i);
        // At an umbilic the curvature is the same in every direction, so no principal direction
        // stands out and arrows would mislead.
        if (!umbilic) addVectorArrow(pick->point, directions + 3 * i, false);
    }
    // Without a centre nothing was drawn, so the closing line and the redraw are skipped too.
    if (known == 0) return false;
    if (umbilic) logLine(kMsgUmbilic);
    else logLine(known == 1 ? kMsgSinglePrincipalArrows : kMsgPrincipalArrows);
    displaySettings.flags |= kRedrawRequest;
    return false;
}

SpTsrffaceISOCTRpntMEAS::SpTsrffaceISOCTRpntMEAS() : SpToper(kTitleIsoCurveCenters, 1)
{
    transparent = 1;
    addMeasurePointPicks(*this, 1, kPromptIsoCenters, {kTypeSurface, kTypeFace});
}

bool SpTsrffaceISOCTRpntMEAS::execute()
{
    double centres[6], tangents[6], axes[6], radii[2];
    uint8_t circles[2] = {0, 0};
    const SpTpickENTpt* pick = lastPick(*this);
    if (!pick || !computeIsoCurveCurvatureCenters(*this, centres, tangents, axes, radii, circles)) return false;
    // The names follow the order of the result arrays: entry 0 is the u curve, entry 1 the v
    // curve.
    const char16_t* names[2] = {u"u", u"v"};
    for (int i = 0; i < 2; ++i) {
        if (radii[i] < 0) continue;
        // The formatted message is a temporary that lives until the end of this statement, so its
        // buffer stays valid throughout the call. Storing the pointer for later use would leave it
        // dangling.
        logCentre(formatMessage(circles[i] ? kMsgIsoCircleCenterAt : kMsgIsoCurvatureCenterAt, names[i]).buffer,
                  centres + 3 * i);
        addDirectionArrow(pick->point, centres + 3 * i);
        addPoint(centres + 3 * i);
    }
    displaySettings.flags |= kRedrawRequest;
    return false;
}
