// Ordinate dimensions of points: collecting and ordering the points, the frame through the clicked
// position, one label and witness line per point, the operation, and the drag of one label.
#include "measure/OrdinateDimension.h"

#include "display/DisplaySettings.h"
#include "display/ViewExtents.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTboxREC.h"
#include "measure/DimensionPlacement.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/picks/PickFrames.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Turns picked points into one dimension whose labels share a plane, and recomputes the label
// offsets while a label is dragged. SpTpntORDINATEdim::execute collects and sorts the points,
// reads the click, and has buildOrdinateDimension compute a frame from the middle point and add a
// label per point. Points travel as a flat array of doubles, and label offsets are matched to them
// by index, so the sorted order must not change afterwards. The points, click and offsets go into
// a record, from which dragOrdinateLabel rebuilds the frame; ordinateDrag carries the state
// between the moves of a drag.
constexpr int32_t kPromptOrdinatesX = 62402;
constexpr double kWidenedBox = 0.15;
// x, y, z and the ordinate of each point.
constexpr int32_t kPointStride = 4;

// Letters other than Y and Z count as X. The index is also added to the first title and prompt
// ids, so Z gives title 61316 and prompt 62404.
int32_t axisIndex(char16_t letter)
{
    return letter == u'Y' ? 1 : letter == u'Z' ? 2 : 0;
}

// The frame and the offsets at the start of a label drag; one drag runs at a time.
struct SpTordDRAGstate {
    SpTordFRAME frame;
    SpTbasicARRAY<double> offsets{10};
};
// Filled by the first move of a drag and read by the later ones, so a drag must begin with
// firstMove true.
SpTordDRAGstate ordinateDrag;

void swapPoints(double* a, double* b)
{
    // The ordinate moves together with its coordinates, otherwise a label would show another
    // point's value.
    for (int32_t i = 0; i < kPointStride; ++i) std::swap(a[i], b[i]);
}

// A bubble sort: a point moves only past a strictly greater ordinate.
void sortByOrdinate(SpTbasicARRAY<double>& points)
{
    const int32_t n = points.count / kPointStride;
    // Each pass brings the largest of the first i + 1 ordinates to place i. Ordinates 5, 2, 2
    // become 2, 5, 2 and then 2, 2, 5; the equal pair is not exchanged.
    for (int32_t i = n - 1; i >= 1; --i)
        for (int32_t j = 1; j <= i; ++j) {
            double* before = points.items + kPointStride * (j - 1);
            double* after = points.items + kPointStride * j;
            if (before[3] > after[3]) swapPoints(before, after);
        }
}

void formatOrdinateLabel(SpTdimTEXTinfo& info, double value, double textSize, bool lcs)
{
    formatDimValue(info, value, textSize);
    // The suffix goes on before the text is measured, so the label is centred with it included.
    if (lcs) info.text = SpTwstr((info.text.toUtf8() + "L").c_str());
}

// The point's coordinates in the frame.
void placeOrdinateLabel(const SpTordFRAME& frame, const double* Q, double* out)
{
    // The results are the place along the label spread, the place along the negated ordinate axis,
    // and the height above the label plane.
    const double d[3] = {Q[0] - frame.values[0], Q[1] - frame.values[1], Q[2] - frame.values[2]};
    for (int i = 0; i < 3; ++i) out[i] = dotProduct(d, frame.axis(i), 3);
}

// The label centred on (u, y), and its witness line: across to the point's x when the label leaves
// more than the gap, then down from the label plane to the point.
void addOrdinateLabel(SpTdbORDINATEdimension& dimension, bool first, const SpTdimTEXTinfo& info, double u,
                      const double* at)
{
    SpTtextSTRING line = dimensionTextLine(info, kDimensionFont);
    const double c = line.width / 2.0, h = line.height, g = info.gap;
    const double x = at[0], y = at[1], z = at[2];
    line.origin[0] = u - c;
    line.origin[1] = y - h / 2.0;
    dimension.texts.append(line);
    if (!first) dimension.furtherWitnesses.append(SpTdbWITNESSdata());
    // Fetched after the append, since growing the array may move its elements.
    SpTdbWITNESSdata& witness =
        first ? dimension.witness : dimension.furtherWitnesses.items[dimension.furtherWitnesses.count - 1];
    witness.appendPoint(u, y, 0.0);
    // The sideways piece is drawn when the point clears the label's edge by more than the gap.
    // With u = 0, half width 2, gap 1 and x = 5, 5 - 2 = 3 exceeds 1, so it runs from 3 to 5; at x
    // = 2 the difference is 0 and it is left out.
    if (x > u && x - (u + c) > g) {
        witness.appendPoint(u + c + g, y, 0.0);
        witness.appendPoint(x, y, 0.0);
    } else if (x <= u && (u - c) - x > g) {
        witness.appendPoint(u - c - g, y, 0.0);
        witness.appendPoint(x, y, 0.0);
    }
    witness.appendPoint(x, y, 0.0);
    witness.appendPoint(x, y, z);
    witness.exportByte = 1;
}

void refuseBuild()
{
    msgLog.appendErrorTag().appendNarrowText(
        "The ordinate dimension holds no points, or fewer label offsets than points; it is not built.");
    msgLog.endLine();
}

} // namespace

void collectOrdinatePoints(const SpToper& operation, SpTbasicARRAY<double>& points, char16_t axis)
{
    const SpTargLIST* picks = operation.results(0);
    const int32_t n = picks ? picks->count : 0;
    // Room for four doubles per pick in one growth step, kept at 1 or more when there are no
    // picks.
    points.growStep = std::max(1, kPointStride * n);
    const SpTdbLCS* lcs = getActiveLcs();
    for (int32_t i = 0; i < n; ++i) {
        double P[3];
        // Picks without a location are skipped, so later counts come from the array and not from
        // the number of picks.
        if (!pickedPointLocation(static_cast<const SpTentARGitem*>(picks->items[i]), pickedItemPath(operation, 0, i), P))
            continue;
        double local[3] = {P[0], P[1], P[2]};
        // Works on a copy: P stays in model coordinates for placing, and one local coordinate
        // becomes the ordinate. In a system shifted by 10 along x, P = (12, 3, 0) is stored as 12,
        // 3, 0, 2 for X.
        SpTdbLCS::toLocalPoint(lcs, local);
        for (double v : {P[0], P[1], P[2], local[axisIndex(axis)]}) points.append(v);
    }
    sortByOrdinate(points);
}

bool computeOrdinateFrame(const double* P, char16_t axis, const SpTclickREC& click, const SpTdbLCS* lcs,
                          SpTordFRAME& frame)
{
    double a[3] = {0, 0, 0};
    a[axisIndex(axis)] = 1.0;
    // The axis is brought into model coordinates, where the points and the click ray are given.
    SpTdbLCS::toWorldVector(lcs, a);
    double F[3], d = 0.0, t = 0.0;
    // F is the foot of P on the click ray and becomes the frame's origin. The frame is written
    // after the last test, so a false return leaves it unchanged.
    if (projectPointOnLine(click.label, click.view, P, &d, &t, F) != kVecOk) return false;
    double PF[3] = {F[0] - P[0], F[1] - P[1], F[2] - P[2]};
    if (vectorLength(PF, 3) < zeroTolerance()) return false;
    double N[3];
    // N is square to both PF and the axis, so the label plane contains P, F and the axis
    // direction. It vanishes when PF runs along the axis, which the length test below catches.
    crossProduct(N, PF, a);
    if (normalizeVector(N, N, 3) != kVecOk || vectorLength(N, 3) < 0.5) return false;
    // Turned against the view direction so that the labels face the viewer.
    if (dotProduct(N, click.view, 3) > 0.0)
        for (double& c : N) c = -c;
    double* v = frame.values;
    std::copy(F, F + 3, v);
    // With N = (0, 0, 1) and a = (1, 0, 0), A1 is (0, 1, 0) and A2 = N x A1 is (-1, 0, 0), the
    // negated axis.
    crossProduct(v + 3, N, a);
    normalizeVector(v + 3, v + 3, 3);
    crossProduct(v + 6, N, v + 3);
    std::copy(N, N + 3, v + 9);
    return true;
}

SpTdbORDINATEdimension* buildOrdinateDimension(const SpTbasicARRAY<double>& points, char16_t axis,
                                               const SpTclickREC& click, SpTdbLCS* lcs, double textSize,
                                               const SpTbasicARRAY<double>& offsets, SpTdbMODEL* owner)
{
    const int32_t n = points.count / kPointStride;
    if (n < 1 || offsets.count < n) {
        refuseBuild();
        return nullptr;
    }
    SpTordFRAME frame;
    // The middle of the sorted points fixes the plane: index 2 for both four and five points.
    // Drags use the same index, so they get the same frame for the same click.
    if (!computeOrdinateFrame(points.items + kPointStride * (n / 2), axis, click, lcs, frame)) return nullptr;
    std::unique_ptr<SpTdbORDINATEdimension> built(new SpTdbORDINATEdimension(nullptr, lcs, nullptr));
    built->addPart(1);
    // The first label uses the dimension's own witness, so n - 1 further ones are needed.
    built->furtherWitnesses.growStep = std::max(1, n - 1);
    built->placement = SpTviewMATRIX(frame.values, false);
    for (int32_t j = 0; j < n; ++j) {
        const double* Q = points.items + kPointStride * j;
        SpTdimTEXTinfo info;
        formatOrdinateLabel(info, Q[3], textSize, lcs != nullptr);
        double at[3];
        placeOrdinateLabel(frame, Q, at);
        addOrdinateLabel(*built, j == 0, info, offsets.items[j], at);
    }
    // Ownership is released after adoption, so leaving by an exception before then still frees the
    // dimension.
    adoptDimension(built.get(), owner);
    return built.release();
}

// Changes the offsets alone, not the record's click. The next drag starts from that click, so the
// two must be kept in step by the caller.
bool dragOrdinateLabel(SpTordGENinfo& record, int32_t k, const SpTclickREC& click, bool firstMove,
                       const SpTdbLCS* lcs)
{
    const int32_t n = record.points.count / kPointStride;
    if (n < 1 || k < 0 || k >= n || record.offsets.count < n) return false;
    const double* P = record.points.items + kPointStride * (n / 2);
    const char16_t axis = char16_t(record.axisLetter);
    double* offsets = record.offsets.items;
    if (firstMove) {
        SpTordFRAME before, now;
        if (!computeOrdinateFrame(P, axis, clickOfRecord(record), lcs, before) ||
            !computeOrdinateFrame(P, axis, click, lcs, now))
            return false;
        // Stored once both frames have succeeded; a failed first move changes neither the offsets
        // nor the drag state.
        ordinateDrag.frame = now;
        // The dragged label comes to 0, the others keep their distance to it, turned with the view.
        const double h = dotProduct(before.axis(0), now.axis(0), 3), l = offsets[k];
        ordinateDrag.offsets.count = 0;
        for (int32_t i = 0; i < n; ++i) {
            // h is the cosine between the old and new spread directions. Offsets 0, 5, 8 with
            // label 1 dragged become -5, 0, 3 for h = 1, and 5, 0, -3 when the view is from behind
            // and h = -1.
            offsets[i] = (offsets[i] - l) * h;
            ordinateDrag.offsets.append(offsets[i]);
        }
        return true;
    }
    SpTordFRAME now;
    if (!computeOrdinateFrame(P, axis, click, lcs, now) || ordinateDrag.offsets.count < n) return false;
    const double moved[3] = {now.values[0] - ordinateDrag.frame.values[0], now.values[1] - ordinateDrag.frame.values[1],
                             now.values[2] - ordinateDrag.frame.values[2]};
    // The origin moved by l along the spread, so subtracting l keeps the other labels in place:
    // -5, 0, 3 with l = 2 gives -7, -2, 1. Measuring from the first move keeps rounding from
    // adding up.
    const double l = dotProduct(moved, now.axis(0), 3);
    for (int32_t i = 0; i < n; ++i) offsets[i] = ordinateDrag.offsets.items[i] - l;
    // The dragged label stays at the origin, under the click; the -2 above would hold it at its
    // starting place.
    offsets[k] = 0.0;
    return true;
}

SpTpntORDINATEdim::SpTpntORDINATEdim(char16_t axisLetter)
    : SpToper(kTitlePointOrdinatesX + axisIndex(axisLetter), 2), axis(axisLetter)
{
    // The points must be argument 0 and the label click argument 1, as execute reads them by these
    // numbers.
    SpTrefHOLDER<SpTpickALLptVTXmethod> method(
        new SpTpickALLptVTXmethod(kAnyNumber, loadString(kPromptOrdinatesX + axisIndex(axisLetter)), true));
    addArg(method.get());
    addLabelClick(*this);
}

SpTpntORDINATEdim::~SpTpntORDINATEdim()
{
    // Done on destruction so that an operation abandoned before execute also removes its markers.
    dropVertexMarkers();
}

// Returns false after success as well, so the result does not tell whether a dimension was made.
bool SpTpntORDINATEdim::execute()
{
    auto* record = new SpTordGENinfo;
    std::unique_ptr<SpTordGENinfo> owned(record);
    collectOrdinatePoints(*this, record->points, axis);
    SpTclickREC click;
    if (!readClick(*this, 1, click)) return false;
    const int32_t n = record->points.count / kPointStride;
    record->axisLetter = uint8_t(axis);
    setRecordClick(*record, click);
    record->offsets.growStep = std::max(1, n);
    // Zero offsets put the labels in one line through the clicked position.
    for (int32_t i = 0; i < n; ++i) record->offsets.append(0.0);
    SpTboxREC shown;
    // Taken before the dimension exists, so the extents are those of the view without it.
    computeViewExtents(shown);
    inflateBox(&shown, kWidenedBox);
    // An operation that got no points (completed at once) makes nothing and says nothing.
    if (n < 1) return false;
    SpTdbORDINATEdimension* dimension =
        buildOrdinateDimension(record->points, axis, click, getActiveLcs(), -1, record->offsets, docData.currentModel);
    if (!dimension) return false;
    // The record changes hands here, yet the markers below still read its points through the raw
    // pointer, so it has to outlive this call.
    finishNewDimension(dimension, nullptr, owned.release(), shown);
    for (int32_t i = 0; i < n; ++i) {
        SpTrefHOLDER<SpTcosmeticPOINT> marker(new SpTcosmeticPOINT(record->points.items + kPointStride * i));
        appendCosmetic(marker.get());
    }
    displaySettings.flags |= kRedrawRequest;
    return false;
}

namespace {

// Gives each axis a type with a constructor that takes no arguments.
template <char16_t Axis>
struct SpTordinateOF : SpTpntORDINATEdim {
    SpTordinateOF() : SpTpntORDINATEdim(Axis) {}
};

} // namespace

// The title offsets 0, 1, 2 must follow axisIndex, since the constructor computes its own title
// the same way.
void registerOrdinateDimensionCommands()
{
    registerDimensionOperation<SpTordinateOF<u'X'>>(kCmdPointOrdinatesX, kTitlePointOrdinatesX);
    registerDimensionOperation<SpTordinateOF<u'Y'>>(kCmdPointOrdinatesY, kTitlePointOrdinatesX + 1);
    registerDimensionOperation<SpTordinateOF<u'Z'>>(kCmdPointOrdinatesZ, kTitlePointOrdinatesX + 2);
}
