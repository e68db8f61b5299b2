// The entity report by type code, the layer line, and the face-information and source operations.
#include "operations/inspect/EntityReport.h"

#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "geometry/GeometryDescriptions.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTlayer.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"

#include <algorithm>
#include <memory>

namespace {

enum : int32_t {
    kFaceInfoTitle = 61280,
    kObjectSourceTitle = 61281,
    kFaceSourceTitle = 61282,
    kFaceInfoPrompt = 62440,
    kSourcePrompt = 62441,
    kEdgeSides = 62792,
    kEdgeOneVertex = 62793,
    kEdgeTwoVertices = 62794,
    kStartVertex = 62795,
    kEndVertex = 62796,
    kUnderlyingCurve = 62797,
    kCompositeSegments = 62799,
    kFaceLoops = 62801,
    kUnderlyingSurface = 62802,
    kOffsetSurface = 62804,
    kPointAt = 62806,
    kBodyFaces = 62808,
    kBodyEdges = 62809,
    kSolid = 62810,
    kOpenShell = 62811,
    kTopAssembly = 62812,
    kSubassembly = 62813,
    kOtherInstances = 62814,
    kFirstDimensionKind = 62815,
    kFontSize = 63003,
    kNoTransform = 63032,
    kTransform = 63033,
    kOrigin = 62995,
    kXDirection = 62996,
    kYDirection = 62997,
    kZDirection = 62998,
    kFacets = 63007,
    kInLayers = 63080,
    kCommandFaceInfo = 32994,
    kCommandObjectSource = 32801,
    kCommandFaceSource = 32802,
};

using SpTmatrixHOLDER = SpTrefHOLDER<SpTviewMATRIX>;

SpTwstr intText(int32_t n)
{
    return SpTwstr(msgLog.formatInt(n));
}

void logMessage(int32_t id, const char16_t* a = nullptr, const char16_t* b = nullptr)
{
    msgLog.appendText(formatMessage(id, a, b).text());
    msgLog.endLine();
}

void logCount(int32_t id, int32_t n)
{
    logMessage(id, intText(n).text());
}

void logCounts(int32_t id, int32_t a, int32_t b)
{
    const SpTwstr first = intText(a);
    logMessage(id, first.text(), intText(b).text());
}

// A vertex position where the occurrence places it, in the active system.
void appendVertexPosition(const SpTdbVERTEX* vertex, const SpTviewMATRIX* placed)
{
    double p[3] = {vertex->position[0], vertex->position[1], vertex->position[2]};
    if (placed) placed->transformPoint(p);
    msgLog.appendPointInLcs(p);
}

void describeCurve(const SpTgeomBSPLcrv* source, const SpTviewMATRIX* placed)
{
    if (!source) return;
    // The copy is placed first, so that the form recognised on it is placed too.
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(new SpTgeomBSPLcrv(*source));
    if (placed) curve->transform(*placed, false);
    SpTtolerances tol(toleranceSettings);
    SpTrefHOLDER<SpTanalyCRV> form(recogniseAnalyticCurve(*curve, tol, false));
    if (form)
        describeAnalyticCurve(msgLog, *form, *curve);
    else
        describeBsplineCurve(msgLog, *curve);
}

void describeSurface(SpTgeomBSPLsrf* surface, const SpTviewMATRIX* placed)
{
    if (!surface) return;
    if (surface->kind() == kSrfOffset) {
        msgLog.appendText(
            formatMessage(kOffsetSurface, msgLog.formatMeasure(offsetDistanceOf(*surface), 1)).text());
        msgLog.endLine();
    }
    SpTtolerances tol(toleranceSettings);
    SpTrefHOLDER<SpTanalySRF> form(surface->kind() == kSrfOffset ? nullptr : recogniseAnalytic(*surface, tol, 0));
    if (!form) {
        describeBsplineSurface(msgLog, *surface);
        return;
    }
    if (placed) form->transform(*placed);
    describeAnalyticSurface(msgLog, *form);
}

void reportEdge(const SpTdbEDGE* edge, const SpTviewMATRIX* placed)
{
    SpTdbEDGEuse* first = nullptr;
    SpTdbEDGEuse* partner = nullptr;
    edge->getUses(first, partner);
    const bool free = edge->isFree();
    msgLog.appendText(formatMessage(kEdgeSides, free ? u"1" : u"2").text()).appendChar(u' ');
    msgLog.appendEntityLabel(first ? first->getFace() : nullptr);
    if (!free && partner) msgLog.appendNarrowText(" & ").appendEntityLabel(partner->getFace());
    msgLog.endLine();
    if (edge->start == edge->end) {
        msgLog.appendStringId(kEdgeOneVertex).appendChar(u' ');
        if (edge->start) appendVertexPosition(edge->start, placed);
        msgLog.endLine();
    } else {
        msgLog.appendStringId(kEdgeTwoVertices);
        msgLog.endLine();
        const struct {
            int32_t id;
            const SpTdbVERTEX* vertex;
        } ends[] = {{kStartVertex, edge->start}, {kEndVertex, edge->end}};
        for (const auto& end : ends) {
            msgLog.appendStringId(end.id).appendChar(u' ').appendEntityLabel(end.vertex).appendNarrowText(", ");
            if (end.vertex) appendVertexPosition(end.vertex, placed);
            msgLog.endLine();
        }
    }
    msgLog.appendStringId(kUnderlyingCurve);
    msgLog.endLine();
    describeCurve(edge->curve, placed);
}

void reportFace(SpTdbFACE* face, const SpTviewMATRIX* placed)
{
    reportEntityLayers(face->layers);
    logCounts(kFaceLoops, face->loops.count(), face->countEdges());
    msgLog.appendStringId(kUnderlyingSurface);
    msgLog.endLine();
    describeSurface(face->surface, placed);
}

void reportBody(SpTdbBODY* body)
{
    reportEntityLayers(body->layers);
    const int32_t faces = body->countFaces();
    if (faces == 1) {
        SpTdbBREPiter walk;
        walk.startOnBody(body);
        msgLog.appendText(formatMessage(kBodyFaces, u"1").text()).appendNarrowText(" (");
        msgLog.appendEntityLabel(walk.currentFace()).appendNarrowText(")");
        msgLog.endLine();
    } else {
        logCount(kBodyFaces, faces);
    }
    logCounts(kBodyEdges, body->countEdges(nullptr), body->countVertices());
    msgLog.appendStringId(body->kind == 1 ? kSolid : kOpenShell);
    msgLog.endLine();
}

void reportInstance(SpTdbINSTANCE* instance)
{
    const int32_t n = instance->definition ? instance->definition->memberCount() : 0;
    if (instance->topLevel || instance->isRegisteredInModel()) {
        logCount(kTopAssembly, n);
        reportEntityLayers(instance->layers);
    } else {
        logCount(kSubassembly, n);
        reportEntityLayers(instance->layers);
        SpTbasicARRAY<SpTdbTOPent*> same(10);
        if (SpTdbMODEL* model = docData.currentModel) model->collectInstancesOf(instance->definition, same);
        logCount(kOtherInstances, std::max(0, same.count - 1));
    }
    msgLog.appendStringId(!instance->placement || instance->hasIdentityTransform() ? kNoTransform : kTransform);
    msgLog.endLine();
}

void reportSystem(const SpTdbLCS* lcs)
{
    logMessage(kOrigin, msgLog.formatPoint(lcs->frame, true));
    const int32_t axes[3] = {kXDirection, kYDirection, kZDirection};
    for (int k = 0; k < 3; ++k) logMessage(axes[k], msgLog.formatPoint(lcs->frame + 3 + 3 * k, false));
}

// The first text's point size, the fraction dropped; nothing without a positive one.
void reportFontSize(const SpTbasicARRAY<SpTtextSTRING>& texts)
{
    if (texts.count < 1 || texts.items[0].pointSize <= 0) return;
    logCount(kFontSize, static_cast<int32_t>(texts.items[0].pointSize));
}

void reportDimension(const SpTdbDIMENSION* dimension)
{
    if (dimension->subtype >= 0 && dimension->subtype <= 5)
        msgLog.appendStringId(kFirstDimensionKind + dimension->subtype);
    else
        msgLog.appendChar(u' ');
    if (const SpTdbTOPent* lcs = dimension->referenceLcs())
        msgLog.appendNarrowText(" (").appendEntityLabel(lcs).appendNarrowText(")");
    msgLog.endLine();
    reportFontSize(dimension->texts);
}

// The last pick of the operation's only argument with its path (null at the top level).
SpTdbENTITY* lastPick(const SpToper& operation, const SpTdrawPATH*& path)
{
    const SpTargLIST* picks = operation.results(0);
    if (!picks || picks->count == 0) return nullptr;
    const SpTargITEM* item = picks->items[picks->count - 1];
    if (!item || (item->kind != kItemEntity && item->kind != kItemPickPoint)) return nullptr;
    const auto* method = static_cast<const SpTpickMETHOD*>(operation.method(0));
    path = method ? method->pickedPath(0) : nullptr;
    if (path && path->empty()) path = nullptr;
    return static_cast<const SpTentARGitem*>(item)->entity();
}

SpTpickMETHOD* singlePick(int32_t prompt, std::initializer_list<int32_t> types)
{
    auto* pick = new SpTpickMETHOD(1, loadString(prompt));
    for (int32_t t : types) pick->allowedTypes.appendToList(t);
    return pick;
}

} // namespace

void reportEntityLayers(const SpTgenLIST<SpTlayer*>& layers)
{
    if (layers.isEmpty()) return;
    msgLog.appendStringId(kInLayers).appendChar(u' ');
    for (SpTtLiter<SpTlayer*> it(layers); it.advance();)
        if (*it.value()) msgLog.appendText((*it.value())->getName()).appendChar(u' ');
    msgLog.endLine();
}

void reportEntityInfo(const SpTdrawPATH* path, SpTdbENTITY* entity)
{
    if (!entity) return;
    SpTmatrixHOLDER placed(makePathTransform(path && !path->empty() ? path : nullptr));
    switch (entity->type) {
    case kTypeEdge: return reportEdge(static_cast<SpTdbEDGE*>(entity), placed.get());
    case kTypeCurve: {
        auto* curve = static_cast<SpTdbTOPbsplCRV*>(entity);
        reportEntityLayers(curve->layers);
        return describeCurve(curve->curve, placed.get());
    }
    case kTypeNurbsCrv: return describeCurve(static_cast<SpTdbBSPLcrv*>(entity)->curve, placed.get());
    case kTypeCompCrv: return logCount(kCompositeSegments, static_cast<SpTdbCOMPOSITE*>(entity)->segments.count);
    case kTypeFace: return reportFace(static_cast<SpTdbFACE*>(entity), placed.get());
    case kTypeSurface: {
        auto* surface = static_cast<SpTdbTOPbsplSRF*>(entity);
        reportEntityLayers(surface->layers);
        return describeSurface(surface->surface, placed.get());
    }
    case kTypeNurbsSrf: return describeSurface(static_cast<SpTdbBSPLsrf*>(entity)->surface, placed.get());
    case kTypePoint: {
        auto* point = static_cast<SpTdbTOPpt*>(entity);
        reportEntityLayers(point->layers);
        msgLog.appendStringId(kPointAt).appendChar(u' ').appendPointInLcs(point->point);
        return msgLog.endLine();
    }
    case kTypeMarkup: return reportFontSize(static_cast<SpTdbMARKUP*>(entity)->texts);
    case kTypeDimension: return reportDimension(static_cast<SpTdbDIMENSION*>(entity));
    case kTypeBody: return reportBody(static_cast<SpTdbBODY*>(entity));
    case kTypeAssembly: return reportInstance(static_cast<SpTdbINSTANCE*>(entity));
    case kTypeLcs: return reportSystem(static_cast<SpTdbLCS*>(entity));
    case kTypePolygon: return logCount(kFacets, static_cast<SpTdbPOLYGON*>(entity)->facetCount());
    default: return;
    }
}

SpTshowFACEinfo::SpTshowFACEinfo() : SpToper(kFaceInfoTitle, 1)
{
    transparent = 1;
    addArg(singlePick(kFaceInfoPrompt, {kTypeFace, kTypeSurface}));
}

bool SpTshowFACEinfo::execute()
{
    const SpTdrawPATH* path = nullptr;
    if (SpTdbENTITY* entity = lastPick(*this, path)) reportEntityInfo(path, entity);
    return false;
}

SpTshowSOURCE::SpTshowSOURCE(int32_t mode) : SpToper(mode == 1 ? kObjectSourceTitle : kFaceSourceTitle, 1)
{
    transparent = 1;
    if (mode == 1)
        addArg(singlePick(kSourcePrompt, {kPickTopLevelEntity, kPickAssemblyComponent}));
    else
        addArg(singlePick(kSourcePrompt, {kTypeFace}));
}

bool SpTshowSOURCE::execute()
{
    const SpTdrawPATH* path = nullptr;
    if (SpTdbENTITY* entity = lastPick(*this, path)) msgLog.logEntitySource(entity);
    return false;
}

void registerEntityReportCommands()
{
    registerCommand(kCommandFaceInfo, [] { operationManager.start(new SpTshowFACEinfo); });
    registerCommand(kCommandObjectSource, [] { operationManager.start(new SpTshowSOURCE(1)); });
    registerCommand(kCommandFaceSource, [] { operationManager.start(new SpTshowSOURCE(2)); });
    registerOperationForId(kFaceInfoTitle, []() -> SpToper* { return new SpTshowFACEinfo; });
    registerOperationForId(kObjectSourceTitle, []() -> SpToper* { return new SpTshowSOURCE(1); });
    registerOperationForId(kFaceSourceTitle, []() -> SpToper* { return new SpTshowSOURCE(2); });
}
