// The IGES file writer (SpTigesWRITER): DE numbers, parameter-data starts and line counts of the
// entities of one file being written, and the two directory-entry lines of an entity.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "iges/SpTigesLN.h"

class SpTigesAent;
class SpTigesFILEctx;

class SpTigesWRITER {
public:
    SpTigesWRITER(std::ostream& output, SpTigesFILEctx& context, int32_t slots);
    SpTigesWRITER(const SpTigesWRITER&) = delete;
    SpTigesWRITER& operator=(const SpTigesWRITER&) = delete;

    // Numbers the entities 1, 3, 5, ... in table order; returns the count of D lines.
    int64_t numberEntities();
    // DE number of an entity of this writer's file; 0 for null or an entity not written here.
    int32_t deNumberOf(const SpTigesAent* entity) const;
    // The type number and parameters, property back pointers and record end of one entity.
    void writeParameterData(SpTigesAent& entity);
    // The two directory-entry lines of an entity, formatted (80 columns each, no line end).
    void formatDirectoryEntry(const SpTigesAent& entity, std::string& first, std::string& second) const;

    std::vector<int32_t> deNumbers;
    std::vector<int32_t> pdStarts;
    std::vector<int32_t> pdLineCounts;
    int32_t sCount = 0, gCount = 0, dCount = 0, pCount = 0;
    SpTigesLN lines;

private:
    SpTigesFILEctx& context;
};

// The DE number that a writer gave the entity in its own file; 0 when none is being written.
int32_t writtenDeNumber(const SpTigesAent* entity);

// Weights (ones when not rational), then the points as x y z: rational ones divided by their
// weight (0 counting as 1), two-dimensional ones with z 0. Points are dim doubles apart.
void writeControlNet(SpTigesLN& writer, const double* points, int64_t count, int32_t dim, bool rational, bool planar);
