// Irit p-curve rebuild: bicubic face surfaces fitted on adaptive grids, then the p-curves, edge
// curves and first-loop vertices of the faces rebuilt on them.
#include "iges/IritPcurveRebuild.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>

#include "algorithms/ConicFit.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "algorithms/TangentPlaneSteps.h"
#include "algorithms/BsplineJoining.h"
#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveTessellation.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/SpTigesCONVERT.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

// Replaces the surfaces of body faces whose degree is above 3 in either direction by surfaces
// fitted on parameter grids, then refits the edges to them. A surface is cut at its knot lines of
// high multiplicity, the patches are fitted and refined where they stray, and the pieces are
// joined again. The fitting goes through the hook below; while it is null no fit is made and a
// copy of the old surface stands in. Edge uses are refitted against the new surface before the
// face receives it, and the first loop's vertices move last, because their positions come from the
// refitted edge curves.
SpTgeomBSPLsrf* (*igesSurfaceGridFit)(SpTgeomBSPLsrf&, int, const std::vector<double>&,
                                      const std::vector<double>&) = nullptr;

namespace {

using SurfHOLD = SpTrefHOLDER<SpTgeomBSPLsrf>;
using CurveHOLD = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Grid = std::vector<double>;

// The fifth fit is kept without being measured, as no round is left to act on the result.
constexpr int kMaxFits = 5;
// Cells straying by more than this many accuracies are refined (a little slack over the fit's
// own error keeps a nearly good fit from growing its grid).
constexpr double kRefineFactor = 4.2;
// Cell values are square roots, so this cap is reached at a deviation of 62500 accuracies.
constexpr float kMaxCellValue = 250.0f;
constexpr int kMaxInsertions = 10;
// In parameter units. An interval 7e-5 long has room for floor(3.5) = 3 insertions, and one
// shorter than 2e-5 gets none.
constexpr double kShortestInterval = 2e-5;

// The first and last breakpoints and every knot line between of multiplicity degree - 1 or more.
Grid splitValues(const SpTknotVEC& kv)
{
    const double lo = kv.rangeStart(), hi = kv.rangeEnd();
    // Knots this close count as one knot line; the tolerance grows with the range but does not
    // fall below 1e-12.
    const double same = 1e-12 * std::max(1.0, hi - lo);
    Grid out{lo};
    // Degree 5 needs multiplicity 4 and degree 3 needs 2; for degrees 1 and 2 a simple interior
    // knot is enough to split.
    const int need = std::max(1, kv.degree - 1);
    // Starts behind the first degree + 1 knots and steps from one group of equal knots to the
    // next. For degree 3 with knots 0 0 0 0 1 1 2 3 3 3 3, the double knot 1 splits and the simple
    // knot 2 does not, giving {0, 1, 3}.
    for (int k = kv.degree + 1; k <= kv.n;) {
        int m = 1;
        while (k + m <= kv.n && kv.knots[k + m] - kv.knots[k] <= same) ++m;
        const double t = kv.knots[k];
        // Groups that coincide with an end are left out, since lo and hi are added separately and
        // a repeated value would make an empty patch.
        if (m >= need && t > lo + same && t < hi - same) out.push_back(t);
        k += m;
    }
    out.push_back(hi);
    return out;
}

// Tiny end spans are kept in the first grids: merging one away would leave the fit unchecked
// there. Set per thread, so pool threads sampling other surfaces keep merging.
class KeepTinyEndSpans {
public:
    KeepTinyEndSpans() : saved(mergeTinyEndSpans) { mergeTinyEndSpans = false; }
    ~KeepTinyEndSpans() { mergeTinyEndSpans = saved; }
    // A copy would restore the saved setting a second time, at the end of its own lifetime.
    KeepTinyEndSpans(const KeepTinyEndSpans&) = delete;
    KeepTinyEndSpans& operator=(const KeepTinyEndSpans&) = delete;

private:
    bool saved;
};

// The first grids from the patch's net at fineness 0.4 f; a linear single span in v keeps its two
// ends. False when the net gives no grid (damaged knots).
bool initialPatchGrids(SpTgeomBSPLsrf& patch, double f, Grid& u, Grid& v)
{
    uint8_t mode = 0;
    int lineCounts[2], sampleCounts[2];
    double *lineParams[2], *sampleParams[2];
    {
        // The block ends right after the sampling, so the merge setting is back before anything
        // else runs on this thread.
        KeepTinyEndSpans keep;
        patch.sampleGrid(-1.0f, static_cast<float>(0.4 * f), 0.0, &mode, lineCounts, sampleCounts, nullptr,
                         lineParams, sampleParams, 4);
    }
    // The sampler's arrays are owned from here on, so the early return below frees them too.
    const std::unique_ptr<double[]> ownU(sampleParams[0]), ownV(sampleParams[1]);
    if (!sampleParams[0] || !sampleParams[1] || sampleCounts[0] < 2 || sampleCounts[1] < 2) return false;
    u.assign(sampleParams[0], sampleParams[0] + sampleCounts[0]);
    v.assign(sampleParams[1], sampleParams[1] + sampleCounts[1]);
    if (patch.degree(1) == 1 && patch.n(1) == 1) v = {patch.rangeStart(1), patch.rangeEnd(1)};
    return true;
}

// Control-net length ratio of the patch; 1 where a direction has no length, so a patch collapsed
// in one direction still gets a finite balance between the directions.
double netLengthRatio(SpTgeomBSPLsrf& patch)
{
    // Two collapsed directions give 0/0 and a collapsed v gives a division by zero; both fail the
    // finite test below, and a collapsed u fails the test for a positive ratio.
    const double lu = patch.directionLength(0), lv = patch.directionLength(1);
    const double r = lu / lv;
    return std::isfinite(r) && r > 0.0 ? r : 1.0;
}

// Evenly spaced values including both ends, at least two of them. The last is set to hi itself, so
// rounding cannot move it off the border shared with the next patch.
Grid evenGrid(double lo, double hi, size_t count)
{
    Grid out(std::max<size_t>(count, 2));
    for (size_t i = 0; i < out.size(); ++i) out[i] = lo + (hi - lo) * double(i) / double(out.size() - 1);
    out.back() = hi;
    return out;
}

// How far the fit's point at (u, v) lies from the patch. The search for the nearest patch point
// starts at the same parameters, so a mere shift along the surface does not count as deviation. If
// the search finds no foot, the distance between the two points of equal parameters is used, which
// cannot be less than the true distance.
double cellDeviation(SpTgeomBSPLsrf& patch, SpTgeomBSPLsrf& fit, double u, double v, SpTtolerances& tol, double size)
{
    double q[3], p[3];
    fit.evalDerivs(u, v, 0, q, nullptr, false);
    double uv[2] = {u, v}, foot[3], distance = DBL_MAX;
    if (refineClosestPointOnSurface(patch, q, uv, foot, &distance, tol, size, nullptr, false, nullptr, nullptr,
                                    nullptr) == 1)
        return distance;
    patch.evalDerivs(u, v, 0, p, nullptr, false);
    return std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
}

// The count limits of one interval: 10 insertions, and none closer than the shortest interval.
int limitedCount(int count, const Grid& g, int interval)
{
    const double room = std::floor((g[interval + 1] - g[interval]) / kShortestInterval);
    // Clamped while still a double, so a very wide interval cannot overflow the conversion to int.
    return static_cast<int>(std::clamp(double(count), 0.0, std::min(double(kMaxInsertions), std::max(room, 0.0))));
}

// Square-root counts kept finite however lopsided the balance g is.
int rootCount(double x) { return static_cast<int>(std::sqrt(std::min(x, 1e6))); }

// The first count is settled before the second; a zero in either gives the other the root of o,
// and neither exceeds o.
void settleCounts(double o, int& first, int& second)
{
    // The order matters: a second count filled in here is no longer zero for the next test, so the
    // first stays 0. With o = 9 and counts 0 and 12, the second becomes 3 and the result is 0 and
    // 3.
    if (first == 0) second = rootCount(o);
    if (second == 0) first = rootCount(o);
    if (o < first) {
        first = static_cast<int>(o);
        second = 0;
    }
    if (o < second) {
        second = static_cast<int>(o);
        first = 0;
    }
}

// Counts the cells with a positive value in the given row when alongRow is set, otherwise in the
// given column; the other index is then unused.
int positiveCells(const IritCellGRID& cells, int column, int row, bool alongRow)
{
    int n = 0;
    const int count = alongRow ? cells.nu : cells.nv;
    for (int k = 0; k < count; ++k) n += cells.at(alongRow ? k : column, alongRow ? row : k) > 0.0f;
    return n;
}

} // namespace

// Mean of the positive cells in the row divided by the mean of those in the column; zero cells do
// not dilute either mean. A row 4, 2, 0 and a column 4, 8 give 3 / 6 = 0.5. With nothing to
// compare the ratio is 1, which favours neither direction.
double cellRowColumnMeanRatio(const IritCellGRID& cells, int column, int row)
{
    double rowSum = 0.0, columnSum = 0.0;
    for (int j = 0; j < cells.nu; ++j) rowSum += std::max(0.0f, cells.at(j, row));
    for (int i = 0; i < cells.nv; ++i) columnSum += std::max(0.0f, cells.at(column, i));
    const int rowCount = positiveCells(cells, column, row, true), columnCount = positiveCells(cells, column, row, false);
    if (rowCount == 0 || columnCount == 0 || columnSum <= 0.0) return 1.0;
    return (rowSum / rowCount) / (columnSum / columnCount);
}

// Turns cell values into numbers of new grid values per u interval (column) and v interval (row).
// Cells are taken worst first, and the first cell to reach a column or row settles its count for
// good. Later cells take a settled count as given and choose just the other one.
void distributeGridRefinement(const IritCellGRID& cells, const std::vector<double>& u, const std::vector<double>& v,
                              int uDegree, int vDegree, std::vector<int>& uCounts, std::vector<int>& vCounts,
                              int* totals, double aspect)
{
    const int nu = cells.nu, nv = cells.nv;
    uCounts.assign(nu, 0);
    vCounts.assign(nv, 0);
    totals[0] = totals[1] = 0;
    std::vector<char> columnCounted(nu, 0), rowCounted(nv, 0);
    std::vector<int> order;
    for (int c = 0; c < nu * nv; ++c)
        if (cells.values[c] > 1.0f) order.push_back(c);
    // The stable sort keeps equal cells in grid order, so ties do not make the outcome depend on
    // the sort's implementation.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cells.values[a] > cells.values[b]; });
    // Above 1 this favours insertions in v, below 1 in u. The aspect passed in holds the cell
    // ratio of the first grids, so in the first round nu / nv cancels; later, a grid that has
    // grown more in u pushes the balance towards v.
    const double balance = std::sqrt(double(std::max(vDegree, 1)) / std::max(uDegree, 1)) * (double(nu) / nv) /
                           (aspect > 0.0 && std::isfinite(aspect) ? aspect : 1.0);
    // Seeded afresh for every distribution, so a read refines the same way every time.
    std::mt19937 random(0);
    for (int c : order) {
        const int j = c % nu, i = c / nu;
        if (columnCounted[j] && rowCounted[i]) continue;
        // Values from 100 to the cap of 250 rank differently in the order but ask for the same
        // refinement.
        const double o = std::min(100.0, double(cells.values[c]));
        int column = columnCounted[j] ? uCounts[j] : 0, row = rowCounted[i] ? vCounts[i] : 0;
        if (!columnCounted[j] && !rowCounted[i]) {
            // A direction of degree 1 gets no insertions here, so the whole value goes to the
            // other one. If both are linear, this first test wins and v is refined.
            if (uDegree == 1) {
                row = static_cast<int>(o);
            } else if (vDegree == 1) {
                column = static_cast<int>(o);
            } else {
                // One bit is drawn for each cell that gets here; it decides which count is settled
                // first and breaks the tie further down.
                const bool odd = random() & 1u;
                // The two roots multiply to about o, with the balance shifting the share: o = 16
                // and balance 4 give 2 in u and 8 in v.
                column = rootCount(o / balance);
                row = rootCount(o * balance);
                if (odd) settleCounts(o, row, column);
                else settleCounts(o, column, row);
                // One insertion each way would be more than such a mild cell needs, so one of the
                // two is dropped. A row mean above 1.5 times the column mean keeps the u
                // insertion, and one below 2/3 keeps the v insertion.
                if (column == 1 && row == 1) {
                    const double w = cellRowColumnMeanRatio(cells, j, i);
                    if (w > 1.5) {
                        row = 0;
                    } else if (w < 2.0 / 3.0) {
                        column = 0;
                    } else {
                        // With similar means, the insertion goes where it splits more straying
                        // cells: a new v value cuts the whole row, a new u value the whole column.
                        const int inColumn = positiveCells(cells, j, i, false), inRow = positiveCells(cells, j, i, true);
                        if (inColumn < inRow || (inColumn == inRow && odd)) column = 0;
                        else row = 0;
                    }
                }
            }
        } else if (columnCounted[j]) {
            // The column is already cut into column + 1 parts, so the row supplies the rest: o = 9
            // with 2 insertions in the column leaves 9 / 3 = 3 for the row.
            if (vDegree > 1) row = static_cast<int>(o / (column + 1));
        } else if (uDegree > 1) {
            column = static_cast<int>(o / (row + 1));
        }
        if (!columnCounted[j]) {
            // The limited count is stored, so later cells of this column work with what is really
            // inserted, not with what was asked for.
            uCounts[j] = limitedCount(column, u, j);
            totals[0] += uCounts[j];
            columnCounted[j] = 1;
        }
        if (!rowCounted[i]) {
            vCounts[i] = limitedCount(row, v, i);
            totals[1] += vCounts[i];
            rowCounted[i] = 1;
        }
    }
}

namespace {

// The cell values of the fit against the patch at the cell centres: the root of the deviation in
// accuracies (at most 250) where it is beyond 4.2 accuracies, else 0. True when some cell has a value.
bool measurePatchFitCells(SpTgeomBSPLsrf& patch, SpTgeomBSPLsrf& fit, const Grid& u, const Grid& v, double acc,
                          SpTtolerances& tol, double size, IritCellGRID& cells)
{
    // There is one cell fewer than grid values in each direction; values are stored row by row,
    // with u running fastest.
    cells.nu = static_cast<int>(u.size()) - 1;
    cells.nv = static_cast<int>(v.size()) - 1;
    cells.values.assign(size_t(cells.nu) * cells.nv, 0.0f);
    bool any = false;
    for (int i = 0; i < cells.nv; ++i)
        for (int j = 0; j < cells.nu; ++j) {
            const double cu = 0.5 * (u[j] + u[j + 1]), cv = 0.5 * (v[i] + v[i + 1]);
            double d = cellDeviation(patch, fit, cu, cv, tol, size);
            // A cell on the patch's boundary also counts the middle of its boundary side: the fit
            // can stray there by twice what its centre shows (the interpolation's end conditions).
            if (i == 0) d = std::max(d, cellDeviation(patch, fit, cu, v[i], tol, size));
            if (i + 1 == cells.nv) d = std::max(d, cellDeviation(patch, fit, cu, v[i + 1], tol, size));
            if (j == 0) d = std::max(d, cellDeviation(patch, fit, u[j], cv, tol, size));
            if (j + 1 == cells.nu) d = std::max(d, cellDeviation(patch, fit, u[j + 1], cv, tol, size));
            // Written as a negation so that a NaN deviation also leaves the cell at 0.
            if (!(d > kRefineFactor * acc)) continue;
            // With an accuracy of 0.01 the threshold is 0.042, and a deviation of 0.16 gives
            // sqrt(16) = 4. Values stored here start at about 2.05, so all of them pass the
            // distribution's cut-off of 1.
            cells.values[size_t(i) * cells.nu + j] = std::min(kMaxCellValue, static_cast<float>(std::sqrt(d / acc)));
            any = true;
        }
    return any;
}

// Null without the hook; the callers pass that on until approximateSurfaceCubic falls back to a
// copy.
SpTgeomBSPLsrf* fitPatchOnGrids(SpTgeomBSPLsrf& patch, const std::vector<double>& u, const std::vector<double>& v)
{
    return igesSurfaceGridFit ? igesSurfaceGridFit(patch, 0, u, v) : nullptr;
}

double approximationSampleFactor(double acc, double modelSize, double extent)
{
    const double ratio = modelSize > 0.0 ? std::min(extent / modelSize, 1.0) : 1.0;
    if (acc <= 0.0 || ratio <= 0.0) return 3.0;
    const double f = 3.0 * (0.25 * std::log10(1.0 / acc)) * std::sqrt(1.0 / (1.0 - std::log10(ratio)));
    return std::clamp(f, 1.0, 3.0);
}

// Keeps the old grid values and puts q[i] evenly spaced ones inside interval i, so q needs an
// entry per interval. Three insertions between 0 and 1 add 0.25, 0.5 and 0.75.
Grid withInsertions(const Grid& g, const std::vector<int>& q)
{
    Grid out{g.front()};
    for (size_t i = 0; i + 1 < g.size(); ++i) {
        const double a = g[i], b = g[i + 1];
        for (int s = 1; s <= q[i]; ++s) out.push_back(a + s * (b - a) / (q[i] + 1));
        out.push_back(b);
    }
    return out;
}

} // namespace

// Fits, measures and refines the grids until no cell strays, nothing can be inserted, the size cap
// is passed or five fits are made. The last fit within the cap is returned even if cells still
// stray. Null means the first grids or the first fit failed, and the grids handed out are then
// empty.
SpTgeomBSPLsrf* approximatePatchAdaptive(SpTgeomBSPLsrf& patch, double acc, double f, SpTtolerances& tol,
                                         double size, std::vector<double>* uGrid, std::vector<double>* vGrid)
{
    Grid u, v;
    if (!initialPatchGrids(patch, f, u, v)) return nullptr;
    const double aspect = double(u.size() - 1) * std::pow(netLengthRatio(patch), 0.2) / double(v.size() - 1);
    const double cap = 0.1 * translatorOptions.maxControlPoints;
    SurfHOLD result;
    Grid resultU, resultV;
    for (int k = 1; k <= kMaxFits; ++k) {
        SurfHOLD fit(fitPatchOnGrids(patch, u, v));
        // A fit with too many control points is dropped, and the one from the round before stays
        // the result.
        if (!fit || double(fit->n(0) + 1) * (fit->n(1) + 1) > cap) break;
        result = fit;
        // The grids are saved with their fit, because u and v may be refined below for a fit that
        // is then rejected.
        resultU = u;
        resultV = v;
        if (k == kMaxFits) break;
        IritCellGRID cells;
        if (!measurePatchFitCells(patch, *fit, u, v, acc, tol, size, cells)) break;
        std::vector<int> qu, qv;
        int totals[2];
        distributeGridRefinement(cells, u, v, patch.degree(0), patch.degree(1), qu, qv, totals, aspect);
        // Cells still stray but their intervals are full; another round would repeat the same fit.
        if (totals[0] + totals[1] == 0) break;
        if (totals[0] > 0) u = withInsertions(u, qu);
        if (totals[1] > 0) v = withInsertions(v, qv);
    }
    if (uGrid) *uGrid = resultU;
    if (vGrid) *vGrid = resultV;
    // Handed over without the holder's reference, as the joined and copied results are.
    SpTgeomBSPLsrf* out = result.detach();
    if (out) --out->count;
    return out;
}

namespace {

SpTgeomBSPLsrf* copyOf(SpTgeomBSPLsrf& s) { return cloneBsplSurface(s); }

// Cuts the v strip first and the u piece out of it. A direction with a single interval is not cut;
// for v a copy is taken, so the holder does not take hold of the caller's surface.
SurfHOLD patchOf(SpTgeomBSPLsrf& s, const Grid& su, const Grid& sv, size_t col, size_t row, SpTtolerances& tol)
{
    SurfHOLD inRow(sv.size() > 2 ? subSurface(s, sv[row], sv[row + 1], 1, tol) : copyOf(s));
    if (!inRow) return {};
    if (su.size() <= 2) return inRow;
    return SurfHOLD(subSurface(*inRow, su[col], su[col + 1], 0, tol));
}

// The raw pointers are borrowed: the holders in pieces must live until the join is done. Direction
// 0 joins along u, 1 along v.
SpTgeomBSPLsrf* joinRow(std::vector<SurfHOLD>& pieces, int direction)
{
    std::vector<SpTgeomBSPLsrf*> raw;
    for (auto& p : pieces) raw.push_back(p.get());
    return joinSurfaces(raw.data(), static_cast<int>(raw.size()), direction, true);
}

// Each column's grid evenly spaced over the column with the count it was given, each row's alike.
void uniformPatchGrids(const Grid& su, const Grid& sv, std::vector<Grid>& columns, std::vector<Grid>& rows)
{
    // Of the grids passed in, just the sizes are used. Patches next to each other then share the
    // same values along their common border.
    for (size_t c = 0; c < columns.size(); ++c) columns[c] = evenGrid(su[c], su[c + 1], columns[c].size());
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = evenGrid(sv[r], sv[r + 1], rows[r].size());
}

// Works in two passes, because patches that are to be joined need matching grids. The first fits
// each patch alone to learn how many values it needs, and a column or row takes the largest number
// among its patches. The second fits them all again on those common grids and joins them, u first
// and then v. One failed patch or join gives up the whole surface.
SpTgeomBSPLsrf* approximateSeveral(SpTgeomBSPLsrf& s, const Grid& su, const Grid& sv, double acc, double f,
                                   SpTtolerances& tol, double extent)
{
    const size_t nu = su.size() - 1, nv = sv.size() - 1;
    std::vector<Grid> columns(nu, Grid(2)), rows(nv, Grid(2));
    std::vector<SurfHOLD> patches;
    for (size_t row = 0; row < nv; ++row)
        for (size_t col = 0; col < nu; ++col) {
            SurfHOLD patch(patchOf(s, su, sv, col, row, tol));
            if (!patch) return nullptr;
            Grid u, v;
            // Only the grids are kept; the patch's own fit is released here.
            if (!SurfHOLD(approximatePatchAdaptive(*patch, acc, f, tol, extent, &u, &v))) return nullptr;
            if (u.size() > columns[col].size()) columns[col].resize(u.size());
            if (v.size() > rows[row].size()) rows[row].resize(v.size());
            // Stored row by row, which the index row * nu + col in the second pass relies on.
            patches.push_back(patch);
        }
    uniformPatchGrids(su, sv, columns, rows);
    std::vector<SurfHOLD> joinedRows;
    for (size_t row = 0; row < nv; ++row) {
        std::vector<SurfHOLD> fits;
        for (size_t col = 0; col < nu; ++col) {
            SurfHOLD fit(fitPatchOnGrids(*patches[row * nu + col], columns[col], rows[row]));
            if (!fit) return nullptr;
            fits.push_back(fit);
        }
        SurfHOLD joined(joinRow(fits, 0));
        if (!joined) return nullptr;
        joinedRows.push_back(joined);
    }
    return joinRow(joinedRows, 1);
}

// ---- the use steps ----

SpTmscINTERPinfo* interpInfoOf(SpTgeomBSPLcrv* curve)
{
    if (!curve || !curve->attributes) return nullptr;
    SpTattriLIST list;
    list.head = curve->attributes;
    SpTattriVALUE value = findAttribute(list, kInterpInfoAttr);
    // The local list has merely borrowed the curve's attributes; clearing its head leaves it
    // nothing to let go of when it goes out of scope.
    list.head = nullptr;
    return static_cast<SpTmscINTERPinfo*>(value.counted());
}

// What the refits of one face share. The surface is the new one, which the face does not have yet,
// while oldExtent is measured on the face before the exchange. The references are not owned, so
// the surface must outlive the step.
struct UseStep {
    SpTgeomBSPLsrf& surface;
    double acc;
    double loopExtent;
    double oldExtent;
    SpTtolerances& tol;
};

// Moves the stored samples onto the new surface, starting from their old parameters. A sample
// without a foot within 10 accuracies keeps its old point and parameters, so the number and order
// of samples do not change.
void reproject(const UseStep& st, SpTmscINTERPinfo& info, int count)
{
    for (int i = 0; i < count; ++i) {
        double* q = &info.modelPoints[3 * i];
        double uv[2] = {info.uvSamples[info.uvDimension * i], info.uvSamples[info.uvDimension * i + 1]};
        double foot[3], distance = 10.0 * st.acc;
        // A foot beyond the bound came from the global search elsewhere on the surface.
        if (refineClosestPointOnSurface(st.surface, q, uv, foot, &distance, st.tol, st.oldExtent,
                                        &info.tangents[3 * i], false, nullptr, nullptr, nullptr) != 1 ||
            distance > 10.0 * st.acc)
            continue;
        std::copy_n(foot, 3, q);
        info.uvSamples[info.uvDimension * i] = uv[0];
        info.uvSamples[info.uvDimension * i + 1] = uv[1];
    }
}

// Keeps the old p-curve and edge curve when either fit fails.
void refitFromInterpInfo(SpTdbEDGEuse& use, SpTmscINTERPinfo& info, const UseStep& st)
{
    const int count = static_cast<int>(info.parameters.size());
    // Arrays too short for the sample count would be read past their end below, so such an edge
    // keeps its curves.
    if (count < 2 || info.modelPoints.size() < size_t(3 * count) || info.tangents.size() < size_t(3 * count) ||
        info.uvDimension < 2 || info.uvSamples.size() < size_t(info.uvDimension) * count)
        return;
    reproject(st, info, count);
    std::vector<double> uv(2 * count), tangents(2 * count);
    for (int i = 0; i < count; ++i) std::copy_n(&info.uvSamples[info.uvDimension * i], 2, &uv[2 * i]);
    // Chord directions are the fallback; the loop below replaces them wherever the model tangent
    // can be expressed in the surface's own derivatives.
    polylineUnitTangents(uv.data(), count, 2, tangents.data());
    for (int i = 0; i < count; ++i) {
        double eval[9], duv[2];
        st.surface.evalDerivs(uv[2 * i], uv[2 * i + 1], 1, eval, nullptr, false);
        if (tangentCoefficients(eval, &info.tangents[3 * i], duv, 1e-10) == 1 && normalizeVector(duv, duv, 2) == 1)
            std::copy_n(duv, 2, &tangents[2 * i]);
    }
    const double extent = st.surface.largestExtent();
    // The loop's share of the surface scales the parameter tolerance: a range of 2, a loop a tenth
    // of the surface's extent and a relative accuracy of 0.001 give 0.0002.
    const double r = extent > 0.0 ? st.loopExtent / extent : 1.0;
    const double relative = st.tol.currentAccuracy();
    const double tolerances[2] = {(st.surface.rangeEnd(0) - st.surface.rangeStart(0)) * r * relative,
                                  (st.surface.rangeEnd(1) - st.surface.rangeStart(1)) * r * relative};
    const SpTfitCHECK3d check{&st.surface, info.modelPoints.data(), 5.0 * st.acc};
    CurveHOLD pcurve(fitPcurveThroughPointsChecked(uv.data(), tangents.data(), info.parameters.data(), count,
                                                   tolerances, st.tol, &check));
    if (!pcurve || !interpolateCurveThroughPoints) return;
    CurveHOLD curve(interpolateCurveThroughPoints(info.modelPoints.data(), info.tangents.data(), count, st.acc,
                                                  info.parameters.data()));
    if (!curve) return;
    // Both curves were fitted through the same sample parameters; giving them one range keeps
    // equal parameters at matching points.
    curve->reparametrize(pcurve->rangeStart(), pcurve->rangeEnd(), st.tol);
    use.clearPcurves();
    use.addPcurve(pcurve.get());
    use.edge()->setCurve(curve.get());
}

bool projectEnd(const UseStep& st, SpTgeomBSPLcrv& curve, double t, const double* guess, double* uv)
{
    double eval[6], unit[3];
    curve.evalDerivs(t, 1, eval, false, false);
    // Without a usable direction at the end, the search gets a zero tangent.
    if (normalizeVector(unit, eval + 3, 3) != 1) std::fill_n(unit, 3, 0.0);
    uv[0] = guess[0];
    uv[1] = guess[1];
    double foot[3], distance = 10.0 * st.acc;
    if (refineClosestPointOnSurface(st.surface, eval, uv, foot, &distance, st.tol, st.oldExtent, unit, false,
                                    nullptr, nullptr, nullptr) == 1 &&
        distance <= 10.0 * st.acc)
        return true;
    // The search may have moved uv before failing, so the guess is put back; refitIsoLine goes on
    // with uv whatever the result.
    uv[0] = guess[0];
    uv[1] = guess[1];
    return false;
}

// Refits an edge that follows a surface parameter line: d is the direction it runs in, 1 - d the
// one held constant. The ends of the old edge curve are projected onto the new surface, with the
// ends of the first p-curve as guesses, so both must run the same way.
void refitIsoLine(SpTdbEDGEuse& use, int d, const UseStep& st)
{
    SpTgeomBSPLcrv* edgeCurve = use.edge()->curve;
    SpTpLiter<SpTgeomBSPLcrv> first(use.pcurves);
    if (!edgeCurve || !first.advance() || !first.item()) return;
    SpTgeomBSPLcrv& piece = *first.item();
    double a[6], b[6];
    piece.evalDerivs(piece.rangeStart(), 0, a, false, false);
    piece.evalDerivs(piece.rangeEnd(), 0, b, false, false);
    double uvS[2], uvE[2];
    projectEnd(st, *edgeCurve, edgeCurve->rangeStart(), a, uvS);
    projectEnd(st, *edgeCurve, edgeCurve->rangeEnd(), b, uvE);
    const int c = 1 - d;
    // The two ends may project to slightly different constants; 0.49 and 0.51 become 0.50, so that
    // one parameter line serves the whole edge.
    const double mean = 0.5 * (uvS[c] + uvE[c]);
    uvS[c] = uvE[c] = mean;
    // Turns away equal ends, which leave no segment, and NaN, for which both comparisons are
    // false.
    if (!(uvS[d] < uvE[d]) && !(uvS[d] > uvE[d])) return;
    const bool reversed = uvS[d] > uvE[d];
    CurveHOLD iso(st.surface.isoCurveSegment(mean, d, std::min(uvS[d], uvE[d]), std::max(uvS[d], uvE[d])));
    CurveHOLD line(makeLineBspline(uvS, uvE, 2, 2, true));
    if (!iso || !line) return;
    // The iso-curve runs with growing parameter; an edge running the other way takes it turned.
    if (reversed) iso->reverse();
    // The p-curve runs from uvS to uvE already, so it needs no turning, just the range of the edge
    // curve.
    line->reparametrize(iso->rangeStart(), iso->rangeEnd(), st.tol);
    use.clearPcurves();
    use.addPcurve(line.get());
    use.edge()->setCurve(iso.get());
}

void refitUse(SpTdbEDGEuse& use, const UseStep& st)
{
    // Sense 0 is the use running along its edge curve, so the stored samples and p-curve match the
    // curve's direction without turning.
    if (use.isVertexUse() || use.sense != 0 || !use.edge()) return;
    SpTmscINTERPinfo* info = interpInfoOf(use.edge()->curve);
    if (!info) return;
    // Replacing the edge curve may release the old one together with its attributes; this
    // reference keeps the samples alive until the refit is over.
    SpTrefHOLDER<SpTmscINTERPinfo> hold(info);
    if (info->index == 0 || info->index == 1) {
        refitIsoLine(use, info->index, st);
        return;
    }
    refitFromInterpInfo(use, *info, st);
}

void curveEnd(SpTdbEDGEuse& use, bool atStart, double* out)
{
    SpTgeomBSPLcrv* c = use.edge()->curve;
    // A use of the other sense runs against the curve, so its start is the curve's range end.
    const bool start = (use.sense == 0) == atStart;
    c->evalDerivs(start ? c->rangeStart() : c->rangeEnd(), 0, out, false, false);
}

// At each joint of the first loop the vertex goes to the mean of the two curve ends meeting there.
void averageVertices(SpTdbLOOP& loop)
{
    std::vector<SpTdbEDGEuse*> uses;
    for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(&loop); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (use && !use->isVertexUse() && use->edge() && use->edge()->curve) uses.push_back(use);
    }
    for (size_t k = 0; k < uses.size(); ++k) {
        // The first use is paired with the last, which closes the loop. With a single use both are
        // the same edge, and its vertex goes to the mean of that curve's own two ends.
        SpTdbEDGEuse& prev = *uses[(k + uses.size() - 1) % uses.size()];
        SpTdbEDGEuse& next = *uses[k];
        double e[3], s[3], m[3];
        curveEnd(prev, false, e);
        curveEnd(next, true, s);
        for (int i = 0; i < 3; ++i) m[i] = 0.5 * (e[i] + s[i]);
        if (SpTdbVERTEX* v = next.startVertex()) v->moveTo(m);
    }
}

// Hands back the first loop as well; a face without loops gives null and an extent of 0.
double firstLoopExtent(SpTdbFACE& face, SpTdbLOOP** first)
{
    SpTpLiter<SpTdbLOOP> it(face.loops);
    *first = it.advance() ? it.item() : nullptr;
    return *first ? (*first)->largestExtent() : 0.0;
}

void approximateSurfaceForTess(SpTdbFACE& face, double acc, double modelSize, SpTtolerances& tol)
{
    SpTgeomBSPLsrf* old = face.surface;
    if (!old) return;
    SurfHOLD fresh(approximateSurfaceCubic(*old, acc, tol, modelSize));
    if (!fresh) return;
    SpTdbLOOP* first = nullptr;
    // Built while the face still has its old surface, as the extent kept for the searches must be
    // the old one. The braces evaluate in order, and this call also fills in first.
    const UseStep st{*fresh, acc, firstLoopExtent(face, &first), face.getSurfaceExtent(), tol};
    SpTdbBREPiter walk;
    walk.startOnFace(&face);
    while (SpTdbEDGEuse* use = walk.nextEdgeUse()) refitUse(*use, st);
    face.setSurface(fresh.get());
    if (first) averageVertices(*first);
}

} // namespace

// The result is a separate object even when nothing could be fitted, so the caller can put it on a
// face without sharing the old surface. A surface with no inner split line is fitted as a single
// patch.
SpTgeomBSPLsrf* approximateSurfaceCubic(SpTgeomBSPLsrf& s, double acc, SpTtolerances& tol, double modelSize)
{
    const Grid su = splitValues(s.knotVec(0)), sv = splitValues(s.knotVec(1));
    const double extent = s.largestExtent();
    const double f = approximationSampleFactor(acc, modelSize, extent);
    SpTgeomBSPLsrf* result = su.size() == 2 && sv.size() == 2
                                 ? approximatePatchAdaptive(s, acc, f, tol, extent, nullptr, nullptr)
                                 : approximateSeveral(s, su, sv, acc, f, tol, extent);
    return result ? result : copyOf(s);
}

void rebuildIritPcurves(SpTrefLIST<SpTdbTOPent>& results, double acc, double modelSize, SpTtolerances& tol)
{
    // The accuracy is used as a divisor and as the unit of the distance limits, so without a
    // positive one nothing is rebuilt.
    if (acc <= 0.0) return;
    forEachItem(results, [&](SpTdbTOPent* e) {
        if (!e || e->type != kTypeBody) return;
        std::vector<SpTdbFACE*> faces;
        SpTdbBREPiter walk;
        walk.startOnBody(static_cast<SpTdbBODY*>(e));
        // The faces are gathered before any is changed, so the walk does not run over a body whose
        // surfaces and curves are being replaced.
        for (SpTdbFACE* face = walk.currentFace(); face; face = walk.nextFace()) faces.push_back(face);
        for (SpTdbFACE* face : faces) {
            SpTgeomBSPLsrf* s = face->surface;
            if (s && (s->degree(0) > 3 || s->degree(1) > 3)) approximateSurfaceForTess(*face, acc, modelSize, tol);
        }
    });
}
