// Snapshots of per-occurrence colour and hidden states across assembly edits.
#include "display/paths/OccurrenceStateSnapshot.h"

#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdrawPATH.h"

namespace {

constexpr const char* kColourKey = "clrPth";
constexpr const char* kBlankKey = "blnkPth";

using StateMap = std::map<SpTdbENTITY*, std::vector<SpTdrawPATH*>>;

// The collected paths belong to the entities' lists: each becomes a copy of its own.
void copyCollected(StateMap& state)
{
    for (auto& [entity, paths] : state)
        for (SpTdrawPATH*& p : paths) p = p->empty() ? nullptr : new SpTdrawPATH(p);
}

void releaseState(StateMap& state)
{
    for (auto& [entity, paths] : state)
        for (SpTdrawPATH* p : paths)
            SpTrCOUNT::release(p);
    state.clear();
}

SpTdrawPATHlst& listOf(SpTdbENTITY* entity, const char* key)
{
    const SpTattriVALUE v = findAttribute(entity->attributes, key);
    if (v.present()) return *static_cast<SpTdrawPATHlst*>(v.counted());
    auto* list = new SpTdrawPATHlst;
    addAttribute(entity->attributes, key, kAttriCounted, SpTattriVALUE::ofCounted(list));
    return *list;
}

// A copy of the saved path (its colour riding along) emptied for the caller to fill.
SpTdrawPATH* emptiedCopy(const SpTdrawPATH* saved, int32_t growStep)
{
    auto* path = new SpTdrawPATH(saved);
    path->instances.count = 0;
    path->setGrowStep(growStep);
    return path;
}

void appendState(SpTdbENTITY* entity, const char* key, SpTdrawPATH* path)
{
    if (path->empty()) {
        SpTrCOUNT::release(path);
        return;
    }
    listOf(entity, key).append(path);
}

bool runsThrough(const SpTdrawPATH& path, const SpTdbINSTgroup* definition)
{
    for (int32_t i = 0; i < path.length(); ++i) {
        const SpTdbTOPent* item = path.at(i);
        if (item->type == kTypeAssembly && static_cast<const SpTdbINSTANCE*>(item)->definition == definition) return true;
    }
    return false;
}

// The occurrence path followed by the saved path from the subject on.
void reapplyOn(const StateMap& state, const char* key, const SpTdrawPATH& occurrence, const SpTdbENTITY* subject)
{
    for (const auto& [entity, paths] : state)
        for (const SpTdrawPATH* saved : paths) {
            if (!saved) continue;
            SpTdrawPATH* path = emptiedCopy(saved, occurrence.length() + saved->length());
            for (int32_t i = 0; i < occurrence.length(); ++i) path->push(occurrence.at(i));
            bool from = false;
            for (int32_t i = 0; i < saved->length(); ++i) {
                from = from || saved->at(i) == subject;
                if (from) path->push(saved->at(i));
            }
            appendState(entity, key, path);
        }
}

void copyOnto(const StateMap& state, const char* key, const SpTdbENTITY* subject, SpTdbINSTANCE* instance)
{
    for (const auto& [entity, paths] : state)
        for (const SpTdrawPATH* saved : paths) {
            if (!saved) continue;
            SpTdrawPATH* path = emptiedCopy(saved, saved->length() + 2);
            bool found = false;
            for (int32_t i = 0; i < saved->length(); ++i) {
                if (found) path->push(saved->at(i));
                else if (saved->at(i) == subject) found = true, path->push(instance);
            }
            if (!found) {
                SpTrCOUNT::release(path);
                continue;
            }
            appendState(entity, key, path);
        }
}

} // namespace

OccurrenceStateSnapshot::~OccurrenceStateSnapshot() { releaseOccurrenceStates(*this); }

void captureOccurrenceStates(OccurrenceStateSnapshot& snapshot, SpTdbENTITY* subject, const SpTdrawPATH* prefix,
                             SpTdbMODEL* model, bool topLevel, bool instancesOnly, bool keep)
{
    releaseOccurrenceStates(snapshot);
    snapshot.subject = subject;
    const bool instance = subject->type == kTypeAssembly;
    if (topLevel && !instance) return;
    if (!instancesOnly || instance) {
        subject->collectPathStates(prefix, kColourKey, snapshot.colourState);
        subject->collectPathStates(prefix, kBlankKey, snapshot.blankState);
        copyCollected(snapshot.colourState);
        copyCollected(snapshot.blankState);
    }
    if (keep) return;
    if (topLevel) {
        subject->removePathState(nullptr, kBlankKey, false);
        subject->removePathState(nullptr, kColourKey, false);
        return;
    }
    if (!model) return;
    SpTdrawPATHlst occurrences;
    SpTdbINSTANCE::collectOccurrencePaths(*model, subject, occurrences);
    for (SpTpLiter<SpTdrawPATH> it(occurrences.paths); it.advance();) {
        subject->removePathState(it.item(), kBlankKey, false);
        subject->removePathState(it.item(), kColourKey, false);
    }
}

void reapplyStatesUnder(const OccurrenceStateSnapshot& snapshot, const SpTdbINSTgroup* definition, SpTdbMODEL& model)
{
    if (!snapshot.subject) return;
    SpTdrawPATHlst occurrences;
    SpTdbINSTANCE::collectOccurrencePaths(model, snapshot.subject, occurrences);
    for (SpTpLiter<SpTdrawPATH> it(occurrences.paths); it.advance();) {
        const SpTdrawPATH& occurrence = *it.item();
        if (!runsThrough(occurrence, definition)) continue;
        reapplyOn(snapshot.colourState, kColourKey, occurrence, snapshot.subject);
        reapplyOn(snapshot.blankState, kBlankKey, occurrence, snapshot.subject);
    }
}

void copyStatesToInstance(const OccurrenceStateSnapshot& snapshot, SpTdbINSTANCE* instance)
{
    copyOnto(snapshot.colourState, kColourKey, snapshot.subject, instance);
    copyOnto(snapshot.blankState, kBlankKey, snapshot.subject, instance);
}

void releaseOccurrenceStates(OccurrenceStateSnapshot& snapshot)
{
    releaseState(snapshot.colourState);
    releaseState(snapshot.blankState);
    snapshot.subject = nullptr;
}
