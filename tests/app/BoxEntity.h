// A top entity of a chosen type code with a fixed cubic box, for tests of the shell's model walks.
#pragma once
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbENTITY.h"

// The box spans lo to hi on every axis (empty when lo > hi).
class BoxEntity : public SpTdbTOPent {
public:
    BoxEntity(int32_t type, SpTdbMODEL* model, double lo, double hi, int32_t faces = 0)
        : SpTdbTOPent(type, model), low(lo), high(hi), faceCount(faces)
    {
    }
    SpTdbTOPent* cloneInto(SpTdbMODEL*) override { return nullptr; }
    SpTboxREC* getBoundingBox(bool& callerFrees, bool, SpTdrawPATH*) override
    {
        callerFrees = true;
        auto* box = new SpTboxREC(3);
        if (low <= high) {
            const double a[3] = {low, low, low}, b[3] = {high, high, high};
            extendBoxByPoint(box, a);
            extendBoxByPoint(box, b);
        }
        return box;
    }
    void transform(const SpTviewMATRIX&) override {}
    bool getBodyCounts(int32_t& kind, int32_t& shells, int32_t& firstShellFaces, int32_t& faces) const override
    {
        if (type != kTypeBody) return false;
        kind = 1;
        shells = 1;
        firstShellFaces = faces = faceCount;
        return true;
    }
    double low, high;
    int32_t faceCount;
};
