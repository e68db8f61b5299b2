// What the pick-type filters let a selection pass name: the entity types it offers and how a
// body or a polygon takes part, answered from the current argument's allowed-kind list. The
// picking code fills the hooks (connectPickFilters); without them every type is offered and
// bodies and polygons are named whole.
#pragma once
#include "foundation/SpTgenLIST.h"

#include <cstdint>

class SpTdbENTITY;
class SpTdrawPATH;

// Kinds beyond the entity type codes in an allowed-kind list; a 0 ends the list early.
enum SpTpickSELtype : int32_t {
    kPickTopLevelEntity = 28,
    kPickAssemblyComponent = 29,
    kPickTopLevelAssembly = 30,
    kPickFacet = 31,
};

struct SpTpickFILTERhooks {
    bool (*isPickableType)(int32_t typeCode, SpTdrawPATH* path) = nullptr;
    // mode 0: not offered, 1: its edges, 2: its faces; naming 1 names the faces (or facets), 2 the
    // edges, 0 the body (or polygon) itself.
    void (*bodySelectionMode)(SpTdrawPATH* path, int32_t& mode, int32_t& naming) = nullptr;
};
extern SpTpickFILTERhooks pickFilterHooks;

bool isPickableType(int32_t typeCode, SpTdrawPATH* path);
void bodySelectionMode(SpTdrawPATH* path, int32_t& mode, int32_t& naming);

// The scans of an allowed-kind list (null: the current argument picks nothing). Probing is a
// context-menu selection pass or a depth probe, which offers everything.
using SpTpickKINDS = SpTgenLIST<int32_t>;
// Every kind is an instance, a top-level entity or a top-level assembly (an absent list too).
bool onlyAssemblyPicks(const SpTpickKINDS* kinds);
// No kind is an instance or one of the whole-object and assembly kinds.
bool noAssemblyPicks(const SpTpickKINDS* kinds);
// Every kind is a top-level entity or a top-level assembly.
bool onlyWholeObjectPicks(const SpTpickKINDS* kinds);
// A body: mode 0 not drawn, 1 its edges, 2 its faces; naming 0 the body, 1 each face, 2 each edge.
void bodySelectionModeOf(const SpTpickKINDS* kinds, bool probing, const SpTdrawPATH* path, int32_t& mode,
                         int32_t& naming);
// A polygon: mode 0 not drawn, 2 drawn; naming 0 the polygon, 1 each facet.
void polygonSelectionModeOf(const SpTpickKINDS* kinds, bool probing, const SpTdrawPATH* path, int32_t& mode,
                            int32_t& naming);
// Curves, composite curves, surfaces, points, LCSs and drawings: offered or not.
bool isPickableTypeOf(const SpTpickKINDS* kinds, bool probing, int32_t typeCode, const SpTdrawPATH* path);

// Whether the waiting argument takes the whole occurrence the assembly tree hands it (the flag
// marks a top-level assembly instance): the first allowed kind that admits the entity's type
// decides through the argument's entity test. Only entity picks take one: a point pick needs a
// located point.
bool acceptsForCurrentArgument(SpTdbENTITY* entity, bool topLevelInstance, SpTdrawPATH* path);

// Answers the selection passes from the operation manager's waiting argument and the view's
// mouse state.
void connectPickFilters();
void disconnectPickFilters();
