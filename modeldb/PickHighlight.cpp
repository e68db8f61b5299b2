// The pick highlight of entities: the whole-entity mark "whchpck", the per-occurrence paths of
// "pckPth" with their pick-set numbers, and the count of highlights the model list cannot show.
#include "modeldb/SpTdbENTITY.h"

#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"

int32_t highlightedEntityCount = 0;
SpTpickTREEhooks pickTreeHooks;

namespace {

constexpr const char* kWholeKey = "whchpck";
constexpr const char* kPathKey = "pckPth";

SpTdrawPATHlst* pickPaths(const SpTattriLIST& attributes)
{
    const SpTattriVALUE v = findAttribute(attributes, kPathKey);
    return v.present() ? static_cast<SpTdrawPATHlst*>(v.counted()) : nullptr;
}

// Polygon vertices and facets are marked by the sub-entity picks, not here.
SpTdbPOLYGON* polygonSubItem(const SpTdbENTITY* entity, int32_t subId)
{
    return entity->type == kTypePolygon && subId != -1 ? static_cast<SpTdbPOLYGON*>(const_cast<SpTdbENTITY*>(entity))
                                                       : nullptr;
}

void refreshWholeNode(SpTdbENTITY* entity)
{
    if (pickTreeHooks.refreshNodeIcon) pickTreeHooks.refreshNodeIcon(nullptr, entity);
}

// Removes the first "whchpck"; lowers the count when the model list could not show it.
bool removeWholeMark(SpTdbENTITY* entity)
{
    if (!removeAttribute(entity->attributes, kWholeKey)) return false;
    if (entity->isInModelDisplayList()) --highlightedEntityCount;
    return true;
}

} // namespace

void SpTdbENTITY::pick(SpTdrawPATH* path, int32_t n, int32_t subId, int32_t subNumber)
{
    if (SpTdbPOLYGON* polygon = polygonSubItem(this, subId)) {
        polygon->pickSubItem(path, n, subId, subNumber);
        return;
    }
    if ((path && !path->empty()) || (!path && isInModelDisplayList())) ++highlightedEntityCount;
    if (!path) {
        addAttribute(attributes, kWholeKey, kAttriInt32, SpTattriVALUE::ofInt32(n));
        return;
    }
    SpTdrawPATHlst* list = pickPaths(attributes);
    if (!list) {
        list = new SpTdrawPATHlst;
        addAttribute(attributes, kPathKey, kAttriCounted, SpTattriVALUE::ofCounted(list));
    }
    path->pickNumber = n;
    list->append(path);
}

void SpTdbENTITY::unpick(int32_t subId, int32_t subNumber)
{
    if (SpTdbPOLYGON* polygon = polygonSubItem(this, subId)) {
        polygon->unpickSubItem(subId, subNumber);
        return;
    }
    if (findAttribute(attributes, kWholeKey).present()) {
        if (removeWholeMark(this)) refreshWholeNode(this);
        return;
    }
    SpTdrawPATHlst* list = pickPaths(attributes);
    if (!list || list->empty()) return;
    // The path may be the list's only reference: the tree looks at it before it goes.
    if (pickTreeHooks.refreshNodeIcon) pickTreeHooks.refreshNodeIcon(list->paths.head->previous->value, this);
    list->removeLast();
    --highlightedEntityCount;
}

void SpTdbENTITY::deselectOnPath(const SpTdrawPATH* path, int32_t subId, int32_t subNumber)
{
    if (SpTdbPOLYGON* polygon = polygonSubItem(this, subId)) {
        polygon->deselectSubItem(path, subId, subNumber);
        return;
    }
    if (path) {
        SpTdrawPATHlst* list = pickPaths(attributes);
        if (list && list->removeEqual(*path)) --highlightedEntityCount;
        return;
    }
    removeWholeMark(this);
    const bool top = type >= 1 && type <= kTypePolygon;
    if (!top || static_cast<const SpTdbTOPent*>(this)->isRegisteredInModel()) refreshWholeNode(this);
}

SpTdrawPATH* SpTdbENTITY::lastPickedPath(int32_t subId, int32_t subNumber) const
{
    if (const SpTdbPOLYGON* polygon = polygonSubItem(this, subId)) return polygon->lastPickedSubPath(subId, subNumber);
    if (findAttribute(attributes, kWholeKey).present()) return nullptr;
    const SpTdrawPATHlst* list = pickPaths(attributes);
    return list && !list->empty() ? list->paths.head->previous->value : nullptr;
}

int32_t pickIndexOnPath(const SpTdbENTITY* entity, const SpTdrawPATH* path)
{
    if (!entity) return -1;
    if (!path) {
        const SpTattriVALUE v = findAttribute(entity->attributes, kWholeKey);
        return v.present() ? v.i : -1;
    }
    const SpTdrawPATHlst* list = pickPaths(entity->attributes);
    const auto* node = list ? list->findNode(*path) : nullptr;
    return node ? node->value->pickNumber : -1;
}

int32_t subPickIndex(const SpTdbENTITY* entity, const SpTdrawPATH* path, int32_t subId, int32_t subNumber)
{
    if (!entity) return -1;
    if (const SpTdbPOLYGON* polygon = polygonSubItem(entity, subId)) return polygon->subItemPickIndex(subId, subNumber, path);
    return pickIndexOnPath(entity, path);
}
