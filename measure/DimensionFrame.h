// What every dimension operation shares: the screen-click argument and its click record, the
// steps after a new dimension is built and the linear create functions.
#pragma once
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTrCOUNT.h"
#include "measure/LinearDimension.h"

#include <cstdint>
#include <initializer_list>

class SpTcosmeticGRAPHIC;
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

// A cosmetic item an operation shows while it collects input and takes away when it ends. It is
// found again by identity, not by its place in the list: Clear Cosmetic Graphics or another
// operation may have emptied and refilled the list meanwhile, and a remembered place would then
// take away someone else's item. The reference held keeps the address from being reused.
class SpTkeptCOSMETIC {
public:
    SpTkeptCOSMETIC() = default;
    SpTkeptCOSMETIC(const SpTkeptCOSMETIC&) = delete;
    SpTkeptCOSMETIC& operator=(const SpTkeptCOSMETIC&) = delete;

    // Appends the item to the cosmetic list and keeps it; one kept before is taken away first.
    void show(SpTcosmeticGRAPHIC* shown);
    // Keeps the newest item of the cosmetic list, or the one `back` places before it (one kept
    // before is taken away first); false when the list holds no such item.
    bool keepNewest(int32_t back = 0);
    // Takes the kept item out of the list when it is still there, and lets it go; true when it
    // was there.
    bool takeAway();
    bool isKept() const { return bool(item); }
    SpTcosmeticGRAPHIC* get() const { return item.get(); }

private:
    SpTrefHOLDER<SpTcosmeticGRAPHIC> item;
};

// An ending operation's cleanup: each kept item still shown is taken away, in the order given,
// and a redraw is asked for when any was kept.
void takeAwayKeptCosmetics(std::initializer_list<SpTkeptCOSMETIC*> kept);

// "[Info]:" and the string, as a line of the log.
void logDimensionInfo(int32_t id);
