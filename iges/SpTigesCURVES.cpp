// Parameter records of the IGES curve entities, the composite's member check and the checks of
// a read B-spline curve. Counts from the file are trusted only as far as the record holds values.
#include "iges/SpTigesCURVES.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/CurveExtension.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SubCurves.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesLN.h"

namespace {

constexpr int32_t msgCloseKnots = 62535;
constexpr int32_t msgInvalidKnots = 62536;
constexpr int32_t msgKnotGaps = 62537;
constexpr int32_t msgBadWeights = 62559;
constexpr int32_t msgParamOutside = 62560;
constexpr int32_t msgStartAboveEnd = 62561;
constexpr int32_t msgNoSegments = 62562;
constexpr int32_t msgBreaksNotIncreasing = 62563;
constexpr int32_t msgEmptyComposite = 62564;
constexpr int32_t msgNegativeTuples = 62565;
constexpr int32_t msgNoBaseCurve = 62566;
constexpr int32_t msgNoDistanceCurve = 62567;
constexpr int32_t msgDistanceNotCurve = 62568;
// Sending-system code of files written by Irit: their curves keep unclamped ends.
constexpr int32_t kSenderIrit = 17;

void readPoint(SpTigesLN& reader, double* p)
{
    for (int i = 0; i < 3; ++i) reader.readReal(p[i]);
}

void holdEntity(SpTigesAent*& slot, SpTigesAent* entity)
{
    SpTrCOUNT::addRef(entity);
    SpTrCOUNT::release(std::exchange(slot, entity));
}

} // namespace

// ---- 100, 104, 110 ------------------------------------------------------------------------

bool SpTigesCIRCULARarc::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    reader.readReal(zt);
    for (double* p : {centre, start, end}) {
        reader.readReal(p[0]);
        reader.readReal(p[1]);
        p[2] = zt;
    }
    return true;
}

bool SpTigesCONICarc::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    for (double& c : coefficients) reader.readReal(c);
    reader.readReal(zt);
    for (double* p : {start, end}) {
        reader.readReal(p[0]);
        reader.readReal(p[1]);
        p[2] = zt;
    }
    cachedClass = -1;
    return true;
}

bool SpTigesLINE::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    readPoint(reader, p1);
    readPoint(reader, p2);
    return true;
}

// ---- 102 ----------------------------------------------------------------------------------

SpTigesCOMPOSITEcurve::~SpTigesCOMPOSITEcurve()
{
    for (SpTigesAent* m : members) SpTrCOUNT::release(m);
}

void SpTigesCOMPOSITEcurve::dropCountedLinks()
{
    SpTigesAcrv::dropCountedLinks();
    for (SpTigesAent* m : std::exchange(members, {})) SpTrCOUNT::release(m);
}

bool SpTigesCOMPOSITEcurve::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    int32_t n = 0;
    reader.readInt(n);
    if (n < 1) {
        reader.reportPositionWarning(msgEmptyComposite);
        throw SpTigesSKIPthrow{};
    }
    for (SpTigesAent* m : std::exchange(members, {})) SpTrCOUNT::release(m);
    for (int32_t i = 0; i < n; ++i) {
        if (!reader.moreInRecord()) throw SpTigesSKIPthrow{};
        SpTigesAent* e = reader.readPointer(false);
        SpTrCOUNT::addRef(e);
        members.push_back(e);
    }
    return true;
}

bool SpTigesCOMPOSITEcurve::enterWalk() const
{
    if (!walking) {
        walking = true;
        return true;
    }
    auto* self = const_cast<SpTigesCOMPOSITEcurve*>(this);
    if (self->valid) self->reportWarning(msgIgesInvalidPointer);
    self->invalidate();
    return false;
}

void SpTigesCOMPOSITEcurve::validateReferences()
{
    if (!valid || !enterWalk()) return;
    for (size_t i = 0; i < members.size() && members[i];) {
        SpTigesAent* m = members[i];
        m->validateReferences();
        if (m->valid) {
            ++i;
            continue;
        }
        members.erase(members.begin() + std::ptrdiff_t(i));
        SpTrCOUNT::release(m);
        i = 0;
    }
    leaveWalk();
    if (members.empty()) invalidate();
}

// ---- 106 ----------------------------------------------------------------------------------

bool SpTigesCOPIOUSdata::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    reader.readInt(ip);
    reader.readInt(n);
    if (n < 0) {
        reader.reportPositionWarning(msgNegativeTuples);
        throw SpTigesSKIPthrow{};
    }
    zt = 0.0;
    switch (ip) {
    case 1:
        tupleSize = 2;
        reader.readReal(zt);
        break;
    case 2: tupleSize = 3; break;
    case 3: tupleSize = 6; break;
    default: throw SpTigesSKIPthrow{};
    }
    data.clear();
    reader.readReals(int64_t(n) * tupleSize, data);
    return true;
}

// ---- 112 ----------------------------------------------------------------------------------

bool SpTigesPARAMsplineCRV::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    reader.readInt(ctype);
    reader.readInt(h);
    reader.readInt(ndim);
    reader.readInt(n);
    if (n < 1) {
        reader.reportPositionError(msgNoSegments);
        throw SpTigesSKIPthrow{};
    }
    breakPoints.clear();
    coefficients.clear();
    for (int64_t i = 0; i <= n; ++i) {
        if (!reader.moreInRecord()) throw SpTigesSKIPthrow{};
        double t = 0.0;
        reader.readReal(t);
        if (!breakPoints.empty() && !(t > breakPoints.back())) {
            reader.reportPositionWarning(msgBreaksNotIncreasing);
            throw SpTigesSKIPthrow{};
        }
        breakPoints.push_back(t);
    }
    reader.readReals(int64_t(n) * 12, coefficients);
    // Some senders stop after the coefficients: the terminal values only describe the end.
    for (double& v : terminal)
        if (reader.moreInRecord()) reader.readReal(v);
    return true;
}

// ---- 126 ----------------------------------------------------------------------------------

SpTigesBSPLcrv::~SpTigesBSPLcrv()
{
    SpTrCOUNT::release(curve);
}

void SpTigesBSPLcrv::setCurve(SpTgeomBSPLcrv* replacement)
{
    SpTrCOUNT::addRef(replacement);
    SpTrCOUNT::release(std::exchange(curve, replacement));
}

bool SpTigesBSPLcrv::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    setCurve(nullptr);
    int32_t k = 0, m = 0;
    reader.readInt(k);
    if (k <= 0) throw SpTigesSKIPthrow{};
    reader.readInt(m);
    // A degree above the last control-point index would index past the knots.
    if (m <= 0 || m > k || m > kMaxBasisDegree) throw SpTigesSKIPthrow{};
    bool polynomial = false;
    reader.readLogical(planar);
    reader.readLogical(closed);
    reader.readLogical(polynomial);
    reader.readLogical(periodic);
    if (!reader.moreInRecord()) throw SpTigesSKIPthrow{};

    const int64_t knotCount = int64_t(k) + m + 2;
    const int64_t pointCount = int64_t(k) + 1;
    std::vector<double> knots, weights, xyz;
    reader.readReals(knotCount, knots);
    reader.readReals(pointCount, weights);
    bool result = true;
    SpTtolerances& tol = toleranceSettings;
    for (double& w : weights) {
        if (polynomial) {
            w = 1.0;
        } else if (w < tol.sameWeightTolerance) {
            reader.reportPositionWarning(msgBadWeights);
            result = false;
        }
    }
    reader.readReals(3 * pointCount, xyz);

    const int form = formNumber >= 0 && formNumber <= 5 ? formNumber : kFormGeneral;
    SpTrefHOLDER<SpTgeomBSPLcrv> c(new SpTgeomBSPLcrv(k, m, polynomial, 0, nullptr, form));
    std::copy(knots.begin(), knots.end(), c->knots());
    for (int64_t i = 0; i < pointCount; ++i) {
        double* p = c->controlPoint(int(i));
        const double w = weights[size_t(i)];
        for (int j = 0; j < 3; ++j) p[j] = polynomial ? xyz[size_t(3 * i + j)] : xyz[size_t(3 * i + j)] * w;
        if (!polynomial) p[3] = w;
    }
    forgetKnotOrder(c->knotVector);
    setCurve(c.get());
    double v0 = 0.0, v1 = 0.0;
    reader.readReal(v0);
    reader.readReal(v1);
    for (double& x : normal)
        if (reader.moreInRecord()) reader.readReal(x);
    return checkCurve(v0, v1) && result;
}

bool SpTigesBSPLcrv::checkCurve(double v0, double v1)
{
    SpTtolerances& tol = toleranceSettings;
    SpTgeomBSPLcrv& c = *curve;
    const bool toPoly = !c.nonRational && !c.weightsDiffer();
    const bool to2D = !c.hasNonzeroZ();
    if (toPoly || to2D) {
        const bool poly = c.nonRational || toPoly;
        convertControlPoints(c.points, c.is2D, c.nonRational, c.points, to2D, poly, c.n() + 1);
        c.nonRational = poly;
        c.is2D = to2D;
        c.dim = SpTgeomBSPLcrv::doublesPerPoint(poly, to2D);
        c.clearCaches(true);
    }
    const int knotAnswer = normalizeKnotVector(c.knotVector);
    if (knotAnswer == 1) reportWarning(msgCloseKnots);
    if (knotAnswer == 2) {
        reportWarning(msgInvalidKnots);
        return false;
    }
    const double s = c.rangeStart(), e = c.rangeEnd();
    if (v0 < s || v0 > e || !std::isfinite(v0)) {
        reportWarning(msgParamOutside);
        v0 = s;
    }
    if (v1 < s || v1 > e || !std::isfinite(v1)) {
        reportWarning(msgParamOutside);
        v1 = e;
    }
    if (v1 < v0 + tol.sameKnotTolerance) {
        reportWarning(msgStartAboveEnd);
        v0 = s;
        v1 = e;
    }
    const int p = c.degree(), last = c.n() + 1;
    const bool unclamped = c.knots()[p] > c.knots()[0] || c.knots()[last] < c.knots()[last + p];
    if (v0 > s || v1 < e || unclamped) {
        SpTrefHOLDER<SpTgeomBSPLcrv> piece(subCurve(c, v0, v1, tol));
        setCurve(piece.get());
    }
    if (!curve || curve->rangeEnd() - curve->rangeStart() < 2 * tol.sameKnotTolerance) {
        reportError(msgInvalidKnots);
        return false;
    }
    if (translatorOptions.sendingSystemCode != kSenderIrit && curve->degree() != 1 && curve->clampEnds(tol) < 0) {
        reportError(msgKnotGaps);
        return false;
    }
    if (!fileContext || !fileContext->ownFile)
        removeCollapsedEndSegments(*curve, curve->largestExtent() * 1000 * tol.computationalAccuracy, tol);
    if (closed) curve->snapClosed();
    return true;
}

// ---- 130 ----------------------------------------------------------------------------------

SpTigesOFFSETcurve::~SpTigesOFFSETcurve()
{
    SpTrCOUNT::release(baseCurve);
    SpTrCOUNT::release(distanceFunction);
}

void SpTigesOFFSETcurve::dropCountedLinks()
{
    SpTigesAcrv::dropCountedLinks();
    SpTrCOUNT::release(std::exchange(baseCurve, nullptr));
    SpTrCOUNT::release(std::exchange(distanceFunction, nullptr));
}

bool SpTigesOFFSETcurve::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    bool result = true;
    holdEntity(baseCurve, reader.readPointer(false));
    if (!baseCurve || !baseCurve->isCurve()) {
        reader.reportPositionWarning(msgNoBaseCurve);
        result = false;
    }
    reader.readInt(flag);
    holdEntity(distanceFunction, reader.readPointer(true));
    if (flag == 3 && !distanceFunction) {
        reader.reportPositionWarning(msgNoDistanceCurve);
        result = false;
    } else if (flag == 3 && !distanceFunction->isCurve()) {
        reader.reportPositionWarning(msgDistanceNotCurve);
        result = false;
    }
    reader.readInt(ndim);
    reader.readInt(pf);
    for (double* x : {&d1, &td1, &d2, &td2, &normal[0], &normal[1], &normal[2], &tt1, &tt2}) reader.readReal(*x);
    return result;
}

void SpTigesOFFSETcurve::validateReferences()
{
    if (!valid || !baseCurve) return;
    // An offset whose base chain comes back to it is refused like a composite that holds itself.
    if (walking) {
        reportWarning(msgIgesInvalidPointer);
        invalidate();
        return;
    }
    walking = true;
    baseCurve->validateReferences();
    walking = false;
    if (!baseCurve->valid) invalidate();
}
