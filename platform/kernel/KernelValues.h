// The kernel's value types: positions, vectors, parameter pairs, intervals, boxes and the affine
// transform with its builders, plus the point and normal tolerances.
#pragma once
#include <cmath>

using logical = int;

// Point and direction tolerances of the kernel: what the curve and surface builders take as equal.
constexpr double SPAresabs = 1e-6;
constexpr double SPAresnor = 1e-10;
double get_resabs();
double get_resnor();

class SPAvector;

class SPAposition {
public:
    SPAposition() = default;
    SPAposition(double x, double y, double z) : c_{x, y, z} {}
    double x() const { return c_[0]; }
    double y() const { return c_[1]; }
    double z() const { return c_[2]; }
    double coordinate(int i) const { return c_[i]; }
    double& coordinate(int i) { return c_[i]; }
    void set_x(double v) { c_[0] = v; }
    void set_y(double v) { c_[1] = v; }
    void set_z(double v) { c_[2] = v; }

private:
    double c_[3] = {0, 0, 0};
};

class SPAvector {
public:
    SPAvector() = default;
    SPAvector(double x, double y, double z) : c_{x, y, z} {}
    double x() const { return c_[0]; }
    double y() const { return c_[1]; }
    double z() const { return c_[2]; }
    double component(int i) const { return c_[i]; }
    double& component(int i) { return c_[i]; }
    double len() const { return std::sqrt(c_[0] * c_[0] + c_[1] * c_[1] + c_[2] * c_[2]); }

private:
    double c_[3] = {0, 0, 0};
};

// A vector normalised on construction; a zero vector stays zero.
class SPAunit_vector : public SPAvector {
public:
    SPAunit_vector() = default;
    SPAunit_vector(double x, double y, double z);
    explicit SPAunit_vector(const SPAvector& v) : SPAunit_vector(v.x(), v.y(), v.z()) {}
};

SPAunit_vector normalise(const SPAvector& v);
SPAvector operator-(const SPAposition& a, const SPAposition& b);
SPAposition operator+(const SPAposition& p, const SPAvector& v);
SPAposition operator-(const SPAposition& p, const SPAvector& v);
SPAvector operator+(const SPAvector& a, const SPAvector& b);
SPAvector operator-(const SPAvector& a, const SPAvector& b);
SPAvector operator*(double s, const SPAvector& v);
SPAvector operator*(const SPAvector& a, const SPAvector& b); // cross product
double operator%(const SPAvector& a, const SPAvector& b);   // dot product

class SPApar_pos {
public:
    SPApar_pos() = default;
    SPApar_pos(double u, double v) : u(u), v(v) {}
    double u = 0, v = 0;
};

class SPApar_vec {
public:
    SPApar_vec() = default;
    SPApar_vec(double du, double dv) : du(du), dv(dv) {}
    double du = 0, dv = 0;
};

// An interval of the real line whose ends may be unbounded; the default is the kernel's
// "null range" (empty).
class SPAinterval {
public:
    enum class Type { Finite, FiniteBelow, FiniteAbove, Infinite, Empty };
    SPAinterval() : type_(Type::Empty) {}
    SPAinterval(double a, double b) : type_(Type::Finite), low_(a < b ? a : b), high_(a < b ? b : a) {}
    SPAinterval(Type type, double low, double high) : type_(type), low_(low), high_(high) {}
    Type type() const { return type_; }
    bool empty() const { return type_ == Type::Empty; }
    bool bounded_below() const { return type_ == Type::Finite || type_ == Type::FiniteBelow; }
    bool bounded_above() const { return type_ == Type::Finite || type_ == Type::FiniteAbove; }
    double start_pt() const { return low_; }
    double end_pt() const { return high_; }
    double length() const { return type_ == Type::Finite ? high_ - low_ : 0.0; }

private:
    Type type_;
    double low_ = 0, high_ = 0;
};

// An axis-aligned box; empty until a point is added.
class SPAbox {
public:
    SPAbox() = default;
    SPAbox(const SPAposition& a, const SPAposition& b);
    bool empty() const { return empty_; }
    const SPAposition& low() const { return low_; }
    const SPAposition& high() const { return high_; }
    SPAbox& operator|=(const SPAposition& p);
    SPAbox& operator|=(const SPAbox& b);

private:
    bool empty_ = true;
    SPAposition low_, high_;
};

// 3 x 3 matrix of rows; points and vectors are rows multiplied from the left (p * M).
class SPAmatrix {
public:
    SPAmatrix();
    SPAmatrix(const SPAvector& row0, const SPAvector& row1, const SPAvector& row2);
    double element(int row, int col) const { return m_[row][col]; }
    double& element(int row, int col) { return m_[row][col]; }
    SPAvector row(int i) const { return SPAvector(m_[i][0], m_[i][1], m_[i][2]); }
    double determinant() const;

private:
    double m_[3][3];
};

SPAmatrix operator*(const SPAmatrix& a, const SPAmatrix& b);
SPAvector operator*(const SPAvector& v, const SPAmatrix& m);

// Affine transform p' = (p * affine) * scaling + translation. The affine part carries rotation,
// reflection and shear; the flags say which of them it holds, as the file records them.
class SPAtransf {
public:
    SPAtransf();
    SPAtransf(const SPAmatrix& affine, const SPAvector& translation, double scaling,
              logical rotate, logical reflect, logical shear);
    const SPAmatrix& affine() const { return affine_; }
    const SPAvector& translation() const { return translation_; }
    double scaling() const { return scaling_; }
    logical rotate() const { return rotate_; }
    logical reflect() const { return reflect_; }
    logical shear() const { return shear_; }
    logical identity() const { return identity_; }
    // Composition: the left operand is applied first.
    SPAtransf operator*(const SPAtransf& next) const;
    SPAtransf& operator*=(const SPAtransf& next) { return *this = *this * next; }
    SPAposition transform(const SPAposition& p) const;
    SPAvector transform(const SPAvector& v) const;
    SPAtransf inverse() const;

private:
    void classify();
    SPAmatrix affine_;
    SPAvector translation_;
    double scaling_ = 1.0;
    logical rotate_ = 0, reflect_ = 0, shear_ = 0, identity_ = 1;
};

SPAposition operator*(const SPAposition& p, const SPAtransf& t);
SPAvector operator*(const SPAvector& v, const SPAtransf& t);

SPAtransf translate_transf(const SPAvector& v);
SPAtransf scale_transf(double s);
// Scaling by a factor along each axis: a stretch, flagged as a shear, unless the factors agree.
SPAtransf scale_transf(double sx, double sy, double sz);
// Rotation by the angle (radians) about the axis through the origin, right-handed.
SPAtransf rotate_transf(double angle, const SPAvector& axis);
// Reflection in the plane through the origin normal to the vector.
SPAtransf reflect_transf(const SPAvector& normal);
