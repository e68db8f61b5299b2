// The assembly check and repair of a model: which entities are owned by the model and by which
// roots and definitions, empty and mixed definitions, transformed roots; and the repair into one
// regular tree that shows the same.
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdrawPATH.h"

#include <algorithm>

namespace {

// Maps the entities reached from the model's array to their owners: null for the model itself, the
// root instances above them and the definitions that hold them directly. The check only gathers
// this; the repair reads the map to decide what to move. The repair depends on its order: empty
// instances are pruned and the map rebuilt, doubly owned entities leave the model's array, roots
// are gathered under a new one, and shared members move into common definitions. Mixed definitions
// are normalized last, since the sharing step can itself create them.
SpTdbINSTANCE* asInstance(SpTdbENTITY* entity)
{
    return entity && entity->type == kTypeAssembly ? static_cast<SpTdbINSTANCE*>(entity) : nullptr;
}

bool isDefinition(const SpTdbENTITY* e)
{
    return e && e->type == kTypeIGroup;
}

// Appends unless present; keeps the order of first appearance.
void appendOnce(std::vector<SpTdbENTITY*>& list, SpTdbENTITY* e)
{
    if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
}

struct SpTcheckRESULT {
    SpTentityARRAY empty{10};
    SpTentityARRAY mixed{10};
    SpTownerMAP owners;
    SpTentityARRAY transformed{10};
};

// Step 2: entities owned twice leave the model's array; roots that share structure regroup.
bool releaseDoublyOwned(SpTdbMODEL& model, SpTownerMAP& owners, std::vector<SpTdbENTITY*>& regroup)
{
    bool changed = false;
    for (SpTdbENTITY* key : owners.keys()) {
        const std::vector<SpTdbENTITY*> list = *owners.find(key);
        if (list.size() < 2) continue;
        // A part under one root and one definition has the list {root, definition}: roots is 1 and
        // nothing happens. With {null, root, definition} the model's slot is released; with {A, B,
        // definition} roots is 2 and both A and B are regrouped.
        const auto roots = std::count_if(list.begin(), list.end(), [](SpTdbENTITY* o) { return o && !isDefinition(o); });
        for (SpTdbENTITY* owner : list) {
            if (!owner) {
                auto* top = static_cast<SpTdbTOPent*>(key);
                model.releaseEntitySlot(top);
                if (SpTdbINSTANCE* inst = asInstance(top)) inst->topLevel = 0;
                changed = true;
            } else if (!isDefinition(owner) && roots >= 2) {
                appendOnce(regroup, owner);
            }
        }
    }
    return changed;
}

// Step 4: one new root gathers the roots to regroup, their occurrence states kept.
void regroupRoots(SpTdbMODEL& model, const std::vector<SpTdbENTITY*>& regroup)
{
    auto* group = new SpTdbINSTgroup(&model.names, nullptr);
    auto* root = new SpTdbINSTANCE(group, &model, nullptr);
    for (SpTdbENTITY* e : regroup) {
        auto* x = static_cast<SpTdbTOPent*>(e);
        // An entity the group refuses keeps its slot in the model instead of being left without an
        // owner.
        if (!group->addMember(x)) continue;
        model.releaseEntitySlot(x);
        insertIntoOccurrencePaths(x, nullptr, root);
    }
}

// Step 5 for one entry: members shared by its definitions move into one new shared definition.
void shareMembers(SpTdbMODEL& model, SpTownerMAP& owners, const std::vector<SpTdbENTITY*>& definitions)
{
    // With D1 {a, b, c} and D2 {a, b, d}, the common definition becomes {a, b}, D1 ends as {c,
    // use} and D2 as {d, use}, each with its own instance of the common one.
    std::vector<SpTdbTOPent*> shared;
    findSharedMembers(owners, definitions, shared);
    auto* common = new SpTdbINSTgroup(&model.names, nullptr);
    // Filled before the loop takes these members out of their old definitions, so that they have a
    // holder throughout.
    for (SpTdbTOPent* m : shared) common->addMember(m);
    for (SpTdbENTITY* e : definitions) {
        auto* d = static_cast<SpTdbINSTgroup*>(e);
        auto* use = new SpTdbINSTANCE(common, &model, nullptr);
        d->addMember(use);
        model.releaseEntitySlot(use);
        for (SpTdbTOPent* m : shared) {
            insertIntoOccurrencePaths(m, d, use);
            d->removeMember(m);
        }
    }
    // All definitions of these members are now handled; without their entries the caller's loop
    // does not share them a second time.
    for (SpTdbTOPent* m : shared) owners.erase(m);
}

} // namespace

// A member qualifies when the definitions that own it are exactly the given ones. Walking the
// first definition is enough, because a shared member must be in it too.
void findSharedMembers(const SpTownerMAP& owners, const std::vector<SpTdbENTITY*>& definitions,
                       std::vector<SpTdbTOPent*>& out)
{
    if (definitions.empty()) return;
    const auto* first = static_cast<const SpTdbINSTgroup*>(definitions.front());
    for (SpTpLiter<SpTdbTOPent> it(first->members); it.advance();) {
        SpTdbTOPent* m = it.item();
        const std::vector<SpTdbENTITY*>* list = owners.find(m);
        if (!list) continue;
        bool everywhere = true;
        for (size_t i = 1; i < definitions.size() && everywhere; ++i)
            everywhere = static_cast<const SpTdbINSTgroup*>(definitions[i])->containsMember(m);
        // With D1 and D2 given, a member also owned by D3 is rejected here; root and null owners
        // do not count.
        for (SpTdbENTITY* o : *list)
            if (isDefinition(o) && std::find(definitions.begin(), definitions.end(), o) == definitions.end())
                everywhere = false;
        if (everywhere && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    }
}

void SpTdbMODEL::checkAssemblies(SpTentityARRAY& emptyDefinitions, SpTentityARRAY& mixedDefinitions,
                                 SpTownerMAP& owners, SpTentityARRAY& transformedRoots)
{
    for (int32_t i = 1; i < entities.count; ++i) {
        SpTdbTOPent* e = entities.items[i];
        if (!e) continue;
        // The null owner stands for the model's array, and releaseDoublyOwned looks for it.
        owners.entry(e).push_back(nullptr);
        SpTdbINSTANCE* inst = asInstance(e);
        if (!inst) continue;
        if (!inst->hasIdentityTransform()) transformedRoots.append(inst);
        SpTdbINSTANCE::analyzeStructure(inst, inst, emptyDefinitions, mixedDefinitions, owners);
    }
}

bool SpTdbMODEL::fixAssemblies()
{
    SpTcheckRESULT r;
    checkAssemblies(r.empty, r.mixed, r.owners, r.transformed);
    bool changed = false;
    if (r.empty.count > 0) {
        for (SpTdbINSTANCE* inst : topLevelInstancesOf(*this)) {
            SpTrefHOLDER<SpTdbINSTANCE> keep(inst);
            SpTdbINSTANCE::pruneEmptyInstances(inst);
        }
        changed = true;
        // Pruning may have freed entities the first result points to, so the check starts again
        // from empty results.
        r = SpTcheckRESULT{};
        checkAssemblies(r.empty, r.mixed, r.owners, r.transformed);
    }

    std::vector<SpTdbENTITY*> regroup;
    // The call stands before the || so that it runs even when changed is already true.
    changed = releaseDoublyOwned(*this, r.owners, regroup) || changed;
    for (int32_t i = 0; i < r.transformed.count; ++i) appendOnce(regroup, r.transformed.items[i]);
    if (!regroup.empty()) {
        regroupRoots(*this, regroup);
        changed = true;
    }

    // Each pass erases the front key, so the loop ends; shareMembers may erase further keys as
    // well.
    while (!r.owners.empty()) {
        SpTdbENTITY* key = r.owners.front();
        std::vector<SpTdbENTITY*> definitions;
        for (SpTdbENTITY* o : *r.owners.find(key))
            if (isDefinition(o)) definitions.push_back(o);
        if (definitions.size() < 2) {
            r.owners.erase(key);
            continue;
        }
        shareMembers(*this, r.owners, definitions);
        r.owners.erase(key);
        changed = true;
    }

    // The roots are fetched afresh because regrouping may have replaced them.
    for (SpTdbINSTANCE* inst : topLevelInstancesOf(*this))
        if (inst->definition && inst->definition->normalizeMixedDefinitions(this)) changed = true;
    return changed;
}
