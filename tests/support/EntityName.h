// An entity's name as plain text for test messages (characters past ASCII shown as '?').
#pragma once
#include <string>

#include "modeldb/SpTdbENTITY.h"

namespace qvxtest {

inline std::string entityName(const SpTdbENTITY* e)
{
    char16_t wide[128];
    e->copyName(wide, 128);
    std::string out;
    for (const char16_t* c = wide; *c; ++c) out += char(*c < 128 ? *c : '?');
    return out;
}

} // namespace qvxtest
