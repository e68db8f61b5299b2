// The perforated plates of the hole benchmarks: a square grid of through bores of radius 1, 5
// apart, cut by Open CASCADE's DRAW from a plate 2 thick and written as STEP; and the plate read
// back and prepared as after any read.
#pragma once
#include "foundation/SpTgenLIST.h"

#include <filesystem>
#include <memory>

class SpTdbBODY;
class SpTdbMODEL;
class SpTdbTOPent;

// The plate with side x side bores, written once per size in a folder that goes when the run
// ends; empty when DRAW is missing.
std::filesystem::path perforatedPlate(int side);

// The plate's body read into a model of its own, prepared; null when it could not be read.
struct SpTreadPLATE {
    std::unique_ptr<SpTdbMODEL> model;
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made;
    SpTdbBODY* body = nullptr;
    SpTreadPLATE();
    ~SpTreadPLATE();
};
bool readPlate(const std::filesystem::path& file, SpTreadPLATE& plate);
