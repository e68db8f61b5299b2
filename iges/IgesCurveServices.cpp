// What every IGES curve answers before and during conversion (slots 10 to 19): simplicity,
// closure, parameter range, end points, evaluation and boxes, with the transformation-applying
// variants, the end-point coincidence rule and the conic classification.
#include "iges/SpTigesCURVES.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/Conics.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesLN.h"
#include "iges/SpTigesSTRUCTURE.h"

namespace {

// An end angle that does not pass its start by this much is taken a full turn further.
constexpr double kArcTurnTolerance = 1e-5;

double angleIn2Pi(double a)
{
    return a < 0.0 ? a + kTwoPi : a;
}

void setPoint(double* out, double x, double y, double z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Marks a composite as walked for the duration of a service; a re-entry answers false.
class WalkGUARD {
public:
    explicit WalkGUARD(const SpTigesCOMPOSITEcurve& c) : composite(c), entered(c.enterWalk()) {}
    ~WalkGUARD()
    {
        if (entered) composite.leaveWalk();
    }
    WalkGUARD(const WalkGUARD&) = delete;
    WalkGUARD& operator=(const WalkGUARD&) = delete;
    explicit operator bool() const { return entered; }

private:
    const SpTigesCOMPOSITEcurve& composite;
    bool entered;
};

} // namespace

// ---- base ---------------------------------------------------------------------------------

double SpTigesAcrv::absoluteResolution() const
{
    return fileContext ? fileContext->global.minResolution : 0.0;
}

bool SpTigesAcrv::endsCoincide(const double* p, const double* q, int dimension) const
{
    double m = 0.0, d2 = 0.0;
    for (int i = 0; i < dimension; ++i) {
        m = std::max({m, std::fabs(p[i]), std::fabs(q[i])});
        d2 += (p[i] - q[i]) * (p[i] - q[i]);
    }
    if (m != 0.0) {
        bool within = d2 / m < igesRealResolution;
        for (int i = 0; i < dimension && within; ++i) within = std::fabs(p[i] - q[i]) / m < igesRealResolution;
        if (within) return true;
    }
    return std::sqrt(d2) < absoluteResolution();
}

void SpTigesAcrv::startPointInModel(double* point) const
{
    point[2] = 0.0;
    startPoint(point);
    if (transformation) transformation->transformPoints(point, 1, 3);
}

void SpTigesAcrv::endPointInModel(double* point) const
{
    point[2] = 0.0;
    endPoint(point);
    if (transformation) transformation->transformPoints(point, 1, 3);
}

void SpTigesAcrv::evalInModel(double t, bool derivative, double* out) const
{
    out[2] = 0.0;
    if (derivative) out[5] = 0.0;
    evalPoint(t, derivative, out);
    if (!transformation) return;
    transformation->transformPoints(out, 1, 3);
    if (derivative) transformation->matrix.transformVectors(out + 3, 1, 3);
}

void SpTigesAcrv::addToBoxInModel(SpTboxREC* box) const
{
    addToBox(box);
    if (transformation && !box->isEmpty()) {
        if (transformation->transformation) transformation->collapseChain();
        transformBox(box, transformation->matrix);
    }
}

bool SpTigesAcrv::isPolyline() const
{
    if (!isSimpleCurve() || !isSupportedType()) return false;
    if (!valid) return true;
    switch (typeNumber) {
    case 106: return static_cast<const SpTigesCOPIOUSdata*>(this)->n > 2;
    case 126: {
        const SpTgeomBSPLcrv* c = static_cast<const SpTigesBSPLcrv*>(this)->curve;
        return c && c->degree() == 1 && c->n() > 1;
    }
    case 102: {
        const auto& composite = *static_cast<const SpTigesCOMPOSITEcurve*>(this);
        WalkGUARD walk(composite);
        if (!walk) return false;
        for (SpTigesAcrv* m : composite.curveMembers())
            if (!m->isPolyline()) return false;
        return true;
    }
    default: return false;
    }
}

SpTanalyCRV* SpTigesAcrv::analyticForm(SpTgeomBSPLcrv* bspline, SpTtolerances& tol, bool restrictDegree) const
{
    if (typeNumber == 100) {
        const auto& arc = *static_cast<const SpTigesCIRCULARarc*>(this);
        const double normal[3] = {0.0, 0.0, 1.0};
        auto* circle = new SpTcircle(arc.centre, normal, std::hypot(arc.start[0] - arc.centre[0], arc.start[1] - arc.centre[1]));
        if (transformation) {
            if (transformation->transformation) transformation->collapseChain();
            circle->transform(transformation->matrix);
        }
        return circle;
    }
    if (typeNumber == 110) {
        double a[3], b[3], d[3];
        startPointInModel(a);
        endPointInModel(b);
        for (int i = 0; i < 3; ++i) d[i] = b[i] - a[i];
        if (normalizeVector(d, d, 3) != kVecOk) return nullptr;
        return new SpTline(a, d);
    }
    return bspline ? recogniseAnalyticCurve(*bspline, tol, restrictDegree) : nullptr;
}

// ---- 110 ----------------------------------------------------------------------------------

void SpTigesLINE::startPoint(double* point) const
{
    std::copy(p1, p1 + 3, point);
}

void SpTigesLINE::endPoint(double* point) const
{
    std::copy(p2, p2 + 3, point);
}

void SpTigesLINE::evalPoint(double t, bool derivative, double* out) const
{
    for (int i = 0; i < 3; ++i) {
        out[i] = (1.0 - t) * p1[i] + t * p2[i];
        if (derivative) out[3 + i] = p2[i] - p1[i];
    }
}

void SpTigesLINE::addToBox(SpTboxREC* box) const
{
    extendBoxByPoint(box, p1);
    extendBoxByPoint(box, p2);
}

// ---- 100 ----------------------------------------------------------------------------------

bool SpTigesCIRCULARarc::isClosed() const
{
    const double m = std::max({std::fabs(start[0]), std::fabs(start[1]), std::fabs(end[0]), std::fabs(end[1]),
                               std::fabs(centre[0]), std::fabs(centre[1])});
    const double dx = start[0] - end[0], dy = start[1] - end[1];
    const double d2 = dx * dx + dy * dy;
    if (m != 0.0 && std::fabs(dx) / m < igesRealResolution && std::fabs(dy) / m < igesRealResolution &&
        d2 / m < igesRealResolution)
        return true;
    return std::sqrt(d2) < absoluteResolution();
}

double SpTigesCIRCULARarc::startParam() const
{
    return angleIn2Pi(std::atan2(start[1] - centre[1], start[0] - centre[0]));
}

double SpTigesCIRCULARarc::endParam() const
{
    const double a = startParam();
    const double b = angleIn2Pi(std::atan2(end[1] - centre[1], end[0] - centre[0]));
    return b - a > kArcTurnTolerance ? b : b + kTwoPi;
}

void SpTigesCIRCULARarc::startPoint(double* point) const
{
    std::copy(start, start + 3, point);
}

void SpTigesCIRCULARarc::endPoint(double* point) const
{
    std::copy(end, end + 3, point);
}

void SpTigesCIRCULARarc::evalPoint(double t, bool derivative, double* out) const
{
    const double r = std::hypot(start[0] - centre[0], start[1] - centre[1]);
    const double c = std::cos(t), s = std::sin(t);
    setPoint(out, centre[0] + r * c, centre[1] + r * s, centre[2]);
    if (derivative) setPoint(out + 3, -r * s, r * c, 0.0);
}

void SpTigesCIRCULARarc::addToBox(SpTboxREC* box) const
{
    double v[2] = {start[0] - centre[0], start[1] - centre[1]};
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double p[3] = {centre[0] + v[0], centre[1] + v[1], zt};
        extendBoxByPoint(box, p);
        v[0] = -std::exchange(v[1], v[0]);
    }
}

void SpTigesCIRCULARarc::centreInModel(double* point) const
{
    std::copy(centre, centre + 3, point);
    if (transformation) transformation->transformPoints(point, 1, 3);
}

double SpTigesCIRCULARarc::meanRadius() const
{
    return 0.5 * (std::hypot(start[0] - centre[0], start[1] - centre[1]) +
                  std::hypot(end[0] - centre[0], end[1] - centre[1]));
}

// ---- 102 ----------------------------------------------------------------------------------

std::vector<SpTigesAcrv*> SpTigesCOMPOSITEcurve::curveMembers() const
{
    std::vector<SpTigesAcrv*> out;
    for (SpTigesAent* m : members) {
        if (!m) break;
        if (m->isCurve()) out.push_back(static_cast<SpTigesAcrv*>(m));
    }
    return out;
}

bool SpTigesCOMPOSITEcurve::isSimpleCurve() const
{
    WalkGUARD walk(*this);
    if (!walk) return false;
    for (SpTigesAcrv* m : curveMembers())
        if (!m->isSimpleCurve()) return false;
    return true;
}

bool SpTigesCOMPOSITEcurve::keepsParamAsBspline() const
{
    WalkGUARD walk(*this);
    if (!walk) return false;
    for (SpTigesAcrv* m : curveMembers())
        if (!m->keepsParamAsBspline()) return false;
    return true;
}

bool SpTigesCOMPOSITEcurve::isClosed() const
{
    double a[3] = {}, b[3] = {};
    if (members.empty() || !members.front() || !members.back()) return false;
    startPoint(a);
    endPoint(b);
    return endsCoincide(a, b, 3);
}

double SpTigesCOMPOSITEcurve::paramLength() const
{
    WalkGUARD walk(*this);
    if (!walk) return 0.0;
    double sum = 0.0;
    for (SpTigesAcrv* m : curveMembers()) sum += m->paramLength();
    return sum;
}

void SpTigesCOMPOSITEcurve::startPoint(double* point) const
{
    WalkGUARD walk(*this);
    if (!walk || members.empty() || !members.front() || !members.front()->isCurve()) return;
    static_cast<SpTigesAcrv*>(members.front())->startPoint(point);
}

void SpTigesCOMPOSITEcurve::endPoint(double* point) const
{
    WalkGUARD walk(*this);
    if (!walk || members.empty() || !members.back() || !members.back()->isCurve()) return;
    static_cast<SpTigesAcrv*>(members.back())->endPoint(point);
}

void SpTigesCOMPOSITEcurve::evalPoint(double t, bool derivative, double* out) const
{
    WalkGUARD walk(*this);
    if (!walk) return;
    const std::vector<SpTigesAcrv*> curves = curveMembers();
    if (curves.empty()) return;
    const double tol = zeroTolerance();
    if (t <= tol) t = 0.0;
    double length = 0.0;
    for (SpTigesAcrv* m : curves) length += m->paramLength();
    if (t >= length - tol) t = length;
    size_t i = 0;
    for (; i + 1 < curves.size() && curves[i]->paramLength() < t; ++i) t -= curves[i]->paramLength();
    curves[i]->evalPoint(t + curves[i]->startParam(), derivative, out);
}

void SpTigesCOMPOSITEcurve::addToBox(SpTboxREC* box) const
{
    WalkGUARD walk(*this);
    if (!walk) return;
    for (SpTigesAcrv* m : curveMembers()) {
        SpTboxREC own(3);
        m->addToBoxInModel(&own);
        extendBoxByBox(box, &own);
    }
}

// ---- 104 ----------------------------------------------------------------------------------

int32_t SpTigesCONICarc::conicForm() const
{
    const int32_t known = cachedClass.load(std::memory_order_relaxed);
    if (known != -1) return known;
    const double* c = coefficients;
    const int32_t form = classifyConic(c[0], c[1], c[2], c[3], c[4], c[5]);
    cachedClass.store(form, std::memory_order_relaxed);
    return form;
}

void SpTigesCONICarc::paramRange(double& a, double& b) const
{
    const double A = coefficients[0], C = coefficients[2], D = coefficients[3];
    const double E = coefficients[4], F = coefficients[5];
    const double tol = zeroTolerance();
    const double ra = std::sqrt(std::fabs(F / A)), rb = std::sqrt(std::fabs(F / C));
    a = 0.0;
    b = 1.0;
    switch (conicClass()) {
    case 1:
        a = angleIn2Pi(std::atan2(start[1] / rb, start[0] / ra));
        b = angleIn2Pi(std::atan2(end[1] / rb, end[0] / ra));
        if (!(b - a > tol)) b += kTwoPi;
        return;
    case 2: {
        const bool alongX = std::fabs(A) > tol && std::fabs(E) > tol;
        (void)D;
        const double s0 = alongX ? start[0] : start[1], s1 = alongX ? end[0] : end[1];
        a = s1 > s0 ? s0 : -s0;
        b = s1 > s0 ? s1 : -s1;
        return;
    }
    case 3: {
        const bool alongX = A * F < tol && C * F > -tol;
        const double u0 = alongX ? std::atan(start[1] / rb) : std::atan(start[0] / ra);
        const double u1 = alongX ? std::atan(end[1] / rb) : std::atan(end[0] / ra);
        a = u0 < u1 ? u0 : -u0;
        b = u0 < u1 ? u1 : -u1;
        return;
    }
    default: return;
    }
}

double SpTigesCONICarc::startParam() const
{
    double a, b;
    paramRange(a, b);
    return a;
}

double SpTigesCONICarc::endParam() const
{
    double a, b;
    paramRange(a, b);
    return b;
}

bool SpTigesCONICarc::isClosed() const
{
    return conicClass() == 1 && endsCoincide(start, end, 2);
}

void SpTigesCONICarc::startPoint(double* point) const
{
    setPoint(point, start[0], start[1], zt);
}

void SpTigesCONICarc::endPoint(double* point) const
{
    setPoint(point, end[0], end[1], zt);
}

void SpTigesCONICarc::evalPoint(double t, bool derivative, double* out) const
{
    const double A = coefficients[0], C = coefficients[2], D = coefficients[3];
    const double E = coefficients[4], F = coefficients[5];
    const double tol = zeroTolerance();
    const double ra = std::sqrt(std::fabs(F / A)), rb = std::sqrt(std::fabs(F / C));
    switch (conicClass()) {
    case 1:
        setPoint(out, ra * std::cos(t), rb * std::sin(t), zt);
        if (derivative) setPoint(out + 3, -ra * std::sin(t), rb * std::cos(t), 0.0);
        return;
    case 2: {
        const bool alongX = std::fabs(A) > tol && std::fabs(E) > tol;
        const double s0 = alongX ? start[0] : start[1], s1 = alongX ? end[0] : end[1];
        const double s = s1 > s0 ? 1.0 : -1.0;
        if (alongX) {
            setPoint(out, s * t, -(A / E) * t * t, zt);
            if (derivative) setPoint(out + 3, s, -2.0 * (A / E) * t, 0.0);
        } else {
            setPoint(out, -(C / D) * t * t, s * t, zt);
            if (derivative) setPoint(out + 3, -2.0 * (C / D) * t, s, 0.0);
        }
        return;
    }
    case 3: {
        const bool alongX = A * F < tol && C * F > -tol;
        const double u0 = alongX ? std::atan(start[1] / rb) : std::atan(start[0] / ra);
        const double u1 = alongX ? std::atan(end[1] / rb) : std::atan(end[0] / ra);
        const double w = u0 < u1 ? t : -t;
        const double c = std::cos(w), s = std::sin(w);
        if (alongX) {
            setPoint(out, ra / c, rb * std::tan(w), zt);
            if (derivative) setPoint(out + 3, ra * s / (c * c), rb / (c * c), 0.0);
        } else {
            setPoint(out, ra * std::tan(w), rb / c, zt);
            if (derivative) setPoint(out + 3, ra / (c * c), rb * s / (c * c), 0.0);
        }
        return;
    }
    default: return;
    }
}

void SpTigesCONICarc::addToBox(SpTboxREC* box) const
{
    double p[6];
    startPoint(p);
    extendBoxByPoint(box, p);
    endPoint(p);
    extendBoxByPoint(box, p);
    const int32_t k = conicClass();
    if (k < 1 || k > 3) return;
    evalPoint(0.5 * (startParam() + endParam()), false, p);
    extendBoxByPoint(box, p);
}

// ---- 106 ----------------------------------------------------------------------------------

void SpTigesCOPIOUSdata::tuplePoint(int32_t i, double* point) const
{
    const double* t = data.data() + size_t(i) * size_t(tupleSize);
    setPoint(point, t[0], t[1], ip == 1 ? zt : t[2]);
}

bool SpTigesCOPIOUSdata::isClosed() const
{
    if (n < 2) return false;
    double a[3], b[3];
    startPoint(a);
    endPoint(b);
    return endsCoincide(a, b, 3);
}

void SpTigesCOPIOUSdata::startPoint(double* point) const
{
    if (n > 0) tuplePoint(0, point);
}

void SpTigesCOPIOUSdata::endPoint(double* point) const
{
    if (n > 0) tuplePoint(n - 1, point);
}

void SpTigesCOPIOUSdata::evalPoint(double t, bool derivative, double* out) const
{
    if (n < 1) return;
    if (n == 1) {
        // A single tuple is a point: it answers itself and no direction.
        tuplePoint(0, out);
        if (derivative) setPoint(out + 3, 0.0, 0.0, 0.0);
        return;
    }
    const double last = double(n - 1);
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, last);
    int32_t i = int32_t(t);
    double s = t - i;
    if (i >= n - 1) {
        i = n - 2;
        s = 1.0;
    }
    double a[3], b[3];
    tuplePoint(i, a);
    tuplePoint(i + 1, b);
    for (int k = 0; k < 3; ++k) {
        out[k] = (1.0 - s) * a[k] + s * b[k];
        if (derivative) out[3 + k] = b[k] - a[k];
    }
}

void SpTigesCOPIOUSdata::addToBox(SpTboxREC* box) const
{
    double p[3];
    for (int32_t i = 0; i < n; ++i) {
        tuplePoint(i, p);
        extendBoxByPoint(box, p);
    }
}

// ---- 112 ----------------------------------------------------------------------------------

bool SpTigesPARAMsplineCRV::isClosed() const
{
    if (n < 1) return false;
    double a[3], b[3];
    startPoint(a);
    endPoint(b);
    return endsCoincide(a, b, 3);
}

void SpTigesPARAMsplineCRV::startPoint(double* point) const
{
    if (n > 0) evalPoint(startParam(), false, point);
}

void SpTigesPARAMsplineCRV::endPoint(double* point) const
{
    if (n > 0) evalPoint(endParam(), false, point);
}

void SpTigesPARAMsplineCRV::evalPoint(double t, bool derivative, double* out) const
{
    if (n < 1 || breakPoints.size() < size_t(n) + 1 || coefficients.size() < size_t(n) * 12) return;
    int32_t i = 0;
    if (t >= breakPoints[size_t(n) - 1]) i = n - 1;
    else
        while (i + 1 < n && breakPoints[size_t(i) + 1] <= t) ++i;
    const double s = t - breakPoints[size_t(i)];
    const double* c = coefficients.data() + size_t(i) * 12;
    for (int k = 0; k < 3; ++k) {
        const double* q = c + 4 * k;
        out[k] = q[0] + s * (q[1] + s * (q[2] + s * q[3]));
        if (derivative) out[3 + k] = q[1] + s * (2.0 * q[2] + 3.0 * s * q[3]);
    }
}

void SpTigesPARAMsplineCRV::addToBox(SpTboxREC* box) const
{
    if (n < 1) return;
    double p[3];
    for (double t : {startParam(), endParam(), 0.5 * (startParam() + endParam())}) {
        evalPoint(t, false, p);
        extendBoxByPoint(box, p);
    }
}

// ---- 126 ----------------------------------------------------------------------------------

bool SpTigesBSPLcrv::isClosed() const
{
    if (!curve) return false;
    double a[3], b[3];
    startPoint(a);
    endPoint(b);
    return endsCoincide(a, b, 3);
}

double SpTigesBSPLcrv::startParam() const
{
    return curve ? curve->rangeStart() : 0.0;
}

double SpTigesBSPLcrv::endParam() const
{
    return curve ? curve->rangeEnd() : 1.0;
}

void SpTigesBSPLcrv::startPoint(double* point) const
{
    if (curve) curve->getStartPoint(point);
}

void SpTigesBSPLcrv::endPoint(double* point) const
{
    if (curve) curve->getEndPoint(point);
}

void SpTigesBSPLcrv::evalPoint(double t, bool derivative, double* out) const
{
    if (curve) curve->evalDerivs(t, derivative ? 1 : 0, out, false, false);
}

void SpTigesBSPLcrv::addToBox(SpTboxREC* box) const
{
    if (!curve) return;
    if (const SpTboxREC* own = curve->getBoundingBox()) *box = *own;
}
