// The draw mode switch, centring the view on a picked point, and the model-view matrix arithmetic
// of the view-centring commands.
#include "operations/edit/SpTchangeCOA.h"

#include "display/DisplaySettings.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Switches the draw mode and does the matrix work for centring, turning and zooming the view. The
// view functions edit the inverse of the model-view matrix, whose elements 12 to 14 are the model
// point lying at the view's origin, and then invert it back. The centring operation reads the
// current matrix through a hook, passes it through centerViewOnPoint and loads the result through
// a second hook. The remaining functions for turning and zooming work on their arguments alone and
// leave it to the caller to apply the result.
enum : int32_t {
    kCenterOnPointTitle = 61237,
    kCenterOnPointPrompt = 62371,
    kRotationCenterIs = 62601,
};

// The draw modes share these low four bits, which are cleared together so that one mode replaces
// another.
constexpr int32_t kDrawModeBits = 0xf;
// The view half-height that fits an object: looking along an axis shows more around it.
constexpr double kAxisFit = 2.5;
constexpr double kFaceFit = 0.8;
// At most this much zoom per turn.
constexpr double kLeastZoomFactor = 0.2;

// The inverse, or the identity when the matrix is singular.
void invertOrIdentity(const double* m, double* out)
{
    // The output is written before m is read, so the two must be different arrays. It is reset
    // after a failure because the inversion may have left partial results in it.
    setIdentityMatrix(4, out);
    if (!invertMatrix(4, m, 4, out)) setIdentityMatrix(4, out);
}

// The position of a point entity or vertex on the picked occurrence; false for other entities.
bool pickedPosition(const SpTdbENTITY* entity, const SpTdrawPATH* path, double* P)
{
    if (entity->type == kTypePoint)
        std::copy(static_cast<const SpTdbTOPpt*>(entity)->point, static_cast<const SpTdbTOPpt*>(entity)->point + 3, P);
    else if (entity->type == kTypeVertex)
        std::copy(static_cast<const SpTdbVERTEX*>(entity)->position, static_cast<const SpTdbVERTEX*>(entity)->position + 3, P);
    else
        return false;
    // The stored position is in the part's own coordinates; without a placement it is used as it
    // stands.
    SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(path));
    if (transform) transform->transformPoint(P);
    return true;
}

} // namespace

SpTviewMATRIXhooks viewMatrixHooks;

SpTchangeCOA::SpTchangeCOA() : SpToper(kCenterOnPointTitle, 1)
{
    transparent = 1;
    addArg(new SpTpickALLptVTXmethod(1, loadString(kCenterOnPointPrompt), false));
}

bool SpTchangeCOA::execute()
{
    const SpTargLIST* picks = results(0);
    SpTargITEM* item = picks && picks->count > 0 ? picks->items[picks->count - 1] : nullptr;
    // The kind is tested before the cast, because only these two kinds are treated as entity
    // items.
    if (!item || (item->kind != kItemEntity && item->kind != kItemPickPoint)) return false;
    const SpTdbENTITY* entity = static_cast<SpTentARGitem*>(item)->entity();
    const auto* pick = static_cast<const SpTpickMETHOD*>(method(0));
    double P[3];
    if (!entity || !pickedPosition(entity, pick->pickedPath(picks->count - 1), P)) return false;
    msgLog.appendText(loadString(kRotationCenterIs)).appendPoint(P, true);
    msgLog.endLine();
    double modelView[16];
    // Both hooks must be set and the read must succeed, otherwise the view stays put and only the
    // message appears.
    if (viewMatrixHooks.read && viewMatrixHooks.load && viewMatrixHooks.read(modelView)) {
        centerViewOnPoint(modelView, P);
        viewMatrixHooks.load(modelView);
    }
    displaySettings.flags |= kRedrawRequest;
    return false;
}

void setDrawMode(int32_t modeBit, bool hiddenLine)
{
    int32_t& flags = displaySettings.flags;
    // Both the mode and the hidden-line state must already match to skip the work: going from
    // plain wire to hidden-line wire keeps the mode bit but still needs a rebuild.
    if ((flags & modeBit) && ((flags & kHiddenLine) != 0) == hiddenLine) return;
    flags = (flags & ~kDrawModeBits) | modeBit;
    flags = hiddenLine ? flags | kHiddenLine : flags & ~kHiddenLine;
    // The flags must be final before this call and the rebuild, and the redraw comes last so that
    // it shows the rebuilt list.
    updateLineModeFlag();
    if (docData.currentModel) docData.currentModel->rebuildDisplayList();
    if (windowPorts.view) windowPorts.view->redrawView();
}

void centerViewOnPoint(double modelView[16], const double* P)
{
    double inverse[16];
    invertOrIdentity(modelView, inverse);
    // With an identity view and P (2, 3, 4), the inverse gets that translation and inverting back
    // gives (-2, -3, -4), which carries P to the origin. Rotation and scale are kept.
    std::copy(P, P + 3, inverse + 12);
    invertOrIdentity(inverse, modelView);
}

void alignViewToDirection(double modelView[16], const double* D, const double* P, const double* N)
{
    double axis[3];
    crossProduct(axis, N, D);
    // For unit vectors N and D this length is the sine of the angle between them, so both must
    // come in at unit length.
    const double s = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    double inverse[16];
    invertOrIdentity(modelView, inverse);
    // Parallel vectors give no axis to turn about, so the turn is skipped and the view is only
    // centred. The cap at 1 matters because rounding can push s slightly above it, where asin
    // returns NaN.
    if (s > 0 && normalizeVector(axis, axis, 3) == 1) {
        // R turns N into D about the line through P; its inverse follows the old inverse view.
        // N . D >= 0, so the angle is asin(s) and at most a right angle.
        const SpTviewMATRIX turn(P, axis, std::asin(std::min(s, 1.0)));
        double turnBack[16], turned[16];
        invertOrIdentity(&turn.m[0][0], turnBack);
        multiplyMatrices(4, 4, 4, turnBack, inverse, turned);
        std::copy(turned, turned + 16, inverse);
    }
    // Set after the turn, because the multiplication changes the translation as well.
    std::copy(P, P + 3, inverse + 12);
    invertOrIdentity(inverse, modelView);
}

double viewRadius(const double boxMin[3], const double boxMax[3], const double* P, const double* N)
{
    double radius = 0;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of corner chooses min or max on one axis: corner 5, binary 101, takes max x,
        // min y and max z.
        const double c[3] = {corner & 1 ? boxMax[0] : boxMin[0], corner & 2 ? boxMax[1] : boxMin[1],
                             corner & 4 ? boxMax[2] : boxMin[2]};
        const double d[3] = {c[0] - P[0], c[1] - P[1], c[2] - P[2]};
        double off[3];
        // With N at unit length, the length of d x N is the corner's distance from the line
        // through P along N. A cube from 0 to 2 seen along z from its centre gives about 1.414.
        crossProduct(off, d, N);
        radius = std::max(radius, std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]));
    }
    return radius;
}

double zoomedHalfHeight(double halfHeight, double radius, bool alongAxis)
{
    const double fit = (alongAxis ? kAxisFit : kFaceFit) * radius;
    // With radius 10 along an axis the fit is 25. A half-height of 100 goes to 25, one of 200
    // stops at 40 because of the limit per turn, and one of 20 stays, since the view is never
    // zoomed out.
    return halfHeight > fit ? std::max(kLeastZoomFactor * halfHeight, fit) : halfHeight;
}

void registerDrawModeCommands()
{
    registerCommand(32777, [] { setDrawMode(kDrawWire, false); });
    // The same mode bit as the command above, told apart only by the hidden-line flag, which the
    // other draw mode commands switch off.
    registerCommand(32887, [] { setDrawMode(kDrawWire, true); });
    registerCommand(32775, [] { setDrawMode(kDrawShaded, false); });
    registerCommand(32776, [] { setDrawMode(kDrawShadedEdge, false); });
    registerCommand(32779, [] { setDrawMode(kDrawBoundaryWire, false); });
    registerCommand(33028, [] { operationManager.start(new SpTchangeCOA); });
    registerOperationForId(kCenterOnPointTitle, []() -> SpToper* { return new SpTchangeCOA; });
}
