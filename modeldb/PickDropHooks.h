// How removed occurrence picks reach the running operation above the model database.
#pragma once

class SpTdbENTITY;
class SpTdrawPATH;

// The running operation lets go of a whole-occurrence pick of the entity on the path when the
// entity's pick state there is removed; the operation manager fills it.
struct SpTpickDROPhooks {
    void (*dropOperationPick)(const SpTdrawPATH* path, SpTdbENTITY* entity) = nullptr;
};
extern SpTpickDROPhooks pickDropHooks;
