// Points read from a text file (32894), and the same points with their nearest points on the
// model's surfaces, faces and polygons and a report written beside the file (32923).
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

struct SpTpointLIST;
class SpTwstr;

class SpTcrFILExyzPNT : public SpToper {
public:
    SpTcrFILExyzPNT();
    bool execute() override;
};

class SpTcrFILExyzCLOSEST : public SpToper {
public:
    SpTcrFILExyzCLOSEST();
    bool execute() override;
};

// Creates the points of the list and their nearest points on the model, and writes the report
// to reportPath; the count of points that found one.
int32_t closestPointsToFile(const SpTpointLIST& points, const SpTwstr& reportPath);
