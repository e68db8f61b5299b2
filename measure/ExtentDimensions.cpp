// Extent dimensions: nearest box corner, the three edge dimensions there, the twelve edges, and the
// whole-model and picked-objects operations.
#include "measure/ExtentDimensions.h"

#include "display/ViewState.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTboxREC.h"
#include "measure/DimensionFrame.h"
#include "measure/DimensionPlacement.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/ScriptPicks.h"
#include "operations/inspect/ExactBoxReports.h"

#include <algorithm>
#include <cfloat>

namespace {

constexpr int32_t kPromptExactBoxObjects = 62903;
constexpr double kLabelOffset = 0.09;
// The cosmetic box's corner order c0..c7 as corner numbers (bit 0 x, bit 1 y, bit 2 z).
constexpr int32_t kCornerOrder[8] = {0, 4, 1, 5, 3, 7, 2, 6};
// The twelve edges as pairs of c indices.
constexpr int32_t kEdges[12][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7},
                                   {6, 0}, {7, 1}, {0, 1}, {2, 3}, {4, 5}, {6, 7}};

void worldCorner(const SpTboxREC& box, const SpTdbLCS* lcs, int32_t n, double* corner)
{
    boxCornerOf(box, n, corner);
    SpTdbLCS::toWorldPoint(lcs, corner);
}

void addBoxEdges(const SpTboxREC& box, const SpTdbLCS* lcs, SpTdbMODEL& model, SpTdimGROUP& group)
{
    double c[8][3];
    for (int32_t i = 0; i < 8; ++i) worldCorner(box, lcs, kCornerOrder[i], c[i]);
    for (const auto& edge : kEdges) {
        auto* curve = new SpTdbTOPbsplCRV(makeLineBspline(c[edge[0]], c[edge[1]], 1, 3, false), &model, nullptr);
        curve->setColor(colorTable.currentColor);
        curve->drawingMember = 1;
        group.addMember(curve);
    }
}

} // namespace

void boxCornerOf(const SpTboxREC& box, int32_t n, double* corner)
{
    for (int32_t i = 0; i < 3; ++i) corner[i] = (n >> i) & 1 ? box.maxCorner[i] : box.minCorner[i];
}

int32_t nearestBoxCorner(const SpTboxREC& box, const SpTdbLCS* lcs, const double* D)
{
    int32_t nearest = 0;
    double least = DBL_MAX;
    for (int32_t n = 0; n < 8; ++n) {
        double corner[3];
        worldCorner(box, lcs, n, corner);
        const double depth = dotProduct(corner, D, 3);
        if (depth >= least) continue;
        least = depth;
        nearest = n;
    }
    return nearest;
}

int32_t layoutExtentLegs(const SpTboxREC& box, const SpTdbLCS* lcs, const double* D, double halfHeight,
                         SpTextentLEG legs[3])
{
    const int32_t a = nearestBoxCorner(box, lcs, D);
    double A[3];
    boxCornerOf(box, a, A);
    for (int32_t f = 0; f < 3; ++f) {
        SpTextentLEG& leg = legs[f];
        double Bn[3];
        boxCornerOf(box, a ^ (1 << f), Bn);
        // The other two axes in cyclic order, pointing out of the box at the corner.
        double V[2][3] = {}, W[2][3];
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t axis = (f + 1 + k) % 3;
            V[k][axis] = (a >> axis) & 1 ? 1.0 : -1.0;
            std::copy(V[k], V[k] + 3, W[k]);
            SpTdbLCS::toWorldVector(lcs, W[k]);
        }
        const int32_t side = dotProduct(W[0], D, 3) > dotProduct(W[1], D, 3) ? 0 : 1;
        for (int32_t i = 0; i < 3; ++i) {
            leg.click.label[i] = (A[i] + Bn[i]) / 2.0 + kLabelOffset * halfHeight * V[side][i];
            leg.click.view[i] = -W[1 - side][i];
            leg.click.up[i] = W[side][i];
            leg.from[i] = Bn[i];
            leg.to[i] = A[i];
        }
        SpTdbLCS::toWorldPoint(lcs, leg.click.label);
        SpTdbLCS::toWorldPoint(lcs, leg.from);
        SpTdbLCS::toWorldPoint(lcs, leg.to);
    }
    return a;
}

void buildExtentDimensions(const SpTboxREC& box, const double* D)
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return;
    SpTdbLCS* lcs = getActiveLcs();
    SpTextentLEG legs[3];
    layoutExtentLegs(box, lcs, D, viewState.halfHeight, legs);
    SpTdimGROUP* group = model->addDimGroup(15);
    for (const SpTextentLEG& leg : legs)
        if (SpTdbDIMENSION* dimension = createTwoPointDim(leg.from, leg.to, leg.click)) group->addMember(dimension);
    addBoxEdges(box, lcs, *model, *group);
}

SpTmodelBOXdim::SpTmodelBOXdim() : SpToper(kTitleModelExtentDim, 0) {}

bool SpTmodelBOXdim::execute()
{
    SpTboxREC box(3);
    double D[3];
    if (!reportModelExactBox(false, box)) return false;
    currentViewAxes(D, nullptr);
    buildExtentDimensions(box, D);
    return false;
}

SpTobjectBOXdim::SpTobjectBOXdim() : SpToper(kTitleObjectExtentDim, 1)
{
    SpTrefHOLDER<SpTpickMETHOD> pick(new SpTpickMETHOD(kAnyNumber, loadString(kPromptExactBoxObjects)));
    for (int32_t type : {kTypeAssembly, kTypeBody, kTypeSurface, kTypeCurve}) pick->allowedTypes.appendToList(type);
    addArg(pick.get());
}

bool SpTobjectBOXdim::execute()
{
    SpTboxREC box(3);
    reportPickedExactBox(*this, false, box);
    double D[3];
    // Nothing picked gave an extent: the box is still empty and nothing is built.
    if (box.minCorner[0] > box.maxCorner[0]) return false;
    currentViewAxes(D, nullptr);
    buildExtentDimensions(box, D);
    return false;
}

void registerExtentDimensionCommands()
{
    registerDimensionOperation<SpTmodelBOXdim>(kCmdModelExtentDim, kTitleModelExtentDim);
    registerDimensionOperation<SpTobjectBOXdim>(kCmdObjectExtentDim, kTitleObjectExtentDim);
}
