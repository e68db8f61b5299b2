// The p-curve chain of an edge use as one curve over the edge's range: evaluation by piece,
// nearest places along the chain, fitting onto the edge range and cutting at edge parameters.
#include "modeldb/SpTdbEDGEuse.h"

#include "foundation/SpTtolerances.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Treats the p-curves of an edge use as one curve whose pieces follow each other in parameter
// order. Lookup and evaluation walk the list to the first piece ending at or after t; the
// nearest-point search, the fit and the split copy it into a vector of borrowed pointers so that
// pieces can be indexed. A split deals the chain out over a ring of new uses and fits them to
// their own edges last, because the cuts are located in the old chain's parameters.
std::vector<SpTgeomBSPLcrv*> chainPieces(const SpTrefLIST<SpTgeomBSPLcrv>& chain)
{
    std::vector<SpTgeomBSPLcrv*> pieces;
    for (SpTpLiter<SpTgeomBSPLcrv> it(chain); it.advance();) pieces.push_back(it.item());
    return pieces;
}

// A split's pieces are new; one not handed on goes here.
void dropPiece(SpTgeomBSPLcrv* piece)
{
    SpTrCOUNT::addRef(piece);
    SpTrCOUNT::release(piece);
}

} // namespace

// Range ends are inclusive, so a joint belongs to the earlier piece: with ranges 0 to 1 and 1 to
// 3, t = 1 gives index 0, and t = 5, past the end, gives index 1. An empty chain gives null and
// -1.
SpTgeomBSPLcrv* SpTdbEDGEuse::pcurvePieceAt(double t, int* index) const
{
    *index = -1;
    SpTgeomBSPLcrv* last = nullptr;
    int i = 0;
    for (SpTpLiter<SpTgeomBSPLcrv> it(pcurves); it.advance(); ++i) {
        last = it.item();
        *index = i;
        if (last && last->rangeEnd() >= t) return last;
    }
    return last;
}

// An empty chain leaves out untouched although the index reads 0. Null pieces are passed over but
// still counted in the index.
void SpTdbEDGEuse::evalPcurves(double t, double* out, int order, int* index)
{
    *index = 0;
    int i = 0;
    SpTgeomBSPLcrv* last = nullptr;
    for (SpTpLiter<SpTgeomBSPLcrv> it(pcurves); it.advance(); ++i) {
        SpTgeomBSPLcrv* piece = it.item();
        if (!piece) continue;
        last = piece;
        *index = i;
        if (piece->rangeEnd() < t) continue;
        piece->evalDerivs(std::max(piece->rangeStart(), t), order, out, false, false);
        return;
    }
    if (last) last->evalDerivs(std::min(last->rangeEnd(), t), order, out, false, false);
}

void SpTdbEDGEuse::closestPointOnPcurves(const double* point, const double* direction, double* t, double* uv,
                                         int* piece, SpTtolerances& tol, double* distance)
{
    if (distance) *distance = std::numeric_limits<double>::quiet_NaN();
    if (*piece < 0) pcurvePieceAt(*t, piece);
    std::vector<SpTgeomBSPLcrv*> pieces = chainPieces(pcurves);
    if (pieces.empty() || *piece < 0) return;
    *piece = std::min(*piece, static_cast<int>(pieces.size()) - 1);
    SpTgeomBSPLsrf* surface = evaluationSurface();
    // The search is given no chain with null pieces. When it cannot run, t and piece keep their
    // starting place, distance stays NaN, and uv is still evaluated from that place below.
    if (surface && topologyHooks.pcurveChainClosestPoint && std::find(pieces.begin(), pieces.end(), nullptr) == pieces.end()) {
        double found = std::numeric_limits<double>::quiet_NaN();
        topologyHooks.pcurveChainClosestPoint(*surface, pieces.data(), static_cast<int32_t>(pieces.size()), point,
                                              direction, t, piece, &found, tol);
        if (distance) *distance = found;
    }
    SpTgeomBSPLcrv* at = pieces[static_cast<size_t>(*piece)];
    if (!at) return;
    double out[3];
    at->evalDerivs(std::clamp(*t, at->rangeStart(), at->rangeEnd()), 0, out, false, false);
    uv[0] = out[0];
    uv[1] = out[1];
}

void SpTdbEDGEuse::fitPcurvesToEdgeRange(SpTtolerances& tol)
{
    std::vector<SpTgeomBSPLcrv*> pieces = chainPieces(pcurves);
    const SpTdbEDGE* e = edge();
    if (pieces.empty() || !e || !e->curve || std::find(pieces.begin(), pieces.end(), nullptr) != pieces.end())
        return;
    const double a = e->curve->rangeStart(), b = e->curve->rangeEnd();
    const double c = pieces.front()->rangeStart(), d = pieces.back()->rangeEnd();
    if (!(d > c)) return;
    double from = a;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        // Maps the chain's range linearly onto the edge's: for an edge from 0 to 10 and pieces 2
        // to 3 and 3 to 6, the joint at 3 goes to 10 / 4 * 1 = 2.5. The piece's old end must be
        // read before it is reparametrized.
        const double to = (b - a) / (d - c) * (pieces[i]->rangeEnd() - c) + a;
        pieces[i]->reparametrize(from, to, tol);
        from = to;
    }
    pieces.back()->reparametrize(from, b, tol);
}

int SpTdbEDGEuse::splitPcurves(RingNode* firstNode, const double* params, int count, SpTtolerances& tol)
{
    std::vector<SpTgeomBSPLcrv*> chain = chainPieces(pcurves);
    if (chain.empty() || !firstNode) return 8;
    std::vector<double> cuts(params, params + count);
    // A reversed use meets the cuts in reverse parameter order as its loop runs.
    if (sense == 1) std::reverse(cuts.begin(), cuts.end());
    SpTrefHOLDER<SpTgeomBSPLcrv> current(chain[0]);
    size_t i = 0;
    RingNode* target = firstNode;
    int result = 1;
    for (double cut : cuts) {
        double uv[2], s = cut;
        int k = -1;
        // The cut is located on this use's own chain, so s is in the old parameters even when
        // current is already the remainder of an earlier cut.
        const int found = findPcurveUvOfEdgePoint(cut, this, uv, tol, &s, &k);
        if (found != 1) {
            result = found;
            break;
        }
        SpTdbEDGEuse* use = target->value;
        // With i = 0 and k = 2, the target takes the rest of piece 0 and the whole of piece 1
        // before piece 2 is cut.
        const bool entered = static_cast<size_t>(k) > i && static_cast<size_t>(k) < chain.size();
        if (entered) {
            if (current.get()) use->addPcurve(current.get());
            for (size_t j = i + 1; j < static_cast<size_t>(k); ++j) use->addPcurve(chain[j]);
            i = static_cast<size_t>(k);
            current = SpTrefHOLDER<SpTgeomBSPLcrv>(chain[i]);
        }
        SpTgeomBSPLcrv *left = nullptr, *right = nullptr;
        if (current.get()) splitAt(*current.get(), s, &left, &right);
        // A cut at the very start of a piece just entered leaves that piece whole.
        if (!left && !entered) {
            dropPiece(right);
            result = 8;
            break;
        }
        if (left) use->addPcurve(left);
        current = SpTrefHOLDER<SpTgeomBSPLcrv>(right);
        target = target->next;
    }
    if (result == 1) {
        SpTdbEDGEuse* last = target->value;
        if (current.get()) last->addPcurve(current.get());
        for (size_t j = i + 1; j < chain.size(); ++j) last->addPcurve(chain[j]);
    }
    // Every new use reached, including those a failed cut left as they were.
    RingNode* node = firstNode;
    // Splitting at count places takes count + 1 uses; after a failed cut the walk ends at the use
    // that cut was meant to fill.
    for (int n = 0; n <= count; ++n, node = node->next) {
        SpTdbEDGEuse* use = node->value;
        // The box structure refers to curves it does not own, so it must go when the chain
        // changes.
        if (use->loop) use->loop->freeCurveBoxCache();
        use->fitPcurvesToEdgeRange(tol);
        if (node == target) break;
    }
    return result;
}
