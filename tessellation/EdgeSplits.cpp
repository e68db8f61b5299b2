// The points of split triangle edges by their end points.
#include "tessellation/EdgeSplits.h"

#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTdbVERTEX.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <algorithm>
#include <cstring>

namespace {

bool lexicographicLess(const double* a, const double* b)
{
    return std::lexicographical_compare(a, a + 3, b, b + 3);
}

} // namespace

bool SpTedgeSPLITS::Key::operator==(const Key& k) const
{
    return std::equal(a, a + 3, k.a) && std::equal(b, b + 3, k.b);
}

size_t SpTedgeSPLITS::KeyHash::operator()(const Key& k) const
{
    // Exact coordinates are the identity of a point here, so their bits are hashed as they are.
    size_t h = 1469598103934665603ull;
    for (const double* p : {k.a, k.b})
        for (int i = 0; i < 3; ++i) {
            uint64_t bits;
            std::memcpy(&bits, &p[i], sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
            h ^= h >> 29;
        }
    return h;
}

SpTedgeSPLITS::Key SpTedgeSPLITS::keyOf(const double* P, const double* Q, bool* reversed)
{
    *reversed = lexicographicLess(Q, P);
    const double* first = *reversed ? Q : P;
    const double* second = *reversed ? P : Q;
    Key key;
    std::copy(first, first + 3, key.a);
    std::copy(second, second + 3, key.b);
    return key;
}

bool SpTedgeSPLITS::find(const double* P, const double* Q, Run& run) const
{
    bool reversed = false;
    const auto it = runs.find(keyOf(P, Q, &reversed));
    if (it == runs.end()) return false;
    const std::vector<SpTtessVERTEX>& points = it->second;
    run.n = int(points.size());
    run.step = reversed ? -1 : 1;
    run.first = points.empty() ? nullptr : reversed ? &points.back() : &points.front();
    return true;
}

void SpTedgeSPLITS::record(const double* P, const double* Q, const SpTtessVERTEX* points, int n)
{
    bool reversed = false;
    const Key key = keyOf(P, Q, &reversed);
    if (runs.count(key)) return;
    std::vector<SpTtessVERTEX>& stored = runs[key];
    stored.assign(points, points + n);
    if (reversed) std::reverse(stored.begin(), stored.end());
}

namespace {

// Splits nest no deeper than the refinement's depth limit; the bound only guards the recursion.
constexpr int kMaxNesting = 32;

// Where the points of a triangle edge were recorded: the face's chords, or the model edge's.
class SplitLookup {
public:
    SplitLookup(const SpTedgeSPLITS& chords, SpTmeshSPLITS* mesh) : chords(chords), mesh(mesh) {}

    bool find(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTedgeSPLITS::Run& run) const
    {
        if (chords.find(P.point, Q.point, run)) return true;
        if (!mesh || !P.boundaryPoint || !Q.boundaryPoint) return false;
        SpTdbEDGE* E = boundaryPointEdge(P.boundaryPoint);
        if (!E) E = boundaryPointEdge(Q.boundaryPoint);
        if (E) return onEdge(E, P, Q, run);
        SpTdbVERTEX* A = boundaryPointVertex(P.boundaryPoint);
        SpTdbVERTEX* B = boundaryPointVertex(Q.boundaryPoint);
        if (!A || !B) return false;
        SpTbasicARRAY<SpTdbEDGE*> joining(4);
        A->findEdgesTo(B, joining);
        for (int32_t i = 0; i < joining.count; ++i)
            if (onEdge(joining.items[i], P, Q, run)) return true;
        return false;
    }

private:
    bool onEdge(SpTdbEDGE* E, const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTedgeSPLITS::Run& run) const
    {
        const SpTedgeSPLITS* splits = mesh->ofEdge(E);
        return splits && splits->find(P.point, Q.point, run);
    }

    const SpTedgeSPLITS& chords;
    SpTmeshSPLITS* mesh;
};

// The recorded points strictly between P and Q, in order, pieces expanded.
void expandEdge(const SplitLookup& splits, const SpTtessVERTEX& P, const SpTtessVERTEX& Q,
                std::vector<SpTtessVERTEX>& out, int nesting)
{
    SpTedgeSPLITS::Run run;
    if (nesting > kMaxNesting || !splits.find(P, Q, run) || run.n == 0) return;
    const SpTtessVERTEX* previous = &P;
    for (int k = 0; k < run.n; ++k) {
        expandEdge(splits, *previous, run[k], out, nesting + 1);
        out.push_back(run[k]);
        previous = &run[k];
    }
    expandEdge(splits, *previous, Q, out, nesting + 1);
}

bool hasRepeatedCorner(SpTtessVERTEXarray& array, int32_t slot)
{
    auto same = [&](int i, int j) {
        const double* a = array.at(slot + i)->point;
        return std::equal(a, a + 3, array.at(slot + j)->point);
    };
    return same(0, 1) || same(1, 2) || same(2, 0);
}

class EdgeCloser {
public:
    EdgeCloser(SpTtessVERTEXarray& array, const SplitLookup& splits) : array(array), splits(splits) {}

    void close(int32_t slot)
    {
        this->slot = slot;
        slotFilled = false;
        const SpTtessVERTEX T0 = *array.at(slot), T1 = *array.at(slot + 1), T2 = *array.at(slot + 2);
        fan(T0, T1, T2, 0);
    }

private:
    // Emits the triangle, or fans it over the points of its first edge that has some; the first
    // triangle emitted takes the original's slots.
    void fan(const SpTtessVERTEX& A, const SpTtessVERTEX& B, const SpTtessVERTEX& C, int nesting)
    {
        const SpTtessVERTEX* T[3] = {&A, &B, &C};
        for (int i = 0; i < 3 && nesting < kMaxNesting; ++i) {
            std::vector<SpTtessVERTEX> chain;
            expandEdge(splits, *T[i], *T[(i + 1) % 3], chain, 0);
            if (chain.empty()) continue;
            const SpTtessVERTEX& O = *T[(i + 2) % 3];
            chain.insert(chain.begin(), *T[i]);
            chain.push_back(*T[(i + 1) % 3]);
            for (size_t j = 0; j + 1 < chain.size(); ++j) fan(chain[j], chain[j + 1], O, nesting + 1);
            return;
        }
        SpTtessVERTEX* out = slotFilled ? array.append() : array.at(slot);
        SpTtessVERTEX* second = slotFilled ? array.append() : array.at(slot + 1);
        SpTtessVERTEX* third = slotFilled ? array.append() : array.at(slot + 2);
        *out = A;
        *second = B;
        *third = C;
        slotFilled = true;
    }

    SpTtessVERTEXarray& array;
    const SplitLookup& splits;
    int32_t slot = 0;
    bool slotFilled = false;
};

} // namespace

void dropDegenerateTriangles(SpTtessVERTEXarray& array)
{
    int32_t kept = 0;
    const int32_t end = array.usedCount() - array.usedCount() % 3;
    for (int32_t slot = 0; slot < end; slot += 3) {
        if (hasRepeatedCorner(array, slot)) continue;
        if (kept != slot)
            for (int j = 0; j < 3; ++j) *array.at(kept + j) = *array.at(slot + j);
        kept += 3;
    }
    array.truncate(kept);
}

void closeSplitEdges(SpTtessVERTEXarray& array, const SpTedgeSPLITS& chordSplits, SpTmeshSPLITS* meshSplits)
{
    const SplitLookup splits(chordSplits, meshSplits);
    EdgeCloser closer(array, splits);
    // Triangles appended by a fan need nothing more: their edges are pieces already expanded.
    const int32_t end = array.usedCount();
    for (int32_t slot = 0; slot + 2 < end; slot += 3) closer.close(slot);
}
