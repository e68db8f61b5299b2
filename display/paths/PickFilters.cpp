// The pick-type filters: scans of the allowed-kind list and the hooks that answer the selection
// passes from the waiting argument.
#include "display/paths/PickFilters.h"

#include "display/PolygonDisplay.h"
#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbENTITY.h"

#include <initializer_list>

// Decides which entity types a selection pass offers, and whether bodies and polygons are named
// whole or piece by piece, from an ordered list of allowed kinds. The list tests run through
// scanKinds, which stops at the first kind that gives an answer, so for the modes the order of the
// kinds matters. The functions ending in Of take the list and the probing flag as parameters; the
// current* wrappers feed them the operation manager's list and the mouse state. connectPickFilters
// installs those wrappers; while a hook is unset, isPickableType and bodySelectionMode fall back
// to permissive defaults.
SpTpickFILTERhooks pickFilterHooks;

bool isPickableType(int32_t typeCode, SpTdrawPATH* path)
{
    return pickFilterHooks.isPickableType ? pickFilterHooks.isPickableType(typeCode, path) : true;
}

void bodySelectionMode(SpTdrawPATH* path, int32_t& mode, int32_t& naming)
{
    // Set before the hook runs, so without one, or with one that leaves them alone, a body is
    // picked by its faces and named whole.
    mode = 2;
    naming = 0;
    if (pickFilterHooks.bodySelectionMode) pickFilterHooks.bodySelectionMode(path, mode, naming);
}

namespace {

bool isOneOf(int32_t kind, std::initializer_list<int32_t> kinds)
{
    for (int32_t k : kinds)
        if (k == kind) return true;
    return false;
}

// Visits the kinds in order up to the end or a 0 until the visitor answers; the visitor returns
// 1 or 0 to answer, -1 to go on. The end answers `atEnd`.
template <class Visit>
bool scanKinds(const SpTpickKINDS* kinds, bool atEnd, Visit visit)
{
    // A null list answers like an exhausted one, so `atEnd` also settles null, empty and 0-led
    // lists: true for the "only" and "no" tests, false for the admitting ones.
    if (!kinds) return atEnd;
    for (SpTtLiter<int32_t> it(*kinds); it.advance();) {
        const int32_t kind = *it.value();
        if (kind == 0) return atEnd;
        const int answer = visit(kind);
        if (answer >= 0) return answer == 1;
    }
    return atEnd;
}

bool onlyKinds(const SpTpickKINDS* kinds, std::initializer_list<int32_t> allowed)
{
    // An allowed kind goes on with -1 and the first foreign one answers 0, so the result is true
    // only by reaching the end.
    return scanKinds(kinds, true, [&](int32_t kind) { return isOneOf(kind, allowed) ? -1 : 0; });
}

bool anyAssemblyKind(int32_t kind)
{
    return isOneOf(kind, {kTypeAssembly, kPickAssemblyComponent, kPickTopLevelAssembly});
}

// The first kind that decides gives (mode, naming); none decides: (0, 0).
template <class Decide>
void selectionModeOf(const SpTpickKINDS* kinds, bool probing, int32_t& mode, int32_t& naming, Decide decide)
{
    // Probing names each face or facet (2, 1) whatever the list holds, even when it is null.
    mode = 2;
    naming = 1;
    if (probing) return;
    mode = 0;
    naming = 0;
    // The scan's own result is dropped: decide writes mode and naming only when it returns true,
    // so (0, 0) stands if no kind matches.
    scanKinds(kinds, false, [&](int32_t kind) { return decide(kind, mode, naming) ? 1 : -1; });
}

bool probing()
{
    return viewState.hasMouse(kMouseContextPass) || viewState.hasMouse(kMouseDepthProbe);
}

bool currentPickableType(int32_t typeCode, SpTdrawPATH* path)
{
    return isPickableTypeOf(operationManager.allowedTypeList(), probing(), typeCode, path);
}

void currentBodyMode(SpTdrawPATH* path, int32_t& mode, int32_t& naming)
{
    bodySelectionModeOf(operationManager.allowedTypeList(), probing(), path, mode, naming);
}

bool currentPolygonSelectable(SpTdbTOPent&, SpTdrawPATH* path, bool& nameFacets)
{
    int32_t mode = 0, naming = 0;
    polygonSelectionModeOf(operationManager.allowedTypeList(), probing(), path, mode, naming);
    nameFacets = naming == 1;
    return mode != 0;
}

} // namespace

bool onlyAssemblyPicks(const SpTpickKINDS* kinds)
{
    return onlyKinds(kinds, {kTypeAssembly, kPickTopLevelEntity, kPickTopLevelAssembly});
}

bool noAssemblyPicks(const SpTpickKINDS* kinds)
{
    return scanKinds(kinds, true, [](int32_t kind) { return anyAssemblyKind(kind) || kind == kPickTopLevelEntity ? 0 : -1; });
}

bool onlyWholeObjectPicks(const SpTpickKINDS* kinds)
{
    return onlyKinds(kinds, {kPickTopLevelEntity, kPickTopLevelAssembly});
}

// The earliest matching kind wins: {kTypeEdge, kTypeFace} gives (1, 2), the reverse order (2, 1).
// An assembly kind counts only with a path, so {kTypeAssembly} with a null path leaves (0, 0).
void bodySelectionModeOf(const SpTpickKINDS* kinds, bool probing, const SpTdrawPATH* path, int32_t& mode, int32_t& naming)
{
    selectionModeOf(kinds, probing, mode, naming, [path](int32_t kind, int32_t& m, int32_t& n) {
        if (kind == kTypeBody || kind == kPickTopLevelEntity || (anyAssemblyKind(kind) && path)) return m = 2, n = 0, true;
        if (kind == kTypeFace) return m = 2, n = 1, true;
        if (kind == kTypeEdge) return m = 1, n = 2, true;
        return false;
    });
}

void polygonSelectionModeOf(const SpTpickKINDS* kinds, bool probing, const SpTdrawPATH* path, int32_t& mode,
                            int32_t& naming)
{
    selectionModeOf(kinds, probing, mode, naming, [path](int32_t kind, int32_t& m, int32_t& n) {
        if (kind == kTypePolygon || kind == kPickTopLevelEntity || (anyAssemblyKind(kind) && path)) return m = 2, n = 0, true;
        if (kind == kPickFacet) return m = 2, n = 1, true;
        return false;
    });
}

bool isPickableTypeOf(const SpTpickKINDS* kinds, bool probing, int32_t typeCode, const SpTdrawPATH* path)
{
    if (probing) return true;
    return scanKinds(kinds, false, [&](int32_t kind) {
        // With a path, an assembly kind admits every type code. A curve kind also admits composite
        // curves, but not the other way round.
        const bool admits = (anyAssemblyKind(kind) && path) || kind == kPickTopLevelEntity || kind == typeCode ||
                            (kind == kTypeCurve && typeCode == kTypeCompCrv);
        return admits ? 1 : -1;
    });
}

namespace {

// The model geometry an assembly component may be.
bool isComponentType(int32_t type)
{
    return isOneOf(type, {kTypeCurve, kTypeSurface, kTypePoint, kTypeBody, kTypeAssembly, kTypeCompCrv, kTypePolygon});
}

// The top-level entity kind looks only at the flag and the component kind only at the type, so a
// body below the top level passes the second but not the first.
bool admitsOccurrence(int32_t kind, int32_t type, bool topLevelInstance)
{
    if (kind == kPickTopLevelEntity) return topLevelInstance;
    if (kind == kPickAssemblyComponent) return isComponentType(type);
    if (kind == kPickTopLevelAssembly) return type == kTypeAssembly && topLevelInstance;
    return kind == type;
}

} // namespace

bool acceptsForCurrentArgument(SpTdbENTITY* entity, bool topLevelInstance, SpTdrawPATH* path)
{
    if (!entity) return false;
    const bool admitted = scanKinds(operationManager.allowedTypeList(), false, [&](int32_t kind) {
        return admitsOccurrence(kind, entity->type, topLevelInstance) ? 1 : -1;
    });
    SpToper* operation = operationManager.currentOperation();
    SpTargMETHOD* method = operation ? operation->currentMethod() : nullptr;
    // The kind test has to precede the cast to SpTpickMETHOD below, which is made without a check
    // of its own.
    if (!admitted || !method || method->kind != kArgPickEntities) return false;
    // The holder keeps the temporary item alive through acceptEntity.
    SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(entity, -1, -1));
    return static_cast<SpTpickMETHOD*>(method)->acceptEntity(item.get(), path, operation);
}

void connectPickFilters()
{
    pickFilterHooks.isPickableType = currentPickableType;
    pickFilterHooks.bodySelectionMode = currentBodyMode;
    polygonPickHooks.selectable = currentPolygonSelectable;
}

void disconnectPickFilters()
{
    // Resetting the whole struct restores the permissive defaults; in polygonPickHooks only
    // `selectable` is cleared, the one member connectPickFilters sets.
    pickFilterHooks = SpTpickFILTERhooks{};
    polygonPickHooks.selectable = nullptr;
}
