// The small steps every parameter reader is made of: open a record, pass over parameters and
// check a name before passing it.
#pragma once
#include "step/SpTstepLN.h"

namespace stepread {

// Past the comma that ends the current parameter.
inline void next(SpTstepLN& in) { in.skipPastComma(); }

inline void pass(SpTstepLN& in, int32_t parameters)
{
    for (int32_t i = 0; i < parameters; ++i)
        in.skipPastComma();
}

// '(' and then past the given number of parameters; false when '(' is missing.
inline bool open(SpTstepLN& in, int32_t passed = 0)
{
    if (!in.expectOpen())
        return false;
    pass(in, passed);
    return true;
}

// A name that must be a string or '$', passed over.
inline void checkedName(SpTstepLN& in)
{
    in.skipBlanksAndComments();
    in.expectStringStart();
    in.skipPastComma();
}

// '(', a checked name and past it.
inline bool openNamed(SpTstepLN& in)
{
    if (!in.expectOpen())
        return false;
    checkedName(in);
    return true;
}

// '(' and the name into a label, then past it.
inline bool openLabel(SpTstepLN& in, SpTstr& label)
{
    if (!in.expectOpen())
        return false;
    in.readOptionalString(label);
    in.skipPastComma();
    return true;
}

} // namespace stepread
