// Sets the ACIS read's trimming mode (which curves trim faces) for a test's duration.
#pragma once
#include "foundation/TranslatorOptions.h"

#include <cstdint>

namespace qvxtest {

struct TrimmingMode {
    explicit TrimmingMode(int32_t mode) : saved(translatorOptions.trimCurvePreference)
    {
        translatorOptions.trimCurvePreference = mode;
    }
    ~TrimmingMode() { translatorOptions.trimCurvePreference = saved; }
    TrimmingMode(const TrimmingMode&) = delete;
    TrimmingMode& operator=(const TrimmingMode&) = delete;
    int32_t saved;
};

} // namespace qvxtest
