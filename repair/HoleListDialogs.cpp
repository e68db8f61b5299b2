// The hole options dialog's controls and the order of the hole tables dialog's items.
#include "repair/HoleListDialogs.h"

#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTholeTABLE.h"
#include "repair/SpTholeOPTIONS.h"

namespace {

// 2 for both, 0 for the first alone, 1 for the second alone; 0 for neither.
int32_t pairRadio(bool first, bool second)
{
    if (first && second) return 2;
    return second && !first ? 1 : 0;
}

} // namespace

void SpTholeOPTIONchoice::fill(const SpTholeOPTIONS& options, bool inListMode)
{
    listMode = inListMode;
    zAxisCheck = options.zAxisOnly;
    if (listMode) {
        modeRadio = options.mode;
        fillCheck = options.fillableOnly;
    } else {
        // Fill mode does not offer "All holes", so a stored mode of 0 shows as 2; only mode 1 is
        // kept.
        modeRadio = options.mode == 1 ? 1 : 2;
        fillCheck = 1;
    }
    blindThroughRadio = pairRadio(options.blindAllowed, options.throughAllowed);
    simpleStepRadio = pairRadio(options.simpleAllowed, options.stepAllowed);
    radiusCheck = options.radiusLimited;
    maxRadius = options.maxRadius;
}

bool SpTholeOPTIONchoice::apply(SpTholeOPTIONS& options) const
{
    if (!radiusValid()) return false;
    // In fill mode the check is merely fixed at 1 by fill(), so the stored fillableOnly is left as
    // it was.
    if (listMode) options.fillableOnly = fillCheck;
    options.zAxisOnly = zAxisCheck;
    options.mode = modeRadio;
    // Undoes pairRadio: 0 gives blind alone, 1 through alone and 2 both, so at least one of the
    // two stays allowed.
    options.blindAllowed = blindThroughRadio != 1;
    options.throughAllowed = blindThroughRadio != 0;
    options.simpleAllowed = simpleStepRadio != 1;
    options.stepAllowed = simpleStepRadio != 0;
    options.radiusLimited = radiusCheck;
    options.maxRadius = maxRadius;
    return true;
}

std::vector<SpTholeTABLE*> holeTablesInListOrder(const SpTdbBODY* body)
{
    std::vector<SpTholeTABLE*> stored;
    if (body && body->holeTables)
        for (SpTpLiter<SpTholeTABLE> it(*body->holeTables); it.advance();) stored.push_back(it.item());
    // front() below needs an element, and size() - 1 would wrap round for an empty list.
    if (stored.empty()) return stored;
    std::vector<SpTholeTABLE*> order{stored.front()};
    // Tables stored as 1, 2, 3, 4 are listed as 1, 4, 3, 2; with a single table the loop starts at
    // 0 and does not run.
    for (size_t i = stored.size() - 1; i >= 1; --i) order.push_back(stored[i]);
    return order;
}
