// Model B-rep topology written as STEP: solids, shells, faces, loops, edges and vertices, the
// curve-bounded faces of geometric sets, and the three shape representations that hold them.
#include <cmath>
#include <vector>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/LoopSeams.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbVERTEX.h"
#include "step/SpTstepRECORDS.h"
#include "step/SpTstepTEXT.h"
#include "step/SpTwriteSTEP.h"
#include "step/StepTypeCodes.h"

namespace {

using P = SpTstepPARAMS;

constexpr int32_t advancedBrepRepCode = 23;
constexpr int32_t advancedFaceCode = 24;
constexpr int32_t boundaryCurveCode = 48;
constexpr int32_t brepWithVoidsCode = 52;
constexpr int32_t closedShellCode = 75;
constexpr int32_t compositeSegmentCode = 78;
constexpr int32_t curveBoundedSurfaceCode = 98;
constexpr int32_t definitionalRepCode = 107;
constexpr int32_t edgeCurveCode = 132;
constexpr int32_t edgeLoopCode = 133;
constexpr int32_t faceBoundCode = 143;
constexpr int32_t faceOuterBoundCode = 144;
constexpr int32_t boundedSurfaceRepCode = 147;
constexpr int32_t geometricContextCode = 150;
constexpr int32_t geometricSetCode = 152;
constexpr int32_t manifoldSolidCode = 168;
constexpr int32_t manifoldSurfaceRepCode = 169;
constexpr int32_t openShellCode = 180;
constexpr int32_t orientedClosedShellCode = 186;
constexpr int32_t orientedEdgeCode = 187;
constexpr int32_t outerBoundaryCurveCode = 191;
constexpr int32_t pcurveCode = 195;
constexpr int32_t representationContextCode = 243;
constexpr int32_t shellModelCode = 258;
constexpr int32_t surfaceCurveCode = 271;
constexpr int32_t vertexLoopCode = 298;
constexpr int32_t vertexPointCode = 299;

// A loop or curve turned round for the time of its writing.
class TurnedLoop {
public:
    TurnedLoop(SpTdbLOOP& loop, bool turn) : loop(turn ? &loop : nullptr)
    {
        if (this->loop)
            SpTdbLOOP::reverse(this->loop, toleranceSettings);
    }
    ~TurnedLoop()
    {
        if (loop)
            SpTdbLOOP::reverse(loop, toleranceSettings);
    }
    TurnedLoop(const TurnedLoop&) = delete;
    TurnedLoop& operator=(const TurnedLoop&) = delete;

private:
    SpTdbLOOP* loop;
};

class TurnedCurve {
public:
    TurnedCurve(SpTgeomBSPLcrv& curve, bool turn) : curve(turn ? &curve : nullptr)
    {
        if (this->curve)
            this->curve->reverse();
    }
    ~TurnedCurve()
    {
        if (curve)
            curve->reverse();
    }
    TurnedCurve(const TurnedCurve&) = delete;
    TurnedCurve& operator=(const TurnedCurve&) = delete;

private:
    SpTgeomBSPLcrv* curve;
};

SpTstr nameOf(const SpTdbENTITY& entity)
{
    return encodedStepString(entity.getName());
}

SpTdbMODEL* modelOfFirst(const SpTentityLIST& entities)
{
    if (!entities.head || !entities.head->value)
        return nullptr;
    return static_cast<SpTdbTOPent*>(entities.head->value)->ownerModel;
}

bool allSeamLoop(const SpTdbLOOP& loop)
{
    if (loop.allSeams)
        return true;
    bool any = false;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (use->isVertexUse())
            continue;
        if (!use->edge() || !use->edge()->isSeam())
            return false;
        any = true;
    }
    return any;
}

// The loop runs along seams of both directions, cut pieces between them (a torus face whose two
// cut caps lie across both seams) or none (a torus face's natural boundary round its holes). Cut
// at its seams it would come apart into holes with nothing round them, or into nothing, which a
// reader places against its own seams or takes the holes for the face; whole, it keeps them.
bool runsAlongSeamsBothWays(const SpTdbLOOP& loop)
{
    bool along[2] = {false, false};
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (use->isVertexUse() || !use->edge() || !use->edge()->isSeam() || use->countPcurves() == 0)
            continue;
        double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        use->getPcurveStart(a);
        use->getPcurveEnd(b);
        along[std::fabs(b[0] - a[0]) > std::fabs(b[1] - a[1]) ? 0 : 1] = true;
    }
    return along[0] && along[1];
}

// A seam loop whose every use is partnered on its own face adds nothing to the face's bounds.
bool isSelfPairedSeamLoop(const SpTdbLOOP& loop)
{
    if (!allSeamLoop(loop))
        return false;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (use->isVertexUse())
            continue;
        SpTdbEDGEuse* partner = use->getPartner();
        if (!partner || partner == use || partner->getFace() != loop.face)
            return false;
    }
    return true;
}

// A loop after the first is written: the first goes round something.
bool boundsOtherLoops(const std::vector<SpTdbLOOP*>& loops)
{
    for (size_t i = 1; i < loops.size(); ++i)
        if (!isSelfPairedSeamLoop(*loops[i]))
            return true;
    return false;
}

std::vector<SpTdbLOOP*> loopsOf(const SpTdbFACE& face)
{
    std::vector<SpTdbLOOP*> loops;
    for (SpTpLiter<SpTdbLOOP> it(face.loops); it.advance();)
        loops.push_back(it.item());
    return loops;
}

void appendIfWritten(SpTbasicARRAY<int32_t>& items, int32_t n)
{
    if (n > 0)
        items.append(n);
}

int32_t writeShapeRepresentation(SpTwriteSTEP& w, int32_t code, const SpTbasicARRAY<int32_t>& items,
                                 int32_t context, SpTshapeDEFinfo& record)
{
    record.representationId = P::record(w, code).str("").refs(items).ref(context).end();
    return record.representationId;
}

} // namespace

bool isFaceWritable(const SpTdbFACE& face)
{
    return !face.brokenMark && !face.loops.isEmpty() && face.surface;
}

bool SpTwriteSTEP::takesShellFace(const SpTdbFACE& face)
{
    if (isFaceWritable(face)) {
        ++shellFacesWritten;
        return true;
    }
    ++shellFacesLeftOut;
    msgLog.appendWarningTag().appendEntityLabel(&face).appendNarrowText(" not written: its loops do not close");
    msgLog.endLine();
    return false;
}

bool isShellClosedAsWritten(const SpTdbSHELL& shell)
{
    if (shell.kind != 1 || shell.faces.isEmpty())
        return false;
    for (SpTpLiter<SpTdbFACE> it(shell.faces); it.advance();)
        if (!isFaceWritable(*it.item()))
            return false;
    return true;
}

bool isSolidAsWritten(const SpTdbBODY& body)
{
    if (body.kind != 1 || body.shells.isEmpty())
        return false;
    for (SpTpLiter<SpTdbSHELL> it(body.shells); it.advance();)
        if (!isShellClosedAsWritten(*it.item()))
            return false;
    return true;
}

int32_t SpTwriteSTEP::beginRepresentation(const SpTentityLIST& entities, SpTshapeDEFinfo& record,
                                          const SpTviewMATRIX* transform, SpTbasicARRAY<int32_t>& items)
{
    const int32_t context = writeRepresentationContext(modelOfFirst(entities));
    currentShape = &record;
    if (transform && entities.head)
        warnUnwrittenTransformParts(*transform, entities.head->value->getName());
    record.placementId = transform ? writeAxis2Placement3D(*transform) : writeDefaultPlacement();
    items.append(record.placementId);
    return context;
}

int32_t SpTwriteSTEP::writeAdvancedBrepRepresentation(const SpTentityLIST& entities, SpTshapeDEFinfo& record,
                                                      const SpTviewMATRIX* transform, const SpTdrawPATH* path,
                                                      SpTcolor* colour, const SpTlayerLIST* layers)
{
    SpTbasicARRAY<int32_t> items{10};
    const int32_t context = beginRepresentation(entities, record, transform, items);
    for (SpTpLiter<SpTdbENTITY> it(entities); it.advance();) {
        SpTdbENTITY* entity = it.item();
        if (entity->type == kTypeBody) {
            auto& body = static_cast<SpTdbBODY&>(*entity);
            appendIfWritten(items, body.shells.count() == 1 ? writeManifoldSolid(body, path, colour, layers)
                                                             : writeBrepWithVoids(body, path, colour, layers));
        } else if (entity->type == kTypePolygon) {
            appendIfWritten(items, writePolygonSolid(static_cast<SpTdbPOLYGON&>(*entity), path, colour, layers));
        }
    }
    return writeShapeRepresentation(*this, advancedBrepRepCode, items, context, record);
}

int32_t SpTwriteSTEP::writeManifoldSurfaceRepresentation(const SpTentityLIST& entities, SpTshapeDEFinfo& record,
                                                         const SpTviewMATRIX* transform, const SpTdrawPATH* path,
                                                         SpTcolor* colour, const SpTlayerLIST* layers)
{
    SpTbasicARRAY<int32_t> items{2};
    const int32_t context = beginRepresentation(entities, record, transform, items);
    appendIfWritten(items, writeShellModel(entities, path, colour, layers));
    return writeShapeRepresentation(*this, manifoldSurfaceRepCode, items, context, record);
}

int32_t SpTwriteSTEP::writeBoundedSurfaceRepresentation(const SpTentityLIST& entities, SpTshapeDEFinfo& record,
                                                        const SpTdrawPATH* path, SpTcolor* colour,
                                                        const SpTlayerLIST* layers)
{
    SpTbasicARRAY<int32_t> items{2};
    const int32_t context = beginRepresentation(entities, record, nullptr, items);
    appendIfWritten(items, writeGeometricSet(entities, path, colour, layers));
    return writeShapeRepresentation(*this, boundedSurfaceRepCode, items, context, record);
}

int32_t SpTwriteSTEP::writeManifoldSolid(SpTdbBODY& body, const SpTdrawPATH* path, SpTcolor* colour,
                                         const SpTlayerLIST* layers)
{
    if (body.shells.isEmpty())
        return 0;
    SpTwrittenFRAME frame(*this);
    const int32_t outer = writeShell(*body.shells.head->value);
    const int32_t n = P::record(*this, manifoldSolidCode).str(nameOf(body)).ref(outer).end();
    writeSurfaceAndFaceStyles(*this, n, body, path, colour, layers);
    return n;
}

int32_t SpTwriteSTEP::writeBrepWithVoids(SpTdbBODY& body, const SpTdrawPATH* path, SpTcolor* colour,
                                         const SpTlayerLIST* layers)
{
    if (body.shells.isEmpty())
        return 0;
    SpTwrittenFRAME frame(*this);
    const int32_t outer = writeShell(*body.shells.head->value);
    SpTbasicARRAY<int32_t> voids{4};
    SpTpLiter<SpTdbSHELL> it(body.shells);
    it.advance();
    while (it.advance())
        voids.append(writeOrientedShell(*it.item()));
    const int32_t n = P::record(*this, brepWithVoidsCode).str(nameOf(body)).ref(outer).refs(voids).end();
    writeSurfaceAndFaceStyles(*this, n, body, path, colour, layers);
    return n;
}

int32_t SpTwriteSTEP::writeOrientedShell(SpTdbSHELL& shell)
{
    const int32_t closed = writeShell(shell);
    return P::record(*this, orientedClosedShellCode).str("").raw("*").ref(closed).logical(1).end();
}

int32_t SpTwriteSTEP::writeShell(SpTdbSHELL& shell)
{
    SpTbasicARRAY<int32_t> faces{16};
    for (SpTpLiter<SpTdbFACE> it(shell.faces); it.advance();)
        if (takesShellFace(*it.item()))
            appendIfWritten(faces, writeFace(*it.item()));
    // A shell that lost faces is no longer closed: the schema forbids writing it as one.
    const int32_t code = isShellClosedAsWritten(shell) ? closedShellCode : openShellCode;
    return P::record(*this, code).str(nameOf(shell)).refs(faces).end();
}

int32_t SpTwriteSTEP::writeShellModel(const SpTentityLIST& entities, const SpTdrawPATH* path, SpTcolor* colour,
                                      const SpTlayerLIST* layers)
{
    if (entities.isEmpty())
        return 0;
    SpTwrittenFRAME frame(*this);
    SpTbasicARRAY<int32_t> shells{8};
    for (SpTpLiter<SpTdbENTITY> it(entities); it.advance();) {
        SpTdbENTITY* entity = it.item();
        if (entity->type == kTypeBody) {
            auto& body = static_cast<SpTdbBODY&>(*entity);
            bool first = true;
            for (SpTpLiter<SpTdbSHELL> shell(body.shells); shell.advance();) {
                const int32_t n = writeShell(*shell.item());
                appendIfWritten(shells, n);
                // The body's faces are styled once, with its first shell.
                if (first) {
                    writeSurfaceAndFaceStyles(*this, n, body, path, colour, layers);
                } else {
                    writeSurfaceStyle(*this, n, body, path, colour);
                    writeEntityLayers(*this, n, body, layers);
                }
                first = false;
            }
        } else if (entity->type == kTypePolygon) {
            auto& mesh = static_cast<SpTdbPOLYGON&>(*entity);
            const int32_t n = writePolygonShell(mesh);
            appendIfWritten(shells, n);
            if (n > 0)
                writeSurfaceAndFaceStyles(*this, n, mesh, path, colour, layers);
        }
    }
    if (shells.count == 0)
        return 0;
    return P::record(*this, shellModelCode).str(nameOf(*entities.head->value)).refs(shells).end();
}

int32_t SpTwriteSTEP::writeGeometricSet(const SpTentityLIST& entities, const SpTdrawPATH* path, SpTcolor* colour,
                                        const SpTlayerLIST* layers)
{
    SpTbasicARRAY<int32_t> elements{16};
    for (SpTpLiter<SpTdbENTITY> it(entities); it.advance();) {
        auto& entity = static_cast<SpTdbTOPent&>(*it.item());
        int32_t n = 0;
        switch (entity.type) {
        case kTypePoint:
            n = writeCartesianPoint(static_cast<SpTdbTOPpt&>(entity).point);
            if (n > 0)
                writePointStyle(*this, n, entity, path, colour, layers);
            break;
        case kTypeCurve:
            n = writeCurveEntity(static_cast<SpTdbTOPbsplCRV&>(entity), 2);
            if (n > 0)
                writeCurveStyle(*this, n, entity, path, colour, layers);
            break;
        case kTypeCompCrv:
            n = writeCompositeCurve(static_cast<SpTdbCOMPOSITE&>(entity));
            if (n > 0)
                writeCurveStyle(*this, n, entity, path, colour, layers);
            break;
        case kTypeSurface:
            n = writeSurfaceEntity(static_cast<SpTdbTOPbsplSRF&>(entity));
            progressMeter.advance(1);
            if (n > 0)
                writeSurfaceAndFaceStyles(*this, n, entity, path, colour, layers);
            break;
        case kTypeBody: {
            auto& body = static_cast<SpTdbBODY&>(entity);
            SpTdbSHELL* shell = body.shells.head ? body.shells.head->value : nullptr;
            SpTdbFACE* face = shell && shell->faces.head ? shell->faces.head->value : nullptr;
            if (face && isFaceWritable(*face))
                n = writeCurveBoundedFace(*face);
            if (n > 0)
                writeSurfaceAndFaceStyles(*this, n, entity, path, colour, layers);
            break;
        }
        default:
            break;
        }
        appendIfWritten(elements, n);
    }
    return P::record(*this, geometricSetCode).str("").refs(elements).end();
}

int32_t SpTwriteSTEP::writeFace(SpTdbFACE& face)
{
    progressMeter.advance(1);
    SpTbasicARRAY<int32_t> bounds{4};
    const std::vector<SpTdbLOOP*> loops = loopsOf(face);
    SpTdbLOOP& outer = *loops.front();
    const bool seamsOnly = allSeamLoop(outer);
    // A seams-only loop with nothing else on the face is the whole closed surface: no bound says so.
    const bool bounding = !seamsOnly || boundsOtherLoops(loops);
    if ((seamsOnly && translatorOptions.writeAsSplines) || (bounding && runsAlongSeamsBothWays(outer))) {
        appendIfWritten(bounds, writeFaceBound(outer, face, true));
    } else {
        SpTbasicARRAY<SpTdbLOOP*> sources{1};
        sources.append(&outer);
        SpTsplitLOOPset split(sources, nullptr);
        const bool single = split.loops.count == 1;
        for (int32_t i = 0; i < split.loops.count; ++i)
            appendIfWritten(bounds, writeFaceBound(*split.loops.items[i], face, single));
        // Cut at its seams the loop no longer passes the poles it went round: each pole the face
        // holds is a vertex loop of its own, so that readers find the same side of the cut.
        if (!split.unsplit)
            for (SpTdbVERTEX* pole : poleVerticesOf(outer)) appendIfWritten(bounds, writeVertexBound(*pole, face));
    }
    for (size_t i = 1; i < loops.size(); ++i)
        if (!isSelfPairedSeamLoop(*loops[i]))
            appendIfWritten(bounds, writeFaceBound(*loops[i], face, false));
    bool reversed = false;
    const int32_t surface = writeSharedSurface(*face.surface, face.degenerate != 0, reversed);
    const bool sameSense = (face.reversedSense != 0) == reversed;
    const int32_t n =
        P::record(*this, advancedFaceCode).str(nameOf(face)).refs(bounds).ref(surface).logical(sameSense).end();
    markWritten(&face, n);
    return n;
}

int32_t SpTwriteSTEP::writeFaceBound(SpTdbLOOP& loop, const SpTdbFACE& face, bool outer)
{
    SpTbasicARRAY<int32_t> edges{8};
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();)
        if (!it.item()->isVertexUse())
            appendIfWritten(edges, writeOrientedEdge(*it.item()));
    if (edges.count == 0)
        return 0;
    const int32_t edgeLoop = P::record(*this, edgeLoopCode).str("").refs(edges).end();
    return P::record(*this, outer ? faceOuterBoundCode : faceBoundCode)
        .str("")
        .ref(edgeLoop)
        .logical(face.reversedSense == 0)
        .end();
}

int32_t SpTwriteSTEP::writeVertexBound(SpTdbVERTEX& vertex, const SpTdbFACE& face)
{
    const int32_t point = writeVertexPoint(vertex);
    const int32_t loop = P::record(*this, vertexLoopCode).str("").ref(point).end();
    return P::record(*this, faceBoundCode).str("").ref(loop).logical(face.reversedSense == 0).end();
}

int32_t SpTwriteSTEP::writeOrientedEdge(SpTdbEDGEuse& use)
{
    SpTdbEDGE* edge = use.edge();
    const int32_t curve = edge ? writeEdgeCurve(*edge) : 0;
    if (curve == 0)
        return 0;
    return P::record(*this, orientedEdgeCode).str("").raw("*").raw("*").ref(curve).logical(use.sense == 0).end();
}

int32_t SpTwriteSTEP::writeEdgeCurve(SpTdbEDGE& edge)
{
    if (const int32_t written = writtenRecord(&edge))
        return written;
    if (!edge.start || !edge.end || !edge.curve)
        return 0;
    const int32_t start = writeVertexPoint(*edge.start);
    const int32_t end = writeVertexPoint(*edge.end);
    const int32_t curve = writeCurve(*edge.curve, nullptr, edge.start == edge.end ? 1 : 0, false, false);
    const int32_t n = P::record(*this, edgeCurveCode).str("").ref(start).ref(end).ref(curve).logical(1).end();
    markWritten(&edge, n);
    return n;
}

int32_t SpTwriteSTEP::writeVertexPoint(SpTdbVERTEX& vertex)
{
    if (const int32_t written = writtenRecord(&vertex))
        return written;
    const int32_t point = writeCartesianPoint(vertex.position);
    const int32_t n = P::record(*this, vertexPointCode).str("").ref(point).end();
    markWritten(&vertex, n);
    return n;
}

int32_t SpTwriteSTEP::writeAxis2Placement3D(const SpTviewMATRIX& transform)
{
    double frame[12];
    initFrameFromMatrix(frame, transform);
    return writeAxis2Placement3D(frame, frame + 9, frame + 3);
}

int32_t SpTwriteSTEP::writeDefaultPlacement()
{
    static const double origin[3] = {0, 0, 0};
    static const double z[3] = {0, 0, 1};
    static const double x[3] = {1, 0, 0};
    return writeAxis2Placement3D(origin, z, x);
}

int32_t SpTwriteSTEP::writeCurveBoundedFace(SpTdbFACE& face)
{
    progressMeter.advance(1);
    SpTwrittenFRAME frame(*this);
    bool reversed = false;
    const int32_t basis = writeSharedSurface(*face.surface, face.degenerate != 0, reversed);
    const bool flip = (face.reversedSense != 0) != reversed;
    const std::vector<SpTdbLOOP*> loops = loopsOf(face);
    SpTdbLOOP& outer = *loops.front();
    SpTbasicARRAY<int32_t> boundaries{4};
    bool implicitOuter = false;
    {
        TurnedLoop turned(outer, flip);
        if (allSeamLoop(outer)) {
            if (loops.size() < 2)
                appendIfWritten(boundaries, writeBoundaryCurve(outer, true));
            else
                implicitOuter = true;
        } else {
            SpTbasicARRAY<SpTdbLOOP*> sources{1};
            sources.append(&outer);
            SpTsplitLOOPset split(sources, nullptr);
            const bool single = split.loops.count == 1;
            for (int32_t i = 0; i < split.loops.count; ++i)
                appendIfWritten(boundaries, writeBoundaryCurve(*split.loops.items[i], single));
        }
    }
    for (size_t i = 1; i < loops.size(); ++i) {
        TurnedLoop turned(*loops[i], flip);
        appendIfWritten(boundaries, writeBoundaryCurve(*loops[i], false));
    }
    return P::record(*this, curveBoundedSurfaceCode)
        .str(nameOf(face))
        .ref(basis)
        .refs(boundaries)
        .logical(implicitOuter)
        .end();
}

int32_t SpTwriteSTEP::writeBoundaryCurve(SpTdbLOOP& loop, bool outer)
{
    SpTbasicARRAY<int32_t> segments{8};
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();)
        if (!it.item()->isVertexUse())
            appendIfWritten(segments, writeBoundarySegment(*it.item()));
    if (segments.count == 0)
        return 0;
    return P::record(*this, outer ? outerBoundaryCurveCode : boundaryCurveCode)
        .str("")
        .refs(segments)
        .logical(0)
        .end();
}

namespace {

// The edge's curve trimmed to the edge, turned for a reversed use while it is written.
int32_t writeTrimmedUseCurve(SpTwriteSTEP& w, SpTdbEDGEuse& use)
{
    SpTdbEDGE* edge = use.edge();
    if (!edge || !edge->curve)
        return 0;
    TurnedCurve turned(*edge->curve, use.sense != 0);
    return w.writeCurve(*edge->curve, nullptr, edge->start == edge->end ? 1 : 0, true, false);
}

} // namespace

int32_t SpTwriteSTEP::writeBoundarySegment(SpTdbEDGEuse& use)
{
    const bool surfaceCurve = translatorOptions.writeAsSplines && use.countPcurves() > 0;
    const int32_t parent = surfaceCurve ? writeUseSurfaceCurve(use) : writeTrimmedUseCurve(*this, use);
    if (parent == 0)
        return 0;
    return P::record(*this, compositeSegmentCode).raw(".CONTINUOUS.").logical(1).ref(parent).end();
}

int32_t SpTwriteSTEP::writeUseSurfaceCurve(SpTdbEDGEuse& use)
{
    const int32_t curve = writeTrimmedUseCurve(*this, use);
    if (curve == 0)
        return 0;
    SpTdbFACE* face = use.getFace();
    const int32_t pcurve = use.countPcurves() > 0 && face ? writePcurve(use, face->degenerate != 0, false) : 0;
    P record = P::record(*this, surfaceCurveCode).str("").ref(curve);
    if (pcurve > 0)
        record.refs({pcurve});
    else
        record.raw("()");
    return record.raw(".CURVE_3D.").end();
}

int32_t SpTwriteSTEP::writePcurve(SpTdbEDGEuse& use, bool planesOnly, bool reverse)
{
    SpTdbFACE* face = use.getFace();
    if (!face || !face->surface)
        return 0;
    bool reversed = false;
    const int32_t surface = writeSharedSurface(*face->surface, planesOnly, reversed);
    SpTrefHOLDER<SpTgeomBSPLcrv> joined(use.joinedPcurve());
    if (!joined.get())
        return 0;
    if (reverse)
        joined.get()->reverse();
    const int32_t representation = writeDefinitionalRepresentation(*joined.get(), nullptr);
    return P::record(*this, pcurveCode).str("").ref(surface).ref(representation).end();
}

int32_t SpTwriteSTEP::writeDefinitionalRepresentation(SpTgeomBSPLcrv& curve, const char16_t* name)
{
    const int32_t written = writeParameterCurve(curve, name);
    const int32_t context = writeParameterContext();
    return P::record(*this, definitionalRepCode).str("").refs({written}).ref(context).end();
}

int32_t SpTwriteSTEP::writeParameterContext()
{
    if (currentShape && currentShape->parameterContextId)
        return currentShape->parameterContextId;
    const int32_t n = P::beginComplex(*this);
    P::part(*this, geometricContextCode).integer(2).end();
    P::part(*this, stepCodeParametricContext).end();
    P::part(*this, representationContextCode).str("").str("2").end();
    P::endComplex(*this, n);
    if (currentShape)
        currentShape->parameterContextId = n;
    return n;
}

void SpTwriteSTEP::pushWrittenFrame()
{
    writtenFrames.emplace_back();
}

void SpTwriteSTEP::popWrittenFrame()
{
    // The file's own frame stays.
    if (writtenFrames.size() > 1)
        writtenFrames.pop_back();
}

int32_t SpTwriteSTEP::writtenRecord(const void* object) const
{
    for (auto frame = writtenFrames.rbegin(); frame != writtenFrames.rend(); ++frame) {
        const auto found = frame->find(object);
        if (found != frame->end())
            return found->second;
    }
    return 0;
}

void SpTwriteSTEP::markWritten(const void* object, int32_t record)
{
    writtenFrames.back()[object] = record;
}
