// Parameter values: accessors and the owning destructors.
#include "step/SpTstepITEM.h"

// Gives typed access to parsed values by testing kind before the downcast, and frees the trees
// they form. Kind must therefore match the object's class. Lists and typed values delete what they
// hold, so deleting the outermost value frees nested ones through the virtual destructor.
int32_t SpTstepITEM::intValue() const
{
    if (kind == stepInteger)
        return static_cast<const SpTstepINTnum*>(this)->value;
    if (kind == stepReference)
        return static_cast<const SpTstepPTRitem*>(this)->ref;
    if (kind == stepLogical)
        return static_cast<const SpTstepBOOLlog*>(this)->value;
    return 0;
}

double SpTstepITEM::realValue() const
{
    if (kind == stepReal)
        return static_cast<const SpTstepREALnum*>(this)->value;
    // An integer is accepted where a real is wanted; the reverse, intValue of a real, gives 0.
    if (kind == stepInteger)
        return static_cast<const SpTstepINTnum*>(this)->value;
    return 0;
}

const SpTstr* SpTstepITEM::stringValue() const
{
    switch (kind) {
    case stepString: return &static_cast<const SpTstepCHARstring*>(this)->text;
    case stepEnumeration: return &static_cast<const SpTstepENUMvalue*>(this)->text;
    case stepBinary: return &static_cast<const SpTstepBINARYnum*>(this)->text;
    // A typed value yields its type name, not the text inside it.
    case stepTyped: return &static_cast<const SpTstepSELECTtype*>(this)->typeName;
    default: return nullptr;
    }
}

void deleteStepItems(SpTbasicARRAY<SpTstepITEM*>& items)
{
    if (items.borrowed)
        return;
    for (int32_t i = 0; i < items.count; ++i) {
        delete items[i];
        items[i] = nullptr;
    }
    // With the count at zero, a second call deletes nothing.
    items.count = 0;
}

SpTstepITEMlst::~SpTstepITEMlst()
{
    deleteStepItems(items);
}

SpTstepSELECTtype::~SpTstepSELECTtype()
{
    delete inner;
}

void SpTstepSELECTtype::setInner(SpTstepITEM* value)
{
    delete inner;
    inner = value;
}
