// The model walk and the whole-model queries built on it: counts by type, searches, bounding
// boxes and extents, unit conversion, and the per-entity passes readers and options ask for.
#include "modeldb/ModelWalk.h"

#include "geometry/SpTboxREC.h"
#include "modeldb/BoxHelpers.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"

#include <algorithm>
#include <cmath>

namespace {

// Instances nested deeper than this are offered without being entered: definition graphs
// read from files may hold cycles.
constexpr int32_t kMaxWalkDepth = 1000;

const SpTlistHEAD<SpTdbTOPent*> kNoMembers;

bool isOnPath(const SpTdrawPATH& path, const SpTdbTOPent* instance)
{
    for (int32_t i = 0; i < path.length(); ++i)
        if (path.at(i) == instance) return true;
    return false;
}

} // namespace

SpTdbMODELiter::SpTdbMODELiter(SpTdbMODEL& walked, SpTdbFILTER f, int32_t pathStep, int32_t iteratorStep)
    : SpTaryITER<SpTdbTOPent*>(&walked.entities), filter(f), model(&walked), path(pathStep),
      memberIterators(iteratorStep < 1 ? 1 : iteratorStep)
{
}

SpTdbMODELiter::~SpTdbMODELiter()
{
    for (int32_t i = 0; i < memberIterators.count; ++i) delete memberIterators.items[i];
}

SpTdbTOPent* SpTdbMODELiter::nextPlain()
{
    return advance() ? current() : nullptr;
}

void SpTdbMODELiter::enter(SpTdbTOPent* instance)
{
    path.push(instance);
    const SpTrefLIST<SpTdbTOPent>* members = instance->definitionMembers();
    memberIterators.append(new SpTpLiter<SpTdbTOPent>(members ? *members : kNoMembers));
}

SpTdbTOPent* SpTdbMODELiter::next()
{
    if (!filter) return nextPlain();
    for (;;) {
        SpTdbTOPent* candidate = nullptr;
        if (!path.empty()) {
            SpTpLiter<SpTdbTOPent>* it = memberIterators.items[memberIterators.count - 1];
            if (!it->advance() || !it->item()) {
                SpTdbTOPent* instance = path.at(path.length() - 1);
                path.pop();
                delete it;
                --memberIterators.count;
                if (filter(instance)) return instance;
                continue;
            }
            candidate = it->item();
        } else {
            candidate = nextPlain();
            if (!candidate) return nullptr;
        }
        const bool enterable = candidate->type == kTypeAssembly && path.length() < kMaxWalkDepth &&
                               !isOnPath(path, candidate);
        if (enterable) {
            enter(candidate);
            continue;
        }
        if (filter(candidate)) return candidate;
    }
}

// ---- counts and searches -----------------------------------------------------------------

void SpTdbMODEL::countEntityTypes(int32_t counts[16], int32_t& closedBodies, int32_t& openBodies, int32_t& third,
                                  bool countFaces)
{
    std::fill(counts, counts + 16, 0);
    closedBodies = openBodies = third = 0;
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next()) {
        if (e->type >= 0 && e->type < 16) ++counts[e->type];
        if (e->type != kTypeBody) continue;
        int32_t kind = 0, shells = 0, firstShellFaces = 0, faces = 0;
        e->getBodyCounts(kind, shells, firstShellFaces, faces);
        if (countFaces)
            third += faces;
        else if (kind == 1)
            ++closedBodies;
        else if (shells == 1 && firstShellFaces == 1)
            ++third;
        else
            ++openBodies;
    }
}

int32_t SpTdbMODEL::countAllItems()
{
    int32_t n = 0;
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next()) n += e->countItems();
    return n;
}

bool SpTdbMODEL::hasAssemblies()
{
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next())
        if (e->type == kTypeAssembly) return true;
    return false;
}

SpTdbENTITY* SpTdbMODEL::findFirstOfType(int32_t code, SpTdrawPATH& path)
{
    if ((code < 0 || code > 15) && code != kTypeNoType) return nullptr;
    const bool any = code == kTypeNoType;
    if (any || code == kTypeDrawing) {
        if (hasDrawings()) return getDrawings().head->value;
        if (!any) return nullptr;
    }
    if (any || code == kTypeLcs) {
        if (hasLcs()) return getLcsList().head->value;
        if (!any) return nullptr;
    }
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next())
        if (any || e->type == code) return e;
    if (code != kTypeAssembly) {
        walk.restart();
        while (SpTdbTOPent* e = walk.next()) {
            if (e->type != kTypeAssembly) continue;
            path.setGrowStep(std::max(1, e->nestingDepth()));
            path.push(e);
            if (SpTdbTOPent* found = e->findFirstOfTypeBelow(code, path)) return found;
            path.pop();
        }
    }
    if (!any && code != kTypeDrawing) {
        for (SpTpLiter<SpTdbTOPent> it(getDrawings()); it.advance();)
            if (SpTdbTOPent* member = it.item()->findMemberOfType(code)) return member;
    }
    return nullptr;
}

SpTdbENTITY* SpTdbMODEL::findEntityBySourceId(int32_t id)
{
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next())
        if (SpTdbENTITY* found = e->findBySourceId(id)) return found;
    return nullptr;
}

void SpTdbMODEL::collectInstancesOf(const SpTdbENTITY* definition, SpTbasicARRAY<SpTdbTOPent*>& out)
{
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next())
        if (e->type == kTypeAssembly) e->collectInstancesOf(definition, out);
}

void SpTdbMODEL::regenerateDimensionTexts()
{
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next())
        if (e->type == kTypeDimension) e->updateDimensionText(-1.0);
}

void analyzeBodySurfaces(const SpTgenLIST<SpTdbTOPent*>& entities, SpTbodyANALYSIS flags)
{
    for (SpTpLiter<SpTdbTOPent> it(entities); it.advance();) {
        SpTdbTOPent* e = it.item();
        if (e->type == kTypeBody || e->type == kTypeAssembly) e->analyzeSurfaces(flags.recognise, flags.recomputeKind);
    }
}

// ---- boxes and extents -------------------------------------------------------------------

void SpTdbMODEL::computeBoundingBoxes(SpTboxREC& all, SpTboxREC& surfaces)
{
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next()) {
        if (e->type == kTypeAssembly) {
            SpTboxREC a, s;
            makeEmptyBox(a, 3);
            makeEmptyBox(s, 3);
            e->getBoundingBoxes(a, s);
            widenBoxByBox(all, a);
            widenBoxByBox(surfaces, s);
            continue;
        }
        const bool surfaceKind = e->type == kTypeSurface || e->type == kTypeBody || e->type == kTypePolygon;
        widenBoxByEntity(surfaceKind ? surfaces : all, e, false, nullptr);
    }
    widenBoxByBox(all, surfaces);
}

double SpTdbMODEL::maxCoordinateValue()
{
    SpTboxREC all, surfaces;
    makeEmptyBox(all, 3);
    makeEmptyBox(surfaces, 3);
    computeBoundingBoxes(all, surfaces);
    return largestAbsCorner(all);
}

double SpTdbMODEL::getLargestExtents(double& surfaceSize)
{
    SpTboxREC all, surfaces;
    makeEmptyBox(all, 3);
    makeEmptyBox(surfaces, 3);
    computeBoundingBoxes(all, surfaces);
    surfaceSize = boxLargestExtent(isBoxEmpty(surfaces) ? &all : &surfaces);
    return boxLargestExtent(&all);
}

void SpTdbMODEL::computeBodiesBox(SpTboxREC& box)
{
    makeEmptyBox(box, box.dimension == 2 ? 2 : 3);
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next())
        if (e->type == kTypeBody) widenBoxByEntity(box, e, false, nullptr);
}

void SpTdbMODEL::addVisibleExtents(SpTboxREC& box)
{
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next()) {
        if (e->blanked) continue;
        SpTdrawPATH path;
        widenBoxByEntity(box, e, true, &path);
    }
    for (SpTpLiter<SpTdbTOPent> it(getLcsList()); it.advance();) widenBoxByEntity(box, it.item(), false, nullptr);
}

// ---- units -------------------------------------------------------------------------------

SpTunitsHOOKS unitsHooks;

double SpTdbMODEL::unitConversionFactor(const SpTlengthUNITS& target)
{
    if (units.base == SpTlengthUNITS::Unspecified) {
        units = target;
        return 1.0;
    }
    if (units.base != target.base || units.prefix != target.prefix) return unitsConversionFactor(units, target);
    return 1.0;
}

double SpTdbMODEL::convertUnits(const SpTlengthUNITS& target)
{
    if (target.base == SpTlengthUNITS::Unspecified) return 1.0;
    if (units.base == SpTlengthUNITS::Unspecified) {
        unitConversionFactor(target);
        return 1.0;
    }
    const double f = unitConversionFactor(target);
    if (std::fabs(f - 1.0) < 1e-5) return 1.0;
    const double s = 1.0 / f;
    if (unitsHooks.beforeScaling) unitsHooks.beforeScaling(*this, s);
    SpTdbMODELiter walk(*this);
    while (SpTdbTOPent* e = walk.next()) e->scaleUniformOnce(s);
    for (auto* list : {&getViews(), &getCustomViews()})
        for (SpTpLiter<SpTview> it(*list); it.advance();) it.item()->scaleTranslation(s);
    for (auto* list : {&getDrawings(), &getLcsList()})
        for (SpTpLiter<SpTdbTOPent> it(*list); it.advance();) it.item()->scaleUniformOnce(s);

    walk.restart();
    while (SpTdbTOPent* e = walk.next()) e->clearTransformedMark();
    for (auto* list : {&getViews(), &getCustomViews()})
        for (SpTpLiter<SpTview> it(*list); it.advance();) removeAttribute(it.item()->attributes, "xformed");
    for (auto* list : {&getDrawings(), &getLcsList()})
        for (SpTpLiter<SpTdbTOPent> it(*list); it.advance();) it.item()->clearTransformedMark();
    units = target;
    return s;
}
