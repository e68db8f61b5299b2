// Model groups as kernel groups: each group holds the kernel entities made from its members, so
// that a SAT or SAB file keeps the grouping.
#pragma once
#include <cstdint>

class SPAGROUP;
class SpTacisLIST;
class SpTdbENTITY;
class SpTdbGROUP;
class SpTdbMODEL;

// The kernel group of the model group, named, coloured, layered and blanked after it; null when
// no member has a kernel counterpart. Members come in the group's own order; with a filter only
// those standing in it (any order) are taken. A member group not yet converted is converted on
// the spot and recorded on its mark; a group that holds itself is entered once, the repeat
// skipped with a warning. A wire stands in the group as its edges.
SPAGROUP* toAcisGroup(SpTacisLIST& holder, SpTdbGROUP& group, SpTdbENTITY* const* filter, int32_t filterLength);

// Every group of the model not yet converted, into the holder's entities to save.
void addModelGroupsToAcis(SpTacisLIST& holder, SpTdbMODEL& model, SpTdbENTITY* const* filter, int32_t filterLength);
