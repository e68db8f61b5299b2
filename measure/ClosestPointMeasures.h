// The Closest Point to measures: the point of the model (surfaces, faces, polygons) or of picked
// surfaces, faces, facets, curves or edges nearest a picked point, logged with its distance and
// marked with a cosmetic point.
#pragma once
#include "display/pick/SpToper.h"

#include <cfloat>
#include <cstdint>

class SpTdbENTITY;

// What a search fills: the query and closest points in world coordinates, the distance (the
// largest double until found), the entity the point lies on and the winning pick's sub-entity
// ids (-1 for the whole-model search).
struct SpTclosestPNTrec {
    double query[3] = {0, 0, 0};
    double closest[3] = {0, 0, 0};
    double distance = DBL_MAX;
    uint8_t found = 0;
    SpTdbENTITY* entity = nullptr;
    int32_t subId = -1;
    int32_t subNumber = -1;
};

class SpTclosestPNTmeasure : public SpToper {
public:
    SpTclosestPNTmeasure();
    bool execute() override;
};

class SpTclosestPNTpickMEASURE : public SpToper {
public:
    SpTclosestPNTpickMEASURE();
    bool execute() override;
};

class SpTclosestPNTpickcrvMEASURE : public SpToper {
public:
    SpTclosestPNTpickcrvMEASURE();
    bool execute() override;
};

// The whole-model search (where long work runs) and its report; true when found.
bool closestPointToModel(const SpToper& operation, SpTclosestPNTrec& record);
// The search over the picks of argument 1 from the point of argument 0, and its report.
bool closestPointToPicked(const SpToper& operation, SpTclosestPNTrec& record);
// The worker's body of the whole-model search.
void closestPointTask(SpTclosestPNTrec& record);

void registerClosestPointCommands();
