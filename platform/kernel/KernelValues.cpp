// The kernel's value types and transform builders.
#include "platform/kernel/KernelValues.h"

#include <algorithm>

double get_resabs() { return SPAresabs; }
double get_resnor() { return SPAresnor; }

SPAunit_vector::SPAunit_vector(double x, double y, double z) : SPAvector(x, y, z)
{
    const double l = len();
    if (l > 0)
        for (int i = 0; i < 3; ++i) component(i) /= l;
}

SPAunit_vector normalise(const SPAvector& v) { return SPAunit_vector(v); }

SPAvector operator-(const SPAposition& a, const SPAposition& b)
{
    return SPAvector(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

SPAposition operator+(const SPAposition& p, const SPAvector& v)
{
    return SPAposition(p.x() + v.x(), p.y() + v.y(), p.z() + v.z());
}

SPAposition operator-(const SPAposition& p, const SPAvector& v)
{
    return SPAposition(p.x() - v.x(), p.y() - v.y(), p.z() - v.z());
}

SPAvector operator+(const SPAvector& a, const SPAvector& b) { return SPAvector(a.x() + b.x(), a.y() + b.y(), a.z() + b.z()); }
SPAvector operator-(const SPAvector& a, const SPAvector& b) { return SPAvector(a.x() - b.x(), a.y() - b.y(), a.z() - b.z()); }
SPAvector operator*(double s, const SPAvector& v) { return SPAvector(s * v.x(), s * v.y(), s * v.z()); }

SPAvector operator*(const SPAvector& a, const SPAvector& b)
{
    return SPAvector(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
}

double operator%(const SPAvector& a, const SPAvector& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

SPAbox::SPAbox(const SPAposition& a, const SPAposition& b)
{
    *this |= a;
    *this |= b;
}

SPAbox& SPAbox::operator|=(const SPAposition& p)
{
    if (empty_) {
        low_ = high_ = p;
        empty_ = false;
        return *this;
    }
    for (int i = 0; i < 3; ++i) {
        low_.coordinate(i) = std::min(low_.coordinate(i), p.coordinate(i));
        high_.coordinate(i) = std::max(high_.coordinate(i), p.coordinate(i));
    }
    return *this;
}

SPAbox& SPAbox::operator|=(const SPAbox& b)
{
    if (!b.empty()) {
        *this |= b.low();
        *this |= b.high();
    }
    return *this;
}

SPAmatrix::SPAmatrix()
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_[r][c] = r == c ? 1.0 : 0.0;
}

SPAmatrix::SPAmatrix(const SPAvector& row0, const SPAvector& row1, const SPAvector& row2)
{
    const SPAvector* rows[3] = {&row0, &row1, &row2};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_[r][c] = rows[r]->component(c);
}

double SPAmatrix::determinant() const
{
    return m_[0][0] * (m_[1][1] * m_[2][2] - m_[1][2] * m_[2][1]) - m_[0][1] * (m_[1][0] * m_[2][2] - m_[1][2] * m_[2][0])
           + m_[0][2] * (m_[1][0] * m_[2][1] - m_[1][1] * m_[2][0]);
}

SPAmatrix operator*(const SPAmatrix& a, const SPAmatrix& b)
{
    SPAmatrix m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a.element(r, k) * b.element(k, c);
            m.element(r, c) = s;
        }
    return m;
}

SPAvector operator*(const SPAvector& v, const SPAmatrix& m)
{
    SPAvector out;
    for (int c = 0; c < 3; ++c) out.component(c) = v.x() * m.element(0, c) + v.y() * m.element(1, c) + v.z() * m.element(2, c);
    return out;
}

SPAtransf::SPAtransf() = default;

SPAtransf::SPAtransf(const SPAmatrix& affine, const SPAvector& translation, double scaling,
                     logical rotate, logical reflect, logical shear)
    : affine_(affine), translation_(translation), scaling_(scaling), rotate_(rotate), reflect_(reflect), shear_(shear)
{
    identity_ = 0;
    classify();
}

// Identity when nothing moves a point; the caller's flags otherwise stand.
void SPAtransf::classify()
{
    const SPAmatrix unit;
    bool same = scaling_ == 1.0 && translation_.x() == 0 && translation_.y() == 0 && translation_.z() == 0;
    for (int r = 0; r < 3 && same; ++r)
        for (int c = 0; c < 3 && same; ++c) same = affine_.element(r, c) == unit.element(r, c);
    identity_ = same;
}

SPAtransf SPAtransf::operator*(const SPAtransf& next) const
{
    // p -> ((p A1) s1 + t1) A2 s2 + t2 = p (A1 A2) s1 s2 + (t1 A2 s2 + t2)
    SPAtransf out;
    out.affine_ = affine_ * next.affine_;
    out.scaling_ = scaling_ * next.scaling_;
    out.translation_ = next.scaling_ * (translation_ * next.affine_) + next.translation_;
    out.rotate_ = rotate_ || next.rotate_;
    out.reflect_ = (reflect_ != 0) != (next.reflect_ != 0);
    out.shear_ = shear_ || next.shear_;
    out.classify();
    return out;
}

SPAposition SPAtransf::transform(const SPAposition& p) const
{
    const SPAvector v = scaling_ * (SPAvector(p.x(), p.y(), p.z()) * affine_);
    return SPAposition(v.x() + translation_.x(), v.y() + translation_.y(), v.z() + translation_.z());
}

SPAvector SPAtransf::transform(const SPAvector& v) const { return scaling_ * (v * affine_); }

SPAtransf SPAtransf::inverse() const
{
    const double det = affine_.determinant();
    SPAtransf out;
    if (det == 0 || scaling_ == 0) return out;
    SPAmatrix inv;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv.element(r, c) = (affine_.element(r1, c1) * affine_.element(r2, c2) - affine_.element(r1, c2) * affine_.element(r2, c1)) / det;
        }
    out.affine_ = inv;
    out.scaling_ = 1.0 / scaling_;
    out.translation_ = -out.scaling_ * (translation_ * inv);
    out.rotate_ = rotate_;
    out.reflect_ = reflect_;
    out.shear_ = shear_;
    out.classify();
    return out;
}

SPAposition operator*(const SPAposition& p, const SPAtransf& t) { return t.transform(p); }
SPAvector operator*(const SPAvector& v, const SPAtransf& t) { return t.transform(v); }

SPAtransf translate_transf(const SPAvector& v) { return SPAtransf(SPAmatrix(), v, 1.0, 0, 0, 0); }

SPAtransf scale_transf(double s) { return SPAtransf(SPAmatrix(), SPAvector(), s, 0, 0, 0); }

SPAtransf scale_transf(double sx, double sy, double sz)
{
    if (sx == sy && sy == sz) return scale_transf(sx);
    const SPAmatrix m(SPAvector(sx, 0, 0), SPAvector(0, sy, 0), SPAvector(0, 0, sz));
    return SPAtransf(m, SPAvector(), 1.0, 0, 0, 1);
}

SPAtransf rotate_transf(double angle, const SPAvector& axis)
{
    const SPAunit_vector a(axis);
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    // Rows are the images of the unit axes (row-vector convention).
    const SPAmatrix m(SPAvector(t * a.x() * a.x() + c, t * a.x() * a.y() + s * a.z(), t * a.x() * a.z() - s * a.y()),
                      SPAvector(t * a.x() * a.y() - s * a.z(), t * a.y() * a.y() + c, t * a.y() * a.z() + s * a.x()),
                      SPAvector(t * a.x() * a.z() + s * a.y(), t * a.y() * a.z() - s * a.x(), t * a.z() * a.z() + c));
    return SPAtransf(m, SPAvector(), 1.0, 1, 0, 0);
}

SPAtransf reflect_transf(const SPAvector& normal)
{
    const SPAunit_vector n(normal);
    SPAmatrix m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.element(r, c) = (r == c ? 1.0 : 0.0) - 2 * n.component(r) * n.component(c);
    return SPAtransf(m, SPAvector(), 1.0, 0, 1, 0);
}
