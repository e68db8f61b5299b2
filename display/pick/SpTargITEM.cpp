// The entity-holding argument items, and the exact points of point picks.
#include "display/pick/SpTargITEM.h"

#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdrawPATH.h"

#include <algorithm>

// Holds the counted references of entity and pick-point items, and finds the model point of picks
// whose position is exact. The constructors take a reference to the entity, and for a pick point
// also to its path; the destructors give them back. locatePickedPoint copies the coordinates
// stored with the entity and then carries them through the path's transform.
SpTentARGitem::SpTentARGitem(SpTdbENTITY* entity, int32_t id, int32_t number)
    : SpTentARGitem(kItemEntity, entity, id, number)
{
}

SpTentARGitem::SpTentARGitem(int32_t itemKind, SpTdbENTITY* entity, int32_t id, int32_t number)
    : SpTargITEM(itemKind), subId(id), subNumber(number), picked(entity)
{
    SpTrCOUNT::addRef(picked);
}

SpTentARGitem::~SpTentARGitem()
{
    SpTrCOUNT::release(picked);
}

void SpTentARGitem::replaceEntity(SpTdbENTITY* other)
{
    // The new reference is taken before the old one is dropped, so replacing an entity by itself
    // cannot free it in between.
    SpTrCOUNT::addRef(other);
    SpTrCOUNT::release(picked);
    picked = other;
}

SpTpickENTpt::SpTpickENTpt(SpTdbENTITY* entity, int32_t id, int32_t number, int32_t kindOfPick, SpTdrawPATH* path)
    : SpTentARGitem(kItemPickPoint, entity, id, number), pickKind(kindOfPick), pickPath(path)
{
    SpTrCOUNT::addRef(pickPath);
}

SpTpickENTpt::~SpTpickENTpt()
{
    SpTrCOUNT::release(pickPath);
}

SpTviewMATRIX* SpTpickENTpt::pathTransform() const
{
    return makePathTransform(pickPath);
}

bool SpTpickENTpt::locatePickedPoint()
{
    SpTdbENTITY* e = entity();
    if (pickKind == kPickPointEntity) {
        std::copy(static_cast<SpTdbTOPpt*>(e)->point, static_cast<SpTdbTOPpt*>(e)->point + 3, point);
    } else if (pickKind == kPickVertex) {
        std::copy(static_cast<SpTdbVERTEX*>(e)->position, static_cast<SpTdbVERTEX*>(e)->position + 3, point);
    } else if (pickKind == kPickPolygonVertex) {
        // A vertex number the polygon does not hold places nothing.
        if (!static_cast<SpTdbPOLYGON*>(e)->getVertex(subNumber, point)) return false;
    } else {
        return false;
    }
    // Up to here the coordinates are the entity's own. The matrix is new and ours to release,
    // which the holder does; without one they stay as they are.
    SpTrefHOLDER<SpTviewMATRIX> transform(pathTransform());
    if (transform) transform->transformPoint(point);
    return true;
}
