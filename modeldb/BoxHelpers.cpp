// Box operations of the model walks.
#include "modeldb/BoxHelpers.h"

#include "geometry/BoundingBoxes.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbENTITY.h"


// Thin wrappers that give the model walks reference-based access to the box routines, with
// emptying, testing, widening and measuring of a box.
void makeEmptyBox(SpTboxREC& box, int32_t dimension)
{
    SpTboxREC::initBox(&box, dimension);
    // A 2-D box keeps its z range at 0.
    if (dimension == 2) box.minCorner[2] = box.maxCorner[2] = 0.0;
}

bool isBoxEmpty(const SpTboxREC& box)
{
    return box.isEmpty();
}

void widenBoxByBox(SpTboxREC& box, const SpTboxREC& other)
{
    extendBoxByBox(&box, &other);
}

void widenBoxByEntity(SpTboxREC& box, SpTdbTOPent* entity, bool visibleOnly, SpTdrawPATH* path)
{
    // Set by getBoundingBox when the returned box is a fresh one that must be deleted here; a null
    // box leaves the caller's box unchanged.
    bool callerFrees = false;
    SpTboxREC* own = entity->getBoundingBox(callerFrees, visibleOnly, path);
    if (own) widenBoxByBox(box, *own);
    if (callerFrees) delete own;
}

double largestAbsCorner(const SpTboxREC& box)
{
    return boxMaxAbsCoordinate(&box);
}
