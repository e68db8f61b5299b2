// Ordinate dimensions of points: one label per picked point with its coordinate along an axis of
// the active coordinate system, all in one plane through the clicked position, each joined to its
// point by a witness line; and the drag of one label along that plane.
#pragma once
#include "display/pick/SpToper.h"
#include "foundation/SpTbasicARRAY.h"
#include "measure/DimensionFrame.h"

#include <cstdint>

class SpTdbLCS;
class SpTdbMODEL;
class SpTdbORDINATEdimension;
class SpTordGENinfo;

constexpr int32_t kCmdPointOrdinatesX = 33021;
constexpr int32_t kCmdPointOrdinatesY = 33022;
constexpr int32_t kCmdPointOrdinatesZ = 33023;
constexpr int32_t kTitlePointOrdinatesX = 61314;

// Origin, then the axes A1 (along which labels spread), A2 (the negated ordinate axis) and A3
// (towards the viewer): 12 doubles, the dimension's placement.
struct SpTordFRAME {
    double values[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double* origin() const { return values; }
    const double* axis(int i) const { return values + 3 * (i + 1); }
};

class SpTpntORDINATEdim : public SpToper {
public:
    explicit SpTpntORDINATEdim(char16_t axisLetter);
    ~SpTpntORDINATEdim() override;
    bool execute() override;

    const char16_t axis;
};

// Per pick x, y, z in model coordinates and the ordinate in the active system, sorted by ordinate
// (equal ones keep their pick order).
void collectOrdinatePoints(const SpToper& operation, SpTbasicARRAY<double>& points, char16_t axis);
// The frame for the reference point; false when the point lies on the click ray or the axis runs
// along the way from the point to the ray.
bool computeOrdinateFrame(const double* P, char16_t axis, const SpTclickREC& click, const SpTdbLCS* lcs,
                          SpTordFRAME& frame);
// A new dimension (no record yet) of the points with their label offsets, registered in the owner
// (none: a stand-in); none when the frame fails, or, with an error line, when there are no points or
// fewer offsets than points.
SpTdbORDINATEdimension* buildOrdinateDimension(const SpTbasicARRAY<double>& points, char16_t axis,
                                               const SpTclickREC& click, SpTdbLCS* lcs, double textSize,
                                               const SpTbasicARRAY<double>& offsets, SpTdbMODEL* owner);
// Moves label k of the record's dimension under the new click, the first move of a drag taking
// the others along; true when the record's offsets changed.
bool dragOrdinateLabel(SpTordGENinfo& record, int32_t k, const SpTclickREC& click, bool firstMove,
                       const SpTdbLCS* lcs);

void registerOrdinateDimensionCommands();
