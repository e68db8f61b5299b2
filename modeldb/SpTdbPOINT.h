// The point entity: a free point of the model, with the box it caches.
#pragma once
#include "modeldb/SpTdbENTITY.h"

class SpTdbTOPpt : public SpTdbTOPent {
public:
    // The factory's empty point.
    SpTdbTOPpt();
    // Registered and named (automatic for a null name) only when a model is given.
    SpTdbTOPpt(double x, double y, double z, SpTdbMODEL* model, const char16_t* name);
    // The coordinates, the blanked byte and the colour; an automatic name in the model.
    SpTdbTOPpt(const SpTdbTOPpt& source, SpTdbMODEL* model);
    ~SpTdbTOPpt() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    SpTdbTOPent* cloneInto(SpTdbMODEL* target) override;
    // The cached box at the point (the caller does not free it).
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX& matrix) override;
    void buildDisplayList(double, double, bool) override {}

    double point[3] = {0.0, 0.0, 0.0};
    SpTboxREC* box = nullptr;
};

// Copies the source's own colour, if it has one, and its blanked byte to the copy.
void copyTopEntityLook(const SpTdbTOPent& source, SpTdbTOPent& copy);
