// The IGES export front end: the file context set up for the whole model or for picked entities,
// the Start text and levels, and the conversions of points, curves, composites, B-spline
// surfaces, coordinate systems and groups that the model's conversion slot is connected to.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/FilePaths.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"
#include "iges/IgesAnnotationExport.h"
#include "iges/SpTigesBSPLSRF.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesBREP.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "iges/SpTigesEXPORT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "iges/SpTigesSURFACES.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/PolygonWalkers.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTlayer.h"

namespace {

constexpr const char* kStartRule = "---------------------------------------------------------------------";
constexpr const char* kBuildNumber = "86";
constexpr const char* kWebAddress = "https://quarvex.org";
// An offset surface's kind.
constexpr int kOffsetSurfaceKind = 11;
// The axis lines of a coordinate system are this share of the model's size.
constexpr double kAxisShare = 0.1;
constexpr double kSmallestAxis = 1e-5;

SpTigesFILEctx& fileOf(SpTigesCONTEXT* context) { return *static_cast<SpTigesFILEctx*>(context); }

// The path colour of the occurrence when it has one of its own, else the entity's colour.
SpTcolor* occurrenceColor(SpTdbENTITY& entity, SpTdrawPATH* path)
{
    if (path)
        if (SpTcolor* c = entity.getPathColor(path); c && c != colorTable.predefinedColor(0)) return c;
    return entity.getColor();
}

void append(SpTigesOUTlist* out, SpTigesAent* entity)
{
    if (out && entity) out->append(entity);
}

// A model object converted before in this write: its entity is appended again (true).
bool takeConverted(const void* source, SpTigesFILEctx& file, SpTigesOUTlist* out)
{
    if (!file.isConverted(source)) return false;
    append(out, file.convertedOf(source));
    return true;
}

void convertOnce(SpTdbTOPent& entity, SpTigesFILEctx& file, SpTdrawPATH* path)
{
    SpTigesOUTlist results;
    entity.toIges(&results, &file, path);
    results.clear();
}

void pointToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(&entity, file, out)) return;
    auto& model = static_cast<SpTdbTOPpt&>(entity);
    auto* point = new SpTigesPOINT(116, &file);
    for (int c = 0; c < 3; ++c) point->point[c] = model.point[c];
    point->fillFromModel(model, nullptr, file, occurrenceColor(model, path), nullptr);
    if (model.blanked) point->setBlanked();
    file.markConverted(&entity, point);
    append(out, point);
}

SpTigesAcrv* analyticCurve(SpTgeomBSPLcrv& curve, SpTigesFILEctx& file)
{
    SpTanalyCRV* form = nullptr;
    SpTigesAcrv* made = analyticCurveToIges(curve, file, form);
    SpTrCOUNT::release(form);
    return made;
}

void curveToIgesEntity(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(&entity, file, out)) return;
    auto& model = static_cast<SpTdbTOPbsplCRV&>(entity);
    if (!model.curve) return;
    SpTigesAcrv* made = nullptr;
    if (!translatorOptions.writeAsSplines) made = analyticCurve(*model.curve, file);
    if (!made) made = makeIgesBspline(file, model.curve, true);
    standForModelCurve(*made, model, file, occurrenceColor(model, path), SpTigesCURVEuse::topLevel);
    file.markConverted(&entity, made);
    append(out, made);
}

// One segment of a composite as a line, an arc or a B-spline curve, whatever the splines option.
SpTigesAcrv* segmentToIges(SpTdbBSPLcrv& segment, SpTigesFILEctx& file, bool single)
{
    SpTigesAcrv* made = analyticCurve(*segment.curve, file);
    if (!made) made = makeIgesBspline(file, segment.curve, single);
    standForModelCurve(*made, segment, file, nullptr, SpTigesCURVEuse::segment);
    return made;
}

void compositeToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(&entity, file, out)) return;
    auto& model = static_cast<SpTdbCOMPOSITE&>(entity);
    if (model.segments.count == 0) return;
    auto* composite = new SpTigesCOMPOSITEcurve(102, &file);
    standForModelCurve(*composite, model, file, occurrenceColor(model, path), SpTigesCURVEuse::topLevel);
    if (model.isDrawingMember()) composite->setEntityUse(1);
    const bool single = model.segments.count == 1;
    for (int32_t i = 0; i < model.segments.count; ++i) {
        SpTdbBSPLcrv* segment = model.segments.items[i];
        if (!segment || !segment->curve) continue;
        SpTigesAcrv* made = segmentToIges(*segment, file, single);
        SpTrCOUNT::addRef(made);
        composite->members.push_back(made);
        append(out, made);
    }
    file.markConverted(&entity, composite);
    append(out, composite);
}

void surfaceToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(&entity, file, out)) return;
    auto& model = static_cast<SpTdbTOPbsplSRF&>(entity);
    progressMeter.advance(1.0);
    if (!model.surface) return;
    SpTcolor* color = occurrenceColor(model, path);
    SpTigesAent* made = nullptr;
    if (!translatorOptions.writeAsSplines)
        if (SpTrevolveSRF* revolution = recogniseRevolution(*model.surface, toleranceSettings)) {
            SpTrCOUNT::addRef(revolution);
            made = SpTigesSURFACEofREVOLUTION::fromModelSurface(model, *revolution, file, color);
            SpTrCOUNT::release(revolution);
        }
    if (!made) {
        if (model.surface->kind() == kOffsetSurfaceKind) made = new SpTigesOFFSETsurface(model, &file);
        else made = new SpTigesBSPLsrf(model, &file);
        made->fillFromModel(model, nullptr, file, color, nullptr);
    }
    file.markConverted(&entity, made);
    append(out, made);
}

double axisLength(SpTdbMODEL* model)
{
    double size = docData.modelSize;
    if (!(size > 0.0) && model) {
        double surfaceSize = 0.0;
        size = model->getLargestExtents(surfaceSize);
    }
    const double length = std::isfinite(size) ? kAxisShare * size : 0.0;
    return toleranceSettings.computationalAccuracy > length ? kSmallestAxis : length;
}

void lcsToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    auto& lcs = static_cast<SpTdbLCS&>(entity);
    auto* group = new SpTigesASSOCIATIVITYinstance(402, &file);
    group->formNumber = 15;
    group->fillFromModel(lcs, nullptr, file, occurrenceColor(lcs, path), nullptr);
    const double length = axisLength(lcs.ownerModel);
    const double* origin = lcs.frame;
    for (int axis = 0; axis < 3; ++axis) {
        const double* direction = lcs.frame + 3 * (axis + 1);
        const double end[3] = {origin[0] + length * direction[0], origin[1] + length * direction[1],
                               origin[2] + length * direction[2]};
        SpTigesLINE* line = makeIgesLine(file, origin, end);
        group->addMember(line);
        line->markLogicallyDependent();
        // Red, green and blue axes.
        line->colorNumber = 2 + axis;
        append(out, line);
    }
    append(out, group);
}

void addGroupMember(SpTigesASSOCIATIVITYinstance& group, SpTigesAent* member)
{
    if (!member || group.members.indexOf(member) >= 0) return;
    group.addMember(member);
    member->markLogicallyDependent();
}

void groupToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(&entity, file, out)) return;
    auto& model = static_cast<SpTdbGROUP&>(entity);
    auto* group = new SpTigesASSOCIATIVITYinstance(402, &file);
    group->formNumber = 7;
    group->fillFromModel(model, nullptr, file, occurrenceColor(model, path), nullptr);
    for (int32_t i = model.members.count - 1; i >= 0; --i) {
        SpTdbENTITY* member = model.members.items[i];
        if (!member) continue;
        if (file.isConverted(member)) {
            addGroupMember(*group, file.convertedOf(member));
            continue;
        }
        // Faces are written with their bodies, never on their own.
        if (member->type < kTypeCurve || member->type > kTypeGroup || member->type == kTypeGroup + 1) continue;
        SpTigesOUTlist results;
        static_cast<SpTdbTOPent*>(member)->toIges(&results, &file, path);
        const bool firstOnly = member->type == kTypeGroup;
        for (SpTpLiter<SpTigesAent> it(results); it.advance();) {
            addGroupMember(*group, it.item());
            if (firstOnly) break;
        }
        results.clear();
    }
    file.markConverted(&entity, group);
    append(out, group);
}

// The nesting depth a subfigure definition of these members has: one more than the deepest
// definition an instance among them places, 0 for plain entities.
int32_t subfigureDepth(const std::vector<SpTigesAent*>& members)
{
    int32_t depth = 0;
    for (const SpTigesAent* m : members)
        if (const auto* instance = dynamic_cast<const SpTigesSUBFIGUREinstance*>(m); instance && instance->definition)
            depth = std::max(depth, instance->definition->depth + 1);
    return depth;
}

// The 308 of an assembly definition: made once, from the IGES entities of every member converted
// along the path of its first occurrence; null when the members make nothing.
SpTigesSUBFIGUREdefinition* subfigureFor(SpTdbINSTgroup& definition, SpTigesFILEctx& file, SpTdrawPATH& path)
{
    if (file.isConverted(&definition)) return static_cast<SpTigesSUBFIGUREdefinition*>(file.convertedOf(&definition));
    std::vector<SpTigesAent*> made;
    for (SpTpLiter<SpTdbTOPent> it(definition.members); it.advance();) {
        SpTigesOUTlist results;
        it.item()->toIges(&results, &file, &path);
        for (SpTpLiter<SpTigesAent> r(results); r.advance();) made.push_back(r.item());
        results.clear();
    }
    if (made.empty()) {
        file.markConverted(&definition, nullptr);
        return nullptr;
    }
    auto* subfigure = new SpTigesSUBFIGUREdefinition(308, &file);
    subfigure->fillFromModel(definition, nullptr, file, nullptr, nullptr);
    subfigure->status = 0;
    subfigure->setEntityUse(2);
    subfigure->setHierarchy(1);
    subfigure->depth = subfigureDepth(made);
    subfigure->name = SpTstr(std::string(definition.getNameNarrow()));
    for (SpTigesAent* m : made) {
        SpTrCOUNT::addRef(m);
        subfigure->members.push_back(m);
        m->makePhysicallyDependent();
        m->setEntityUse(2);
    }
    file.markConverted(&definition, subfigure);
    return subfigure;
}

void instanceToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(&entity, file, out)) return;
    auto& instance = static_cast<SpTdbINSTANCE&>(entity);
    if (!instance.definition) return;
    SpTdrawPATH extended(path);
    extended.push(&instance);
    SpTigesSUBFIGUREdefinition* definition = subfigureFor(*instance.definition, file, extended);
    if (!definition) return;
    auto* placed = new SpTigesSUBFIGUREinstance(408, &file);
    SpTrCOUNT::addRef(definition);
    placed->definition = definition;
    placed->fillFromModel(instance, nullptr, file, occurrenceColor(instance, path), nullptr);
    // A transform is written even when it is the identity.
    if (instance.placement) {
        SpTigesTRANSFORMATIONmatrix* matrix = makeIgesTransformation(file);
        matrix->matrix = *instance.placement;
        placed->setTransformation(matrix);
    }
    if (instance.blanked) placed->setBlanked();
    file.markConverted(&entity, placed);
    append(out, placed);
}

// A bounded plane (108) of one facet, bounded by a composite of lines around its corners.
SpTigesPLANE* planeFromFacet(const SpTfacetREC& facet, SpTigesFILEctx& file)
{
    const int corners = facetCornerCount(facet);
    double normal[3];
    if (facetHasNormal(facet)) {
        std::copy(facet.normal, facet.normal + 3, normal);
    } else {
        double u[3], v[3];
        for (int c = 0; c < 3; ++c) {
            u[c] = facet.corner[1][c] - facet.corner[0][c];
            v[c] = facet.corner[2][c] - facet.corner[0][c];
        }
        crossProduct(normal, u, v);
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        if (length > 0.0)
            for (double& x : normal) x /= length;
    }
    auto* plane = new SpTigesPLANE(108, &file);
    plane->formNumber = 1;
    plane->a = normal[0];
    plane->b = normal[1];
    plane->c = normal[2];
    plane->d = normal[0] * facet.corner[0][0] + normal[1] * facet.corner[0][1] + normal[2] * facet.corner[0][2];
    std::copy(facet.corner[0], facet.corner[0] + 3, plane->symbolLocation);
    auto* boundary = new SpTigesCOMPOSITEcurve(102, &file);
    boundary->makePhysicallyDependent();
    for (int i = 0; i < corners; ++i) {
        SpTigesLINE* side = makeIgesLine(file, facet.corner[i], facet.corner[(i + 1) % corners]);
        SpTrCOUNT::addRef(side);
        boundary->members.push_back(side);
    }
    SpTrCOUNT::addRef(boundary);
    plane->boundary = boundary;
    return plane;
}

void polygonToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    auto& polygon = static_cast<SpTdbPOLYGON&>(entity);
    // Written once: a group or view that meets the polygon again takes its planes.
    if (const auto done = file.convertedSets.find(&entity); done != file.convertedSets.end()) {
        for (SpTigesAent* plane : done->second) append(out, plane);
        return;
    }
    std::vector<SpTigesAent*>& planes = file.convertedSets[&entity];
    progressMeter.advance(1.0);
    SpTigesCOLORdefinition* definition = nullptr;
    const int32_t number = igesColorFor(occurrenceColor(polygon, path), file, definition);
    SpTpolyFACETwalker walker = polygon.beginFacets();
    while (const SpTfacetREC* facet = nextPolygonFacet(walker)) {
        SpTigesPLANE* plane = planeFromFacet(*facet, file);
        if (polygon.blanked) plane->setBlanked();
        if (definition) plane->setColorDefinition(definition);
        else plane->colorNumber = number;
        planes.push_back(plane);
        append(out, plane);
    }
}

// The body's conversion as one solid (186), which the model class cannot name: it lives here,
// behind the body's conversion hook.
void toIgesSolid(SpTdbBODY& body, SpTigesOUTlist* out, SpTigesFILEctx& file, SpTdrawPATH* path, SpTcolor* color)
{
    SpTigesMSBO* solid = SpTigesMSBO::fromBody(body, file, path, color);
    file.markConverted(static_cast<const SpTdbTOPent*>(&body), solid);
    append(out, solid);
}

// A closed body goes out as a solid when solids are asked for, any other face by face as
// trimmed surfaces.
void bodyToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(&entity, file, out)) return;
    auto& body = static_cast<SpTdbBODY&>(entity);
    SpTcolor* bodyColor = occurrenceColor(body, path);
    if (body.kind == 1 && translatorOptions.igesSolidForm == 1) {
        toIgesSolid(body, out, file, path, bodyColor);
        return;
    }
    SpTigesAent* first = nullptr;
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) {
            progressMeter.advance(1.0);
            SpTdbFACE& face = *f.item();
            SpTcolor* color = path ? face.getPathColor(path) : nullptr;
            if (!color || color == colorTable.predefinedColor(0)) color = face.getColor();
            if (!color || color == colorTable.predefinedColor(0)) color = bodyColor;
            SpTigesAent* made = trimmedSurfaceToIges(face, body, file, color);
            if (!made) continue;
            file.markConverted(&face, made);
            if (!first) first = made;
            append(out, made);
        }
    if (first) file.markConverted(&entity, first);
}

} // namespace

void installIgesExport()
{
    entityServices(kTypePoint).toIges = pointToIges;
    entityServices(kTypeCurve).toIges = curveToIgesEntity;
    entityServices(kTypeCompCrv).toIges = compositeToIges;
    entityServices(kTypeSurface).toIges = surfaceToIges;
    entityServices(kTypeLcs).toIges = lcsToIges;
    entityServices(kTypeGroup).toIges = groupToIges;
    entityServices(kTypeAssembly).toIges = instanceToIges;
    entityServices(kTypePolygon).toIges = polygonToIges;
    installIgesAnnotationExport();
    entityServices(kTypeBody).toIges = bodyToIges;
}

SpTigesAent* SpTigesFILEctx::convertedOf(const void* source) const
{
    const auto it = converted.find(source);
    return it == converted.end() ? nullptr : it->second;
}

void SpTigesFILEctx::prepareHeader(SpTdbMODEL* model)
{
    levelTable.reset();
    if (model) global.setUnitsFrom(model->units);
    if (entities.empty()) entities.push_back(nullptr);
    entities[0] = nullptr;
    char tag[fileVersionTagSize];
    formatFileVersionTag(tag);
    startText.appendText(kStartRule);
    const std::string generated = std::string("Generated by ") + tag + " (" + kBuildNumber + ").  Visit " + kWebAddress;
    startText.appendToList(SpTstr(generated));
    startText.appendText("for more information on Quarvex translators and viewers.");
    startText.appendText(kStartRule);
    if (model && model->hasLayers()) levelTable = std::make_unique<SpTigesLEVELtable>(model->getLayers());
}

namespace {

// The progress units of a write: every face of every body, one per polygon and one per free
// B-spline surface, each assembly definition's members once.
int64_t countFaceUnits(SpTdbTOPent& entity, std::unordered_set<const void*>& seen)
{
    switch (entity.type) {
    case kTypeSurface:
    case kTypePolygon:
        return 1;
    case kTypeBody: {
        int32_t kind = 0, shells = 0, first = 0, faces = 0;
        entity.getBodyCounts(kind, shells, first, faces);
        return faces;
    }
    case kTypeAssembly: {
        auto& instance = static_cast<SpTdbINSTANCE&>(entity);
        if (!instance.definition || !seen.insert(instance.definition).second) return 0;
        int64_t n = 0;
        for (SpTpLiter<SpTdbTOPent> it(instance.definition->members); it.advance();) n += countFaceUnits(*it.item(), seen);
        return n;
    }
    default:
        return 0;
    }
}

int64_t countModelFaceUnits(SpTdbMODEL& model)
{
    std::unordered_set<const void*> seen;
    int64_t n = 0;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]) n += countFaceUnits(*e, seen);
    return n;
}

// Sets an empty context up for a write of the model to the path.
void beginWrite(SpTigesFILEctx& file, SpTdbMODEL* model, const char16_t* outputPath, size_t expected)
{
    installIgesExport();
    file.entities.assign(1, nullptr);
    file.entities.reserve(expected + 1);
    file.fileName = SpTwstr(outputPath ? std::u16string(outputPath) : std::u16string());
    file.global.initForWriting(outputPath, model);
    file.failed = false;
    file.entityErrorCount = file.entityWarningCount = 0;
    file.prepareHeader(model);
    file.converted.clear();
    file.convertedSets.clear();
    file.model = model;
}

// Every mark of the write goes, also when a conversion throws.
struct ConversionFrame {
    SpTigesFILEctx& file;
    ~ConversionFrame()
    {
        file.converted.clear();
        file.convertedSets.clear();
    }
};

} // namespace

void SpTigesFILEctx::fromModel(SpTdbMODEL* model, const char16_t* outputPath)
{
    beginWrite(*this, model, outputPath, model ? size_t(std::max(model->entities.count, 0)) : 0);
    if (!model) return;
    ConversionFrame frame{*this};
    if (progressMeter.isActive()) progressMeter.setStageTotal(countModelFaceUnits(*model));
    for (SpTpLiter<SpTdbTOPent> it(model->getLcsList()); it.advance();) convertOnce(*it.item(), *this, nullptr);
    for (int32_t i = 0; i < model->entities.count; ++i)
        if (SpTdbTOPent* e = model->entities.items[i]) convertOnce(*e, *this, nullptr);
    for (SpTpLiter<SpTdbTOPent> it(model->getDrawings()); it.advance();) convertOnce(*it.item(), *this, nullptr);
    for (SpTpLiter<SpTview> it(model->getViews()); it.advance();) viewToIges(*it.item(), *this, model);
    for (SpTpLiter<SpTview> it(model->getCustomViews()); it.advance();) viewToIges(*it.item(), *this, model);
    if (model->hasGroups())
        for (SpTpLiter<SpTdbTOPent> it(model->getGroups()); it.advance();) convertOnce(*it.item(), *this, nullptr);
}

void SpTigesFILEctx::fromEntities(const SpTgenLIST<SpTdbTOPent*>& tops, SpTdbMODEL* model, const char16_t* outputPath)
{
    beginWrite(*this, model, outputPath, size_t(tops.count()));
    ConversionFrame frame{*this};
    for (SpTpLiter<SpTdbTOPent> it(tops); it.advance();) convertOnce(*it.item(), *this, nullptr);
}
