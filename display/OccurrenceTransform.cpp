// Occurrence transforms from instance paths.
#include "display/OccurrenceTransform.h"

#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdrawPATH.h"

SpTviewMATRIX* makeOccurrenceTransform(const SpTdrawPATH* path, const SpTviewMATRIX* extra)
{
    SpTviewMATRIX* t = path ? makePathTransform(path) : nullptr;
    if (extra) {
        if (t)
            *t = extra->premultiplied(*t);
        else
            t = new SpTviewMATRIX(*extra);
    }
    if (t && isIdentityMatrix(4, &t->m[0][0])) {
        delete t;
        return nullptr;
    }
    return t;
}
