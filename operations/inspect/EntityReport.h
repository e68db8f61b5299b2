// The entity report: the type-dependent facts of one entity written to the log (an edge's sides
// and vertices, a curve's or surface's form, a face's loops, a body's faces and edges, an
// assembly's components, a coordinate system's axes), and the Inspect menu's face information
// and source operations that run it or name where a pick came from.
#pragma once
#include "display/pick/SpToper.h"
#include "foundation/SpTgenLIST.h"

#include <cstdint>

class SpTdbENTITY;
class SpTdrawPATH;
class SpTlayer;

class SpTshowFACEinfo : public SpToper {
public:
    SpTshowFACEinfo();
    bool execute() override;
};

class SpTshowSOURCE : public SpToper {
public:
    // Mode 1: the picked object's source; any other mode: a picked face's.
    explicit SpTshowSOURCE(int32_t mode);
    bool execute() override;
};

// The report of the entity on its occurrence (null outside assemblies; positions and forms are
// shown where the occurrence places them, except a point entity's own coordinates).
void reportEntityInfo(const SpTdrawPATH* path, SpTdbENTITY* entity);
// "It is in layers:" and each layer's name; nothing for no layer.
void reportEntityLayers(const SpTgenLIST<SpTlayer*>& layers);

// Face/Surface Info 32994, Object Source 32801, Face Source 32802 and their title ids.
void registerEntityReportCommands();
