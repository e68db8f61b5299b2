// The model object: construction and destruction order, the entity array with its stable
// slots, and the model's lists of groups, drawings, coordinate systems, layers and views.
#include "modeldb/SpTdbMODEL.h"

#include "foundation/SpTtolerances.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/SpTlayer.h"

#include <cmath>

SpTdbMODEL::SpTdbMODEL(const SpTtypeNAMEtable& typeNames)
    : names(typeNames),
      m_groups(std::make_unique<SpTrefLIST<SpTdbTOPent>>()),
      m_drawings(std::make_unique<SpTrefLIST<SpTdbTOPent>>()),
      m_lcs(std::make_unique<SpTrefLIST<SpTdbTOPent>>()),
      m_layers(std::make_unique<SpTrefLIST<SpTlayer>>()),
      m_views(std::make_unique<SpTrefLIST<SpTview>>()),
      m_customViews(std::make_unique<SpTrefLIST<SpTview>>())
{
    names.ownerModel = this;
    // Slot 0 is never used, so the first entity gets index 1.
    if (entities.allocated == 0) entities.grow(0);
    entities.items[0] = nullptr;
    if (entities.count < 1) entities.count = 1;
}

SpTdbMODEL::~SpTdbMODEL()
{
    beingDestroyed = 1;
    m_layers.reset();
    m_groups.reset();
    // A view a drawing still holds outlives the model: it lets go of its name in the model's table now.
    for (auto* list : {m_views.get(), m_customViews.get()})
        for (SpTpLiter<SpTview> it(*list); it.advance();) it.item()->rename(nullptr);
    m_views.reset();
    m_customViews.reset();
    m_drawings.reset();
    m_lcs.reset();
    if (displayList != 0 && displayHooks.deleteDisplayLists) displayHooks.deleteDisplayLists(displayList, 1);
    for (int32_t i = entities.count - 1; i > 0; --i) {
        SpTdbTOPent* entity = entities.items[i];
        entities.items[i] = nullptr;
        if (!entity) continue;
        // An entity that someone else keeps must not reach back into this dying model.
        entity->ownerModel = nullptr;
        SpTrCOUNT::release(entity);
    }
    m_dimGroups.reset();
}

void SpTdbMODEL::rebuildDisplayList()
{
    if (displayList != 0 && displayHooks.deleteDisplayLists) displayHooks.deleteDisplayLists(displayList, 1);
    displayList = displayHooks.compileModelList ? displayHooks.compileModelList(*this) : 0;
}

void SpTdbMODEL::addEntity(SpTdbTOPent* entity)
{
    if (!entity) return;
    entity->ownerModel = this;
    SpTrCOUNT::addRef(entity);
    entities.append(entity);
    entity->arrayIndex = entities.count - 1;
}

void SpTdbMODEL::setAt(SpTdbTOPent* entity, int32_t index)
{
    // Indices come from files: one beyond any real model is refused rather than allocated.
    if (!entity || index < 1 || index > kMaxEntitySlot) return;
    SpTrCOUNT::addRef(entity);
    entities.storeAt(index, entity);
    entity->arrayIndex = index;
}

void SpTdbMODEL::releaseEntitySlot(SpTdbTOPent* entity)
{
    if (!entity) return;
    const int32_t i = entity->arrayIndex;
    // Only the slot's own reference is released, and only once.
    if (i <= 0 || i >= entities.count || entities.items[i] != entity) return;
    if (displayHooks.beforeEntityRemoval) displayHooks.beforeEntityRemoval(this);
    entities.items[i] = nullptr;
    SpTrCOUNT::release(entity);
}

void SpTdbMODEL::restoreEntitySlot(SpTdbTOPent* entity)
{
    if (!entity || entity->arrayIndex <= 0) return;
    SpTdbTOPent* held = entityAt(entity->arrayIndex);
    if (held == entity) return;
    // Another entity in the slot keeps it: overwriting would drop it from the array unreleased.
    if (held)
        addEntity(entity);
    else
        setAt(entity, entity->arrayIndex);
}

void SpTdbMODEL::removeEntity(SpTdbTOPent* entity)
{
    if (!entity) return;
    // Drawings and groups below may drop the last other reference.
    SpTrefHOLDER<SpTdbTOPent> keep(entity);
    for (SpTpLiter<SpTdbTOPent> it(*m_drawings); it.advance();) it.item()->dropMember(entity);

    if (entity->type == kTypeLcs) {
        for (int32_t i = 1; i < entities.count; ++i) {
            SpTdbTOPent* e = entities.items[i];
            if (e && e->type == kTypeDimension && e->referenceLcs() == entity) removeEntity(e);
        }
        removeLcsFromList(entity);
    } else if ((entity->type == kTypeCurve || entity->type == kTypeDimension) && entity->dimensionGroup()) {
        entity->dimensionGroup()->deleteWithMembers(*this);
        return;
    }
    if (!entity->ownerModel || entity->arrayIndex < 0) return;
    if (entity->type == kTypeAssembly && entityAt(entity->arrayIndex) == entity) {
        entity->removePathState(nullptr, "blnkPth", false);
        entity->removePathState(nullptr, "clrPth", false);
    }
    releaseEntitySlot(entity);
}

void SpTdbMODEL::addGroup(SpTdbTOPent* group) { if (group) m_groups->append(group); }
void SpTdbMODEL::addDrawing(SpTdbTOPent* drawing) { if (drawing) m_drawings->append(drawing); }
void SpTdbMODEL::addLcs(SpTdbTOPent* lcs) { if (lcs) m_lcs->append(lcs); }

bool SpTdbMODEL::removeLcsFromList(SpTdbTOPent* lcs)
{
    return lcs && m_lcs->remove(lcs);
}

void SpTdbMODEL::clearDrawings()
{
    m_drawings = std::make_unique<SpTrefLIST<SpTdbTOPent>>();
}

void SpTdbMODEL::removeCustomView(SpTview* view)
{
    if (view)
        m_customViews->remove(view);
    else
        m_customViews->clear();
}

SpTdimGROUP* SpTdbMODEL::addDimGroup(int32_t growStep)
{
    if (!m_dimGroups) m_dimGroups = std::make_unique<SpTrefLIST<SpTdimGROUP>>();
    auto* group = new SpTdimGROUP(growStep);
    m_dimGroups->append(group);
    return group;
}

bool SpTdbMODEL::removeDimGroup(SpTdimGROUP* group)
{
    if (!m_dimGroups || !m_dimGroups->remove(group)) return false;
    if (m_dimGroups->isEmpty()) m_dimGroups.reset();
    return true;
}

SpTview* SpTdbMODEL::addView(const char16_t* name, const SpTviewMATRIX* matrix, int32_t growStep)
{
    auto* view = new SpTview(reserveUniqueName(viewNames, name), matrix, growStep);
    m_views->append(view);
    return view;
}

SpTview* SpTdbMODEL::addCustomView(const char16_t* name, const SpTviewMATRIX* matrix, double halfHeight,
                                   double depth)
{
    auto* view = new SpTview(reserveUniqueName(viewNames, name), matrix, 1);
    view->halfHeight = halfHeight;
    view->depth = depth;
    // The newest custom view comes first.
    m_customViews->head = m_customViews->append(view);
    return view;
}

SpTview* SpTdbMODEL::findViewByName(const char16_t* name)
{
    if (!name) return nullptr;
    int32_t index = 0;
    if (viewNames.find(name, index) != SpTnameHASH::kPresent) return nullptr;
    return static_cast<SpTview*>(viewNames.entryAt(index)->item);
}

SpTlayer* SpTdbMODEL::findOrAddLayer(const char16_t* name, int32_t growStep)
{
    if (!name || !*name) return nullptr;
    int32_t index = 0;
    if (layerNames.find(name, index) == SpTnameHASH::kPresent)
        return static_cast<SpTlayer*>(layerNames.entryAt(index)->item);
    auto* layer = new SpTlayer(reserveUniqueName(layerNames, name), growStep);
    m_layers->append(layer);
    return layer;
}

bool SpTdbMODEL::hasMatchingLcs(const double* frame) const
{
    const double tolerance = toleranceSettings.computationalAccuracy;
    for (SpTpLiter<SpTdbTOPent> it(*m_lcs); it.advance();) {
        const double* other = it.item()->lcsFrame();
        if (!other) continue;
        bool same = true;
        for (int k = 0; k < 12 && same; ++k) same = std::fabs(other[k] - frame[k]) <= tolerance;
        if (same) return true;
    }
    return false;
}
