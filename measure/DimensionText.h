// The text record at the head of every dimension layout (text, size and the sizes derived from
// it) and the number formats of dimension texts, always printed in the C locale.
#pragma once
#include "foundation/SpTstr.h"

#include <cstdint>

class SpTdbLCS;
class SpTdbMODEL;

struct SpTdimTEXTinfo {
    SpTwstr text;
    double textSize = 0.0;
    double gap = 0.0;
    double arrowLength = 0.0;
    double arrowWidth = 0.0;
    double textHeight = 0.0;
};

// Empty text; a negative size takes the "TextSize" setting; the sizes derived from the height.
void initDimTextInfo(SpTdimTEXTinfo& info, double textSize);
// The value with the dimension digits: 12.35 for 12.3456 at 2 digits.
void formatDimValue(SpTdimTEXTinfo& info, double value, double textSize);
// "R " for a circle's radius, "Rc " for a radius of curvature.
void formatRadiusDimText(SpTdimTEXTinfo& info, double radius, bool circle, double textSize);
// "(x, y, z)", or with a coordinate system the point in it followed by "L".
void formatPointDimText(SpTdimTEXTinfo& info, const double* point, const SpTdbLCS* lcs, double textSize);
// The angle in degrees followed by "~"; the text record's sizes are kept.
void formatAngleDimText(SpTdimTEXTinfo& info, double radians);
// The model scale factor of dimension texts (model units per point at 72 dots per inch).
double dimensionTextScale();
void setDimensionTextScale(double scale);
// A units change of the document's model takes the text scale along with its lengths (inches to
// millimetres: times 25.4); a model being joined into it does not.
void scaleTextForUnits(SpTdbMODEL& model, double scale);
// The dimension digits in force.
int32_t dimensionDigits();
