// The curve and surface fineness settings for one test, put back to the program's defaults after.
#pragma once
#include "geometry/SpTmeshINFO.h"

namespace qvxtest {

struct Fineness {
    explicit Fineness(float value)
    {
        setting = value;
        surfaceFinenessSetting = [] { return setting; };
        curveFinenessSetting = [] { return setting; };
    }
    ~Fineness()
    {
        surfaceFinenessSetting = [] { return 0.65f; };
        curveFinenessSetting = [] { return 0.8f; };
    }
    Fineness(const Fineness&) = delete;
    Fineness& operator=(const Fineness&) = delete;
    static inline float setting = 0.65f;
};

} // namespace qvxtest
