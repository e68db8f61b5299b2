// The Create menu's point family: how a created point becomes an entity and is announced, the
// typed point (32830) and the mid point of two picked points (32949), and the registration of
// every command of the family with its title id.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTdbTOPent;
class SpTdbTOPpt;
class SpTpickENTpt;

// Message ids shared by the family.
constexpr int32_t kMsgCreatedAt = 62622;
constexpr int32_t kMsgCreatedAtPickedLocation = 62678;
constexpr int32_t kMsgPickedPointAt = 62672;

// A new point entity of the current model (automatic name); null without a model.
SpTdbTOPpt* createPointEntity(const double* at);
// One log line: the message with the entity's label as %1 (and `second` as %2), then, when `at` is
// given, one blank and the point in the active coordinate system.
void announceCreated(const SpTdbTOPent* entity, int32_t messageId, const double* at, const char16_t* second = nullptr);
// The entity joins the shown view or drawing (announced) and the view is due for a redraw.
void registerCreated(SpTdbTOPent* entity);
// Creates, announces and registers a point; null without a model.
SpTdbTOPpt* createAnnouncedPoint(const double* at, int32_t messageId, bool appendPoint);

// The last pick point of an argument; null when it holds none.
const SpTpickENTpt* lastPickPoint(const SpToper& operation, int32_t argument);
// The world positions of the first two picks (points or vertices) of argument 0; false when it
// holds fewer or one of them has no position.
bool twoPickedPositions(const SpToper& operation, double* first, double* second);
// Logs "Picked point is located at" and the pick's point.
void logPickedLocation(const SpTpickENTpt& pick);

class SpTcrXYZpnt : public SpToper {
public:
    SpTcrXYZpnt();
    bool execute() override;
};

class SpTcrMIDpnt : public SpToper {
public:
    SpTcrMIDpnt();
    ~SpTcrMIDpnt() override;
    bool execute() override;
};

// The open callback of the typed point.
void openPointEntryDialog(SpToper* operation);

// Every command of the Create menu built so far, with its title id for Repeat Last Operation.
void registerPointCreationCommands();
