// The angular dimension between two curves or edges: an arc about the angle's vertex with an
// arrowhead on each leg, witness lines along the legs and the angle in degrees; the click chooses
// which of the two sectors is dimensioned.
#pragma once
#include "display/pick/SpToper.h"
#include "measure/DimensionFrame.h"

#include <cstdint>

class SpTdbANGULARdimension;
class SpTdbLCS;
class SpTdbMODEL;

constexpr int32_t kCmdAngleDim = 32976;
constexpr int32_t kTitleAngleDim = 61325;

// Where the angle is: the vertex, the two unit legs, and, when the legs end at points of their
// own rather than at the vertex, those end points.
struct SpTangleLEGS {
    double vertex[3] = {0, 0, 0};
    double legs[6] = {1, 0, 0, 0, 1, 0};
    bool separateEnds = false;
    double ends[6] = {};
};

struct SpTangDIMlayout {
    SpTdimTEXTinfo text;
    double vertex[3] = {0, 0, 0};
    // The leg where the dimensioned sector starts, and normal x that leg.
    double startLeg[3] = {1, 0, 0};
    double inPlaneNormal[3] = {0, 1, 0};
    // From the start leg counter-clockwise to the other leg, and to the label point, in [0, 2 pi).
    double sectorAngle = 0.0;
    double labelAngle = 0.0;
    double arcRadius = 0.0;
    double startLegLength = 0.0;
    double endLegLength = 0.0;
};

// The sector the click lies in; false (with the error when reporting) for a click off the angle's
// plane or too far from it.
bool layoutAngularDim(SpTangDIMlayout& layout, const SpTangleLEGS& angle, const SpTclickREC& click, bool report);
// Text, arc, witness lines and arc leaders; the screen right keeps the text upright.
void buildAngularDim(SpTdbANGULARdimension& dimension, SpTangDIMlayout& layout, const double* screenRight);
SpTdbANGULARdimension* generateAngularDim(const SpTangleLEGS& angle, const SpTclickREC& click, SpTdbLCS* lcs,
                                          double textSize, bool report, SpTdbMODEL* owner);
SpTdbDIMENSION* createAngularDim(const SpTangleLEGS& angle, const SpTclickREC& click);

class SpTcrvANGLEdim : public SpToper {
public:
    SpTcrvANGLEdim();
    ~SpTcrvANGLEdim() override;
    bool execute() override;

    SpTkeptCOSMETIC arrows[2];
    bool found = false;
    SpTangleLEGS angle;
};

void registerAngleDimensionCommands();
