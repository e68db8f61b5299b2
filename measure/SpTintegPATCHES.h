// A face integrand's surface span by span in power form: the point and first derivatives of a
// low-degree surface from a few products per span instead of the span search and the basis
// functions at every integration point; a higher-degree one from its net combined along v once
// for the points of one v.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class SpTgeomBSPLsrf;

// Spans are made when first evaluated in, so a face measures only the spans it covers. Belongs to
// one evaluator and so to one thread; the surface is only read.
class SpTintegPATCHES {
public:
    // Degrees up to this in each direction; beyond, the span form gains little on the general one.
    static constexpr int kMaxDegree = 3;

    // Null when the surface is of another kind (an offset evaluates its own way), of a higher degree,
    // has a range without length or more spans than are worth keeping.
    static std::unique_ptr<SpTintegPATCHES> make(const SpTgeomBSPLsrf& surface);

    // S, Su, Sv at (u, v), Cartesian, as the surface's own evaluation of order 1 gives them; the
    // parameters are brought into the range first, as there.
    void evaluate(double u, double v, double* out);

private:
    struct Span {
        double start = 0.0;
        double length = 0.0;
    };
    // The power-form coefficients of a span's homogeneous net: [a][b][c] for s^a t^b, coordinate c.
    struct Patch {
        double coefficients[kMaxDegree + 1][kMaxDegree + 1][4];
    };

    // The homogeneous point and its s and t derivatives of a patch at (s, t), four coordinates each.
    using PowerSum = void (*)(const Patch& patch, double s, double t, double* F, double* Fs, double* Ft);

    SpTintegPATCHES(const SpTgeomBSPLsrf& surface, std::vector<double> uBreaks, std::vector<double> vBreaks);
    int spanOf(int direction, double x);
    const Patch& patchAt(int i, int j);
    void build(int i, int j, Patch& patch) const;

    const SpTgeomBSPLsrf& surface;
    int degree[2];
    int dim;
    PowerSum powerSum;
    // The distinct knots of each direction's range, ends included.
    std::vector<double> breaks[2];
    std::vector<double> inverseLength[2];
    int lastSpan[2] = {0, 0};
    // Per span pair, the index of its patch, or -1 before it is made.
    std::vector<int32_t> patchIndex;
    std::vector<Patch> patches;
};

// The integrations along loops take many points at one v (a running integral across u): there a
// surface of higher degree combines its net's active rows along v once, and each point needs only
// the u basis and one row. Belongs to one evaluator and so to one thread; the surface is only read.
class SpTintegROWS {
public:
    // Null when the surface is of another kind (an offset) or its knots do not ascend.
    static std::unique_ptr<SpTintegROWS> make(SpTgeomBSPLsrf& surface);

    // S, Su, Sv at (u, v), Cartesian, as the surface's own evaluation of order 1 gives them (the
    // sums in another order); the parameters are brought into the range first, as there.
    void evaluate(double u, double v, double* out);

private:
    explicit SpTintegROWS(SpTgeomBSPLsrf& surface);
    // The active points combined along v with the basis (row 0) and its derivative (row 1).
    void combineRows(int su);

    SpTgeomBSPLsrf& surface;
    int degree[2];
    int dim;
    // The v, its span and its basis rows the kept rows were made for; the u span they cover.
    double lastV = 0.0;
    int vSpan = -1;
    int uSpan = -1;
    std::vector<double> vBasis;
    std::vector<double> uBasis;
    // (degree u + 1) points of dim doubles, then their v derivatives.
    std::vector<double> rows;
};
