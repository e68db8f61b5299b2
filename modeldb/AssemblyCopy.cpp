// Whole-assembly operations: copying an assembly with its shared structure kept shared, turning
// part occurrences into top entities (moved or in their definitions' frames), pruning empty
// instances and the structure analysis behind the assembly check.
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTlayer.h"

#include <memory>
#include <utility>

namespace {

// Walks assemblies recursively to copy, flatten, prune or analyse them. The copying walks remember
// finished work by an attribute on the source entity that points to its copy, so that structure
// shared in the source is copied once. The marked sources are also listed, and the list must be
// cleared at the end of the operation, or a later one would take the old copies for its own. Paths
// of instances are pushed and popped along with the recursion, because colours and blanking can
// belong to a single occurrence rather than to the entity.
constexpr const char* kExtracted = "xtrcted";
constexpr int32_t kMarkedStep = 50;

SpTdbINSTANCE* asInstance(SpTdbTOPent* entity)
{
    return entity && entity->type == kTypeAssembly ? static_cast<SpTdbINSTANCE*>(entity) : nullptr;
}

// No colour and the table's colour 0 count alike, so callers leave a copy's colour unset instead
// of storing the default explicitly.
bool isDefaultColor(const SpTcolor* color)
{
    return !color || color == colorTable.predefinedColor(0);
}

// The copy made from a marked source, or null.
template <class T>
T* copyOf(const SpTdbENTITY* source)
{
    const SpTattriVALUE v = findAttribute(source->attributes, kExtracted);
    return v.present() ? static_cast<T*>(v.p) : nullptr;
}

// Attribute and list entry belong together: clearExtractedMarks reaches only the sources that are
// listed.
void mark(SpTdbENTITY* source, SpTdbENTITY* copy, SpTentityARRAY& marked)
{
    addAttribute(source->attributes, kExtracted, kAttriPointer, SpTattriVALUE::ofPointer(copy));
    marked.append(source);
}

void copyOwnColor(const SpTdbENTITY& source, SpTdbENTITY& copy)
{
    SpTcolor* color = source.getColor();
    if (!isDefaultColor(color)) copy.setColor(color);
}

// The occurrence colour of the source carried to the copy's occurrence.
void copyPathColor(const SpTdbENTITY& source, SpTdbENTITY& copy, const SpTdrawPATH& from, const SpTdrawPATH& to)
{
    SpTcolor* color = source.getPathColor(&from);
    if (!isDefaultColor(color)) copy.setPathColor(&to, color);
}

// A part's clone for a definition copy, registered nowhere but in the definition.
SpTdbTOPent* cloneMember(SpTdbTOPent* part, SpTdbMODEL* model, SpTentityARRAY& marked)
{
    // Null for a kind without a clone; nothing has been marked or named by then.
    SpTdbTOPent* clone = part->cloneInto(model);
    if (!clone) return nullptr;
    nameCopyFrom(*part, *clone, model);
    copyOwnColor(*part, *clone);
    mark(part, clone, marked);
    return clone;
}

} // namespace

// Removes every attribute of the mark's name from each source, then empties the list so that it
// can be used again.
void clearExtractedMarks(SpTentityARRAY& marked)
{
    for (int32_t i = 0; i < marked.count; ++i)
        while (removeAttribute(marked.items[i]->attributes, kExtracted)) {}
    marked.count = 0;
}

// Without a model there is no name table to make the name unique in, and the copy stays unnamed.
void nameCopyFrom(const SpTdbENTITY& source, SpTdbENTITY& copy, SpTdbMODEL* model)
{
    if (!model) return;
    SpTwstr text(source.getName());
    model->names.suggestUniqueName(text);
    copy.setName(&model->names, text.text());
}

// ---- copying -------------------------------------------------------------------------------

SpTdbINSTgroup* SpTdbINSTgroup::copyDeep(SpTdbINSTgroup* source, SpTdbMODEL* model, SpTentityARRAY& marked,
                                         SpTdrawPATH& sourcePath, SpTdrawPATH& destinationPath)
{
    // A definition met again is still walked, though nothing is added to its copy. If instances i1
    // and i2 both use it, the visit through i1 makes the clones, and the visit through i2 only
    // carries over the colours its parts have on that second path.
    SpTdbINSTgroup* copy = copyOf<SpTdbINSTgroup>(source);
    const bool copiedBefore = copy != nullptr;
    if (!copy) {
        copy = new SpTdbINSTgroup(&model->names, nullptr);
        nameCopyFrom(*source, *copy, model);
    }
    for (SpTpLiter<SpTdbTOPent> it(source->members); it.advance();) {
        SpTdbTOPent* m = it.item();
        if (SpTdbINSTANCE* inst = asInstance(m)) {
            SpTdbINSTANCE* c = SpTdbINSTANCE::copyDeep(inst, model, marked, sourcePath, destinationPath);
            if (!copiedBefore && c) {
                // The new instance sits in the model's array from its construction; it leaves only
                // after the definition has taken it, so it is not without a holder in between.
                copy->addMember(c);
                model->releaseEntitySlot(c);
            }
            continue;
        }
        SpTdbTOPent* c = copyOf<SpTdbTOPent>(m);
        if (!c) {
            // Annotations, groups, coordinate systems and drawings have no clone: they are left out.
            c = cloneMember(m, model, marked);
            if (!c) continue;
            copy->addMember(c);
            model->releaseEntitySlot(c);
        } else if (!copiedBefore) {
            // The part was copied through another definition, so this new definition takes the
            // same copy and the sharing survives.
            copy->addMember(c);
        }
        copyPathColor(*m, *c, sourcePath, destinationPath);
    }
    // A new definition is held by nothing until the caller's instance takes it.
    if (!copiedBefore) mark(source, copy, marked);
    return copy;
}

SpTdbINSTANCE* SpTdbINSTANCE::copyDeep(SpTdbINSTANCE* source, SpTdbMODEL* model, SpTentityARRAY& marked,
                                       SpTdrawPATH& sourcePath, SpTdrawPATH& destinationPath)
{
    SpTdbINSTANCE* copy = copyOf<SpTdbINSTANCE>(source);
    const bool copiedBefore = copy != nullptr;
    if (!copy) {
        copy = new SpTdbINSTANCE(model, nullptr);
        nameCopyFrom(*source, *copy, model);
        copyOwnColor(*source, *copy);
        // The copy gets a matrix of its own; a source without placement gives a copy without one.
        copy->setTransform(source->placement ? new SpTviewMATRIX(*source->placement) : nullptr);
    }
    copyPathColor(*source, *copy, sourcePath, destinationPath);
    if (source->definition) {
        // Both paths grow and shrink together, so that a colour read on the source path is written
        // at the matching occurrence of the copy.
        sourcePath.push(source);
        destinationPath.push(copy);
        SpTdbINSTgroup* d = SpTdbINSTgroup::copyDeep(source->definition, model, marked, sourcePath, destinationPath);
        sourcePath.pop();
        destinationPath.pop();
        // A copy met again already has its definition; the recursion above was needed only for the
        // path colours.
        if (!copiedBefore) copy->setDefinition(d);
    }
    if (!copiedBefore) mark(source, copy, marked);
    return copy;
}

// Copies one occurrence into a new top-level instance. Null for a missing source or model.
SpTdbINSTANCE* SpTdbINSTANCE::copyAssembly(SpTdbINSTANCE* source, const SpTviewMATRIX* occurrence, SpTdbMODEL* model,
                                           const SpTdrawPATH* sourcePath)
{
    if (!source || !model) return nullptr;
    SpTdrawPATH from(sourcePath);
    // The copy is a root, so its own path starts empty, while the source path starts with the
    // instances that lead to the source.
    SpTdrawPATH to(10);
    auto* copy = new SpTdbINSTANCE(model, nullptr);
    nameCopyFrom(*source, *copy, model);
    // The occurrence's colour wins over the source's own. The result is set as the copy's own
    // colour, since no path leads to a root.
    SpTcolor* color = source->getPathColor(&from);
    if (isDefaultColor(color)) color = source->getColor();
    if (!isDefaultColor(color)) copy->setColor(color);
    SpTviewMATRIX* t = source->placement;
    // Placement and occurrence matrix are combined when both exist; otherwise the one present is
    // copied, and with neither the copy has no transform.
    copy->setTransform(t && occurrence ? new SpTviewMATRIX(occurrence->premultiplied(*t))
                                       : (t || occurrence ? new SpTviewMATRIX(t ? *t : *occurrence) : nullptr));
    SpTentityARRAY marked(kMarkedStep);
    if (source->definition) {
        from.push(source);
        to.push(copy);
        copy->setDefinition(SpTdbINSTgroup::copyDeep(source->definition, model, marked, from, to));
        from.pop();
        to.pop();
    }
    clearExtractedMarks(marked);
    return copy;
}

// ---- flattening ----------------------------------------------------------------------------

void SpTdbINSTANCE::extractCopies(SpTdbINSTANCE* instance, SpTrefLIST<SpTdbTOPent>& out, SpTdrawPATH& path,
                                  const SpTviewMATRIX* accumulated, bool layeredFiles)
{
    // Makes one clone per occurrence and sets no marks: a part reached through three instances
    // gives three clones, each moved by the matrices along its path.
    if (!instance) return;
    // Owns the product for the duration of this call, since level points to it during the
    // recursion. Without a placement here, level stays the caller's matrix, which may be null for
    // no movement.
    std::unique_ptr<SpTviewMATRIX> combined;
    const SpTviewMATRIX* level = accumulated;
    if (instance->placement) {
        if (accumulated) combined = std::make_unique<SpTviewMATRIX>(accumulated->premultiplied(*instance->placement));
        level = combined ? combined.get() : instance->placement;
    }
    // Asked before the push: the path must hold only the instances above this one.
    const bool blankedHere = instance->isBlankedOnPath(path.empty() ? nullptr : &path);
    if (!instance->definition) return;
    path.push(instance);
    for (SpTpLiter<SpTdbTOPent> it(instance->definition->members); it.advance();) {
        SpTdbTOPent* m = it.item();
        if (SpTdbINSTANCE* inst = asInstance(m)) {
            extractCopies(inst, out, path, level, layeredFiles);
            continue;
        }
        SpTdbTOPent* clone = m->cloneInto(instance->ownerModel);
        if (!clone) continue;
        if (level) clone->transform(*level);
        if (blankedHere) clone->blanked = 1;
        nameCopyFrom(*m, *clone, instance->ownerModel);
        if (!layeredFiles) {
            // The path now ends with this instance, so this finds the colour of exactly this
            // occurrence; the part's own colour is the fallback.
            SpTcolor* color = m->getPathColor(&path);
            if (isDefaultColor(color)) color = m->getColor();
            if (!isDefaultColor(color)) clone->setColor(color);
        }
        // The clone takes the layers of the instance that directly holds the part.
        for (SpTpLiter<SpTlayer> layer(instance->layers); layer.advance();) clone->addLayer(layer.item());
        out.append(clone);
    }
    path.pop();
}

// Makes one clone per part however often it occurs, and leaves it in its definition's frame. The
// caller must clear marked afterwards, as extractParts does.
void SpTdbINSTANCE::copyDistinctParts(SpTdbINSTANCE* instance, SpTrefLIST<SpTdbTOPent>& out, SpTentityARRAY& marked)
{
    if (!instance || !instance->definition) return;
    for (SpTpLiter<SpTdbTOPent> it(instance->definition->members); it.advance();) {
        SpTdbTOPent* m = it.item();
        if (SpTdbINSTANCE* inst = asInstance(m)) {
            copyDistinctParts(inst, out, marked);
            continue;
        }
        // Already cloned through another occurrence or definition.
        if (copyOf<SpTdbTOPent>(m)) continue;
        SpTdbTOPent* clone = m->cloneInto(instance->ownerModel);
        if (!clone) continue;
        out.append(clone);
        mark(m, clone, marked);
        nameCopyFrom(*m, *clone, instance->ownerModel);
        copyOwnColor(*m, *clone);
    }
}

void SpTdbINSTANCE::extractParts(SpTdbINSTANCE* instance, SpTrefLIST<SpTdbTOPent>& out)
{
    SpTentityARRAY marked(kMarkedStep);
    copyDistinctParts(instance, out, marked);
    clearExtractedMarks(marked);
}

// ---- clean-up ------------------------------------------------------------------------------

SpTdbINSTANCE* SpTdbINSTANCE::findEmptyInstance(SpTdbINSTANCE* instance, SpTdrawPATH& path, int32_t& tooDeep)
{
    // An instance is empty when it has no definition or its definition has no members. One whose
    // members are all empty instances is not reported itself; the search goes down to the
    // innermost.
    if (!instance->definition || instance->definition->members.isEmpty()) return instance;
    // Depth alone says nothing about content: deeper levels are reported, never taken for empty.
    if (path.length() > kMaxNestingDepth) {
        ++tooDeep;
        return nullptr;
    }
    path.push(instance);
    for (SpTpLiter<SpTdbTOPent> it(instance->definition->members); it.advance();) {
        SpTdbINSTANCE* inst = asInstance(it.item());
        if (!inst) continue;
        // Returns without popping, so the path then holds the instances from the root down to the
        // parent of the one found. pruneEmptyInstances relies on this.
        if (SpTdbINSTANCE* found = findEmptyInstance(inst, path, tooDeep)) return found;
    }
    path.pop();
    return nullptr;
}

// Removes one empty instance per pass and searches again from the root, as a removal can empty the
// parent. With root, A and B nested and B empty, the passes remove B, then A, then the root itself
// from its model. True only when the root was empty in the end.
bool SpTdbINSTANCE::pruneEmptyInstances(SpTdbINSTANCE* root)
{
    if (!root) return false;
    // The report below names the root, which its own removal may have freed by then.
    SpTrefHOLDER<SpTdbINSTANCE> holdRoot(root);
    SpTdrawPATH path(100);
    int32_t tooDeep = 0;
    bool removedRoot = false;
    for (;;) {
        // The previous search left its path filled; the next one must start from an empty path.
        path.instances.count = 0;
        SpTdbINSTANCE* found = findEmptyInstance(root, path, tooDeep);
        if (!found) break;
        if (found == root) {
            if (root->ownerModel) root->ownerModel->removeEntity(root);
            removedRoot = true;
            break;
        }
        // Removal from the parent's definition may drop the last other reference.
        SpTrefHOLDER<SpTdbINSTANCE> keep(found);
        // The states are removed while the path still leads to the parent, as that path identifies
        // them.
        found->removePathState(&path, "blnkPth", false);
        found->removePathState(&path, "clrPth", false);
        // The path has at least one entry, because the root case has left the loop above.
        auto* parent = static_cast<SpTdbINSTANCE*>(path.at(path.length() - 1));
        path.pop();
        parent->definition->removeMember(found);
    }
    // Each pass counts the deep levels again, so the number is only tested against zero.
    if (tooDeep > 0) {
        msgLog.appendNarrowText("Assembly ").appendText(root->getName());
        msgLog.appendNarrowText(" is nested more than 50 levels deep; the levels below were not searched for empty instances.");
        msgLog.endLine();
    }
    return removedRoot;
}

// Records the root as owner of all definitions and members below it, and each definition as owner
// of its direct members. Entries are added once, so structure met again through another instance
// does not look doubly owned.
void SpTdbINSTANCE::analyzeStructure(SpTdbINSTANCE* instance, SpTdbINSTANCE* root, SpTentityARRAY& emptyDefinitions,
                                     SpTentityARRAY& mixedDefinitions, SpTownerMAP& owners)
{
    SpTdbINSTgroup* d = instance ? instance->definition : nullptr;
    if (!d) return;
    owners.addOnce(d, root);
    if (d->members.isEmpty()) {
        emptyDefinitions.append(d);
        return;
    }
    bool hasInstances = false, hasParts = false;
    for (SpTpLiter<SpTdbTOPent> it(d->members); it.advance();) {
        SpTdbTOPent* m = it.item();
        owners.addOnce(m, root);
        owners.addOnce(m, d);
        if (SpTdbINSTANCE* inst = asInstance(m)) {
            hasInstances = true;
            analyzeStructure(inst, root, emptyDefinitions, mixedDefinitions, owners);
        } else {
            hasParts = true;
        }
    }
    // Only direct members count: parts inside a nested instance do not make this definition mixed.
    if (hasInstances && hasParts) mixedDefinitions.append(d);
}
