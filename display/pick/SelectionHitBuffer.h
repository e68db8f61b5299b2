// GL selection: the hit buffer and its item table, the selection pass around the cursor, the
// choice of one hit among several, the stepping through assembly levels and hits, and the
// unprojection of the cursor into a view ray and of a hit into a point.
#pragma once
#include "display/pick/SpTpickCANDIDATES.h"

#include <cstdint>
#include <memory>

class SpTdbENTITY;
class SpTdrawPATH;
class SpTpickENTpt;

// The loaded name a drawer replaces with glLoadName; a record still holding it names nothing.
constexpr uint32_t kUnloadedPickName = 0x40000000;

class SelectionHitBuffer {
public:
    SelectionHitBuffer();
    SelectionHitBuffer(const SelectionHitBuffer&) = delete;
    SelectionHitBuffer& operator=(const SelectionHitBuffer&) = delete;

    // No current record; the item table down to its null entry (its storage freed when large).
    void reset();
    // Grows the int buffer (contents lost) to 9 ints an item when smaller; true when it grew.
    bool ensureCapacity(int32_t itemCount);

    // The entity a level name stands for; null for 0, the placeholder and any name the item table
    // does not hold.
    SpTdbENTITY* entityOf(uint32_t name) const;
    // Buffer index of the record's last level name (start + 2 when it has none).
    int32_t lastEntityName(int32_t recordStart) const;
    int32_t levelCount(int32_t recordStart) const { return lastEntityName(recordStart) - recordStart - 2; }
    // The current record's sub-entity ids after its 0 marker; -1 for each that is missing.
    void subEntityIds(int32_t& first, int32_t& second) const;
    // The instances of every level of the current record but the last, top first; null when the
    // record has no level or one of those levels names nothing. The caller owns it.
    SpTdrawPATH* buildHitPath() const;
    // The instances above the level naming the item; null at the top level.
    SpTdrawPATH* pathAboveName(uint32_t itemIndex) const;
    // Buffer index of the topmost level of the current record whose occurrence is picked; -1.
    int32_t firstHighlightedLevel() const;
    // Buffer index of the level a pick of the current record starts at.
    int32_t initialLevel() const;
    // Whether stepping can show another candidate.
    bool hasAlternatives() const;
    // Drops the records whose occurrence already belongs to the pick set and the farther of
    // neighbouring records standing for the same occurrence; the nearest survivor becomes current.
    void dropPickedHits(int32_t pickSet);
    // Stable selection sort of the records by their nearest depth.
    void sortByDepth();

    int32_t current = -1;
    int32_t end = 0;
    // Set by a pick point's pass: its names number the entity's own pieces, not table entries.
    bool pieceNames = false;
    int32_t capacity = 0;
    std::unique_ptr<uint32_t[]> buffer;
    SpTpickCANDIDATES items;

private:
    // Buffer index of the level that stands for the record in a pick of the current argument.
    int32_t occurrenceLevel(int32_t start, int32_t& first, int32_t& second) const;
    void idsOf(int32_t start, int32_t& first, int32_t& second) const;
    // Whether every level name of the record is an entity of the item table.
    bool resolves(int32_t start) const;
    friend class HitLevelCursor;
    friend void chooseSelectionHit(SelectionHitBuffer& hits, int32_t hitCount, bool prefer);
};

// Copies a record (its n + 3 ints) to the destination.
void copyHitRecord(uint32_t* destination, const uint32_t* recordStart);

// The viewport (x, y, width, height) and the model-view and projection matrices as GL reports
// them, taken right after a pass while the view's matrices are loaded.
struct PickMatrices {
    int32_t viewport[4] = {0, 0, 1, 1};
    double modelView[16] = {};
    double projection[16] = {};
    void capture();
};

// Redraws what can be picked in a window of width x height pixels (a negative height: square)
// around the client point (y down) with GL names, into the buffer; the pick point, when given,
// draws only its own pieces. The record count, negative when the buffer overflowed.
int32_t runGLSelection(int32_t cursorX, int32_t cursorY, SelectionHitBuffer& hits, int32_t width,
                       SpTpickENTpt* pickPoint, int32_t height);

// Sets the current record and the end index from the pass's record count; the prefer flag lets
// annotations, and edges and points over faces, win.
void chooseSelectionHit(SelectionHitBuffer& hits, int32_t hitCount, bool prefer);

// Walks the candidates of a pick: the current record's levels from its starting level upwards,
// then the next record, wrapping round.
class HitLevelCursor {
public:
    explicit HitLevelCursor(SelectionHitBuffer& buffer);
    void advance();
    // The item-table index at the cursor's level (0 when there is no record).
    uint32_t currentName() const;
    // The instances above the cursor's level; null at the top level.
    SpTdrawPATH* pathAbove() const;
    int32_t level() const { return position; }

private:
    SelectionHitBuffer& hits;
    int32_t position = -1;
};

// The view ray through the window point (y up): its unit direction, the middle of the ray inside
// the depth range and the unit screen-up direction square to it. False when GL cannot unproject.
bool unprojectPickRay(double windowX, double windowY, const PickMatrices& matrices, double direction[3],
                      double midPoint[3], double screenUp[3]);
// The model point of the current record under the client point (y down), halfway through the
// record's depth range, and the view direction there.
bool unprojectHitPoint(int32_t cursorX, int32_t cursorY, const PickMatrices& matrices,
                       const SelectionHitBuffer& hits, double point[3], double direction[3]);
