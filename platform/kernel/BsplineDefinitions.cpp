// B-spline definitions: builders, queries, reversal, end-knot insertion and the record form.
#include "platform/kernel/BsplineDefinitions.h"

#include "platform/kernel/KernelOutcome.h"
#include "platform/kernel/SaveRestore.h"
#include "platform/kernel/SaveRestoreContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Degrees above this are not B-splines any file carries; they would only size arrays.
constexpr int kMaxDegree = 40;

// Requires count + degree + 1 knots that do not decrease, so a cubic with 4 control points needs
// 8. The sum is taken in 64 bits so a huge count cannot overflow.
bool validDirection(const BsplineDirection& d, int count)
{
    if (d.degree < 1 || d.degree > kMaxDegree || count < d.degree + 1) return false;
    if (std::int64_t(d.knots.size()) != std::int64_t(count) + d.degree + 1) return false;
    // The negated comparison also rejects a NaN, which compares false with anything. With the
    // order proven, finite end knots mean the knots between them are finite too, so testing the
    // two ends is enough.
    for (std::size_t k = 1; k < d.knots.size(); ++k)
        if (!(d.knots[k] >= d.knots[k - 1])) return false;
    return std::isfinite(d.knots.front()) && std::isfinite(d.knots.back());
}

// Weights must be above zero and finite, because evaluation divides by a weighted sum that a zero
// or negative weight could bring to zero. A null array fails, so callers ask only when the spline
// is rational.
bool validWeights(const double* w, std::size_t n)
{
    if (!w) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (!(w[k] > 0) || !std::isfinite(w[k])) return false;
    return true;
}

// Gathers the values without judging them. Missing knots leave the vector empty, which
// validDirection then refuses by its size.
BsplineDirection makeDirection(int degree, bool rational, int form, int pole, int num_knots, const double* knots)
{
    BsplineDirection d;
    d.degree = degree;
    d.rational = rational;
    d.form = form;
    d.pole = pole;
    if (num_knots > 0 && knots) d.knots.assign(knots, knots + num_knots);
    return d;
}

// Gives null for a count of zero, so an empty result has no array to free. Doubles come back
// uninitialised, so the caller has to fill each element; the array is released with delete[].
template <class T>
T* newArray(std::size_t n)
{
    return n ? new T[n] : nullptr;
}

// Fills a curve the caller has already allocated and returns it, or null when the input is not a
// valid B-spline. Ownership stays with the caller. A failed call may already have replaced the
// direction, so the curve is then fit only to be discarded.
bs3_curve_def* buildCurve(bs3_curve_def* c, int degree, bool rational, int form, int num_ctrlpts, const double* coords,
                          const double* weights, int num_knots, const double* knots)
{
    // The smallest B-spline, a line of degree 1 through 2 points, has 4 knots. The pointers are
    // tested here because the copies below read through them.
    if (num_ctrlpts < 2 || num_knots < 4 || !coords || !knots) return nullptr;
    c->dir = makeDirection(degree, rational, form, 0, num_knots, knots);
    if (!validDirection(c->dir, num_ctrlpts)) return nullptr;
    // Weights passed for a non-rational curve are neither checked nor stored, so its weight vector
    // stays empty.
    if (rational && !validWeights(weights, std::size_t(num_ctrlpts))) return nullptr;
    c->points.assign(coords, coords + std::size_t(num_ctrlpts) * std::size_t(c->dimension));
    if (rational) c->weights.assign(weights, weights + num_ctrlpts);
    return c;
}

// The numbers are indices into kFormWords, and periodic wins over closed when both are set.
int curveForm(logical closed, logical periodic) { return periodic ? 2 : closed ? 1 : 0; }

// Mirrors the knots within their own range, so the first and last values stay the same: 0 0 1 3 3
// becomes 0 0 2 3 3. The two ends are copied before the reversal because the loop overwrites them.
void reverseKnots(std::vector<double>& knots)
{
    if (knots.empty()) return;
    const double a = knots.front(), b = knots.back();
    std::reverse(knots.begin(), knots.end());
    for (double& k : knots) k = a + b - k;
}

// Turns the curve round in place: the point once found at t is afterwards at a + b - t, where a
// and b are the end knots. Knots, points and weights must be reversed together or the shape
// changes.
void reverseCurve(bs3_curve_def& c)
{
    reverseKnots(c.dir.knots);
    const std::size_t d = std::size_t(c.dimension), n = c.points.size() / d;
    // Swaps whole points, not single coordinates, so x, y and z keep their places. The test on n
    // keeps n - 1 from wrapping round when there are no points.
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < j; ++i, --j)
        std::swap_ranges(c.points.begin() + std::ptrdiff_t(i * d), c.points.begin() + std::ptrdiff_t(i * d + d),
                         c.points.begin() + std::ptrdiff_t(j * d));
    std::reverse(c.weights.begin(), c.weights.end());
}

// Boehm insertion of one knot value into a homogeneous curve (w x, w y, ..., w per point).
void insertKnot(std::vector<double>& knots, std::vector<double>& hom, int degree, int width, double t)
{
    // The number of control points before the insertion; one more comes out.
    const int n = int(knots.size()) - degree - 1;
    // Finds the last span that starts at or before t, stopping at n - 1 so that a t at the end of
    // the range still falls in the last real span.
    int span = degree;
    while (span + 1 < n && knots[std::size_t(span + 1)] <= t) ++span;
    // Points up to span - degree are kept, those after span move up one place, and the ones
    // between are blends of two neighbours. With degree 1, knots 0 0 1 1 and t = 0.5, span is 1:
    // the first and last points stay, and the new middle one is half of each.
    std::vector<double> out(hom.size() + std::size_t(width));
    for (int i = 0; i <= n; ++i) {
        for (int k = 0; k < width; ++k) {
            double v;
            if (i <= span - degree) v = hom[std::size_t(i * width + k)];
            else if (i > span) v = hom[std::size_t((i - 1) * width + k)];
            else {
                // The blend works on coordinates already multiplied by their weights, where a
                // rational curve is linear; blending plain coordinates would change its shape. The
                // factor lies between 0 and 1, so positive weights stay positive.
                const double den = knots[std::size_t(i + degree)] - knots[std::size_t(i)];
                const double a = den > 0 ? (t - knots[std::size_t(i)]) / den : 0.0;
                v = a * hom[std::size_t(i * width + k)] + (1 - a) * hom[std::size_t((i - 1) * width + k)];
            }
            out[std::size_t(i * width + k)] = v;
        }
    }
    // Done only after the loop, which needs the old knots. Placing t after knots[span] keeps the
    // vector sorted, also when t equals knots already there.
    knots.insert(knots.begin() + span + 1, t);
    hom.swap(out);
}

// Hands the caller a new array of its own; a null vector gives a count of zero and a null array.
void copyKnots(const std::vector<double>* knots, int& num_knots, double*& out)
{
    num_knots = knots ? int(knots->size()) : 0;
    out = newArray<double>(std::size_t(num_knots));
    if (num_knots) std::copy(knots->begin(), knots->end(), out);
}

// Measured from the reader's current offset, and zero at or past the end, so that the unsigned
// subtraction cannot wrap.
std::size_t remainingBytes()
{
    kernel_detail::RestoreContext& c = kernel_detail::RestoreContext::current();
    const std::size_t at = c.offset(), size = c.reader->size();
    return at < size ? size - at : 0;
}

// Values the record must still hold: every value takes at least two bytes of any file.
void requireValues(std::int64_t values, const char* what)
{
    // Callers run this before they size arrays from a count in the record, so a damaged count is
    // reported instead of causing a huge allocation.
    if (values < 0 || std::uint64_t(values) > remainingBytes() / 2)
        sys_error(KERNEL_FILE_DAMAGED, std::string("a B-spline whose ") + what + " the record cannot hold");
}

// A word of the record: a bare word of text files, a name of binary ones.
std::string readWordToken()
{
    // Takes the token whatever its kind, so a caller for whom the word is optional has to peek
    // first.
    kernel_detail::RestoreContext& c = kernel_detail::RestoreContext::current();
    const kernel_detail::Token t = c.take();
    if (t.kind == TokenKind::Word || t.kind == TokenKind::String) return std::string(t.text);
    c.expected("a word", t);
}

// The position of a word is the number kept in BsplineDirection::form: 0 open, 1 closed, 2
// periodic. Queries compare with these numbers, so the order must not change.
const char* const kFormWords[] = {"open", "closed", "periodic"};
// Indexed by BsplineDirection::pole in the same way, for reading and for writing.
const char* const kPoleWords[] = {"none", "singular", "nonsingular"};

int readDegree()
{
    const int d = read_int();
    if (d < 1 || d > kMaxDegree) sys_error(KERNEL_FILE_DAMAGED, "a B-spline degree out of range");
    return d;
}

// Distinct knots with multiplicities; the full vector gains the first and the last value once more.
std::vector<double> readKnots(int degree, int distinct)
{
    // Two distinct values are the least that leave a range of non-zero length.
    if (distinct < 2) sys_error(KERNEL_FILE_DAMAGED, "a B-spline with fewer than two knots");
    // Each distinct knot is a value and a multiplicity, hence two values apiece, checked before
    // the vector is sized.
    requireValues(std::int64_t(distinct) * 2, "knot count");
    std::vector<std::pair<double, int>> runs(static_cast<std::size_t>(distinct));
    std::int64_t total = 0;
    for (auto& [value, mult] : runs) {
        value = read_real();
        mult = read_int();
        if (mult < 1 || mult > degree + 1 || !std::isfinite(value))
            sys_error(KERNEL_FILE_DAMAGED, "a knot multiplicity out of range for the degree");
        total += mult;
    }
    // Values must strictly increase, since equal knots belong in one run with a higher
    // multiplicity. A NaN has already been refused above.
    for (std::size_t k = 1; k < runs.size(); ++k)
        if (!(runs[k].first > runs[k - 1].first)) sys_error(KERNEL_FILE_DAMAGED, "knots that do not increase");
    // n + 1 control points take n + p + 2 knots, two of them not in the record.
    const std::int64_t points = total - degree + 1;
    // For a cubic with knots 0 and 1, each of multiplicity 3, total is 6 and points is 4, which
    // just passes. The full vector then holds 8 knots, 0 four times and 1 four times.
    if (points < degree + 1) sys_error(KERNEL_FILE_DAMAGED, "knots too few for the degree");
    requireValues(points, "control points");
    std::vector<double> full;
    // The two extra places are for the repeated end knots. The total of total + 2 equals points +
    // degree + 1, the size validDirection asks for.
    full.reserve(std::size_t(total + 2));
    full.push_back(runs.front().first);
    for (const auto& [value, mult] : runs) full.insert(full.end(), std::size_t(mult), value);
    full.push_back(runs.back().first);
    return full;
}

// The reverse of readKnots: 0 0 0 0 1 1 1 1 is written as 0 with 3 and 1 with 3. Knots are grouped
// by exact equality, so two that differ in the last bit stay separate runs.
void saveKnots(const std::vector<double>& full)
{
    // Distinct values of the vector without its first and last knot.
    std::vector<std::pair<double, int>> runs;
    // Writing the bound as k + 1 < size keeps an empty vector from wrapping round, as size - 1
    // would.
    for (std::size_t k = 1; k + 1 < full.size(); ++k) {
        if (!runs.empty() && runs.back().first == full[k]) ++runs.back().second;
        else runs.emplace_back(full[k], 1);
    }
    for (const auto& [value, mult] : runs) {
        write_real(value);
        write_int(mult);
    }
}

// Must count just the runs saveKnots writes, because this number goes into the record ahead of
// them and tells the reader how many pairs to take.
std::int64_t distinctInner(const std::vector<double>& full)
{
    std::int64_t n = 0;
    for (std::size_t k = 1; k + 1 < full.size(); ++k)
        if (k == 1 || full[k] != full[k - 1]) ++n;
    return n;
}

void writeWordToken(const char* w)
{
    kernel_detail::SaveContext::current().writer->writeWord(w);
}

} // namespace

// ---- Builders ---------------------------------------------------------------------------------

bs3_curve bs3_curve_from_ctrlpts(int degree, logical rational, logical closed, logical periodic, int num_ctrlpts,
                                 const SPAposition ctrlpts[], const double weights[], double, int num_knots,
                                 const double knots[], double, int dimension)
{
    // Only the first dimension coordinates of each point are kept, so a curve of dimension 2 drops
    // z. The unnamed doubles in the parameter list have no effect.
    if (!ctrlpts || num_ctrlpts < 2 || (dimension != 2 && dimension != 3)) return nullptr;
    std::vector<double> coords;
    coords.reserve(std::size_t(num_ctrlpts) * std::size_t(dimension));
    for (int i = 0; i < num_ctrlpts; ++i)
        for (int k = 0; k < dimension; ++k) coords.push_back(ctrlpts[i].coordinate(k));
    auto c = std::make_unique<bs3_curve_def>();
    c->dimension = dimension;
    // buildCurve returns the same pointer on success, and only then is it released to the caller,
    // who owns it from there. On failure the unique_ptr deletes the half-filled curve.
    return buildCurve(c.get(), degree, rational != 0, curveForm(closed, periodic), num_ctrlpts, coords.data(), weights,
                      num_knots, knots)
               ? c.release()
               : nullptr;
}

bs2_curve bs2_curve_from_ctrlpts(int degree, logical rational, logical closed, logical periodic, int num_ctrlpts,
                                 const SPApar_pos ctrlpts[], const double weights[], double, int num_knots,
                                 const double knots[], double)
{
    if (!ctrlpts || num_ctrlpts < 2) return nullptr;
    std::vector<double> coords;
    coords.reserve(std::size_t(num_ctrlpts) * 2);
    for (int i = 0; i < num_ctrlpts; ++i) coords.insert(coords.end(), {ctrlpts[i].u, ctrlpts[i].v});
    // The dimension is not set here: buildCurve reads the one bs2_curve_def is constructed with,
    // which has to be 2 to match the u, v pairs gathered above.
    auto c = std::make_unique<bs2_curve_def>();
    return buildCurve(c.get(), degree, rational != 0, curveForm(closed, periodic), num_ctrlpts, coords.data(), weights,
                      num_knots, knots)
               ? c.release()
               : nullptr;
}

bs3_surface bs3_surface_from_ctrlpts(int degree_u, logical rational_u, int form_u, int pole_u, int num_ctrlpts_u,
                                     int degree_v, logical rational_v, int form_v, int pole_v, int num_ctrlpts_v,
                                     const SPAposition ctrlpts[], const double weights[], double, int num_knots_u,
                                     const double knots_u[], int num_knots_v, const double knots_v[], double)
{
    // Returns null on bad input, otherwise a surface the caller owns. Points are taken as they
    // come, with v running fastest: the point at (i, j) is number i * num_ctrlpts_v + j.
    if (!ctrlpts || num_ctrlpts_u < 2 || num_ctrlpts_v < 2) return nullptr;
    auto* s = new bs3_surf_def;
    s->u = makeDirection(degree_u, rational_u != 0, form_u, pole_u, num_knots_u, knots_u);
    s->v = makeDirection(degree_v, rational_v != 0, form_v, pole_v, num_knots_v, knots_v);
    const std::size_t n = std::size_t(num_ctrlpts_u) * std::size_t(num_ctrlpts_v);
    // One rational direction is enough to need a weight for each point of the net, since weights
    // are stored per point and not per direction.
    const bool rational = rational_u || rational_v;
    if (!validDirection(s->u, num_ctrlpts_u) || !validDirection(s->v, num_ctrlpts_v)
        || (rational && !validWeights(weights, n))) {
        delete s;
        return nullptr;
    }
    s->points.assign(ctrlpts, ctrlpts + n);
    if (rational) s->weights.assign(weights, weights + n);
    return s;
}

// Takes the handle by reference and clears it, so a second call through the same variable does
// nothing. Other copies of the pointer are left dangling.
void bs3_curve_delete(bs3_curve& c)
{
    delete c;
    c = nullptr;
}

void bs2_curve_delete(bs2_curve& c)
{
    delete c;
    c = nullptr;
}

void bs3_surface_delete(bs3_surface& s)
{
    delete s;
    s = nullptr;
}

// The copy is a separate allocation that the caller must delete; a null handle gives null.
bs3_curve bs3_curve_copy(bs3_curve c) { return c ? new bs3_curve_def(*c) : nullptr; }
bs2_curve bs2_curve_copy(bs2_curve c) { return c ? new bs2_curve_def(*c) : nullptr; }
bs3_surface bs3_surface_copy(bs3_surface s) { return s ? new bs3_surf_def(*s) : nullptr; }

// Changes the curve in place, so other holders of the same handle see it reversed as well. Its
// parameter range does not change.
void bs2_curve_reverse(bs2_curve c)
{
    if (c) reverseCurve(*c);
}

void bs3_curve_reverse(bs3_curve c)
{
    if (c) reverseCurve(*c);
}

// ---- Curve queries ----------------------------------------------------------------------------

int bs3_curve_degree(bs3_curve c) { return c ? c->dir.degree : 0; }
logical bs3_curve_rational(bs3_curve c) { return c && c->dir.rational; }
// Any form but open counts, so a periodic curve is reported as closed too.
logical bs3_curve_closed(bs3_curve c) { return c && c->dir.form != 0; }
logical bs3_curve_periodic(bs3_curve c) { return c && c->dir.form == 2; }
logical bs2_curve_periodic(bs2_curve c) { return c && c->dir.form == 2; }

// Splits the flat coordinate list into points in a new array that the caller owns. For a curve of
// dimension 2 only the first two coordinates are set here. A null curve gives zero and a null
// array.
void bs3_curve_control_points(bs3_curve c, int& num_pts, SPAposition*& pts)
{
    num_pts = c ? int(c->points.size() / std::size_t(c->dimension)) : 0;
    pts = newArray<SPAposition>(std::size_t(num_pts));
    for (int i = 0; i < num_pts; ++i)
        for (int k = 0; k < c->dimension; ++k) pts[i].coordinate(k) = c->points[std::size_t(i * c->dimension + k)];
}

// A non-rational curve gets an array of ones, so a caller can treat both kinds alike.
void bs3_curve_weights(bs3_curve c, int& num_pts, double*& weights)
{
    num_pts = c ? int(c->points.size() / std::size_t(c->dimension)) : 0;
    weights = newArray<double>(std::size_t(num_pts));
    for (int i = 0; i < num_pts; ++i) weights[i] = c->dir.rational ? c->weights[std::size_t(i)] : 1.0;
}

void bs3_curve_knots(bs3_curve c, int& num_knots, double*& knots) { copyKnots(c ? &c->dir.knots : nullptr, num_knots, knots); }

// Clamps the curve in place without changing its shape: knots are inserted until each end of the
// range has multiplicity of at least the degree, then the knots and points outside the range are
// dropped. Quadratic knots 0 1 2 3 4 5 have the range 2 to 3 and become 2 2 2 3 3 3, with 3 points
// before and after.
void bs3_curve_add_mult_ekn(bs3_curve c)
{
    if (!c) return;
    const int p = c->dir.degree, d = c->dimension, width = d + 1;
    std::vector<double>& knots = c->dir.knots;
    const std::size_t n = c->points.size() / std::size_t(d);
    // Points are put in the weighted form insertKnot works on, with the weight as the last value
    // of each.
    std::vector<double> hom(n * std::size_t(width));
    for (std::size_t i = 0; i < n; ++i) {
        const double w = c->dir.rational ? c->weights[i] : 1.0;
        for (int k = 0; k < d; ++k) hom[i * std::size_t(width) + std::size_t(k)] = c->points[i * std::size_t(d) + std::size_t(k)] * w;
        hom[i * std::size_t(width) + std::size_t(d)] = w;
    }
    // The range runs from knot p to knot size - p - 1, not between the outermost knots. Both
    // values are copied, since the insertions below change the vector and its indices.
    const double first = knots[std::size_t(p)], last = knots[knots.size() - std::size_t(p) - 1];
    auto multiplicity = [&](double t) { return int(std::count(knots.begin(), knots.end(), t)); };
    // Multiplicity is raised to p here; the outermost knot, given the end value further down,
    // makes it p + 1. An end that already has p or more gets no insertion.
    for (int m = multiplicity(first); m < p; ++m) insertKnot(knots, hom, p, width, first);
    for (int m = multiplicity(last); m < p; ++m) insertKnot(knots, hom, p, width, last);
    // Drop what lies outside the range: the knots before first's run and after last's.
    const std::size_t lead = std::size_t(std::lower_bound(knots.begin(), knots.end(), first) - knots.begin());
    const std::size_t lastRun = std::size_t(std::upper_bound(knots.begin(), knots.end(), last) - knots.begin());
    // One knot outside each run is kept to be overwritten with the end value. In the example the
    // vector is 0 1 2 2 3 3 4 5 by now, so one knot is dropped at each end. A run that already
    // reaches the end of the vector drops none.
    std::size_t dropFront = lead > 0 ? lead - 1 : 0;
    std::size_t dropBack = knots.size() - lastRun > 0 ? knots.size() - lastRun - 1 : 0;
    knots.front() = first;
    knots.back() = last;
    // Each dropped knot takes one control point with it, which keeps the relation of points to
    // knots. For the example that is 5 - 1 - 1 = 3.
    const std::size_t keep = hom.size() / std::size_t(width) - dropFront - dropBack;
    // The counts above were taken before the ends were overwritten, as the vector is out of order
    // until these two erasures are done.
    knots.erase(knots.begin() + 1, knots.begin() + 1 + std::ptrdiff_t(dropFront));
    knots.erase(knots.end() - 1 - std::ptrdiff_t(dropBack), knots.end() - 1);
    c->points.assign(keep * std::size_t(d), 0.0);
    if (c->dir.rational) c->weights.assign(keep, 1.0);
    for (std::size_t i = 0; i < keep; ++i) {
        const double* h = &hom[(i + dropFront) * std::size_t(width)];
        // Back from weighted to plain coordinates. The division is sound as long as the weights
        // were positive, since insertion only blends them.
        for (int k = 0; k < d; ++k) c->points[i * std::size_t(d) + std::size_t(k)] = h[k] / h[d];
        if (c->dir.rational) c->weights[i] = h[d];
    }
    // Clamped ends no longer wrap into each other, so the curve stays closed but stops being
    // periodic.
    if (c->dir.form == 2) c->dir.form = 1;
}

// Copies everything into new arrays that the caller owns. Unlike bs3_curve_weights, it gives null
// weights for a non-rational curve, so rat has to be tested before they are read.
void bs2_curve_to_array(bs2_curve c, int& dim, int& deg, logical& rat, int& num_pts, SPApar_pos*& pts,
                        double*& weights, int& num_knots, double*& knots)
{
    dim = 2;
    deg = bs3_curve_degree(c);
    rat = bs3_curve_rational(c);
    num_pts = c ? int(c->points.size() / 2) : 0;
    pts = newArray<SPApar_pos>(std::size_t(num_pts));
    for (int i = 0; i < num_pts; ++i) pts[i] = SPApar_pos(c->points[std::size_t(2 * i)], c->points[std::size_t(2 * i + 1)]);
    weights = nullptr;
    if (rat) {
        weights = newArray<double>(std::size_t(num_pts));
        std::copy(c->weights.begin(), c->weights.end(), weights);
    }
    bs3_curve_knots(c, num_knots, knots);
}

// ---- Surface queries --------------------------------------------------------------------------

logical bs3_surface_periodic_u(bs3_surface s) { return s && s->u.form == 2; }
logical bs3_surface_periodic_v(bs3_surface s) { return s && s->v.form == 2; }
logical bs3_surface_closed_u(bs3_surface s) { return s && s->u.form != 0; }
logical bs3_surface_closed_v(bs3_surface s) { return s && s->v.form != 0; }
logical bs3_surface_rational_u(bs3_surface s) { return s && s->u.rational; }
logical bs3_surface_rational_v(bs3_surface s) { return s && s->v.rational; }
int bs3_surface_degree_u(bs3_surface s) { return s ? s->u.degree : 0; }
int bs3_surface_degree_v(bs3_surface s) { return s ? s->v.degree : 0; }

// The copy keeps the stored order, v fastest, so point (i, j) is at i * num_v + j.
void bs3_surface_control_points(bs3_surface s, int& num_u, int& num_v, SPAposition*& pts)
{
    num_u = s ? s->u.count() : 0;
    num_v = s ? s->v.count() : 0;
    pts = newArray<SPAposition>(s ? s->points.size() : 0);
    if (s) std::copy(s->points.begin(), s->points.end(), pts);
}

void bs3_surface_weights(bs3_surface s, int& num_u, int& num_v, double*& weights)
{
    num_u = s ? s->u.count() : 0;
    num_v = s ? s->v.count() : 0;
    const std::size_t n = s ? s->points.size() : 0;
    weights = newArray<double>(n);
    // Ones stand in for missing weights. The test is on the vector itself and not on the rational
    // flags, as in bs3_surface_position.
    for (std::size_t i = 0; i < n; ++i) weights[i] = s->weights.empty() ? 1.0 : s->weights[i];
}

void bs3_surface_knots_u(bs3_surface s, int& num_knots, double*& knots)
{
    copyKnots(s ? &s->u.knots : nullptr, num_knots, knots);
}

void bs3_surface_knots_v(bs3_surface s, int& num_knots, double*& knots)
{
    copyKnots(s ? &s->v.knots : nullptr, num_knots, knots);
}

// ---- Evaluation --------------------------------------------------------------------------------

namespace {

// The parameter brought into the direction's range: by whole periods when it is periodic, else
// held at the nearer end.
double intoRange(const BsplineDirection& d, double t)
{
    // Callers check the direction with evaluable first, as an invalid one has no range to work
    // with.
    const SPAinterval r = bs_direction_range(d);
    const double lo = r.start_pt(), hi = r.end_pt(), period = hi - lo;
    if (!std::isfinite(t)) return lo;
    // With the range 0 to 4, t = 5 becomes 1 and t = -1 becomes 3; floor rounds down, which is
    // what makes negative values come out right. The end of the range itself goes to the start.
    // The clamp after this also catches rounding.
    if (d.form == 2 && period > 0) t -= std::floor((t - lo) / period) * period;
    return std::clamp(t, lo, hi);
}

// The degree + 1 basis functions not zero at t and the index of the first (The NURBS Book's
// BasisFuns over the span holding t; the last span is closed).
int basisAt(const BsplineDirection& d, double t, std::vector<double>& N)
{
    const int p = d.degree, n = d.count();
    const std::vector<double>& k = d.knots;
    // Stops at n - 1, so t at the end of the range uses the last span instead of running past it.
    int span = p;
    while (span < n - 1 && t >= k[std::size_t(span + 1)]) ++span;
    N.assign(std::size_t(p + 1), 0.0);
    std::vector<double> left(std::size_t(p + 1)), right(std::size_t(p + 1));
    N[0] = 1;
    // Raises the degree one step at a time in place, with saved carrying the part that belongs to
    // the next function. For degree 1, knots 0 0 1 1 and t = 0.25, the result is 0.75 and 0.25.
    // The first and last knots are not read, which is why the record can leave them out.
    for (int j = 1; j <= p; ++j) {
        left[std::size_t(j)] = t - k[std::size_t(span + 1 - j)];
        right[std::size_t(j)] = k[std::size_t(span + j)] - t;
        double saved = 0;
        for (int r = 0; r < j; ++r) {
            const double den = right[std::size_t(r + 1)] + left[std::size_t(j - r)];
            // Repeated knots can make the divisor zero; the term then counts as zero.
            const double temp = den != 0 ? N[std::size_t(r)] / den : 0.0;
            N[std::size_t(r)] = saved + right[std::size_t(r + 1)] * temp;
            saved = left[std::size_t(j - r)] * temp;
        }
        N[std::size_t(j)] = saved;
    }
    return span - p;
}

// Checked again at evaluation, with the count the direction itself gives, so that basisAt can
// index the knots without tests of its own.
bool evaluable(const BsplineDirection& d) { return validDirection(d, d.count()); }

} // namespace

// The diagonal of the box round the control points, weights ignored. With positive weights the
// surface lies inside that box, so this bounds its size. Null or an empty net gives 0.
double bs3_surface_net_size(bs3_surface s)
{
    SPAbox box;
    if (s)
        for (const SPAposition& q : s->points) box |= q;
    return box.empty() ? 0.0 : (box.high() - box.low()).len();
}

SPAinterval bs_direction_range(const BsplineDirection& d)
{
    if (!evaluable(d)) return SPAinterval();
    // Knots before index degree and after index count only shape the end functions: quadratic
    // knots 0 1 2 3 4 5 with 3 points give the range 2 to 3.
    return SPAinterval(d.knots[std::size_t(d.degree)], d.knots[std::size_t(d.count())]);
}

SPAposition bs3_surface_position(const SPApar_pos& uv, bs3_surface s)
{
    if (!s || !evaluable(s->u) || !evaluable(s->v)) return SPAposition();
    const std::size_t nu = std::size_t(s->u.count()), nv = std::size_t(s->v.count());
    // The net and weights must match the knot counts exactly, or the index below could leave the
    // arrays. Bad input gives a default position, which a caller cannot tell from a real point
    // there.
    if (s->points.size() != nu * nv || (!s->weights.empty() && s->weights.size() != nu * nv)) return SPAposition();
    std::vector<double> Nu, Nv;
    const int iu = basisAt(s->u, intoRange(s->u, uv.u), Nu), iv = basisAt(s->v, intoRange(s->v, uv.v), Nv);
    double x = 0, y = 0, z = 0, w = 0;
    for (std::size_t a = 0; a < Nu.size(); ++a)
        for (std::size_t b = 0; b < Nv.size(); ++b) {
            // Only degree + 1 rows and columns weigh in at a parameter. With nv = 5, row 2 and
            // column 3 are point 13.
            const std::size_t k = (std::size_t(iu) + a) * nv + std::size_t(iv) + b;
            const double f = Nu[a] * Nv[b] * (s->weights.empty() ? 1.0 : s->weights[k]);
            x += f * s->points[k].x();
            y += f * s->points[k].y();
            z += f * s->points[k].z();
            w += f;
        }
    // Dividing by the summed weights projects the rational point back; without weights the sum is
    // 1 apart from rounding.
    return w != 0 ? SPAposition(x / w, y / w, z / w) : SPAposition();
}

// The same sum in one direction, for parameter curves. Here the rational flag decides whether
// weights are read, so their number is checked under that flag first.
SPApar_pos bs2_curve_position(double t, bs2_curve c)
{
    if (!c || c->dimension != 2 || !evaluable(c->dir)) return SPApar_pos();
    const std::size_t n = std::size_t(c->dir.count());
    if (c->points.size() != 2 * n || (c->dir.rational && c->weights.size() != n)) return SPApar_pos();
    std::vector<double> N;
    const int first = basisAt(c->dir, intoRange(c->dir, t), N);
    double u = 0, v = 0, w = 0;
    for (std::size_t a = 0; a < N.size(); ++a) {
        const std::size_t k = std::size_t(first) + a;
        const double f = N[a] * (c->dir.rational ? c->weights[k] : 1.0);
        u += f * c->points[2 * k];
        v += f * c->points[2 * k + 1];
        w += f;
    }
    return w != 0 ? SPApar_pos(u / w, v / w) : SPApar_pos();
}

// ---- Record form ------------------------------------------------------------------------------

namespace kernel_detail {

bs3_curve restore_bs_curve(int dimension, const char* form_word)
{
    // The form word has already been read by the caller and decides whether weights follow each
    // point. The reads below must keep the order in which save_bs_curve writes.
    const std::string kind = form_word;
    if (kind != "nubs" && kind != "nurbs") sys_error(KERNEL_FILE_DAMAGED, "a B-spline that is neither nubs nor nurbs");
    auto c = std::make_unique<bs3_curve_def>();
    c->dimension = dimension;
    c->dir.rational = kind == "nurbs";
    c->dir.degree = readDegree();
    c->dir.form = read_enum(kFormWords, 3);
    if (c->dir.form < 0 || c->dir.form > 2) sys_error(KERNEL_FILE_DAMAGED, "a B-spline form out of range");
    // The degree has to be known first, as it limits the multiplicities. readKnots has also
    // checked the point count against the bytes left, so the resizes below are bounded.
    c->dir.knots = readKnots(c->dir.degree, read_int());
    const std::size_t n = std::size_t(c->dir.count());
    c->points.resize(n * std::size_t(dimension));
    if (c->dir.rational) c->weights.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (dimension == 3) {
            const SPAposition p = read_position();
            for (int k = 0; k < 3; ++k) c->points[i * 3 + std::size_t(k)] = p.coordinate(k);
        } else {
            c->points[i * 2] = read_real();
            c->points[i * 2 + 1] = read_real();
        }
        // Reads and tests in one step; the negated comparison refuses NaN along with zero and
        // negative weights.
        if (c->dir.rational && !((c->weights[i] = read_real()) > 0))
            sys_error(KERNEL_FILE_DAMAGED, "a B-spline weight that is not positive");
    }
    return c.release();
}

bs3_surface restore_bs_surface(const char* form_word)
{
    const std::string kind = form_word;
    if (kind != "nubs" && kind != "nurbs") sys_error(KERNEL_FILE_DAMAGED, "a B-spline that is neither nubs nor nurbs");
    auto s = std::make_unique<bs3_surf_def>();
    s->u.degree = readDegree();
    s->v.degree = readDegree();
    if (kind == "nurbs") {
        // Which directions the weights vary along: "both", "u" or "v".
        const TokenKind k = peek_token();
        // The word is optional: the token is only peeked at, and one that is no word stays for the
        // form read next, with both directions taken as rational. A word other than "u" or "v"
        // also means both.
        const std::string which = k == TokenKind::Word || k == TokenKind::String ? readWordToken() : "both";
        s->u.rational = which != "v";
        s->v.rational = which != "u";
    }
    s->u.form = read_enum(kFormWords, 3);
    s->v.form = read_enum(kFormWords, 3);
    s->u.pole = read_enum(kPoleWords, 3);
    s->v.pole = read_enum(kPoleWords, 3);
    if (s->u.form < 0 || s->u.form > 2 || s->v.form < 0 || s->v.form > 2)
        sys_error(KERNEL_FILE_DAMAGED, "a B-spline form out of range");
    // Both counts stand before both knot lists, so they are read into locals first.
    const int ku = read_int();
    const int kv = read_int();
    s->u.knots = readKnots(s->u.degree, ku);
    s->v.knots = readKnots(s->v.degree, kv);
    const std::int64_t nu = s->u.count(), nv = s->v.count();
    // readKnots bounded each direction by itself; the product needs its own check, made in 64
    // bits, before the net is sized.
    requireValues(nu * nv, "control points");
    s->points.resize(std::size_t(nu * nv));
    if (kind == "nurbs") s->weights.resize(s->points.size());
    // The record runs u fastest; the definition keeps v fastest.
    for (std::int64_t j = 0; j < nv; ++j)
        for (std::int64_t i = 0; i < nu; ++i) {
            // With nu = 3 and nv = 2, the fourth point of the record is i = 0, j = 1 and goes to
            // index 1.
            const std::size_t at = std::size_t(i * nv + j);
            s->points[at] = read_position();
            if (kind == "nurbs" && !((s->weights[at] = read_real()) > 0))
                sys_error(KERNEL_FILE_DAMAGED, "a B-spline weight that is not positive");
        }
    return s.release();
}

// Writes the form word as well, which restore_bs_curve expects its caller to have taken already.
void save_bs_curve(const bs3_curve_def& c)
{
    writeWordToken(c.dir.rational ? "nurbs" : "nubs");
    write_int(c.dir.degree);
    write_enum(c.dir.form, kFormWords, 3);
    // The number of distinct knots goes ahead of the pairs so the reader can check and size its
    // list.
    write_int(int(distinctInner(c.dir.knots)));
    saveKnots(c.dir.knots);
    const std::size_t d = std::size_t(c.dimension), n = c.points.size() / d;
    for (std::size_t i = 0; i < n; ++i) {
        if (d == 3) write_position(SPAposition(c.points[i * 3], c.points[i * 3 + 1], c.points[i * 3 + 2]));
        else {
            write_real(c.points[i * 2]);
            write_real(c.points[i * 2 + 1]);
        }
        if (c.dir.rational) write_real(c.weights[i]);
    }
}

void save_bs_surface(const bs3_surf_def& s)
{
    // Decided by the stored weights, as they are what gets written with each point; the flags only
    // choose the direction word.
    const bool rational = !s.weights.empty();
    writeWordToken(rational ? "nurbs" : "nubs");
    write_int(s.u.degree);
    write_int(s.v.degree);
    // Weights with neither flag set are written as "both", so the reader still gets a word it
    // knows.
    if (rational) writeWordToken(s.u.rational && s.v.rational ? "both" : s.u.rational ? "u" : s.v.rational ? "v" : "both");
    write_enum(s.u.form, kFormWords, 3);
    write_enum(s.v.form, kFormWords, 3);
    // A pole value outside the table is written as "none", which keeps the index within
    // kPoleWords.
    write_enum(s.u.pole >= 0 && s.u.pole < 3 ? s.u.pole : 0, kPoleWords, 3);
    write_enum(s.v.pole >= 0 && s.v.pole < 3 ? s.v.pole : 0, kPoleWords, 3);
    write_int(int(distinctInner(s.u.knots)));
    write_int(int(distinctInner(s.v.knots)));
    saveKnots(s.u.knots);
    saveKnots(s.v.knots);
    const std::size_t nu = std::size_t(s.u.count()), nv = std::size_t(s.v.count());
    // Walks u fastest, the reverse of the storage order, to match the loop in restore_bs_surface.
    for (std::size_t j = 0; j < nv; ++j)
        for (std::size_t i = 0; i < nu; ++i) {
            write_position(s.points[i * nv + j]);
            if (rational) write_real(s.weights[i * nv + j]);
        }
}

} // namespace kernel_detail
