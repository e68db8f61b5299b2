// The pick highlight of single polygon vertices and facets, whole and per occurrence.
#include "modeldb/SpTdbPOLYGON.h"

#include "modeldb/SpTdrawPATH.h"

namespace {

constexpr int32_t kVertexItem = 1;
constexpr int32_t kFacetItem = 2;

// Facets count: the model list cannot show their highlight.
void countFacetHighlight(int32_t kind, int32_t change)
{
    if (kind == kFacetItem) highlightedEntityCount += change;
}

// A path handed over and not kept is freed unless someone else holds it.
void dropUnkept(SpTdrawPATH* path)
{
    SpTrCOUNT::addRef(path);
    SpTrCOUNT::release(path);
}

void appendPicked(SpTsubPICK& pick, SpTdrawPATH* path, int32_t n)
{
    if (!pick.paths) {
        pick.paths = new SpTdrawPATHlst;
        SpTrCOUNT::addRef(pick.paths);
    }
    path->pickNumber = n;
    pick.paths->append(path);
}

template <class Polygon>
auto* picksOf(Polygon& polygon, int32_t kind)
{
    return kind == kVertexItem ? &polygon.vertexPicks : kind == kFacetItem ? &polygon.facetPicks : nullptr;
}

template <class Polygon>
auto* findPick(Polygon& polygon, int32_t kind, int32_t index)
{
    auto* picks = picksOf(polygon, kind);
    const auto it = picks ? picks->find(index) : decltype(picks->find(index)){};
    return !picks || it == picks->end() ? nullptr : &it->second;
}

} // namespace

void SpTdbPOLYGON::pickSubItem(SpTdrawPATH* path, int32_t n, int32_t kind, int32_t index)
{
    std::map<int32_t, SpTsubPICK>* picks = picksOf(*this, kind);
    if (!picks) {
        dropUnkept(path);
        return;
    }
    SpTsubPICK& pick = (*picks)[index];
    if (!path) {
        if (pick.wholePick < 0) countFacetHighlight(kind, 1);
        pick.wholePick = n;
        return;
    }
    SpTdrawPATHlst::Node* equal = pick.paths ? pick.paths->findNode(*path) : nullptr;
    if (equal) {
        equal->value->pickNumber = n;
        dropUnkept(path);
        return;
    }
    appendPicked(pick, path, n);
    countFacetHighlight(kind, 1);
}

int32_t SpTdbPOLYGON::subItemPickIndex(int32_t kind, int32_t index, const SpTdrawPATH* path) const
{
    const SpTsubPICK* pick = findPick(*this, kind, index);
    if (!pick) return -1;
    if (!path) return pick->wholePick;
    const SpTdrawPATHlst::Node* node = pick->paths ? pick->paths->findNode(*path) : nullptr;
    return node ? node->value->pickNumber : -1;
}

SpTdrawPATH* SpTdbPOLYGON::lastPickedSubPath(int32_t kind, int32_t index) const
{
    const SpTsubPICK* pick = findPick(*this, kind, index);
    if (!pick || !pick->paths || pick->paths->empty()) return nullptr;
    return pick->paths->paths.head->previous->value;
}

void SpTdbPOLYGON::unpickSubItem(int32_t kind, int32_t index)
{
    SpTsubPICK* pick = findPick(*this, kind, index);
    if (!pick) return;
    if (pick->wholePick >= 0) {
        pick->wholePick = -1;
        countFacetHighlight(kind, -1);
        return;
    }
    if (pick->paths && pick->paths->removeLast()) countFacetHighlight(kind, -1);
}

void SpTdbPOLYGON::deselectSubItem(const SpTdrawPATH* path, int32_t kind, int32_t index)
{
    SpTsubPICK* found = findPick(*this, kind, index);
    if (!found) return;
    SpTsubPICK& pick = *found;
    if (path && pick.paths) {
        if (pick.paths->removeEqual(*path)) countFacetHighlight(kind, -1);
        if (pick.paths->empty()) {
            SpTrCOUNT::release(pick.paths);
            pick.paths = nullptr;
        }
    } else if (!path && pick.wholePick >= 0) {
        pick.wholePick = -1;
        countFacetHighlight(kind, -1);
    }
    if (pick.wholePick < 0 && !pick.paths) picksOf(*this, kind)->erase(index);
}
