// B-rep topology of an exchange file's instance table as model bodies, shells, faces, loops,
// edges and vertices, curve-bounded surfaces as one-face bodies and edge sets as curves.
#include "step/StepTopologyConversion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/CurveIntersection.h"
#include "algorithms/LoopFromCurves.h"
#include "algorithms/NaturalBoundary.h"
#include "algorithms/ShellRegrouping.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepLN.h"
#include "step/SpTstepPRESNindex.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepTEXT.h"
#include "step/SpTstepTOPOent.h"
#include "step/StepCurveConversion.h"
#include "step/StepSeamLoops.h"
#include "step/StepSurfaceConversion.h"

namespace {

// Entity type codes as they stand in typeCode. isCode and ctx.entityOfType test against them
// before an instance is cast, so a wrong value here would lead to a cast to the wrong class.
enum : int32_t {
    kAdvancedFaceCode = 24,
    kBoundaryCurveCode = 48,
    kBrepWithVoidsCode = 52,
    kBsplinePartCode = 55,
    kBsplineWithKnotsCode = 56,
    kCartesianPointCode = 58,
    kClosedShellCode = 75,
    kCompositeSegmentCode = 78,
    kConnectedEdgeSetCode = 88,
    kCurveBoundedCode = 98,
    kCylinderCode = 100,
    kEdgeCurveCode = 132,
    kEdgeLoopCode = 133,
    kFaceBoundCode = 143,
    kFaceOuterBoundCode = 144,
    kFaceSurfaceCode = 145,
    kOpenShellCode = 180,
    kOrientedClosedShellCode = 186,
    kOrientedFaceCode = 188,
    kOrientedEdgeCode = 187,
    kOuterBoundaryCurveCode = 191,
    kPolyLoopCode = 212,
    kSphereCode = 266,
    kRevolutionCode = 273,
    kTorusCode = 290,
    kVertexLoopCode = 298,
    kVertexPointCode = 299,
    kDegenerateTorusCode = 311,
};

// Each value switches one special case: the far vertex of a closed edge in convertEdgeCurve,
// boundaries built segment by segment in loopFromBoundary, and vertices shared through their
// points in vertexOfVertexPoint.
enum : int32_t {
    kSenderNx = 4,
    kSenderProEngineer = 6,
    kSenderSchott = 15,
};

constexpr int32_t msgEntityMissing = 62547;
// Orientations and senses are tested against this value alone, so any other value, an unset one
// included, counts as forward.
constexpr int32_t kStepFalse = 0;
// Names longer than this are cut.
constexpr int32_t kMaxNameLength = 512;
// A closed edge's single vertex this far out is a placeholder the sending system left.
constexpr double kFarVertexCoordinate = 1e10;

using VertexRef = SpTrefHOLDER<SpTdbVERTEX>;
using EdgeRef = SpTrefHOLDER<SpTdbEDGE>;
using UseRef = SpTrefHOLDER<SpTdbEDGEuse>;
using LoopRef = SpTrefHOLDER<SpTdbLOOP>;
using FaceRef = SpTrefHOLDER<SpTdbFACE>;
using ShellRef = SpTrefHOLDER<SpTdbSHELL>;
using CurveRef = SpTrefHOLDER<SpTgeomBSPLcrv>;
using SurfaceRef = SpTrefHOLDER<SpTgeomBSPLsrf>;

int32_t sender()
{
    return translatorOptions.sendingSystemCode;
}

// Null gives false, so callers pass the result of ctx.entityById straight in and may cast once
// this has returned true.
bool isCode(const SpTstepAent* e, int32_t code)
{
    return e && e->typeCode == code;
}

std::u16string decodedName(const SpTstr& label)
{
    char16_t buffer[kMaxNameLength + 1];
    decodeStepString(label.text(), buffer, kMaxNameLength + 1);
    return buffer;
}

// Each byte becomes one UTF-16 unit of the same value, with no decoding as in decodedName. The
// step through unsigned char matters where char is signed: byte 0xE9 would otherwise widen to
// 0xFFE9.
std::u16string widenedName(const SpTstr& label)
{
    std::u16string out;
    for (const char* c = label.text(); c && *c && out.size() < static_cast<size_t>(kMaxNameLength); ++c)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return out;
}

// The pointer lives no longer than the string. In a call such as nameOrNull(decodedName(label))
// the string is a temporary, so the pointer may be used within that full expression but must not
// be kept in a variable.
const char16_t* nameOrNull(const std::u16string& name)
{
    return name.empty() ? nullptr : name.c_str();
}

SpTdbNAMEregistry* registryOf(SpTdbMODEL* model)
{
    return model ? &model->names : nullptr;
}

// The name field of the solids, shells and surfaces that become bodies.
const SpTstr* labelOf(const SpTstepAent* e)
{
    // The casts are tried in turn and the first class that fits gives the label. Null means the
    // kind has no name field known here, and bodyFromShell then makes the body without a wanted
    // name.
    if (const auto* solid = dynamic_cast<const SpTstepMANIsolidBREP*>(e)) return &solid->label;
    if (const auto* meta = dynamic_cast<const SpTstepMETAent*>(e)) return &meta->name;
    if (const auto* surface = dynamic_cast<const SpTstepSURFACE*>(e)) return &surface->label;
    if (const auto* curve = dynamic_cast<const SpTstepCURVE*>(e)) return &curve->label;
    if (const auto* edge = dynamic_cast<const SpTstepEDGEcurve*>(e)) return &edge->label;
    return nullptr;
}

void markSource(SpTdbENTITY* entity, int32_t number) { markStepSource(entity, number); }

void applyPresentation(SpTstepREADctx& ctx, SpTdbENTITY* entity, int32_t number)
{
    applyStyleLayers(ctx, entity, number);
    applyStyleColour(ctx, entity, number);
}

// The coordinates are written before the finite test, so out holds something usable only when the
// result is true. An infinite or NaN coordinate makes the point count as none.
bool pointOf(SpTstepAent* e, double* out)
{
    if (!isCode(e, kCartesianPointCode)) return false;
    const auto* p = static_cast<const SpTstepCARTEpoint*>(e);
    out[0] = p->x, out[1] = p->y, out[2] = p->z;
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// The point of a VERTEX_POINT's geometry, for boxes.
bool vertexPointCoordinates(SpTstepREADctx& ctx, int32_t ref, double* out)
{
    SpTstepAent* v = ctx.entityOfType(ref, kVertexPointCode);
    return v && pointOf(ctx.entityById(static_cast<SpTstepVERTEXpoint*>(v)->vertexGeometry), out);
}

// ---- shells ----------------------------------------------------------------------------------

// Releases the shells' references when the array goes away.
struct ShellArray {
    ShellArray() = default;
    // A copy would release the same references a second time, so copying is ruled out here and in
    // LoopArray.
    ShellArray(const ShellArray&) = delete;
    ShellArray& operator=(const ShellArray&) = delete;
    // Whoever hands the shells on with their references must set count to 0 first, as
    // convertStepShellGuarded does; otherwise they would be released here while still in use.
    ~ShellArray()
    {
        for (int32_t i = 0; i < shells.count; ++i) SpTrCOUNT::release(shells[i]);
    }
    SpTbasicARRAY<SpTdbSHELL*> shells{10};
};

void turnFacesOver(SpTdbSHELL* shell)
{
    for (SpTpLiter<SpTdbFACE> it(shell->faces); it.advance();) it.item()->reverseOrientation(toleranceSettings);
}

// The outer shell of a solid: a CLOSED_SHELL or OPEN_SHELL, or the element of an
// ORIENTED_CLOSED_SHELL (turned over when its orientation is false).
SpTstepAent* outerShellOf(SpTstepREADctx& ctx, int32_t ref, bool& turned)
{
    // An open shell is accepted as a solid's outer shell too. Whether the result closes is judged
    // later from the kind of the shells that come out, not from the type of this instance.
    turned = false;
    SpTstepAent* e = ctx.entityById(ref);
    if (isCode(e, kOrientedClosedShellCode)) {
        const auto* oriented = static_cast<const SpTstepORIENTEDclosedSHELL*>(e);
        turned = oriented->orientation == kStepFalse;
        e = ctx.entityById(oriented->closedShellElement);
    }
    return isCode(e, kClosedShellCode) || isCode(e, kOpenShellCode) ? e : nullptr;
}

// A shell that fails with a read error adds nothing, so callers see failure as a count of zero.
// The array must come in empty, because turning over applies to every shell in it.
void shellsOfOuter(SpTstepAent* outer, bool turned, SpTdbMODEL* model, SpTstepREADctx& ctx, ShellArray& out)
{
    convertStepShellGuarded(outer, model, ctx, out.shells);
    if (!turned) return;
    for (int32_t i = 0; i < out.shells.count; ++i) turnFacesOver(out.shells[i]);
}

// ---- faces -------------------------------------------------------------------------------------

// Releases the loops' references when the array goes away.
struct LoopArray {
    explicit LoopArray(int32_t capacity) : loops(std::max(capacity, 1)) {}
    LoopArray(const LoopArray&) = delete;
    LoopArray& operator=(const LoopArray&) = delete;
    ~LoopArray()
    {
        for (int32_t i = 0; i < loops.count; ++i) SpTrCOUNT::release(loops[i]);
    }
    SpTbasicARRAY<SpTdbLOOP*> loops;
};

// The loops made so far follow the face's bounds that are not vertex loops; an edge use cached
// from one of them goes, so that a later face makes its own edge instead of pairing with a use
// of this discarded face.
void forgetFailedFaceEdges(const SpTstepFACEsurface& face, SpTstepREADctx& ctx, const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    // Walks the bounds with the same skipping tests as convertBound, so that loops[next] is the
    // loop made from the bound at hand. For a vertex loop, an edge loop A and a failing edge loop
    // B, loops holds A alone: the vertex loop is passed over, A matches entry 0 and the walk
    // stops. A bound kind skipped in one place must be skipped in the other.
    int32_t next = 0;
    for (int32_t b = 0; b < face.bounds.count && next < loops.count; ++b) {
        SpTstepAent* bound = ctx.entityById(face.bounds[b]);
        if (!isCode(bound, kFaceBoundCode) && !isCode(bound, kFaceOuterBoundCode)) continue;
        SpTstepAent* loop = ctx.entityById(static_cast<SpTstepFACEbound*>(bound)->bound);
        if (!loop || isCode(loop, kVertexLoopCode)) continue;
        SpTdbLOOP* made = loops[next++];
        if (!isCode(loop, kEdgeLoopCode)) continue;
        const auto& edges = static_cast<SpTstepEDGEloop*>(loop)->edgeList;
        for (int32_t k = 0; k < edges.count; ++k) {
            SpTstepAent* oriented = ctx.entityOfType(edges[k], kOrientedEdgeCode);
            if (!oriented) continue;
            auto* curve = static_cast<SpTstepEDGEcurve*>(
                ctx.entityOfType(static_cast<SpTstepORIENTEDedge*>(oriented)->edgeElement, kEdgeCurveCode));
            if (!curve || !curve->modelCache) continue;
            // The cached use may come from an earlier face that was kept; its loop is then another
            // one and it must stay for pairing. The comparison needs the discarded loops still
            // alive, so this has to run before their LoopArray goes.
            if (static_cast<SpTdbEDGEuse*>(curve->modelCache)->loop != made) continue;
            SpTrCOUNT::release(curve->modelCache);
            curve->modelCache = nullptr;
        }
    }
}

// A skipped bound leaves the face as it is, while a failed one makes convertStepFace give up the
// whole face.
enum class BoundResult { skipped, loop, failed };

BoundResult convertBound(SpTstepAent* bound, SpTdbMODEL* model, SpTstepREADctx& ctx, SpTboxREC& vertexBox,
                         LoopArray& out)
{
    if (!isCode(bound, kFaceBoundCode) && !isCode(bound, kFaceOuterBoundCode)) return BoundResult::skipped;
    const auto* b = static_cast<const SpTstepFACEbound*>(bound);
    SpTstepAent* loop = ctx.entityById(b->bound);
    if (!loop) return BoundResult::skipped;
    // A vertex loop has no edges to trim with. Its point only widens the box that convertStepFace
    // passes to convertStepSurface, so that the patch reaches it, as at the tip of a cone.
    if (isCode(loop, kVertexLoopCode)) {
        double p[3];
        if (vertexPointCoordinates(ctx, static_cast<SpTstepVERTEXloop*>(loop)->loopVertex, p)) extendBoxByPoint(&vertexBox, p);
        return BoundResult::skipped;
    }
    SpTdbLOOP* made = nullptr;
    if (isCode(loop, kEdgeLoopCode))
        made = convertEdgeLoop(loop, model, ctx);
    else if (isCode(loop, kPolyLoopCode))
        made = convertPolyLoop(loop, model, ctx);
    // Covers a loop that could not be built and also a loop of a type not handled above. Either
    // one fails the face, because leaving out a bound would quietly change the region it trims,
    // for instance by filling a hole.
    if (!made) return BoundResult::failed;
    if (b->orientation == kStepFalse) SpTdbLOOP::reverse(made, toleranceSettings);
    out.loops.append(made);
    return BoundResult::loop;
}

SpTboxREC loopBox(SpTdbLOOP* loop)
{
    SpTbasicARRAY<SpTdbLOOP*> one(1);
    one.append(loop);
    SpTboxREC box;
    boxOfLoopEdges(one, box);
    return box;
}

bool boxHolds(const SpTboxREC& outer, const SpTboxREC& inner, double tolerance)
{
    // An empty box neither holds another nor is held. One loop without a box thus keeps
    // enclosingLoop from choosing among several loops, and their order stays as it came.
    if (outer.isEmpty() || inner.isEmpty()) return false;
    for (int k = 0; k < 3; ++k)
        if (inner.minCorner[k] < outer.minCorner[k] - tolerance || inner.maxCorner[k] > outer.maxCorner[k] + tolerance)
            return false;
    return true;
}

// Senders may list a hole before the boundary, and the face takes its first loop as the outer
// one. Without a FACE_OUTER_BOUND, the boundary is the one loop whose box holds every other
// loop's box and is larger than each; a band between two rims has none and keeps its order.
int32_t enclosingLoop(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    std::vector<SpTboxREC> boxes;
    for (int32_t i = 0; i < loops.count; ++i) boxes.push_back(loopBox(loops[i]));
    for (int32_t i = 0; i < loops.count; ++i) {
        // With a boundary of extent 10 and a hole of extent 4 inside it, the tolerance is 1e-8,
        // the hole's box fits and is smaller, and the boundary's index is returned. Two rims of
        // equal extent fail the strict size test in both directions, so the result is -1.
        const double extent = boxLargestExtent(&boxes[i]);
        const double tolerance = 1e-9 * extent;
        bool holdsAll = extent > 0.0;
        for (int32_t k = 0; k < loops.count && holdsAll; ++k)
            holdsAll = k == i || (boxHolds(boxes[i], boxes[k], tolerance) && boxLargestExtent(&boxes[k]) < extent - tolerance);
        if (holdsAll) return i;
    }
    return -1;
}

void putOuterLoopFirst(SpTbasicARRAY<SpTdbLOOP*>& loops, int32_t outerBound)
{
    // A bound marked as outer wins over the boxes, which are compared only when there are at least
    // two loops. The result -1 (no choice) and 0 (already first) both leave the array alone.
    const int32_t outer = outerBound >= 0 ? outerBound : loops.count > 1 ? enclosingLoop(loops) : -1;
    if (outer <= 0) return;
    SpTdbLOOP* first = loops[outer];
    // The loops before the outer one move up by one place and keep their order: hole 1, hole 2,
    // boundary becomes boundary, hole 1, hole 2. Only pointers move, so the reference counts stay
    // right.
    for (int32_t i = outer; i > 0; --i) loops[i] = loops[i - 1];
    loops[0] = first;
}

// Spheres, tori and surfaces closed on every side may come without bounds: their natural
// boundary closes them.
bool closedAllRound(const SpTstepAent* geometry, SpTgeomBSPLsrf& surface)
{
    // Asked for a face without any loop. False makes convertStepFace reject the face, since an
    // open surface without bounds has no region of its own.
    return isCode(geometry, kSphereCode) || isCode(geometry, kTorusCode) || isCode(geometry, kDegenerateTorusCode) ||
           isWhollyClosedAnalyticKind(surface, toleranceSettings);
}

// ---- edges -----------------------------------------------------------------------------------

// The size of the loop's edge ends, when it has three or more edges and a size at all.
double loopSpan(const SpTstepEDGEloop& loop, SpTstepREADctx& ctx)
{
    // The value goes down to convertStepCurve with each edge of the loop. kNoEdgeLength stands for
    // "no measure" and is also given when no vertex point could be read or the box is smaller than
    // the computational accuracy.
    if (loop.edgeList.count < 3) return kNoEdgeLength;
    SpTboxREC box;
    for (int32_t k = 0; k < loop.edgeList.count; ++k) {
        SpTstepAent* oriented = ctx.entityOfType(loop.edgeList[k], kOrientedEdgeCode);
        SpTstepAent* curve =
            oriented ? ctx.entityOfType(static_cast<SpTstepORIENTEDedge*>(oriented)->edgeElement, kEdgeCurveCode) : nullptr;
        if (!curve) continue;
        const auto* ec = static_cast<const SpTstepEDGEcurve*>(curve);
        double p[3];
        if (vertexPointCoordinates(ctx, ec->edgeStart, p)) extendBoxByPoint(&box, p);
        if (vertexPointCoordinates(ctx, ec->edgeEnd, p)) extendBoxByPoint(&box, p);
    }
    if (box.isEmpty()) return kNoEdgeLength;
    const double extent = boxLargestExtent(&box);
    return extent >= toleranceSettings.computationalAccuracy ? extent : kNoEdgeLength;
}

// The 3-D curve between two points in the given sense: from end to start and then turned when
// sameSense is false, so that it always runs from start to end.
SpTgeomBSPLcrv* curveBetween(SpTstepAent* geometry, SpTstepREADctx& ctx, const double* start, const double* end,
                             bool closed, int32_t sameSense, double span)
{
    // Two point objects even for a closed edge: the converter cuts between distinct objects only.
    double a[3], b[3];
    std::copy_n(start, 3, a);
    std::copy_n(end, 3, b);
    if (sameSense != kStepFalse) return convertStepCurve(geometry, ctx, a, b, closed, span);
    // With the sense reversed, the geometry itself runs from the edge's end to its start. For a
    // line rising from 0 to 10 and an edge from 8 to 2, the piece is cut from 2 to 8 and then
    // turned, so it runs from 8 to 2. Cutting from 8 to 2 directly would ask for a piece against
    // the curve's own direction.
    SpTgeomBSPLcrv* curve = convertStepCurve(geometry, ctx, b, a, closed, span);
    if (curve) curve->reverse();
    return curve;
}

void logMissingGeometry(int32_t ref)
{
    std::u16string digits;
    for (char c : std::to_string(ref)) digits.push_back(static_cast<char16_t>(c));
    msgLog.appendErrorTag().appendText(formatMessage(msgEntityMissing, digits.c_str())).endLine();
}

// ---- curve-bounded surfaces ----------------------------------------------------------------

bool isBsplineSurface(const SpTstepAent* e)
{
    // convertCurveBoundedSurface converts the forms recognised here before the loops, because they
    // bring their own extent. Other bases wait for the loops, which then tell how far the patch
    // must reach.
    if (isCode(e, kBsplineWithKnotsCode)) return true;
    return isCode(e, stepComplexCode) && static_cast<const SpTstepCMPLXent*>(e)->findPart(kBsplinePartCode);
}

// Every row's first and last control point coincide in one direction.
bool closedAlong(const SpTgeomBSPLsrf& s, int direction, double tolerance)
{
    // n is the highest control point index, not the number of points: the loop below runs through
    // n inclusive, and n = 3 compares point 0 with point 3 of each row. A direction with a single
    // point (n below 1) cannot be closed.
    const int last = direction == 0 ? s.uKnots.n : s.vKnots.n;
    const int lines = direction == 0 ? s.vKnots.n : s.uKnots.n;
    if (last < 1) return false;
    for (int line = 0; line <= lines; ++line) {
        double p[3], q[3];
        if (direction == 0) {
            s.getControlPoint(0, line, p);
            s.getControlPoint(last, line, q);
        } else {
            s.getControlPoint(line, 0, p);
            s.getControlPoint(line, last, q);
        }
        if (std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) > tolerance) return false;
    }
    return true;
}

bool isBoundaryCurve(const SpTstepAent* e)
{
    return isCode(e, kBoundaryCurveCode) || isCode(e, kOuterBoundaryCurveCode);
}

// The flags choose the end point when true and the start point when false. A caller can thus
// measure a joint as if a curve were turned, without turning it.
double pointGap(SpTgeomBSPLcrv& a, bool aEnd, SpTgeomBSPLcrv& b, bool bEnd)
{
    double p[3], q[3];
    if (aEnd) a.getEndPoint(p);
    else a.getStartPoint(p);
    if (bEnd) b.getEndPoint(q);
    else b.getStartPoint(q);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// The widest gap between one curve's end and the next one's start, round the loop.
double widestJoint(SpTgeomBSPLcrv* const* curves, int32_t count)
{
    double widest = 0;
    // The index wraps round, so the last curve is measured against the first. With three curves
    // the joints are 0-1, 1-2 and 2-0, and an open chain shows up as a gap in the last one.
    for (int32_t k = 0; k < count; ++k) widest = std::max(widest, pointGap(*curves[k], true, *curves[(k + 1) % count], false));
    return widest;
}

// Some senders write a boundary's segments in an order or with senses that do not chain: every
// segment turned but listed in the forward order, or one segment turned against its neighbours.
// When the given chain has a gap the list turned round or the odd segments turned close, the
// curves (and their p-curves, when given) take that order and those senses.
void chainSegmentCurves(SpTgeomBSPLcrv** curves, SpTgeomBSPLcrv** pcurves, int32_t count)
{
    // One null curve leaves the whole list untouched, since gaps across a missing segment say
    // nothing about order. Callers may therefore pass arrays with failed segments in place.
    if (count < 2 || std::find(curves, curves + count, nullptr) != curves + count) return;
    SpTboxREC box;
    for (int32_t k = 0; k < count; ++k) {
        double p[3];
        curves[k]->getStartPoint(p);
        extendBoxByPoint(&box, p);
        curves[k]->getEndPoint(p);
        extendBoxByPoint(&box, p);
    }
    // The tolerance grows with the boundary: at an extent of 1000 it is at least 0.0001, while a
    // small boundary falls back on the same-point distance.
    const double tolerance = std::max(toleranceSettings.samePointDistance(), 1e-7 * boxLargestExtent(&box));
    const double given = widestJoint(curves, count);
    if (given <= tolerance) return;
    // The p-curve is turned together with its 3-D curve; if only one were turned, the same
    // parameter would run along the edge in opposite directions in space and on the surface.
    auto turn = [&](int32_t k) {
        curves[k]->reverse();
        if (pcurves && pcurves[k]) pcurves[k]->reverse();
    };
    // Every curve turned: the list read backwards keeps the senses given.
    std::vector<SpTgeomBSPLcrv*> backwards(curves, curves + count);
    // A triangle listed as P1 to P0, P2 to P1, P0 to P2 does not chain, but read backwards it
    // gives P0 to P2, P2 to P1, P1 to P0, which closes. No curve is reversed in this case, only
    // the order of both arrays.
    std::reverse(backwards.begin(), backwards.end());
    if (widestJoint(backwards.data(), count) <= tolerance) {
        std::reverse(curves, curves + count);
        if (pcurves) std::reverse(pcurves, pcurves + count);
        return;
    }
    // Else each curve starts where the one before it ends, the first turned to meet the second.
    std::vector<bool> turned(size_t(count), false);
    // The first curve is turned when its start lies nearer to either end of the second curve than
    // its own end does. With P0 to P1, P2 to P1, P2 to P0, the end P1 touches the second curve, so
    // the first stays.
    turned[0] = std::min(pointGap(*curves[0], false, *curves[1], false), pointGap(*curves[0], false, *curves[1], true)) <
                std::min(pointGap(*curves[0], true, *curves[1], false), pointGap(*curves[0], true, *curves[1], true));
    double widest = 0;
    for (int32_t k = 1; k < count; ++k) {
        const bool previousEnd = !turned[size_t(k - 1)];
        // Each curve is measured from where the one before it ends after its own decision. In the
        // triangle P0 to P1, P2 to P1, P2 to P0, the second curve's end lies on P1, so it is
        // turned and ends at P2; the third then starts there and stays.
        turned[size_t(k)] = pointGap(*curves[k - 1], previousEnd, *curves[k], true) <
                            pointGap(*curves[k - 1], previousEnd, *curves[k], false);
        widest = std::max(widest, pointGap(*curves[k - 1], previousEnd, *curves[k], turned[size_t(k)]));
    }
    // The joint from the last curve back to the first must close as well. Until this test is
    // passed nothing has been reversed, so a chain that still gaps leaves the curves exactly as
    // they were given.
    widest = std::max(widest, pointGap(*curves[count - 1], !turned[size_t(count - 1)], *curves[0], turned[0]));
    if (widest > tolerance) return;
    for (int32_t k = 0; k < count; ++k)
        if (turned[size_t(k)]) turn(k);
}

// The sending system's boundaries: an edge per segment, a broken chain starting a new vertex, the
// last segment closing on the first vertex; nothing is shared with other faces.
SpTdbLOOP* loopBySegments(const SpTstepCOMPOSITEcurve& boundary, SpTdbMODEL* model, SpTstepREADctx& ctx,
                          const char16_t* name)
{
    LoopRef loop(new SpTdbLOOP(registryOf(model), name));
    VertexRef first, current;
    const int32_t count = boundary.segments.count;
    std::vector<SpTgeomBSPLcrv*> segments(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        segments[size_t(k)] = compositeSegmentCurve(ctx.entityById(boundary.segments[k]), ctx, count == 1);
    chainSegmentCurves(segments.data(), nullptr, count);
    for (int32_t k = 0; k < count; ++k) {
        CurveRef curve = CurveRef::adopt(segments[size_t(k)]);
        if (!curve) {
            // After a failed segment the next curve starts a vertex of its own at its start point,
            // instead of being joined to an end it does not touch.
            current.reset();
            continue;
        }
        double p[3];
        if (!current) {
            curve->getStartPoint(p);
            current.reset(new SpTdbVERTEX(p, registryOf(model), nullptr));
            // Only the very first segment gives the closing vertex. If that one failed, first
            // stays empty and the last edge ends on a vertex of its own, leaving the loop open
            // rather than closing it on a wrong corner.
            if (k == 0) first = current;
        }
        VertexRef end;
        // With a single segment, k is 0 and also the last, so the edge starts and ends on the same
        // vertex, as a closed edge must.
        if (k == count - 1 && first) {
            end = first;
        } else {
            curve->getEndPoint(p);
            end.reset(new SpTdbVERTEX(p, registryOf(model), nullptr));
        }
        EdgeRef edge(new SpTdbEDGE(current.get(), end.get(), curve.get(), registryOf(model), nullptr));
        // The new use is not kept in a variable: it is given the loop, whose uses list is what the
        // emptiness test below looks at.
        new SpTdbEDGEuse(edge.get(), loop.get(), nullptr, true, registryOf(model), nullptr, false);
        current = end;
    }
    if (loop->uses.isEmpty()) return nullptr;
    return loop.detach();
}

// A boundary on a B-spline basis whose every segment gives its parameter curve on that basis:
// the loop takes them as its p-curves instead of projecting its edges. Null when one is missing
// or the loop does not close.
SpTdbLOOP* loopWithFilePcurves(const SpTstepCOMPOSITEcurve& boundary, SpTgeomBSPLsrf& surface,
                               const SpTstepAent* basis, SpTdbMODEL* model, SpTstepREADctx& ctx)
{
    // Null here does not lose the boundary. convertCurveBoundedSurface then builds the loop by
    // loopFromBoundary, without the parameter curves, so each doubtful case below can simply give
    // up.
    const int32_t count = boundary.segments.count;
    if (count == 0) return nullptr;
    SpTrefARRAY<SpTgeomBSPLcrv> curves(count), pcurves(count);
    for (int32_t k = 0; k < count; ++k) {
        const auto* seg = static_cast<const SpTstepCOMPcrvSEG*>(ctx.entityOfType(boundary.segments[k], kCompositeSegmentCode));
        if (!seg) return nullptr;
        SpTrefARRAY<SpTgeomBSPLcrv> own(1);
        // Exactly one parameter curve per segment is needed, because curves and pcurves are
        // matched by index. None or several would shift or blur that match.
        if (!surfaceCurvePcurves(ctx.entityById(seg->parentCurve), basis, ctx, own) || own.count != 1) return nullptr;
        SpTgeomBSPLcrv* curve = compositeSegmentCurve(ctx.entityById(boundary.segments[k]), ctx, count == 1);
        if (!curve) return nullptr;
        curves.append(curve);
        // The array has taken its own reference with append, so the one that came with the curve
        // is given back here.
        SpTrCOUNT::release(curve);
        // compositeSegmentCurve has already turned the 3-D curve for this sense, but the parameter
        // curve comes straight from the surface curve and needs the same turn to stay in step with
        // it.
        if (seg->sameSense == kStepFalse) own[0]->reverse();
        pcurves.append(own[0]);
    }
    chainSegmentCurves(curves.items, pcurves.items, count);
    SpTbasicARRAY<SpTgeomBSPLcrv*> edges(count), params(count);
    for (int32_t k = 0; k < count; ++k) {
        edges.append(curves[k]);
        params.append(pcurves[k]);
    }
    double gap = 0;
    const std::u16string name = widenedName(boundary.label);
    SpTdbLOOP* loop = buildLoopFromCurves(&surface, edges, nullptr, nameOrNull(name), registryOf(model), &gap, &params,
                                          toleranceSettings, 0.0);
    // The caller's LoopArray releases one reference per loop, and this is the one it will release.
    SpTrCOUNT::addRef(loop);
    return loop;
}

SpTdbLOOP* loopFromBoundary(const SpTstepCOMPOSITEcurve& boundary, SpTdbMODEL* model, SpTstepREADctx& ctx,
                            bool closedSurface)
{
    const std::u16string name = widenedName(boundary.label);
    if (sender() == kSenderProEngineer) return loopBySegments(boundary, model, ctx, nameOrNull(name));
    SpTbasicARRAY<SpTgeomBSPLcrv*> curves(std::max(boundary.segments.count, 1));
    const int32_t count = boundary.segments.count;
    for (int32_t k = 0; k < count; ++k)
        if (SpTgeomBSPLcrv* c = compositeSegmentCurve(ctx.entityById(boundary.segments[k]), ctx, count == 1))
            curves.append(c);
    // The order is put right only when every segment was converted. With one missing, the
    // remaining curves have a real gap, and they go on in the order given.
    if (curves.count == count) chainSegmentCurves(curves.items, nullptr, count);
    SpTbasicARRAY<SpTwstr> edgeNames;
    double gap = 0;
    SpTdbLOOP* loop = curves.count ? makeLoopFromCurves(curves, edgeNames, nameOrNull(name), registryOf(model), &gap,
                                                        toleranceSettings, 0.0, nullptr, !closedSurface)
                                   : nullptr;
    // The loop's edges hold the curves they took.
    SpTrCOUNT::addRef(loop);
    for (int32_t k = 0; k < curves.count; ++k) SpTrCOUNT::release(curves[k]);
    return loop;
}

} // namespace

// ---- vertices --------------------------------------------------------------------------------

SpTdbVERTEX* vertexOfCartesianPoint(SpTstepAent* point, SpTdbMODEL* model)
{
    // The vertex is kept on the point instance, so each later call for the same point returns the
    // same vertex until the cache is emptied. convertPolyLoop depends on this to let neighbouring
    // polygons share corners and edges. The returned pointer is the cache's; a caller that keeps
    // it needs a reference of its own.
    if (!isCode(point, kCartesianPointCode)) return nullptr;
    auto* p = static_cast<SpTstepCARTEpoint*>(point);
    if (p->modelCache) return static_cast<SpTdbVERTEX*>(p->modelCache);
    double xyz[3];
    if (!pointOf(point, xyz)) return nullptr;
    auto* v = new SpTdbVERTEX(xyz, registryOf(model), nullptr);
    // This reference belongs to the cache slot, and cacheConvertedEntity registers the slot so
    // that clearConvertedEntityCache can empty it. Setting modelCache without both would leave a
    // pointer behind when the solid is done.
    SpTrCOUNT::addRef(v);
    p->modelCache = v;
    cacheConvertedEntity(p, &p->modelCache);
    return v;
}

SpTdbVERTEX* vertexOfVertexPoint(SpTstepAent* vertexPoint, SpTdbMODEL* model, SpTstepREADctx& ctx)
{
    if (!isCode(vertexPoint, kVertexPointCode)) return nullptr;
    auto* vp = static_cast<SpTstepVERTEXpoint*>(vertexPoint);
    // Edges of one solid meet because their vertex points lead to the same vertex object here;
    // convertEdgeCurve and settleCorners compare vertices by pointer, not by position.
    if (vp->modelCache) return static_cast<SpTdbVERTEX*>(vp->modelCache);
    SpTstepAent* point = ctx.entityById(vp->vertexGeometry);
    if (!isCode(point, kCartesianPointCode)) return nullptr;
    SpTdbVERTEX* v = nullptr;
    if (sender() == kSenderSchott) {
        // Vertex points sharing one point share its vertex.
        const bool known = static_cast<SpTstepCARTEpoint*>(point)->modelCache != nullptr;
        v = vertexOfCartesianPoint(point, model);
        // When the point already had its vertex, that one is returned without being stored on this
        // vertex point. A later call goes through the point again and finds the same vertex.
        if (known || !v) return v;
    } else {
        double xyz[3];
        if (!pointOf(point, xyz)) return nullptr;
        // For the other senders each vertex point gets its own vertex, even when two of them name
        // the same cartesian point.
        v = new SpTdbVERTEX(xyz, registryOf(model), nameOrNull(widenedName(vp->label)));
    }
    SpTrCOUNT::addRef(v);
    vp->modelCache = v;
    cacheConvertedEntity(vp, &vp->modelCache);
    return v;
}

// ---- edges and loops -------------------------------------------------------------------------

SpTdbEDGE* convertEdgeCurve(SpTstepAent* edgeCurve, SpTdbMODEL* model, SpTstepREADctx& ctx, bool closed,
                            int32_t number, double span)
{
    // Returns the edge with one reference for the caller, or null when a vertex point, its
    // coordinates or the geometry cannot be had. The vertices are made before the geometry is
    // looked up, so they can remain cached although no edge came of it.
    if (!isCode(edgeCurve, kEdgeCurveCode)) return nullptr;
    const auto& ec = *static_cast<const SpTstepEDGEcurve*>(edgeCurve);
    SpTstepAent* startPoint = ctx.entityOfType(ec.edgeStart, kVertexPointCode);
    SpTstepAent* endPoint = ctx.entityOfType(ec.edgeEnd, kVertexPointCode);
    if (!startPoint || !endPoint) return nullptr;
    SpTdbVERTEX* start = vertexOfVertexPoint(startPoint, model, ctx);
    SpTdbVERTEX* end = vertexOfVertexPoint(endPoint, model, ctx);
    if (!start || !end) return nullptr;
    // An edge is also closed when both ends lead to one vertex, whatever the caller passed.
    // convertEdgeLoop itself passes true just for a loop of a single edge.
    closed = closed || start == end;
    SpTstepAent* geometry = resolveStepCurve(ec.edgeGeometry, ctx);
    if (!geometry) {
        logMissingGeometry(ec.edgeGeometry);
        return nullptr;
    }
    // The sending system leaves a closed edge's vertex far out: the whole curve is taken and the
    // vertex moved onto its start, since a piece cut at the far point would be meaningless.
    const bool farVertex =
        sender() == kSenderNx && startPoint == endPoint && std::fabs(start->position[0]) > kFarVertexCoordinate;
    CurveRef curve = CurveRef::adopt(
        farVertex ? convertStepCurve(geometry, ctx, nullptr, nullptr, true)
                  : curveBetween(geometry, ctx, start->position, end->position, closed, ec.sameSense, span));
    if (!curve) return nullptr;
    // curveBetween takes care of the sense by itself; the whole curve taken for a far vertex has
    // not gone through it and is turned here.
    if (farVertex && ec.sameSense == kStepFalse) curve->reverse();
    EdgeRef edge(new SpTdbEDGE(start, end, curve.get(), registryOf(model), nameOrNull(decodedName(ec.label))));
    markSource(edge.get(), number);
    // Start and end are the same vertex in this case, so one move places both ends. It has to
    // follow the turn above, since the start point of a curve that is not quite closed depends on
    // its direction.
    if (farVertex) {
        double p[3];
        curve->getStartPoint(p);
        start->moveTo(p);
    }
    return edge.detach();
}

namespace {

// An edge use of a loop being read, with the instance its edge came from.
struct LoopEdgeSource {
    SpTdbEDGEuse* use;
    const SpTstepEDGEcurve* source;
};

// The curve is neither cut at the vertices nor turned for sameSense. That suits its users, which
// measure distances and look for crossings, but not a caller that needs the edge's direction.
SpTgeomBSPLcrv* wholeEdgeCurve(const SpTstepEDGEcurve& ec, SpTstepREADctx& ctx)
{
    SpTstepAent* geometry = resolveStepCurve(ec.edgeGeometry, ctx);
    return geometry ? convertStepCurve(geometry, ctx, nullptr, nullptr, true) : nullptr;
}

// The vertex's distance from the whole curve; the largest double when it cannot be found.
double offsetFrom(SpTgeomBSPLcrv& curve, const double* vertex)
{
    // DBL_MAX keeps both users on the careful side: settleCorners leaves the corner alone, and
    // othersPassThrough counts the curve as not passing through.
    double t = 0, foot[3], distance = DBL_MAX;
    if (closestPoint(curve, vertex, &t, foot, &distance, toleranceSettings, curve.largestExtent()) != kGeomFound)
        return DBL_MAX;
    return distance;
}

// Where the two whole curves meet within the edge tolerance, nearest the vertex; false when they
// meet nowhere near it. A point at distances da and db from two lines crossing at angle a lies
// within (da + db) / sin a of their crossing: twice that is allowed for the curves' bending.
// Curves that touch rather than cross give no corner to move to.
bool meetingNear(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, const double* vertex, double offsets, double* out)
{
    // A sine of 0.02 is an angle of about 1.1 degrees. Below it the crossing point slides far
    // along the curves for a tiny change of either, and the division by the sine further down
    // would allow a very long move.
    constexpr double kLeastCrossingSine = 0.02;
    SpTcrvCRVresults hits(4);
    intersectCurve(a, b, hits, toleranceSettings, toleranceSettings.edgeMatchAccuracy);
    double best = DBL_MAX;
    for (int32_t k = 0; k < hits.count; ++k) {
        const curveCurveIntersection& h = hits[k];
        double pa[6], pb[6]; // point, then unit tangent
        if (h.kind != 0 || h.distance > toleranceSettings.edgeMatchAccuracy) continue;
        if (a.evalUnitTangent(h.t1, pa, false) != 1 || b.evalUnitTangent(h.t2, pb, false) != 1) continue;
        const double* ta = pa + 3;
        const double* tb = pb + 3;
        // Both tangents have unit length, so the length of their cross product is the sine of the
        // angle between the curves.
        const double sine = std::hypot(ta[1] * tb[2] - ta[2] * tb[1], ta[2] * tb[0] - ta[0] * tb[2],
                                       ta[0] * tb[1] - ta[1] * tb[0]);
        const double d = std::hypot(h.point[0] - vertex[0], h.point[1] - vertex[1], h.point[2] - vertex[2]);
        // With the vertex 0.01 off each curve, offsets is 0.02: a right-angled crossing may lie up
        // to 0.04 away, one at 30 degrees (sine 0.5) up to 0.08. Among the crossings that qualify,
        // the nearest to the vertex is kept.
        if (sine < kLeastCrossingSine || d > 2 * offsets / sine || d >= best) continue;
        best = d;
        std::copy_n(h.point, 3, out);
    }
    return best < DBL_MAX;
}

// Cuts the edge's geometry again between the present positions of its vertices, so the vertex must
// have been moved before. The closed flag is false because settleCorners passes over closed edges.
// When the cut fails the edge keeps the curve it had.
void retrimEdge(SpTdbEDGE& edge, const SpTstepEDGEcurve& ec, SpTstepREADctx& ctx, double span)
{
    SpTstepAent* geometry = resolveStepCurve(ec.edgeGeometry, ctx);
    if (!geometry) return;
    CurveRef curve = CurveRef::adopt(
        curveBetween(geometry, ctx, edge.start->position, edge.end->position, false, ec.sameSense, span));
    if (curve) edge.setCurve(curve.get());
}

// Null when no edge curve ends at the vertex point.
const std::vector<int32_t>* edgeCurvesAt(int32_t vertexPoint, SpTstepREADctx& ctx)
{
    // The index over the whole instance table is built on the first request and then kept in ctx,
    // so a model without doubtful corners does not pay for the pass. Each vertex point maps to the
    // instance numbers of the edge curves that name it.
    if (!ctx.edgeCurvesIndexed) {
        ctx.edgeCurvesIndexed = true;
        ctx.forEachInstance([&](int32_t n, SpTstepAent* e) {
            if (!isCode(e, kEdgeCurveCode)) return;
            const auto& ec = *static_cast<const SpTstepEDGEcurve*>(e);
            ctx.edgeCurvesByVertex[ec.edgeStart].push_back(n);
            // A closed edge names the same vertex point twice and is entered once, so that it is
            // not looked at twice.
            if (ec.edgeEnd != ec.edgeStart) ctx.edgeCurvesByVertex[ec.edgeEnd].push_back(n);
        });
    }
    const auto found = ctx.edgeCurvesByVertex.find(vertexPoint);
    return found == ctx.edgeCurvesByVertex.end() ? nullptr : &found->second;
}

// The other edge curves at the vertex point, when each passes through the meeting point within
// the tolerance (and none is closed there); false otherwise.
bool othersPassThrough(int32_t vertexPoint, const SpTstepEDGEcurve* a, const SpTstepEDGEcurve* b,
                       const double* meeting, SpTstepREADctx& ctx, std::vector<SpTstepEDGEcurve*>& others)
{
    // On false the list of others may be partly filled, and the caller must not use it. No entry
    // for the vertex point means nothing else can be pulled along by the move, hence true.
    const std::vector<int32_t>* atVertex = edgeCurvesAt(vertexPoint, ctx);
    if (!atVertex) return true;
    for (int32_t n : *atVertex) {
        auto* ec = static_cast<SpTstepEDGEcurve*>(ctx.entityOfType(n, kEdgeCurveCode));
        if (!ec || ec == a || ec == b) continue;
        if (ec->edgeStart == ec->edgeEnd) return false;
        CurveRef curve = CurveRef::adopt(wholeEdgeCurve(*ec, ctx));
        if (!curve || offsetFrom(*curve, meeting) > toleranceSettings.edgeMatchAccuracy) return false;
        others.push_back(ec);
    }
    return true;
}

// A vertex that both curves meeting at it in a loop pass by more than the edge tolerance, while
// the curves themselves cross close by (and any other edge curve at the vertex passes there too):
// cutting each curve at the vertex would bend their ends towards it and change the face's region,
// so the vertex moves to where the curves meet and the edges made so far are cut there again.
void settleCorners(const std::vector<LoopEdgeSource>& edges, SpTstepREADctx& ctx, double span)
{
    // Runs once the loop's edges are all there, because each corner needs an edge and its
    // successor, and the last edge is paired with the first.
    const size_t n = edges.size();
    if (n < 2) return;
    const double tolerance = toleranceSettings.edgeMatchAccuracy;
    // Each edge takes part in two corners, once as the earlier and once as the later one. Its
    // whole curve is converted when first needed and kept here for the second corner.
    std::vector<CurveRef> whole(n);
    for (size_t k = 0; k < n; ++k) {
        const LoopEdgeSource& a = edges[k];
        const LoopEdgeSource& b = edges[(k + 1) % n];
        SpTdbEDGE* ea = a.use->edge();
        SpTdbEDGE* eb = b.use->edge();
        SpTdbVERTEX* v = a.use->endVertex();
        // The corner must be one vertex shared by two different edges. Where an edge was left out
        // of the loop, the neighbours end on different vertices and the corner is passed over.
        if (!ea || !eb || ea == eb || !v || v != b.use->startVertex()) continue;
        if (ea->start == ea->end || eb->start == eb->end) continue;
        CurveRef& ca = whole[k];
        CurveRef& cb = whole[(k + 1) % n];
        if (!ca) ca = CurveRef::adopt(wholeEdgeCurve(*a.source, ctx));
        if (!cb) cb = CurveRef::adopt(wholeEdgeCurve(*b.source, ctx));
        if (!ca || !cb) continue;
        const double da = offsetFrom(*ca, v->position);
        // Both curves have to miss the vertex. If one is 0.05 away and the other passes through
        // it, the vertex does lie on a curve and stays; only when neither reaches it is the
        // crossing looked for.
        if (da <= tolerance || da == DBL_MAX) continue;
        const double db = offsetFrom(*cb, v->position);
        if (db <= tolerance || db == DBL_MAX) continue;
        double meeting[3];
        if (!meetingNear(*ca, *cb, v->position, da + db, meeting)) continue;
        // ea->start was made from the source's edgeStart, so this comparison gives the right
        // vertex point whichever way the loop runs along the edge.
        const int32_t vertexPoint = ea->start == v ? a.source->edgeStart : a.source->edgeEnd;
        std::vector<SpTstepEDGEcurve*> others;
        if (!othersPassThrough(vertexPoint, a.source, b.source, meeting, ctx, others)) continue;
        // The move comes before the cuts, since retrimEdge reads the vertex positions. Edges at
        // this vertex that are not built yet need nothing: vertexOfVertexPoint hands them the same
        // cached vertex, already moved.
        v->moveTo(meeting);
        retrimEdge(*ea, *a.source, ctx, span);
        retrimEdge(*eb, *b.source, ctx, span);
        for (SpTstepEDGEcurve* other : others)
            if (auto* use = static_cast<SpTdbEDGEuse*>(other->modelCache); use && use->edge())
                retrimEdge(*use->edge(), *other, ctx, span);
    }
}

// The vertex point an oriented edge of the loop starts (atEnd: ends) its run at; 0 when it has none.
int32_t runVertex(const SpTstepEDGEloop& loop, int32_t k, bool atEnd, SpTstepREADctx& ctx)
{
    const int32_t n = loop.edgeList.count;
    // The index may be one step outside the loop at either side and is wrapped: with four edges, k
    // = -1 gives (-1 + 4) % 4 = 3 and k = 4 gives 0.
    auto* oriented = static_cast<SpTstepORIENTEDedge*>(ctx.entityOfType(loop.edgeList[(k % n + n) % n], kOrientedEdgeCode));
    auto* ec = oriented ? static_cast<SpTstepEDGEcurve*>(ctx.entityOfType(oriented->edgeElement, kEdgeCurveCode))
                        : nullptr;
    if (!ec) return 0;
    const bool forwards = oriented->orientation != kStepFalse;
    // The edge's own end is wanted when a forward run ends or a backward run starts, which are the
    // two cases where the flags are equal. In the other two it is the edge's start.
    const int32_t ref = forwards == atEnd ? ec->edgeEnd : ec->edgeStart;
    return ctx.entityOfType(ref, kVertexPointCode) ? ref : 0;
}

// An edge curve whose start or end names no vertex point (a reference out of range) takes the
// vertex its neighbour in the loop runs to or from there, said in a warning: without it the edge,
// its loop and so its face are lost (the neighbours' vertices are the corners the loop closes on).
void completeEdgeVertices(const SpTstepEDGEloop& loop, int32_t k, SpTstepORIENTEDedge& oriented,
                          SpTstepEDGEcurve& ec, SpTstepREADctx& ctx)
{
    // The reference is filled in on the edge curve instance itself, not on a copy, so another loop
    // that uses the same edge curve finds it complete.
    const bool forwards = oriented.orientation != kStepFalse;
    for (int32_t* ref : {&ec.edgeStart, &ec.edgeEnd}) {
        if (ctx.entityOfType(*ref, kVertexPointCode)) continue;
        // The edge's start is where its run begins when it runs forwards, where it ends otherwise.
        const bool runStart = (ref == &ec.edgeStart) == forwards;
        // In a loop of four edges, a forward edge 0 without a start takes the vertex at which edge
        // 3 ends its run. If the edge runs backwards, its start is where the run ends, so it takes
        // the vertex from which edge 1 sets out.
        const int32_t beside = runStart ? runVertex(loop, k - 1, true, ctx) : runVertex(loop, k + 1, false, ctx);
        // In a loop of one edge the neighbour is the edge itself and can tell nothing new, so the
        // reference stays as it is.
        if (!beside || loop.edgeList.count < 2) continue;
        msgLog.appendWarningTag().appendNarrowText("Edge #").appendNarrowText(std::to_string(oriented.edgeElement).c_str());
        msgLog.appendNarrowText(ref == &ec.edgeStart ? " names no start vertex" : " names no end vertex");
        msgLog.appendNarrowText("; the loop's vertex #").appendNarrowText(std::to_string(beside).c_str());
        msgLog.appendNarrowText(" is taken.").endLine();
        *ref = beside;
    }
}

} // namespace

// Faces become connected here: the first loop that uses an edge curve builds the edge and caches
// its use on the instance, and a later loop takes that edge and is given the cached use. Edges
// that cannot be built are left out, and null comes back when none remains.
SpTdbLOOP* convertEdgeLoop(SpTstepAent* loopEntity, SpTdbMODEL* model, SpTstepREADctx& ctx)
{
    if (!isCode(loopEntity, kEdgeLoopCode)) return nullptr;
    const auto& source = *static_cast<const SpTstepEDGEloop*>(loopEntity);
    LoopRef loop(new SpTdbLOOP(registryOf(model), nameOrNull(decodedName(source.label))));
    const double span = loopSpan(source, ctx);
    const bool single = source.edgeList.count == 1;
    std::vector<LoopEdgeSource> sources;
    for (int32_t k = 0; k < source.edgeList.count; ++k) {
        auto* oriented = static_cast<SpTstepORIENTEDedge*>(ctx.entityOfType(source.edgeList[k], kOrientedEdgeCode));
        auto* ec = oriented ? static_cast<SpTstepEDGEcurve*>(ctx.entityOfType(oriented->edgeElement, kEdgeCurveCode))
                            : nullptr;
        if (!ec) continue;
        auto* cached = static_cast<SpTdbEDGEuse*>(ec->modelCache);
        // Vertices are completed only for an edge still to be built; a cached use shows that the
        // edge curve already had both.
        if (!cached) completeEdgeVertices(source, k, *oriented, *ec, ctx);
        // The two branches differ in ownership: the cached edge is held with an additional
        // reference, while a new edge arrives with one that is adopted. Exchanging them would leak
        // an edge or release it too often.
        EdgeRef edge = cached ? EdgeRef(cached->edge())
                              : EdgeRef::adopt(convertEdgeCurve(ec, model, ctx, single, oriented->edgeElement, span));
        if (!edge) continue;
        // The last argument tells whether the cached use had a partner before this one, that is,
        // whether the edge is already shared by two uses. It is read before the constructor runs
        // and can change the pairing.
        auto* use = new SpTdbEDGEuse(edge.get(), loop.get(), cached, oriented->orientation != kStepFalse,
                                     registryOf(model), nameOrNull(decodedName(oriented->label)),
                                     cached && cached->partner);
        sources.push_back({use, ec});
        // The cache keeps the first use of the edge; later ones do not replace it, so each further
        // loop starts from the same use.
        if (cached) continue;
        SpTrCOUNT::addRef(use);
        ec->modelCache = use;
        cacheConvertedEntity(ec, &ec->modelCache);
    }
    if (loop->uses.isEmpty()) return nullptr;
    settleCorners(sources, ctx, span);
    return loop.detach();
}

SpTdbLOOP* convertPolyLoop(SpTstepAent* loopEntity, SpTdbMODEL* model, SpTstepREADctx& ctx)
{
    if (!isCode(loopEntity, kPolyLoopCode)) return nullptr;
    // A poly loop is held in the same class as an edge loop, but its list refers to cartesian
    // points instead of oriented edges.
    const auto& source = *static_cast<const SpTstepEDGEloop*>(loopEntity);
    const int32_t count = source.edgeList.count;
    // Two points or fewer enclose no area. convertBound takes the null as a failure, so the face
    // is left out.
    if (count <= 2) return nullptr;
    LoopRef loop(new SpTdbLOOP(registryOf(model), nameOrNull(decodedName(source.label))));
    for (int32_t i = 0; i < count; ++i) {
        SpTstepAent* a = ctx.entityOfType(source.edgeList[i], kCartesianPointCode);
        SpTstepAent* b = ctx.entityOfType(source.edgeList[(i + 1) % count], kCartesianPointCode);
        if (!a || !b) continue;
        SpTdbVERTEX* va = vertexOfCartesianPoint(a, model);
        SpTdbVERTEX* vb = vertexOfCartesianPoint(b, model);
        if (!va || !vb) return nullptr;
        // A repeated point would give an edge of no length.
        if (va == vb) continue;
        SpTbasicARRAY<SpTdbEDGE*> between(2);
        va->findEdgesTo(vb, between);
        // A neighbouring polygon may have made this side already. The edge is taken over when it
        // is the single one between the two corners and still free; a polygon that walks the
        // shared side from B to A, where the edge runs from A to B, gets a use with the opposite
        // sense.
        if (between.count == 1 && between[0]->isFree()) {
            SpTdbEDGE* e = between[0];
            new SpTdbEDGEuse(e, loop.get(), e->firstUse, e->start == va, registryOf(model), nullptr, false);
            continue;
        }
        CurveRef line(makeLineBspline(va->position, vb->position, 1, 3, false));
        if (!line) continue;
        EdgeRef edge(new SpTdbEDGE(va, vb, line.get(), registryOf(model), nullptr));
        new SpTdbEDGEuse(edge.get(), loop.get(), nullptr, true, registryOf(model), nullptr, false);
    }
    if (loop->uses.isEmpty()) return nullptr;
    return loop.detach();
}

// ---- faces -------------------------------------------------------------------------------------

namespace {

// A face lost to its shell is said, naming it and its surface, so that a solid never opens or
// goes without a word.
void warnFaceLeftOut(const SpTstepFACEsurface& face, int32_t number, const SpTstepREADctx& ctx)
{
    const SpTstepAent* geometry = ctx.entityById(face.faceGeometry);
    const SpTstepSCHEMAentry* entry = geometry ? ctx.schema.entryOfCode(geometry->typeCode) : nullptr;
    const char* keyword = entry && entry->keyword ? entry->keyword.get() : "a surface";
    msgLog.appendWarningTag().appendNarrowText("Face #").appendNarrowText(std::to_string(number).c_str());
    msgLog.appendNarrowText(" on ").appendNarrowText(geometry ? keyword : "no surface");
    if (geometry) msgLog.appendNarrowText(" #").appendNarrowText(std::to_string(face.faceGeometry).c_str());
    msgLog.appendNarrowText(" cannot be built; it is left out.").endLine();
}

} // namespace

// Returns the face with one reference for the caller, or null after a warning when a loop or the
// surface could not be had. The loops come first, because the surface patch is sized to cover
// them, and every reference taken on the way is held by a local object, so the early returns
// release it.
SpTdbFACE* convertStepFace(SpTstepAent* faceEntity, SpTdbMODEL* model, SpTstepREADctx& ctx, int32_t number,
                           double boundaryTolerance)
{
    progressMeter.advance(1.0);
    if (!isCode(faceEntity, kAdvancedFaceCode) && !isCode(faceEntity, kFaceSurfaceCode)) return nullptr;
    const auto& source = *static_cast<const SpTstepFACEsurface*>(faceEntity);
    SpTboxREC vertexBox;
    LoopArray made(source.bounds.count + 1);
    bool failed = false;
    int32_t outerBound = -1;
    for (int32_t b = 0; b < source.bounds.count && !failed; ++b) {
        SpTstepAent* bound = ctx.entityById(source.bounds[b]);
        const BoundResult r = convertBound(bound, model, ctx, vertexBox, made);
        failed = r == BoundResult::failed;
        // This is an index into the loops made, not into the bounds: for a vertex loop followed by
        // the outer bound it is 0, because the vertex loop gave no loop.
        if (r == BoundResult::loop && outerBound < 0 && isCode(bound, kFaceOuterBoundCode))
            outerBound = made.loops.count - 1;
    }
    // After a failed bound the geometry is left null, so no surface is made and the common
    // rejection below takes over, which also clears the cached edge uses.
    SpTstepAent* geometry = failed ? nullptr : ctx.entityById(source.faceGeometry);
    // Turning the loop is considered only when it is the face's single one, and it must happen
    // before the surface is converted, since the patch is laid out over the loop. The torus case
    // is tried only when the seam case changed nothing.
    if (geometry && made.loops.count == 1) {
        const bool sameSense = source.sameSense != kStepFalse;
        if (!turnSeamLoopTowardsItsSeam(made.loops[0], geometry, sameSense, ctx, toleranceSettings))
            turnWrongWayTorusPatchLoop(made.loops[0], geometry, sameSense, ctx, toleranceSettings);
    }
    SurfaceRef surface;
    if (geometry)
        surface = SurfaceRef::adopt(
            convertStepSurface(geometry, ctx, &made.loops, &vertexBox, source.sameSense == kStepFalse));
    if (!surface || (made.loops.count == 0 && !closedAllRound(geometry, *surface))) {
        // Must run before the return: the loops are released when made goes out of scope, and the
        // cache would go on offering their uses to later faces.
        forgetFailedFaceEdges(source, ctx, made.loops);
        warnFaceLeftOut(source, number, ctx);
        return nullptr;
    }
    // Running u backwards turns the surface normal round, which is what a false sense asks for. It
    // is done before the natural boundary below is made, so that this loop is built on the surface
    // as the face will use it.
    if (source.sameSense == kStepFalse) surface->reverseU();
    const std::u16string name = decodedName(source.label);
    FaceRef face;
    if (made.loops.count == 0) {
        LoopRef natural(makeSurfaceBoundaryLoop(*surface, toleranceSettings, boundaryTolerance, registryOf(model)));
        if (!natural) {
            // No cached edge uses have to be cleared here, because this branch is reached only
            // when no loop was made.
            warnFaceLeftOut(source, number, ctx);
            return nullptr;
        }
        face.reset(new SpTdbFACE(natural.get(), surface.get(), registryOf(model), nameOrNull(name)));
    } else {
        putOuterLoopFirst(made.loops, outerBound);
        face.reset(new SpTdbFACE(made.loops[0], surface.get(), registryOf(model), nameOrNull(name)));
        for (int32_t k = 1; k < made.loops.count; ++k) face->addLoop(made.loops[k]);
    }
    markSource(face.get(), number);
    applyPresentation(ctx, face.get(), number);
    ctx.countConverted(faceEntity);
    return face.detach();
}

// ---- shells and bodies -------------------------------------------------------------------------

void convertStepShell(SpTstepAent* shellEntity, SpTdbMODEL* model, SpTstepREADctx& ctx, SpTbasicARRAY<SpTdbSHELL*>& out)
{
    // The faces are collected in one working shell, and regroupShellFaces then decides how many
    // shells come out. Callers must therefore expect none, one or several shells from a single
    // instance. A face that cannot be built is left out and the rest goes on.
    if (!isCode(shellEntity, kOpenShellCode) && !isCode(shellEntity, kClosedShellCode)) return;
    const auto& members = static_cast<const SpTstepMETAent*>(shellEntity)->refs;
    ShellRef shell(new SpTdbSHELL(registryOf(model), nullptr, 1));
    for (int32_t k = 0; k < members.count; ++k) {
        int32_t number = members[k];
        SpTstepAent* member = ctx.entityById(number);
        // An oriented face is its face element, turned over when its orientation is false.
        bool turned = false;
        if (isCode(member, kOrientedFaceCode)) {
            const auto& oriented = *static_cast<const SpTstepORIENTEDface*>(member);
            turned = oriented.orientation == kStepFalse;
            // The number follows the face element, so the source mark, the styles and any warning
            // refer to the face itself and not to its oriented wrapper.
            number = oriented.faceElement;
            member = ctx.entityById(number);
        }
        if (!isCode(member, kAdvancedFaceCode) && !isCode(member, kFaceSurfaceCode)) continue;
        FaceRef face = FaceRef::adopt(convertStepFace(member, model, ctx, number, 0.0));
        if (!face) continue;
        // This turn comes on top of the face's own sameSense, which convertStepFace has already
        // applied; both false means two turns.
        if (turned) face->reverseOrientation(toleranceSettings);
        shell->addFace(face.get(), false);
    }
    if (shell->faces.isEmpty()) return;
    regroupShellFaces(shell.get(), model, out, toleranceSettings, 0.0);
}

void convertStepShellGuarded(SpTstepAent* shell, SpTdbMODEL* model, SpTstepREADctx& ctx, SpTbasicARRAY<SpTdbSHELL*>& out)
{
    // The shells are gathered apart from out, so that a read error half-way adds nothing to the
    // caller's array and the ones already made are released. Other exceptions pass through, with
    // the same release.
    ShellArray made;
    try {
        convertStepShell(shell, model, ctx, made.shells);
    } catch (const SpTstepIOthrow&) {
        return;
    }
    for (int32_t i = 0; i < made.shells.count; ++i) out.append(made.shells[i]);
    // The references now belong to out. Without the zero the destructor would release shells that
    // the caller holds.
    made.shells.count = 0;
}

SpTdbBODY* bodyFromShell(SpTstepAent* entity, SpTdbSHELL* shell, int32_t number, SpTdbMODEL* model,
                         SpTstepREADctx& ctx, const StepNAMEclash* clash)
{
    const SpTstr* label = labelOf(entity);
    // The name is looked up before the body exists, so that the body's own entry cannot be taken
    // for the clash. The report comes after, because it needs the name the body really received.
    const NameClashCheck check(model, label ? decodedName(*label) : std::u16string());
    auto* body = new SpTdbBODY(model, nameOrNull(check.wanted));
    check.report(clash, body);
    body->addShell(shell);
    // Only kind 2 carries over as an open sheet; any other shell kind gives a body of kind 1, the
    // value the solid converters treat as closed.
    body->kind = shell->kind == 2 ? 2 : 1;
    markSource(body, number);
    applyPresentation(ctx, body, number);
    return body;
}

namespace {

// Bodies of one source that came out of several sheets get their own vertices.
void separateIfSeveral(const SpTbasicARRAY<SpTdbBODY*>& bodies, SpTdbMODEL* model)
{
    if (bodies.count > 1) separateBodiesAtSharedVertices(bodies, model);
}

// A solid of which no face could be built is left out, and the run says so.
void warnSolidLeftOut(int32_t number)
{
    msgLog.appendWarningTag()
        .appendNarrowText("Solid #")
        .appendNarrowText(std::to_string(number).c_str())
        .appendNarrowText(" has no face that can be built: it is left out.")
        .endLine();
}

// A solid whose faces do not close is kept as an open shell, and the run says so.
void warnSolidLeftOpen(int32_t number)
{
    msgLog.appendWarningTag()
        .appendNarrowText("Solid #")
        .appendNarrowText(std::to_string(number).c_str())
        .appendNarrowText(" does not close: it is kept as an open shell.")
        .endLine();
}

// Sharing reaches across one solid: the cache is emptied before and after it.
struct SolidCacheScope {
    SolidCacheScope() { clearConvertedEntityCache(); }
    ~SolidCacheScope() { clearConvertedEntityCache(); }
    SolidCacheScope(const SolidCacheScope&) = delete;
    SolidCacheScope& operator=(const SolidCacheScope&) = delete;
};

} // namespace

void convertManifoldSolid(SpTstepAent* solid, SpTdbMODEL* model, SpTstepREADctx& ctx, int32_t number, bool nested,
                          const StepNAMEclash* clash, SpTbasicARRAY<SpTdbBODY*>& bodies)
{
    auto* source = dynamic_cast<SpTstepMANIsolidBREP*>(solid);
    if (!source) return;
    bool turned = false;
    SpTstepAent* outer = outerShellOf(ctx, source->outer, turned);
    if (!outer) return;
    // The scope begins after the checks and lasts to the end of the function, so that edges and
    // vertices are shared among the faces of this solid and with no other.
    const SolidCacheScope scope;
    if (!nested) ctx.countTopLevel(solid);
    ShellArray shells;
    shellsOfOuter(outer, turned, model, ctx, shells);
    if (shells.shells.count == 0) warnSolidLeftOut(number);
    SpTbasicARRAY<SpTdbBODY*> made(std::max(shells.shells.count, 1));
    // Every shell becomes a body of its own, named and marked after the same solid. An outer shell
    // that falls into three groups of faces gives three bodies, which are then separated where
    // they share vertices, while the solid is counted as converted once.
    for (int32_t i = 0; i < shells.shells.count; ++i) {
        if (shells.shells[i]->kind != 1) warnSolidLeftOpen(number);
        SpTdbBODY* body = bodyFromShell(solid, shells.shells[i], number, model, ctx, clash);
        made.append(body);
        bodies.append(body);
    }
    separateIfSeveral(made, model);
    if (shells.shells.count > 0) ctx.countConverted(solid);
}

void convertBrepWithVoids(SpTstepAent* solid, SpTdbMODEL* model, SpTstepREADctx& ctx, int32_t number, bool nested,
                          const StepNAMEclash* clash, SpTbasicARRAY<SpTdbBODY*>& bodies)
{
    if (!isCode(solid, kBrepWithVoidsCode)) return;
    const auto& source = *static_cast<const SpTstepBREPwithVOIDS*>(solid);
    bool turned = false;
    SpTstepAent* outer = outerShellOf(ctx, source.outer, turned);
    if (!outer) return;
    // One scope covers the outer shell and the voids, so a void that touches the outer shell finds
    // the vertices and edges already made.
    const SolidCacheScope scope;
    if (!nested) ctx.countTopLevel(solid);
    ShellArray shells;
    shellsOfOuter(outer, turned, model, ctx, shells);
    if (shells.shells.count == 0) {
        warnSolidLeftOut(number);
        return;
    }
    SpTdbBODY* main = nullptr;
    SpTbasicARRAY<SpTdbBODY*> separate(4);
    // Voids can be added only to a single closed outer shell. In any other case main stays null,
    // and each outer shell and each void becomes its own body in separate.
    if (shells.shells.count == 1 && shells.shells[0]->kind == 1) {
        main = bodyFromShell(solid, shells.shells[0], number, model, ctx, clash);
        bodies.append(main);
    } else {
        for (int32_t i = 0; i < shells.shells.count; ++i) {
            SpTdbBODY* body = bodyFromShell(solid, shells.shells[i], number, model, ctx, clash);
            bodies.append(body);
            separate.append(body);
        }
    }
    ctx.countConverted(solid);
    for (int32_t v = 0; v < source.voids.count; ++v) {
        SpTstepAent* oriented = ctx.entityOfType(source.voids[v], kOrientedClosedShellCode);
        if (!oriented) continue;
        const auto& o = *static_cast<const SpTstepORIENTEDclosedSHELL*>(oriented);
        SpTstepAent* element = ctx.entityOfType(o.closedShellElement, kClosedShellCode);
        if (!element) continue;
        ShellArray voids;
        convertStepShellGuarded(element, model, ctx, voids.shells);
        for (int32_t i = 0; i < voids.shells.count; ++i) {
            SpTdbSHELL* shell = voids.shells[i];
            if (o.orientation == kStepFalse) turnFacesOver(shell);
            // One closed outer shell with two closed voids gives one body of three shells. An
            // outer shell in two pieces with one void gives three bodies, and separateIfSeveral
            // then parts them. An open void is likewise kept as a body rather than put into the
            // solid.
            if (main && shell->kind == 1) {
                main->addShell(shell);
                continue;
            }
            SpTdbBODY* body = bodyFromShell(solid, shell, number, model, ctx, clash);
            bodies.append(body);
            separate.append(body);
        }
    }
    separateIfSeveral(separate, model);
}

void convertShellBasedSurfaceModel(SpTstepAent* surfaceModel, SpTdbMODEL* model, SpTstepREADctx& ctx,
                                   SpTbasicARRAY<SpTdbBODY*>& bodies, bool nested, const StepNAMEclash* clash)
{
    auto* source = dynamic_cast<SpTstepSHELLbasedSRFmodel*>(surfaceModel);
    if (!source) return;
    SpTbasicARRAY<SpTdbBODY*> made(4);
    // With a single member the model's own name goes to the bodies; with several members, or no
    // such name, each body takes its member's name. The source number is the member's in both
    // cases.
    const bool singleNamed = source->refs.count == 1 && !source->name.isEmpty();
    for (int32_t m = 0; m < source->refs.count; ++m) {
        // Emptying the cache for each member keeps edges and vertices from being shared between
        // separate shells of the model. The call after the loop does the same towards whatever is
        // converted next.
        clearConvertedEntityCache();
        SpTstepAent* member = ctx.entityById(source->refs[m]);
        if (!member) continue;
        if (!nested) ctx.countTopLevel(member);
        ShellArray shells;
        convertStepShellGuarded(member, model, ctx, shells.shells);
        if (shells.shells.count == 0) continue;
        if (!nested) ctx.countConverted(member);
        SpTstepAent* named = singleNamed ? surfaceModel : member;
        for (int32_t i = 0; i < shells.shells.count; ++i) {
            SpTdbBODY* body = bodyFromShell(named, shells.shells[i], source->refs[m], model, ctx, clash);
            bodies.append(body);
            made.append(body);
        }
    }
    clearConvertedEntityCache();
    separateIfSeveral(made, model);
}

// ---- curve-bounded surfaces and wire edges ---------------------------------------------------

SpTgeomBSPLcrv* compositeSegmentCurve(SpTstepAent* segment, SpTstepREADctx& ctx, bool singleSegment)
{
    // The result has one reference for the caller and already runs in the segment's own sense, so
    // callers must not apply sameSense to it again.
    if (!isCode(segment, kCompositeSegmentCode)) return nullptr;
    const auto& s = *static_cast<const SpTstepCOMPcrvSEG*>(segment);
    SpTstepAent* parent = resolveStepCurve(s.parentCurve, ctx);
    if (!parent) return nullptr;
    SpTgeomBSPLcrv* curve = convertStepCurve(parent, ctx, nullptr, nullptr, singleSegment);
    if (curve && s.sameSense == kStepFalse) curve->reverse();
    return curve;
}

SpTdbBODY* convertCurveBoundedSurface(SpTstepAent* surfaceEntity, SpTdbMODEL* model, SpTstepREADctx& ctx,
                                      const StepNAMEclash* clash)
{
    const bool complex = isCode(surfaceEntity, stepComplexCode);
    auto* source = complex ? static_cast<SpTstepCRVbndedSRF*>(
                                 static_cast<SpTstepCMPLXent*>(surfaceEntity)->findPart(kCurveBoundedCode))
                           : (isCode(surfaceEntity, kCurveBoundedCode) ? static_cast<SpTstepCRVbndedSRF*>(surfaceEntity)
                                                                       : nullptr);
    if (!source) return nullptr;
    SpTstepAent* basis = ctx.entityById(source->basisSurface);
    if (!basis) return nullptr;
    SurfaceRef surface;
    bool closed = false;
    double size = 1.0;
    // A B-spline basis is converted first, since loopWithFilePcurves needs the surface and the
    // closedness is read from its control points. Other bases are converted after the loops, whose
    // extent decides the size of the patch; until then closedness is judged from the entity type.
    if (isBsplineSurface(basis)) {
        surface = SurfaceRef::adopt(convertStepSurface(basis, ctx, nullptr, nullptr, false));
        if (!surface) return nullptr;
        size = surface->largestExtent();
        // The tolerance is relative for large surfaces and fixed for small ones: an extent of 500
        // gives 0.0005, an extent of 0.2 gives 0.000001.
        const double tolerance = 1e-6 * std::max(size, 1.0);
        closed = closedAlong(*surface, 0, tolerance) || closedAlong(*surface, 1, tolerance);
    } else {
        closed = isCode(basis, kCylinderCode) || isCode(basis, kSphereCode) || isCode(basis, kRevolutionCode) ||
                 isCode(basis, kTorusCode) || isCode(basis, kDegenerateTorusCode);
    }
    SpTtolBRACKET bracket(toleranceSettings);
    // Only a B-spline basis has a measured size at this point. For the others size is still 1.0,
    // so their scale does not follow the part.
    bracket.pushScale(std::max(toleranceSettings.computationalAccuracy, size));
    LoopArray loops(source->boundaries.count + 1);
    for (int32_t b = 0; b < source->boundaries.count; ++b) {
        SpTstepAent* boundary = ctx.entityById(source->boundaries[b]);
        if (!isBoundaryCurve(boundary)) continue;
        const auto& composite = *static_cast<const SpTstepCOMPOSITEcurve*>(boundary);
        SpTdbLOOP* loop = surface ? loopWithFilePcurves(composite, *surface, basis, model, ctx) : nullptr;
        // Also reached for a B-spline basis when the file's parameter curves could not be used, so
        // one incomplete segment costs the boundary its p-curves but not its loop.
        if (!loop) loop = loopFromBoundary(composite, model, ctx, closed);
        if (loop) loops.loops.append(loop);
    }
    if (!surface) {
        surface = SurfaceRef::adopt(convertStepSurface(basis, ctx, &loops.loops, nullptr, false));
        if (!surface) return nullptr;
    }
    // Needs the loops and the surface together, so it stands after both. It also has to precede
    // the implicit boundary below, which is made from the surface in its final orientation and
    // must not be turned with the others.
    orientCurveBoundedSurface(ctx, loops.loops, source, *surface);
    // Only an explicit true asks for the natural boundary; an unknown value is treated like false.
    if (source->implicitOuter == 1) {
        if (SpTdbLOOP* natural = makeSurfaceBoundaryLoop(*surface, toleranceSettings, 0.0, registryOf(model))) {
            SpTrCOUNT::addRef(natural);
            loops.loops.append(natural);
        }
    }
    if (loops.loops.count == 0) return nullptr;
    FaceRef face(new SpTdbFACE(loops.loops[0], surface.get(), registryOf(model), nullptr));
    for (int32_t k = 1; k < loops.loops.count; ++k) face->addLoop(loops.loops[k]);
    auto* shell = new SpTdbSHELL(registryOf(model), nullptr, 2);
    shell->addFace(face.get(), false);
    // A complex instance gives no name to the body, while a plain one gives its label.
    const NameClashCheck check(model, complex ? std::u16string() : widenedName(source->label));
    auto* body = new SpTdbBODY(model, nameOrNull(check.wanted));
    check.report(clash, body);
    body->addShell(shell);
    body->kind = 2;
    ctx.countConverted(surfaceEntity);
    return body;
}

SpTdbTOPbsplCRV* wireEdgeToCurve(SpTstepAent* edgeCurve, SpTdbMODEL* model, SpTstepREADctx& ctx, bool closed,
                                 int32_t number, const StepNAMEclash* clash)
{
    if (!isCode(edgeCurve, kEdgeCurveCode)) return nullptr;
    const auto& ec = *static_cast<const SpTstepEDGEcurve*>(edgeCurve);
    SpTstepAent* startPoint = ctx.entityOfType(ec.edgeStart, kVertexPointCode);
    SpTstepAent* endPoint = ctx.entityOfType(ec.edgeEnd, kVertexPointCode);
    SpTstepAent* geometry = resolveStepCurve(ec.edgeGeometry, ctx);
    if (!startPoint || !endPoint || !geometry) return nullptr;
    double a[3], b[3];
    // The ends are taken as bare coordinates: no vertex is created or cached, so neighbouring wire
    // edges come out as independent curves.
    if (!vertexPointCoordinates(ctx, ec.edgeStart, a) || !vertexPointCoordinates(ctx, ec.edgeEnd, b)) return nullptr;
    closed = closed || startPoint == endPoint;
    // There is no loop to measure here, hence kNoEdgeLength. The curve runs from the edge's start
    // to its end, as it does in convertEdgeCurve.
    CurveRef curve = CurveRef::adopt(curveBetween(geometry, ctx, a, b, closed, ec.sameSense, kNoEdgeLength));
    if (!curve) return nullptr;
    const NameClashCheck check(model, decodedName(ec.label));
    auto* made = new SpTdbTOPbsplCRV(curve.get(), model, nameOrNull(check.wanted));
    check.report(clash, made);
    markSource(made, number);
    applyPresentation(ctx, made, number);
    return made;
}

void convertConnectedEdgeSet(SpTstepAent* set, SpTdbMODEL* model, SpTstepREADctx& ctx,
                             SpTbasicARRAY<SpTdbTOPent*>& results, bool nested, const StepNAMEclash* clash)
{
    if (!isCode(set, kConnectedEdgeSetCode)) return;
    const auto& members = static_cast<const SpTstepMETAent*>(set)->refs;
    for (int32_t k = 0; k < members.count; ++k) {
        SpTstepAent* member = ctx.entityById(members[k]);
        if (!member) continue;
        // A member is counted as seen before its type is tested. One that is no edge curve, or
        // gives no curve, thus shows up as top level but not as converted.
        if (!nested) ctx.countTopLevel(member);
        if (!isCode(member, kEdgeCurveCode)) continue;
        // An edge that is the only member of its set is treated as closed, like the single edge of
        // a loop in convertEdgeLoop.
        SpTdbTOPbsplCRV* curve = wireEdgeToCurve(member, model, ctx, members.count == 1, members[k], clash);
        if (!curve) continue;
        results.append(curve);
        if (!nested) ctx.countConverted(member);
    }
}

// An empty name is not looked up and cannot clash. The answer holds for the moment of
// construction, so the object must be made before the entity that is to take the name.
NameClashCheck::NameClashCheck(SpTdbMODEL* model, const std::u16string& name)
    : wanted(name), taken(model && !name.empty() && model->names.isNameTaken(name.c_str()))
{
}

void NameClashCheck::report(const StepNAMEclash* clash, const SpTdbENTITY* made) const
{
    // Hands the record function the name that was wanted and the one the entity got instead.
    // Without a clash, or without a function to call, nothing happens.
    if (taken && clash && clash->record) clash->record(clash->table, wanted.c_str(), made->getName());
}

void markStepSource(SpTdbENTITY* entity, int32_t number)
{
    addAttribute(entity->attributes, "StepEnt", kAttriInt32, SpTattriVALUE::ofInt32(number));
}
