// A counted object for container tests: its destructor appends its name to a log, so tests
// see which objects were deleted and in what order.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include <string>

struct CountedItem : SpTrCOUNT {
    CountedItem(char n, std::string* log) : name(n), log(log) {}
    ~CountedItem() override { *log += name; }
    char name;
    std::string* log;
};
