// The IGES entity processing summary: per type, the entities in the file, those taken at top
// level and those converted; written to the message log or to "iges.log" beside the input.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/SpTsummaryROW.h"

class SpTigesFILEctx;
class SpTmsgLOG;

class SpTigesSUMMARY {
public:
    // The 42 rows of the types the summary lists, counts at 0.
    void init();
    void addRow(int32_t type, const char16_t* sourceText);
    // The row of the type; null for a type the summary does not list.
    SpTsummaryROW* rowOf(int32_t type);
    void write(SpTmsgLOG& log, const char16_t* fileName) const;
    // False when the log file could not be written (reported).
    bool writeLogFile(const char16_t* inputPath) const;
    void logWrittenCounts() const;

    std::vector<SpTsummaryROW> rows;
    // Per type number, the row's place in rows plus 1; 0 for none.
    std::vector<int32_t> index;
};

// Counts the entities of a written file as dependent and independent and logs both lists.
void countWrittenIgesEntities(SpTigesFILEctx& context);
