// The hit buffer of GL selection, the pass, the choice of a hit and the level cursor.
#include "display/pick/SelectionHitBuffer.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/render/FrameRender.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Holds the records of a GL selection pass and decides which of them, and which level of it, a
// click means. A record is a name count, a near depth, a far depth and the names: item table
// indices from the top instance to the drawn entity, then optionally a 0 and up to two sub-entity
// ids. runGLSelection fills the buffer, chooseSelectionHit sets end and current, and the dropping,
// sorting and cursor functions rely on both. Positions are plain indices into the buffer, so code
// that moves records must also correct current, and a level cursor is made afterwards.
constexpr int32_t kStartCapacity = 2048;
// The item table keeps its storage between passes up to this many entries.
constexpr int32_t kKeptItems = 1024;
// Records the sort moves through a local copy; longer ones stay where they are.
constexpr int32_t kMovedRecordInts = 128;

const SpTpickKINDS* pickKinds() { return operationManager.allowedTypeList(); }

// Types that give way to others in chooseSelectionHit, since an area lying under the cursor would
// otherwise hide the curves and points on it.
bool isAreaType(int32_t type)
{
    return type == kTypeSurface || type == kTypeBody || type == kTypeAssembly || type == kTypePolygon ||
           type == kTypeNurbsSrf || type == kTypeFace;
}

bool isPointType(int32_t type) { return type == kTypePoint || type == kTypeVertex; }

// A name count too large for any buffer ends the walk rather than wrapping round.
int32_t nextRecord(const uint32_t* buffer, int32_t start)
{
    // A record at 10 with 4 names has 3 header entries and ends at 17. The sum is made in 64 bits
    // and capped, so the result is never below the start.
    return int32_t(std::min<int64_t>(int64_t(start) + 3 + buffer[start], INT32_MAX));
}

// The record starts of the first k records.
template <class F>
void forEachRecord(const SelectionHitBuffer& hits, int32_t k, F visit)
{
    // Both bounds count: the hit count from GL and end, so end must be set before this is used.
    for (int32_t i = 0, at = 0; i < k && at < hits.end; ++i, at = nextRecord(hits.buffer.get(), at)) visit(at);
}

} // namespace

SelectionHitBuffer::SelectionHitBuffer() : capacity(kStartCapacity), buffer(new uint32_t[kStartCapacity]())
{
    reset();
}

// Clears the choice and the item table. The records and end stay as they were until the next pass
// and chooseSelectionHit replace them.
void SelectionHitBuffer::reset()
{
    current = -1;
    if (items.items.allocated > kKeptItems) {
        items.items = SpTbasicARRAY<void*>(128);
    }
    items.reset();
}

// Allows 9 entries for each item, so 1000 items ask for 9000. Returns true only if the buffer
// really grew, which tells the caller that another pass is worthwhile; the old records are
// discarded, not copied.
bool SelectionHitBuffer::ensureCapacity(int32_t itemCount)
{
    const int64_t wanted = int64_t(itemCount) * 9;
    if (capacity >= wanted || wanted > INT32_MAX) return false;
    buffer.reset(new uint32_t[size_t(wanted)]());
    capacity = int32_t(wanted);
    return true;
}

// Gives null for 0, which marks the end of the entity names, and for an index outside the table,
// so callers can pass a raw name from a record.
SpTdbENTITY* SelectionHitBuffer::entityOf(uint32_t name) const
{
    // A level that still holds the placeholder, or any stray name, is no table index.
    if (name == 0 || name >= uint32_t(items.count())) return nullptr;
    return static_cast<SpTdbENTITY*>(items.at(name));
}

// Finds the drawn entity's position. In a record at 0 with the names 7, 12, 0, 3 the names fill 3
// to 6 and the result is 4. If there is no entity name at all, the result is recordStart + 2, just
// before the first name.
int32_t SelectionHitBuffer::lastEntityName(int32_t recordStart) const
{
    const int32_t stop = std::min(nextRecord(buffer.get(), recordStart), capacity);
    int32_t last = recordStart + 2;
    for (int32_t i = recordStart + 3; i < stop && buffer[i] != 0; ++i) last = i;
    return last;
}

// Reads what follows the 0 after the entity names. For the names 7, 12, 0, 3 the marker is at 5,
// so first becomes 3 and second stays -1. Without a marker both are -1, meaning the whole entity.
void SelectionHitBuffer::idsOf(int32_t start, int32_t& first, int32_t& second) const
{
    first = second = -1;
    const int32_t stop = std::min(nextRecord(buffer.get(), start), capacity);
    const int32_t marker = lastEntityName(start) + 1;
    if (marker >= stop || buffer[marker] != 0) return;
    if (marker + 1 < stop) first = int32_t(buffer[marker + 1]);
    if (marker + 2 < stop) second = int32_t(buffer[marker + 2]);
}

void SelectionHitBuffer::subEntityIds(int32_t& first, int32_t& second) const
{
    first = second = -1;
    if (current >= 0) idsOf(current, first, second);
}

bool SelectionHitBuffer::resolves(int32_t start) const
{
    // The names of a pick point pass stand for pieces and not for entities in the item table, so
    // having a name is enough there.
    if (pieceNames) return buffer[start] > 0;
    const int32_t last = lastEntityName(start);
    if (last < start + 3) return false;
    for (int32_t i = start + 3; i <= last; ++i)
        if (!entityOf(buffer[i])) return false;
    return true;
}

// Collects the instances above the drawn entity, from the top down; the entity itself is left out.
// A record of one level gives an empty path, not null. The test by resolves ensures that no null
// instance is pushed. The caller owns the path.
SpTdrawPATH* SelectionHitBuffer::buildHitPath() const
{
    if (current < 0 || !resolves(current)) return nullptr;
    const int32_t last = lastEntityName(current);
    auto* path = new SpTdrawPATH(std::max(last - current - 3, 1));
    for (int32_t i = current + 3; i < last; ++i) path->push(static_cast<SpTdbTOPent*>(entityOf(buffer[i])));
    return path;
}

// Cuts the record's path off just above the named level. For the levels A, B, C the full path is
// A, B: asking for B leaves A, while asking for C finds no match in the path and keeps A, B. The
// top level gives null.
SpTdrawPATH* SelectionHitBuffer::pathAboveName(uint32_t itemIndex) const
{
    if (current < 0 || buffer[current] == 0 || buffer[current + 3] == itemIndex) return nullptr;
    SpTdrawPATH* path = buildHitPath();
    if (!path) return nullptr;
    // The search runs from the bottom up, so an entity that occurs twice in the path is cut at its
    // lower place.
    for (int32_t i = path->length() - 1; i >= 0; --i) {
        if (path->at(i) != entityOf(itemIndex)) continue;
        path->instances.count = i;
        break;
    }
    return path;
}

namespace {

// The instances of the record's levels from its top down to (not including) the level.
SpTdrawPATH* pathAboveLevel(const SelectionHitBuffer& hits, int32_t start, int32_t level)
{
    // Takes the record start as a parameter instead of using current, so records can be examined
    // while they are being dropped or moved.
    if (level <= start + 3) return nullptr;
    auto* path = new SpTdrawPATH(level - start - 3);
    for (int32_t i = start + 3; i < level; ++i) path->push(static_cast<SpTdbTOPent*>(hits.entityOf(hits.buffer[i])));
    return path;
}

// Gives the pick set in which this level is highlighted, or -1, for this one occurrence; the path
// tells apart instances of the same entity. The temporary path is released on return.
int32_t pickIndexAt(const SelectionHitBuffer& hits, int32_t start, int32_t level, int32_t first, int32_t second)
{
    SpTrefHOLDER<SpTdrawPATH> path(pathAboveLevel(hits, start, level));
    return subPickIndex(hits.entityOf(hits.buffer[level]), path.get(), first, second);
}

} // namespace

int32_t SelectionHitBuffer::firstHighlightedLevel() const
{
    if (current < 0 || !resolves(current)) return -1;
    const int32_t last = lastEntityName(current);
    int32_t first = -1, second = -1;
    subEntityIds(first, second);
    for (int32_t level = current + 3; level <= last; ++level) {
        // Sub-entity ids describe the drawn entity, so the instances above it are looked up as
        // whole entities with -1.
        const bool leaf = level == last;
        if (pickIndexAt(*this, current, level, leaf ? first : -1, leaf ? second : -1) != -1) return level;
    }
    return -1;
}

int32_t SelectionHitBuffer::initialLevel() const
{
    if (current < 0) return -1;
    const int32_t last = lastEntityName(current);
    // With the record at 0 and the last name at 5 there are 5 - 0 - 2 = 3 levels. Fewer than two
    // leave nothing to choose.
    if (last - current - 2 < 2) return last;
    const SpTpickKINDS* kinds = pickKinds();
    if (noAssemblyPicks(kinds)) return last;
    const int32_t top = current + 3;
    if (onlyWholeObjectPicks(kinds)) return top;
    // The level above the highlighted one; a highlighted top stays the start.
    const int32_t highlighted = firstHighlightedLevel();
    // With levels 3, 4 and 5 and a highlight on 5, the pick starts at 4, so it moves up to the
    // parent of what is already picked.
    if (highlighted > top) return highlighted - 1;
    if (highlighted == top) return top;
    if (onlyAssemblyPicks(kinds)) return last - 1;
    return last;
}

// Tells whether advance could reach a different candidate: either a second record follows the
// first, or the single record has another level that is allowed.
bool SelectionHitBuffer::hasAlternatives() const
{
    if (current < 0) return false;
    if (nextRecord(buffer.get(), 0) < end) return true;
    const int32_t levels = levelCount(current);
    const SpTpickKINDS* kinds = pickKinds();
    if (levels < 2 || noAssemblyPicks(kinds) || onlyWholeObjectPicks(kinds)) return false;
    // The drawn entity is not a candidate here, so two levels contain one assembly and nothing to
    // change to; three are needed.
    if (onlyAssemblyPicks(kinds)) return levels >= 3;
    return true;
}

// Chooses the level and ids by which dropPickedHits compares records: the drawn entity if
// assemblies cannot be picked, otherwise the top of the record. For whole objects the ids are
// cleared, so hits on different parts of one object count as the same.
int32_t SelectionHitBuffer::occurrenceLevel(int32_t start, int32_t& first, int32_t& second) const
{
    idsOf(start, first, second);
    const int32_t last = lastEntityName(start);
    if (last - start - 2 < 2) return last;
    const SpTpickKINDS* kinds = pickKinds();
    if (noAssemblyPicks(kinds)) return last;
    if (onlyWholeObjectPicks(kinds)) first = second = -1;
    return start + 3;
}

// Removes records that do not resolve or are already in the pick set, and merges neighbouring
// repeats, by moving the kept records down within the same buffer.
void SelectionHitBuffer::dropPickedHits(int32_t pickSet)
{
    uint32_t* b = buffer.get();
    int32_t write = 0;
    // The kept record before this one: its write position, level name and ids.
    int32_t keptAt = -1;
    uint32_t keptName = 0;
    int32_t keptFirst = -1, keptSecond = -1;
    for (int32_t at = 0; at < end;) {
        // The next start is read before any move, because moving a record down can overwrite its
        // own header.
        const int32_t following = nextRecord(b, at);
        int32_t first = -1, second = -1;
        const int32_t level = occurrenceLevel(at, first, second);
        const bool named = resolves(at);
        if (!named || pickIndexAt(*this, at, level, first, second) == pickSet) {
            at = following;
            continue;
        }
        const uint32_t name = b[level];
        // The comparison is with the last kept record alone, so repeats are merged when no other
        // kept record lies between them.
        if (keptAt >= 0 && name == keptName && first == keptFirst && second == keptSecond) {
            // The same occurrence again: the nearer stays.
            if (b[at + 1] < b[keptAt + 1]) {
                const int32_t size = following - at;
                std::memmove(b + keptAt, b + at, size_t(size) * sizeof(uint32_t));
                write = keptAt + size;
            }
            at = following;
            continue;
        }
        const int32_t size = following - at;
        // memmove is required because source and target may overlap when the gap is smaller than
        // the record.
        if (write != at) std::memmove(b + write, b + at, size_t(size) * sizeof(uint32_t));
        keptAt = write, keptName = name, keptFirst = first, keptSecond = second;
        write += size;
        at = following;
    }
    end = write;
    // The old index is no longer valid after the moves, so the nearest record is searched again,
    // the first one winning a tie. A preference of chooseSelectionHit survives this because it was
    // written into the depths.
    current = -1;
    for (int32_t at = 0; at < end; at = nextRecord(b, at))
        if (current < 0 || b[at + 1] < b[current + 1]) current = at;
}

void copyHitRecord(uint32_t* destination, const uint32_t* recordStart)
{
    std::memmove(destination, recordStart, (size_t(recordStart[0]) + 3) * sizeof(uint32_t));
}

// A selection sort on records of differing length: the nearest remaining record is taken out,
// those before it are shifted up by its size, and it is put in the gap.
void SelectionHitBuffer::sortByDepth()
{
    uint32_t* b = buffer.get();
    uint32_t moved[kMovedRecordInts];
    for (int32_t place = 0; place < end; place = nextRecord(b, place)) {
        int32_t nearest = place;
        for (int32_t at = nextRecord(b, place); at < end; at = nextRecord(b, at))
            if (b[at + 1] < b[nearest + 1]) nearest = at;
        const int32_t size = nextRecord(b, nearest) - nearest;
        if (nearest == place || size > kMovedRecordInts) continue;
        copyHitRecord(moved, b + nearest);
        // With a record of 5 entries at 0 and a nearer one of 4 at 5, the first moves to 4 to 8
        // and the nearer one then fills 0 to 3.
        std::memmove(b + place + size, b + place, size_t(nearest - place) * sizeof(uint32_t));
        std::memcpy(b + place, moved, size_t(size) * sizeof(uint32_t));
        // current follows its record: to the gap if that was the one moved, or up by the moved
        // size if it lay in the shifted part.
        if (current == nearest)
            current = place;
        else if (current >= place && current < nearest)
            current += size;
    }
}

// Reads whatever matrices GL has loaded now, so it has to be called while those of the view are in
// place and its context is current.
void PickMatrices::capture()
{
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
}

namespace {

// The window of w x h pixels about the window point (y up) widened to the whole clip square.
void loadPickWindow(double x, double y, double w, double h, const GLint viewport[4])
{
    if (w <= 0 || h <= 0) return;
    // At the left edge x = 0 of an 800 pixel viewport and a window of 5, the shift and the scale
    // are both 160, which brings clip position -1 to -160 + 160 = 0, the centre. A size of zero or
    // less leaves the whole view as the pick window.
    glTranslated((viewport[2] - 2 * (x - viewport[0])) / w, (viewport[3] - 2 * (y - viewport[1])) / h, 0);
    glScaled(viewport[2] / w, viewport[3] / h, 1.0);
}

bool unprojectAt(const PickMatrices& m, double x, double y, double z, double point[3])
{
    return unprojectThrough(m.modelView, m.projection, m.viewport, x, y, z, point);
}

} // namespace

// Draws the model, or the pieces of a pick point, in GL's selection mode and returns the number of
// records, negative if the buffer overflowed. A negative height means a square of the given width.
// It sets neither end nor current; chooseSelectionHit must follow.
int32_t runGLSelection(int32_t cursorX, int32_t cursorY, SelectionHitBuffer& hits, int32_t width,
                       SpTpickENTpt* pickPoint, int32_t height)
{
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL requires the buffer to be set before selection mode is entered, and ignores name stack
    // calls outside that mode, so this order is fixed.
    glSelectBuffer(GLsizei(hits.capacity), hits.buffer.get());
    glRenderMode(GL_SELECT);
    glInitNames();
    // glLoadName is an error on an empty name stack, so one placeholder entry is pushed for the
    // drawing to replace.
    glPushName(kUnloadedPickName);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The pick window is loaded before the projection, so it acts on the projected coordinates and
    // enlarges the area around the cursor.
    loadPickWindow(cursorX, viewport[3] - cursorY, width, height < 0 ? width : height, viewport);
    loadViewOrtho(viewport[2], viewport[3]);
    glMatrixMode(GL_MODELVIEW);
    // resolves reads this flag to know what the names of this pass stand for, so it has to match
    // the drawing that follows.
    hits.pieceNames = pickPoint != nullptr;
    if (pickPoint) {
        hits.items.items.growStep = 128;
        if (pickPoint->secondPass)
            pickPoint->drawPickGeometry(hits.items);
        else
            pickPoint->drawPiecesForPick(hits.items);
    } else {
        const int32_t tops = docData.currentModel ? docData.currentModel->entities.count - 1 : 0;
        // The table grows in steps that suit the model: 300 entities give 1024, 20000 give 8192.
        hits.items.items.growStep = std::clamp(tops, 1024, 8192);
        drawForSelection(&hits.items);
    }
    glFlush();
    // Returning to render mode is what yields the count; until then the contents of the select
    // buffer are not defined.
    const GLint count = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return count;
}

namespace {

// The count of whole records of an overflowed buffer, and the end index after them.
int32_t wholeRecords(SelectionHitBuffer& hits)
{
    int32_t k = 0, at = 0;
    for (;;) {
        const int32_t following = nextRecord(hits.buffer.get(), at);
        // A record that would reach the end of the buffer may be cut short, so it is left out, as
        // is one that ends exactly there.
        if (following >= hits.capacity) break;
        ++k;
        at = following;
        // Three entries must remain for another header, otherwise the walk would read beyond the
        // buffer.
        if (at + 2 >= hits.capacity) break;
    }
    hits.end = at;
    return k;
}

// The last record whose entity is an annotation, each such record's depth set to 1; -1.
int32_t preferAnnotations(SelectionHitBuffer& hits, int32_t k)
{
    int32_t chosen = -1;
    forEachRecord(hits, k, [&](int32_t at) {
        const SpTdbENTITY* e = hits.entityOf(hits.buffer[hits.lastEntityName(at)]);
        if (!e || e->type < 1 || e->type > 15 || !static_cast<const SpTdbTOPent*>(e)->isAnnotation()) return;
        // The small depth puts the annotation in front for dropPickedHits and sortByDepth too,
        // which go by depth and know nothing of this preference.
        hits.buffer[at + 1] = 1;
        chosen = at;
    });
    return chosen;
}

int32_t leafType(const SelectionHitBuffer& hits, int32_t at)
{
    const SpTdbENTITY* e = hits.entityOf(hits.buffer[hits.lastEntityName(at)]);
    return e ? e->type : kTypeNone;
}

} // namespace

// Sets end for the records of the pass and makes the nearest resolving record current, or leaves
// -1 if there is none. With prefer, annotations and then points or curves may win over it, and the
// depths in the buffer are changed to match.
void chooseSelectionHit(SelectionHitBuffer& hits, int32_t hitCount, bool prefer)
{
    int32_t k = hitCount;
    hits.current = -1;
    if (k < 0) {
        k = wholeRecords(hits);
    } else {
        int32_t at = 0;
        // GL gives a number of records but not their total length, so the end is found by walking
        // over them.
        for (int32_t i = 0; i < k && at + 2 < hits.capacity; ++i) at = nextRecord(hits.buffer.get(), at);
        hits.end = std::min(at, hits.capacity);
    }
    if (k <= 0) return;
    if (prefer && (displaySettings.flags & kAnnotationsInFront)) {
        const int32_t annotation = preferAnnotations(hits, k);
        if (annotation >= 0) {
            hits.current = annotation;
            return;
        }
    }
    uint32_t* b = hits.buffer.get();
    int32_t nearest = -1, second = -1;
    forEachRecord(hits, k, [&](int32_t at) {
        // A record naming nothing (a level left at the placeholder) is never chosen.
        if (!hits.resolves(at)) return;
        if (nearest < 0) {
            nearest = second = at;
        } else if (b[at + 1] < b[nearest + 1]) {
            second = nearest;
            nearest = at;
        } else if (b[at + 1] <= b[second + 1]) {
            second = at;
        }
    });
    if (nearest < 0) return;
    hits.current = nearest;
    // The second record competes only if it begins within the depth range of the nearest. For a
    // nearest range of 100 to 300, one at 200 competes and one at 350 does not.
    if (!prefer || second == nearest || b[second + 1] > b[nearest + 2]) return;
    const int32_t a = leafType(hits, nearest), s = leafType(hits, second);
    // An area gives way to anything that is not an area, and anything but a point gives way to a
    // point.
    const bool secondWins = (isAreaType(a) && !isAreaType(s)) || (isPointType(s) && !isPointType(a));
    if (!secondWins) return;
    // Exchanging the near depths makes the winner the nearest by number as well. With a surface
    // from 100 to 300 and a vertex at 200, the vertex gets 100 and the surface 200, so later steps
    // that search by depth keep the vertex in front.
    std::swap(b[nearest + 1], b[second + 1]);
    // The record that lost now starts deeper, so its far depth is raised if needed to stay at or
    // behind its near depth.
    b[nearest + 2] = std::max(b[nearest + 2], b[nearest + 1]);
    hits.current = second;
}

HitLevelCursor::HitLevelCursor(SelectionHitBuffer& buffer) : hits(buffer)
{
    if (hits.current >= 0) position = hits.initialLevel();
}

// Without a position this gives 0, which entityOf turns into null.
uint32_t HitLevelCursor::currentName() const { return position >= 0 ? hits.buffer[position] : 0; }

SpTdrawPATH* HitLevelCursor::pathAbove() const
{
    if (position < 0 || hits.levelCount(hits.current) < 2) return nullptr;
    return hits.pathAboveName(currentName());
}

// Climbs one level for each call and, from the top, goes to the next record, returning to the
// first after the last. With levels 3 to 5 and a start at 5, the calls give 4, then 3, then the
// starting level of the next record. If assemblies are not allowed, it goes straight to the next
// record.
void HitLevelCursor::advance()
{
    if (hits.current < 0) return;
    const int32_t top = hits.current + 3;
    if (hits.levelCount(hits.current) >= 2 && !noAssemblyPicks(pickKinds()) && position > top) {
        --position;
        return;
    }
    int32_t following = nextRecord(hits.buffer.get(), hits.current);
    if (following >= hits.end) following = 0;
    hits.current = following;
    position = hits.initialLevel();
}

// Finds the line of sight through a window point from its places on the near and far planes. The
// direction has length 1 unless the two places coincide; midPoint and screenUp may be null when
// not wanted.
bool unprojectPickRay(double windowX, double windowY, const PickMatrices& m, double direction[3],
                      double midPoint[3], double screenUp[3])
{
    double nearPoint[3], farPoint[3];
    unprojectAt(m, windowX, windowY, 0, nearPoint);
    if (!unprojectAt(m, windowX, windowY, 1, farPoint)) return false;
    double length = 0, mid[3];
    for (int i = 0; i < 3; ++i) {
        direction[i] = farPoint[i] - nearPoint[i];
        length += direction[i] * direction[i];
        mid[i] = (farPoint[i] + nearPoint[i]) / 2;
    }
    length = std::sqrt(length);
    if (length > 0)
        for (int i = 0; i < 3; ++i) direction[i] /= length;
    if (midPoint) std::copy(mid, mid + 3, midPoint);
    if (!screenUp) return true;
    double up[3];
    // A point 10 pixels higher in the window shows which way is up in model space.
    if (!unprojectAt(m, windowX, windowY + 10, 0.5, up)) return false;
    double along = 0;
    for (int i = 0; i < 3; ++i) along += (up[i] - mid[i]) * direction[i];
    double norm = 0;
    for (int i = 0; i < 3; ++i) {
        // The part along the line of sight is taken out, which leaves up at a right angle to it.
        // For direction (0, 0, -1) and an offset of (0, 3, 2), along is -2 and the rest is (0, 3,
        // 0), scaled to (0, 1, 0).
        screenUp[i] = up[i] - (mid[i] + along * direction[i]);
        norm += screenUp[i] * screenUp[i];
    }
    norm = std::sqrt(norm);
    if (norm > 0)
        for (int i = 0; i < 3; ++i) screenUp[i] /= norm;
    return true;
}

bool unprojectHitPoint(int32_t cursorX, int32_t cursorY, const PickMatrices& m, const SelectionHitBuffer& hits,
                       double point[3], double direction[3])
{
    if (hits.current < 0) return false;
    const double windowY = m.viewport[3] - cursorY;
    // Each depth is halved before adding, since the sum of two large ones would not fit in 32
    // bits: 4000000000 twice gives 2000000000 + 2000000000.
    const uint32_t depth = hits.buffer[hits.current + 1] / 2 + hits.buffer[hits.current + 2] / 2;
    // GL scales selection depths to the full 32-bit range, so the division brings them back to 0
    // to 1, the window depth that unprojecting expects.
    const double z = depth / 4294967295.0;
    if (!unprojectAt(m, cursorX, windowY, z, point)) return false;
    return unprojectPickRay(cursorX, windowY, m, direction, nullptr, nullptr);
}
