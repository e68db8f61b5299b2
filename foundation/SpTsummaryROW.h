// The entity processing summary that every reader writes after a read: the per-type row record
// and the title, rule and column headings all formats share.
#pragma once
#include <cstdint>

#include "foundation/SpTstr.h"

class SpTmsgLOG;

struct SpTsummaryROW {
    int32_t typeCode = 0;
    // For a written file: the dependent count.
    int32_t totalInFile = 0;
    // For a written file: the independent count.
    int32_t topLevel = 0;
    int32_t converted = 0;
    SpTwstr typeName;
};

// "File: " name " Entity Processing Summary:" after an empty line, then the rule.
void writeSummaryTitle(SpTmsgLOG& log, const char16_t* fileName);
// 78 hyphens.
void writeSummaryRule(SpTmsgLOG& log);
// The column headings; the last one reads "Total Converted" under the totals.
void writeSummaryHeading(SpTmsgLOG& log, bool totals);
// The text left-justified (or right-justified) in the width; a longer text is kept whole.
void appendSummaryField(SpTmsgLOG& log, const char16_t* text, int32_t width, bool right);
void appendSummaryNumber(SpTmsgLOG& log, int32_t n, int32_t width);
