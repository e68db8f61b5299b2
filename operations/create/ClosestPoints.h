// Points nearest a picked point on the model (32920), on picked surfaces, faces and facets (32921)
// or on picked curves and edges (32922); points read from a text file (32894), and the same points
// with their nearest points on the model's surfaces, faces and polygons and a report written
// beside the file (32923).
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

struct SpTpointLIST;
class SpTwstr;

class SpTcrCLOSEpnt : public SpToper {
public:
    SpTcrCLOSEpnt();
    bool execute() override;
};

class SpTcrCLOSEpntPICK : public SpToper {
public:
    SpTcrCLOSEpntPICK();
    ~SpTcrCLOSEpntPICK() override;
    bool execute() override;
};

class SpTcrCLOSEpntPICKcrv : public SpToper {
public:
    SpTcrCLOSEpntPICKcrv();
    ~SpTcrCLOSEpntPICKcrv() override;
    bool execute() override;
};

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
