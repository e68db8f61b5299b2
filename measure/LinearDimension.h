// Linear dimensions: the layout of witness lines, dimension line, arrows and text from the
// measured geometry and the label click, and the two-point, tangent, plane and parallel
// generators that build them into the model.
#pragma once
#include "measure/DimensionText.h"

#include <cstdint>

class SpTdbLCS;
class SpTdbLINEARdimension;
class SpTdbMODEL;

struct SpTlnDIMlayout {
    SpTdimTEXTinfo text;
    double lineStart[3] = {0, 0, 0};
    double lineEnd[3] = {0, 0, 0};
    double reading[3] = {1, 0, 0};
    uint8_t readingFlag = 1;
    double textUp[3] = {0, 1, 0};
    uint8_t witnessSide = 1;
    uint8_t textInside = 1;
    double textPosition = 0.0;
    double witnessLength = 0.0;

    // From the measured points to the dimension line.
    void offsetDirection(double* out) const;
};

// The click record: label point, view direction (into the screen), screen up.
struct SpTclickREC {
    double label[3] = {0, 0, 0};
    double view[3] = {0, 0, -1};
    double up[3] = {0, 1, 0};
};

// The model's largest extent bounds how far beyond the measured line a click still places the text
// where it was clicked.
void layoutLinearDimOnLine(SpTlnDIMlayout& layout, const double* P1, const double* second, const double* D, double L,
                           const SpTclickREC& click);
void layoutLinearDimInPlane(SpTlnDIMlayout& layout, const double* P1, const double* foot, const double* D, double L,
                            const double* E, const SpTclickREC& click);
void orientLinearDimLayout(SpTlnDIMlayout& layout, const double* witness, const double* D, const double* view,
                           const double* up);

SpTdbLINEARdimension* buildTwoPointLinearDim(const double* P1, const double* P2, SpTlnDIMlayout& layout,
                                             SpTdbLCS* lcs, SpTdbMODEL* owner);
SpTdbLINEARdimension* buildTangentLinearDim(const double* P1, const double* P2, double distance,
                                            SpTlnDIMlayout& layout, SpTdbLCS* lcs, SpTdbMODEL* owner);
SpTdbLINEARdimension* buildOffsetLinearDim(const double* P1, const double* P2, double distance,
                                           SpTlnDIMlayout& layout, SpTdbLCS* lcs, SpTdbMODEL* owner);
bool placeLinearDimTextAndArrows(SpTdbLINEARdimension& dimension, SpTlnDIMlayout& layout);

// The generators: a new dimension of the owner model (none for a regeneration's stand-in),
// without value attribute, generation record or colour. A text size of -1 takes "TextSize".
SpTdbLINEARdimension* generateTwoPointDim(const double* P1, const double* P2, const SpTclickREC& click,
                                          SpTdbLCS* lcs, double textSize, SpTdbMODEL* owner);
SpTdbLINEARdimension* generateTangentDistanceDim(double distance, const double* P1, const double* E,
                                                 const double* P2, const SpTclickREC& click, SpTdbLCS* lcs,
                                                 double textSize, SpTdbMODEL* owner);
SpTdbLINEARdimension* generatePlaneDistanceDim(double distance, const double* A, const double* EA, const double* B,
                                               const double* N, const SpTclickREC& click, SpTdbLCS* lcs,
                                               double textSize, SpTdbMODEL* owner);
SpTdbLINEARdimension* generateParallelDistanceDim(double distance, const double* P1, const double* P2,
                                                  const double* direction, const SpTclickREC& click, SpTdbLCS* lcs,
                                                  double textSize, SpTdbMODEL* owner);
// One leg of a round or chamfer: from the contact point A to the virtual corner B in the plane of
// normal n, with short witness lines across both ends; none for a leg of no length.
SpTdbLINEARdimension* buildLegDimension(const double* A, const double* B, const double* n, const SpTclickREC& click,
                                        SpTdbLCS* lcs, double textSize, SpTdbMODEL* owner);
