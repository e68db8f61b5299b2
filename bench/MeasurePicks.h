// Picks the measure benchmarks hand their operations, made as a view pick would make them, and
// the operation run on them as the manager runs it.
#pragma once
#include <vector>

class SpTargITEM;
class SpTdbEDGE;
class SpTdbFACE;
class SpTdbPOLYGON;
class SpToper;
class SpTpickENTpt;

namespace qvxbench {

// A point pick in the middle of the face's surface range or the edge's curve range.
SpTpickENTpt* facePick(SpTdbFACE* face);
SpTpickENTpt* edgePick(SpTdbEDGE* edge);
// A point pick on facet n at its corners' mean.
SpTpickENTpt* facetPick(SpTdbPOLYGON* polygon, int n);

// Feeds the items (one reference each, released here) to the operation's arguments in order,
// then executes it when its arguments are filled or `finish` asks, as Complete does.
void runMeasure(SpToper& operation, const std::vector<SpTargITEM*>& items, bool finish = false);

} // namespace qvxbench
