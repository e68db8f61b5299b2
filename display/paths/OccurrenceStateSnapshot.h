// The colour and hidden states of the occurrences below one occurrence, taken before an assembly
// edit changes their paths and written again under the new paths afterwards.
#pragma once
#include <map>
#include <vector>

class SpTdbENTITY;
class SpTdbINSTANCE;
class SpTdbINSTgroup;
class SpTdbMODEL;
class SpTdrawPATH;

// Owns its path copies (a colour path's copy holds its colour); an empty saved path is a null.
struct OccurrenceStateSnapshot {
    OccurrenceStateSnapshot() = default;
    ~OccurrenceStateSnapshot();
    OccurrenceStateSnapshot(const OccurrenceStateSnapshot&) = delete;
    OccurrenceStateSnapshot& operator=(const OccurrenceStateSnapshot&) = delete;

    // Not counted.
    SpTdbENTITY* subject = nullptr;
    std::map<SpTdbENTITY*, std::vector<SpTdrawPATH*>> colourState;
    std::map<SpTdbENTITY*, std::vector<SpTdrawPATH*>> blankState;
};

// Records the states under the occurrence's path on the entity and below it and, unless kept,
// removes the entity's states. A top-level part records and removes nothing; with instancesOnly
// a part records nothing.
void captureOccurrenceStates(OccurrenceStateSnapshot& snapshot, SpTdbENTITY* subject, const SpTdrawPATH* prefix,
                             SpTdbMODEL* model, bool topLevel, bool instancesOnly, bool keep);
// After the subject went into the definition: its saved states again on every occurrence of it
// that runs through the definition.
void reapplyStatesUnder(const OccurrenceStateSnapshot& snapshot, const SpTdbINSTgroup* definition, SpTdbMODEL& model);
// After a new top-level instance of the subject's definition: the saved states of paths through
// the subject again, the new instance standing in the subject's place.
void copyStatesToInstance(const OccurrenceStateSnapshot& snapshot, SpTdbINSTANCE* instance);
void releaseOccurrenceStates(OccurrenceStateSnapshot& snapshot);
