// The makers of the drawing and annotation classes for the native reader's factory.
#include "modeldb/EntityFactory.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLINEARleader.h"

namespace {

// Connects the type codes of drawing and annotation entities to functions that create them. One
// registration call fills the factory; plain classes share a template that ignores the subtype,
// while dimensions pass theirs on to choose the class.
template <class T>
SpTdbENTITY* makeAnnotation(int32_t)
{
    return new T;
}

SpTdbENTITY* makeDimensionOf(int32_t subtype)
{
    return makeDimension(subtype);
}

// The cast is unchecked, so callers must pass an entity already known to be a dimension.
int32_t subtypeOf(const SpTdbENTITY& dimension)
{
    return static_cast<const SpTdbDIMENSION&>(dimension).subtype;
}

} // namespace

void registerAnnotationMakers()
{
    registerEntityMaker(kTypeDrawing, makeAnnotation<SpTdbDRAWING>);
    registerEntityMaker(kTypeLnLeader, makeAnnotation<SpTdbLINEARleader>);
    registerEntityMaker(kTypeWitCtrLn, makeAnnotation<SpTdbWITNESSctrline>);
    registerEntityMaker(kTypeSection, makeAnnotation<SpTdbEXPLICITsection>);
    registerEntityMaker(kTypeNoteSym, makeAnnotation<SpTdbLABELandSYMBOL>);
    registerEntityMaker(kTypeMarkup, makeAnnotation<SpTdbMARKUP>);
    registerEntityMaker(kTypeDimension, makeDimensionOf);
    dimensionSubtypeOf = subtypeOf;
}
