// Exact rational spline forms of the analytic surfaces: a bilinear patch for the plane, a ruled
// surface between two rational ellipses for the cone, surfaces of revolution for sphere and torus.
#include "platform/kernel/AnalyticSplines.h"

#include "platform/kernel/AnalyticGeometry.h"
#include "platform/kernel/Geometry.h"
#include "platform/kernel/SplineGeometry.h"
#include "platform/kernel/Topology.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

constexpr double kHalfRoot2 = 0.70710678118654752440;
constexpr double kPi = 3.14159265358979323846;

// The full turn as nine control points of the unit circle in (cos, sin), weights and knots over
// [0, 2 pi]: four quarter arcs.
struct Profile {
    std::vector<double> a, b, w, knots;
};

Profile fullTurn()
{
    Profile p;
    p.a = {1, 1, 0, -1, -1, -1, 0, 1, 1};
    p.b = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    for (int i = 0; i < 9; ++i) p.w.push_back(i % 2 ? kHalfRoot2 : 1.0);
    const double q = kPi / 2;
    p.knots = {0, 0, 0, q, q, 2 * q, 2 * q, 3 * q, 3 * q, 4 * q, 4 * q, 4 * q};
    return p;
}

// The half turn from -pi/2 to pi/2 (south pole to north pole) as five points in (cos, sin).
Profile halfTurn()
{
    Profile p;
    p.a = {0, 1, 1, 1, 0};
    p.b = {-1, -1, 0, 1, 1};
    p.w = {1, kHalfRoot2, 1, kHalfRoot2, 1};
    const double q = kPi / 2;
    p.knots = {-q, -q, -q, 0, 0, q, q, q};
    return p;
}

// Turns a profile the other way over the same knots: its surface's normal flips.
Profile reversedProfile(Profile p)
{
    std::reverse(p.a.begin(), p.a.end());
    std::reverse(p.b.begin(), p.b.end());
    std::reverse(p.w.begin(), p.w.end());
    const double lo = p.knots.front(), hi = p.knots.back();
    std::vector<double> k;
    for (auto it = p.knots.rbegin(); it != p.knots.rend(); ++it) k.push_back(lo + hi - *it);
    p.knots = k;
    return p;
}

// A surface of revolution about axis n through c (x the direction at u = 0): the profile's point j
// sits at radius rho[j] from the axis and height h[j] along it.
bs3_surface revolved(const SPAposition& c, const SPAvector& x, const SPAvector& n, const Profile& v,
                     const std::vector<double>& rho, const std::vector<double>& h, int formV)
{
    const Profile u = fullTurn();
    const SPAvector y = n * x;
    const int nu = int(u.a.size()), nv = int(v.w.size());
    std::vector<SPAposition> pts;
    std::vector<double> w;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            pts.push_back(c + rho[std::size_t(j)] * (u.a[std::size_t(i)] * x + u.b[std::size_t(i)] * y) +
                          h[std::size_t(j)] * n);
            w.push_back(u.w[std::size_t(i)] * v.w[std::size_t(j)]);
        }
    const bool rationalV = std::any_of(v.w.begin(), v.w.end(), [](double x) { return x != 1.0; });
    return bs3_surface_from_ctrlpts(2, 1, 2, 0, nu, int(v.knots.size()) - nv - 1, rationalV, formV, 0, nv, pts.data(),
                                    w.data(), get_resabs(), int(u.knots.size()), u.knots.data(),
                                    int(v.knots.size()), v.knots.data(), 1e-12);
}

// The points' extent along the direction from the origin, widened by a small margin.
bool extentAlong(const std::vector<SPAposition>& points, const SPAposition& origin, const SPAvector& d, double& lo,
                 double& hi)
{
    if (points.empty()) return false;
    lo = hi = (points.front() - origin) % d;
    for (const SPAposition& p : points) {
        const double t = (p - origin) % d;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    const double margin = std::max(0.01 * (hi - lo), 1e-6);
    lo -= margin;
    hi += margin;
    return true;
}

bs3_surface planeSpline(const PLANE& p, const std::vector<SPAposition>& points)
{
    const SPAunit_vector n = p.normal();
    SPAvector x = p.u_deriv() - (p.u_deriv() % n) * n;
    if (x.len() < 1e-12 || n.len() < 1e-12) return nullptr;
    x = normalise(x);
    const SPAvector y = n * x;
    double u0, u1, v0, v1;
    if (!extentAlong(points, p.root_point(), x, u0, u1) || !extentAlong(points, p.root_point(), y, v0, v1))
        return nullptr;
    std::vector<SPAposition> net;
    for (double u : {u0, u1})
        for (double v : {v0, v1}) net.push_back(p.root_point() + u * x + v * y);
    const double ku[4] = {u0, u0, u1, u1}, kv[4] = {v0, v0, v1, v1};
    return bs3_surface_from_ctrlpts(1, 0, 0, 0, 2, 1, 0, 0, 0, 2, net.data(), nullptr, get_resabs(), 4, ku, 4, kv,
                                    1e-12);
}

// Radius grows by sine / cosine per unit along the base normal; a cylinder when the sine is zero.
bs3_surface coneSpline(const CONE& c, const std::vector<SPAposition>& points)
{
    const EllipseData& base = c.base();
    const SPAvector n = base.normal;
    const double r = base.major_axis.len();
    if (r < 1e-12 || n.len() < 1e-12 || c.cosine_angle() == 0 || base.radius_ratio <= 0) return nullptr;
    const double slope = c.sine_angle() / c.cosine_angle() / r; // scale of the base per unit height
    double h0, h1;
    if (!extentAlong(points, base.centre, n, h0, h1)) return nullptr;
    // Not past the apex, where the surface would turn inside out.
    if (slope > 0) h0 = std::max(h0, -1.0 / slope);
    if (slope < 0) h1 = std::min(h1, -1.0 / slope);
    if (h1 <= h0) return nullptr;
    const SPAvector x = base.major_axis, y = base.radius_ratio * (n * base.major_axis);
    const Profile u = fullTurn();
    const bool flip = c.cosine_angle() < 0;
    const double hs[2] = {flip ? h1 : h0, flip ? h0 : h1};
    std::vector<SPAposition> net;
    std::vector<double> w;
    for (std::size_t i = 0; i < u.a.size(); ++i)
        for (double h : hs) {
            const double s = 1 + slope * h;
            net.push_back(base.centre + s * (u.a[i] * x + u.b[i] * y) + h * n);
            w.push_back(u.w[i]);
        }
    const double kv[4] = {0, 0, h1 - h0, h1 - h0};
    return bs3_surface_from_ctrlpts(2, 1, 2, 0, 9, 1, 0, 0, 0, 2, net.data(), w.data(), get_resabs(),
                                    int(u.knots.size()), u.knots.data(), 4, kv, 1e-12);
}

bs3_surface sphereSpline(const SPHERE& s)
{
    const double r = std::fabs(s.radius());
    const SPAvector n = s.pole_dir();
    SPAvector x = s.uv_oridir() - (s.uv_oridir() % n) * n;
    if (r < 1e-12 || n.len() < 1e-12 || x.len() < 1e-12) return nullptr;
    Profile v = halfTurn();
    if (s.radius() < 0) v = reversedProfile(v);
    std::vector<double> rho, h;
    for (std::size_t j = 0; j < v.a.size(); ++j) {
        rho.push_back(r * v.a[j]);
        h.push_back(r * v.b[j]);
    }
    return revolved(s.centre(), normalise(x), n, v, rho, h, 0);
}

bs3_surface torusSpline(const TORUS& t)
{
    const double R = t.major_radius(), r = std::fabs(t.minor_radius());
    const SPAvector n = t.normal();
    SPAvector x = t.uv_oridir() - (t.uv_oridir() % n) * n;
    // Only the ring torus turns as a whole: a lemon or apple one crosses its axis.
    if (r < 1e-12 || R <= r || n.len() < 1e-12 || x.len() < 1e-12) return nullptr;
    Profile v = fullTurn();
    if (t.minor_radius() < 0) v = reversedProfile(v);
    std::vector<double> rho, h;
    for (std::size_t j = 0; j < v.a.size(); ++j) {
        rho.push_back(R + r * v.a[j]);
        h.push_back(r * v.b[j]);
    }
    return revolved(t.centre(), normalise(x), n, v, rho, h, 2);
}

void addEllipseSamples(const ELLIPSE& e, std::vector<SPAposition>& out)
{
    const EllipseData& d = e.data();
    const SPAvector y = d.radius_ratio * (SPAvector(d.normal) * d.major_axis);
    // The whole ellipse: a superset of the edge is enough for an extent.
    for (int k = 0; k < 64; ++k) {
        const double a = 2 * kPi * k / 64;
        out.push_back(d.centre + std::cos(a) * d.major_axis + std::sin(a) * y);
    }
}

bool addCurvePoints(const CURVE* c, std::vector<SPAposition>& out)
{
    switch (c->identity(2)) {
    case STRAIGHT_TYPE: return true; // its ends are vertices
    case ELLIPSE_TYPE: addEllipseSamples(*static_cast<const ELLIPSE*>(c), out); return true;
    case INTCURVE_TYPE: {
        const bs3_curve b = static_cast<const INTCURVE*>(c)->equation().cur();
        if (!b || b->dimension != 3) return false;
        for (std::size_t i = 0; i + 2 < b->points.size(); i += 3)
            out.emplace_back(b->points[i], b->points[i + 1], b->points[i + 2]);
        return true;
    }
    default: return false;
    }
}

// The p-curve's control points over the knots, turned to run along the coedge: reversed over the
// negated range on a reversed coedge.
bs2_curve alongCoedge(const COEDGE* coedge, std::vector<SPApar_pos> pts, std::vector<double> weights,
                      std::vector<double> knots, int degree)
{
    if (coedge->sense() == REVERSED) {
        std::reverse(pts.begin(), pts.end());
        std::reverse(weights.begin(), weights.end());
        std::reverse(knots.begin(), knots.end());
        for (double& k : knots) k = -k;
    }
    return bs2_curve_from_ctrlpts(degree, !weights.empty(), 0, 0, int(pts.size()), pts.data(),
                                  weights.empty() ? nullptr : weights.data(), get_resabs(), int(knots.size()),
                                  knots.data(), 1e-12);
}

// The parameters of a point of a flat one-patch net, its corners at (u0, v0), (u0, v1), (u1, v0),
// (u1, v1): the plane's coordinates along the net's two sides.
struct FlatPatch {
    SPAposition origin;
    SPAvector du, dv; // per unit of u and of v
    double u0 = 0, v0 = 0;

    SPApar_pos at(const SPAposition& p) const
    {
        const SPAvector d = p - origin;
        return SPApar_pos(u0 + (d % du) / (du % du), v0 + (d % dv) / (dv % dv));
    }
};

// Only the nets planeSpline makes: sides at right angles, so the coordinates are projections.
bool flatPatch(bs3_surface s, FlatPatch& out)
{
    if (!s || s->u.degree != 1 || s->v.degree != 1 || s->u.count() != 2 || s->v.count() != 2 ||
        s->points.size() != 4 || !s->weights.empty())
        return false;
    const SPAinterval ru = bs_direction_range(s->u), rv = bs_direction_range(s->v);
    if (ru.length() <= 0 || rv.length() <= 0) return false;
    out.origin = s->points[0];
    out.du = (1 / ru.length()) * (s->points[2] - s->points[0]);
    out.dv = (1 / rv.length()) * (s->points[1] - s->points[0]);
    out.u0 = ru.start_pt();
    out.v0 = rv.start_pt();
    const double twist = ((s->points[3] - s->points[2]) - (s->points[1] - s->points[0])).len();
    const double size = (s->points[3] - s->points[0]).len();
    return std::fabs(out.du % out.dv) <= 1e-12 * out.du.len() * out.dv.len() && twist <= 1e-12 * size;
}

// The distance from p to the circle of the ellipse data (ratio 1).
double distanceToCircle(const EllipseData& d, const SPAposition& p)
{
    const SPAvector q = p - d.centre;
    const double h = q % d.normal;
    const double rho = (q - h * SPAvector(d.normal)).len();
    return std::hypot(h, rho - d.major_axis.len());
}

// The way a coedge on the circle leaves the point: the circle's tangent there, turned by the edge's
// and the coedge's senses.
SPAvector travelAt(const COEDGE* coedge, const EllipseData& d, const SPAposition& p)
{
    const SPAvector x = d.major_axis, y = SPAvector(d.normal) * d.major_axis;
    const SPAvector q = p - d.centre;
    const double t = std::atan2(q % y, q % x);
    const double sign = (coedge->edge()->sense() == REVERSED) != (coedge->sense() == REVERSED) ? -1.0 : 1.0;
    return sign * (-std::sin(t) * x + std::cos(t) * y);
}

} // namespace

bs2_curve plane_pcurve_of(const COEDGE* coedge, bs3_surface surface)
{
    FlatPatch patch;
    const EDGE* e = coedge ? coedge->edge() : nullptr;
    if (!e || !e->geometry() || e->sense() == REVERSED || !flatPatch(surface, patch)) return nullptr;
    const double a = e->start_param(), b = e->end_param();
    if (e->geometry()->identity(2) == STRAIGHT_TYPE) {
        if (!e->start() || !e->end() || !e->start()->geometry() || !e->end()->geometry()) return nullptr;
        return alongCoedge(coedge, {patch.at(e->start()->geometry()->coords()), patch.at(e->end()->geometry()->coords())},
                           {}, {a, a, b, b}, 1);
    }
    if (e->geometry()->identity(2) != INTCURVE_TYPE) return nullptr;
    const bs3_curve c = static_cast<const INTCURVE*>(e->geometry())->equation().cur();
    if (!c || c->dimension != 3 || static_cast<const INTCURVE*>(e->geometry())->equation().reversed()) return nullptr;
    const SPAinterval range = bs_direction_range(c->dir);
    if (range.empty() || std::fabs(range.start_pt() - a) > 1e-12 || std::fabs(range.end_pt() - b) > 1e-12) return nullptr;
    std::vector<SPApar_pos> pts;
    for (std::size_t i = 0; i + 2 < c->points.size(); i += 3)
        pts.push_back(patch.at(SPAposition(c->points[i], c->points[i + 1], c->points[i + 2])));
    return alongCoedge(coedge, pts, c->dir.rational ? c->weights : std::vector<double>{}, c->dir.knots, c->dir.degree);
}

bs2_curve whole_turn_pcurve(const COEDGE* coedge, bs3_surface s, const SPApar_pos& from, double tol)
{
    const EDGE* e = coedge ? coedge->edge() : nullptr;
    if (!e || !s || !e->start() || e->start() != e->end() || !e->start()->geometry() || !e->geometry() ||
        e->geometry()->identity(2) != ELLIPSE_TYPE)
        return nullptr;
    const EllipseData& d = static_cast<const ELLIPSE*>(e->geometry())->data();
    const double a = e->start_param(), b = e->end_param();
    if (std::fabs(d.radius_ratio - 1) > 1e-12 || std::fabs((b - a) - 2 * kPi) > 1e-9) return nullptr;
    const SPAposition vertex = e->start()->geometry()->coords();
    const SPAvector travel = travelAt(coedge, d, vertex);
    const BsplineDirection* dirs[2] = {&s->u, &s->v};
    for (int dir = 0; dir < 2; ++dir) {
        if (dirs[dir]->form != 2) continue;
        const double period = bs_direction_range(*dirs[dir]).length();
        for (const double sign : {1.0, -1.0}) {
            const SPApar_vec step(dir == 0 ? sign * period : 0, dir == 1 ? sign * period : 0);
            auto at = [&](double f) { return bs3_surface_position(SPApar_pos(from.u + f * step.du, from.v + f * step.dv), s); };
            bool onCircle = (at(0) - vertex).len() <= tol;
            for (int k = 1; k < 16 && onCircle; ++k) onCircle = distanceToCircle(d, at(k / 16.0)) <= tol;
            if (!onCircle || (at(1 / 64.0) - vertex) % travel <= 0) continue;
            // Already the coedge's way: only the range is negated on a reversed coedge.
            const SPApar_pos pts[2] = {from, SPApar_pos(from.u + step.du, from.v + step.dv)};
            const bool reversed = coedge->sense() == REVERSED;
            const double lo = reversed ? -b : a, hi = reversed ? -a : b;
            const double knots[4] = {lo, lo, hi, hi};
            return bs2_curve_from_ctrlpts(1, 0, 0, 0, 2, pts, nullptr, get_resabs(), 4, knots, 1e-12);
        }
    }
    return nullptr;
}

bool face_extent_points(const FACE* face, std::vector<SPAposition>& out)
{
    if (!face) return false;
    std::unordered_set<const ENTITY*> seen;
    for (const LOOP* l = face->loop(); l && seen.insert(l).second; l = l->next()) {
        const COEDGE* first = l->start();
        for (const COEDGE* c = first; c && seen.insert(c).second; c = c->next()) {
            const EDGE* e = c->edge();
            if (!e) continue;
            for (const VERTEX* v : {e->start(), e->end()})
                if (v && v->geometry()) out.push_back(v->geometry()->coords());
            if (e->geometry() && !addCurvePoints(e->geometry(), out)) return false;
        }
    }
    return true;
}

bs3_surface exact_spline_of(const SURFACE& s, const std::vector<SPAposition>& points)
{
    switch (s.identity(2)) {
    case PLANE_TYPE: return planeSpline(static_cast<const PLANE&>(s), points);
    case CONE_TYPE: return coneSpline(static_cast<const CONE&>(s), points);
    case SPHERE_TYPE: return sphereSpline(static_cast<const SPHERE&>(s));
    case TORUS_TYPE: return torusSpline(static_cast<const TORUS&>(s));
    default: return nullptr;
    }
}
