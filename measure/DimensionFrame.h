// What every dimension operation shares: the screen-click argument and its click record, the
// steps after a new dimension is built, the linear create functions, and the regeneration of
// dimensions from their generation records.
#pragma once
#include "display/pick/SpTargMETHOD.h"
#include "measure/LinearDimension.h"

#include <cstdint>

class SpTdbDIMENSION;
class SpTdbTOPent;
class SpTdimGENinfo;
class SpToper;
struct SpTboxREC;

// Message ids of the dimension operations.
constexpr int32_t kPromptPlaceLabel = 62400;

// Takes one screen position; the activate callback, when set, gets the operation.
class SpTpickSCRNmethod : public SpTargMETHOD {
public:
    using ActivateCallback = void (*)(SpToper* operation);

    explicit SpTpickSCRNmethod(const char16_t* promptText);
    void activate(SpToper* operation) override;
    // The prompt, or "Select screen position" for an empty one; the view takes screen positions.
    void showPrompt() override;

    ActivateCallback activateCallback = nullptr;
};

// Adds the label click argument with prompt 62400.
void addLabelClick(SpToper& operation);
// The click record of the first input of the argument; false when it holds none.
bool readClick(const SpToper& operation, int32_t argument, SpTclickREC& click);

// The value attribute (when given), the record, colour and view membership, the extents, a refit
// when the dimension lies outside the box displayed before it was built, and a redraw. A null
// dimension only redraws; the record is freed then.
void finishNewDimension(SpTdbDIMENSION* dimension, const double* value, SpTdimGENinfo* record,
                        const SpTboxREC& displayedBefore);

// Build in the current model with the active coordinate system and "TextSize", then finish.
SpTdbDIMENSION* createTwoPointDim(const double* P1, const double* P2, const SpTclickREC& click);
SpTdbDIMENSION* createTangentDistanceDim(double distance, const double* P1, const double* E, const double* P2,
                                         const SpTclickREC& click);
SpTdbDIMENSION* createPlaneDistanceDim(double distance, const double* A, const double* EA, const double* B,
                                       const double* N, const SpTclickREC& click);
SpTdbDIMENSION* createParallelDistanceDim(double distance, const double* P1, const double* P2,
                                          const double* direction, const SpTclickREC& click);

// Rebuilds a linear dimension from its record in place; false for other kinds, a missing "lndim"
// where the kind needs it, or another subtype. The regeneration hook of the model database.
bool regenerateDimension(SpTdimGENinfo& record, SpTdbTOPent& dimension);
// Copies a freshly generated linear dimension's graphics into the target.
void copyDimensionGraphics(SpTdbDIMENSION& target, SpTdbDIMENSION& source);

// "[Info]:" and the string, as a line of the log.
void logDimensionInfo(int32_t id);
