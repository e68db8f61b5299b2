// Spline surfaces (SPLINE over a spline equation), intersection curves (INTCURVE over an intcurve)
// and parameter curves (PCURVE over a pcurve). Each equation holds its subtype's name and the
// B-spline approximation the record stores; what follows it in the subtype is kept as read and
// written back. A subtype whose approximation does not read keeps the whole subtype that way and
// answers no approximation.
#pragma once
#include "platform/kernel/BsplineDefinitions.h"
#include "platform/kernel/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class spline;
class intcurve;

// A surface an intersection curve lies on as its record stores it: a plane, sphere, torus or cone by
// its fields, or a spline by its approximation. Signs are the surfaces' own (a negative radius, minor
// radius or cosine turns the normal); only the shape matters to those who read it.
struct int_cur_surface {
    int kind = 0;             // PLANE_TYPE, SPHERE_TYPE, TORUS_TYPE, CONE_TYPE, SPLINE_TYPE; 0 for none
    SPAposition centre;       // a plane's root, a sphere's or torus's centre, a cone base's centre
    SPAunit_vector axis;      // a plane's normal, a sphere's pole, a torus's or cone base's normal
    SPAvector major_axis;     // a cone base's major axis, its length the base radius
    double radius = 0;        // a sphere's radius, a torus's major radius
    double minor_radius = 0;  // a torus's
    double ratio = 1, sine = 0, cosine = 1; // a cone's base ratio and half-angle
    std::shared_ptr<const spline> spline_surface;
};

namespace kernel_detail {
struct KeptRecordLayout;
// A subtype's approximation and the tokens around it, as read.
struct SubtypeBody {
    std::string name;     // "exactsur", "offsur", "exactcur", "exp_par_cur", ...
    bool hasVersion = false;
    int version = 0;      // the number newer files put after the name
    // What an offset (progenitor, distance, senses), a rotation (profile, axis) or a blend
    // (supports, cross-section, radius) stores before its approximation, and the words of its
    // logicals where known.
    std::unique_ptr<EntityExtra> head;
    const KeptRecordLayout* headLayout = nullptr;
    std::string lead;     // "full" before the approximation, or empty
    std::unique_ptr<EntityExtra> tail; // the rest of the record after the approximation
    // The false and true words of the tail's logicals at its level, in pairs, where known.
    std::vector<const char*> tailWords;
    // An intersection curve's two p-curves as its tail stores them (null for none, or when the tail
    // does not read).
    std::unique_ptr<bs2_curve_def> storedPcurves[2];
    // Its two surfaces as the tail stores them (kind 0 for none, or when the tail does not read).
    std::shared_ptr<const int_cur_surface> storedSurfaces[2];
};
struct SplineRecords;
} // namespace kernel_detail

// The equation of a spline surface: its subtype and stored approximation.
class spline {
public:
    spline() = default;
    // An exact spline over the definition, which it takes.
    explicit spline(bs3_surface approximation);
    spline(const spline& other);
    ~spline();
    // The stored approximation (owned by the spline); null when the record stored none. Any
    // tolerance gives it: the kernel does not refit.
    bs3_surface sur(double tol = -1.0) const { return approx_; }
    // The subtype's name with "-spline": "exactsur-spline", "offsur-spline", "rotsur-spline", ...
    std::string type_name() const { return subtypeName() + "-spline"; }
    const std::string& subtypeName() const;
    logical left_handed_uv() const { return 0; }
    logical reversed() const { return reversed_; }
    void set_reversed(logical r) { reversed_ = r; }
    // An offset's progenitor surface and distance: built by the kernel, or read over a spline
    // progenitor (null and 0 for another progenitor, whose record keeps it as read).
    const spline* get_progenitor() const { return progenitor_.get(); }
    double get_offset_distance() const { return offset_; }
    // An offset of the progenitor by the distance, with its stored approximation (taken; may be null).
    static spline offset(const spline& progenitor, double distance, bs3_surface approximation = nullptr);
    // A rolling-ball blend's radius, signed as its record stores it (the offset from its first
    // support); 0 when the record's data before its approximation did not read.
    double blend_radius() const { return blendRadius_; }
    // A surface of revolution of the profile about the axis, with its stored approximation (taken;
    // may be null). Its record stores the profile and the axis before the approximation.
    static spline revolution(const intcurve& profile, const SPAposition& axis_point, const SPAunit_vector& axis_dir,
                             bs3_surface approximation = nullptr);
    // A revolution's profile (null for other subtypes and for one read from a file, whose record
    // keeps it as read), axis point and direction.
    const intcurve* get_profile() const { return profile_.get(); }
    const SPAposition& get_axis_point() const { return axisPoint_; }
    const SPAunit_vector& get_axis_dir() const { return axisDir_; }

private:
    friend class SPLINE;
    friend struct kernel_detail::SplineRecords;
    bs3_surface approx_ = nullptr;
    logical reversed_ = 0;
    std::unique_ptr<spline> progenitor_;
    double offset_ = 0;
    double blendRadius_ = 0;
    std::unique_ptr<intcurve> profile_;
    SPAposition axisPoint_;
    SPAunit_vector axisDir_{0, 0, 1};
    std::shared_ptr<kernel_detail::SubtypeBody> body_;
};

class SPLINE : public SURFACE {
public:
    SPLINE() = default;
    explicit SPLINE(const spline& equation) : eq_(equation) {}
    int identity(int level = 0) const override;
    const char* type_name() const override { return "spline-surface"; }
    // Moves the net of a spline the kernel made (a reflection also turns u round, so the normal
    // keeps to the material's side); one read from a file is kept as read and does not move.
    logical apply_transf(const SPAtransf& t) override;
    void save_common() const override;
    void restore_common() override;
    void kept_tokens(std::vector<EntityExtra*>& out) const override;
    const spline& equation() const { return eq_; }

private:
    spline eq_;
    std::unique_ptr<EntityExtra> unread_; // the record after its header, when it did not read
    SPAinterval uRange_{SPAinterval::Type::Infinite, 0, 0};
    SPAinterval vRange_{SPAinterval::Type::Infinite, 0, 0};
};

// What a writer makes an intersection curve from: its approximation and fit tolerance, the spline
// surfaces it lies on (copied; null for none or for a surface of another kind, which the record
// stores as no surface), its p-curves on them and its safe range. The approximation and the
// p-curves are taken. The kinds differ in the name their record carries.
class int_cur {
public:
    int_cur(const int_cur&) = delete;
    int_cur& operator=(const int_cur&) = delete;
    virtual ~int_cur();
    const char* save_name() const { return name_; }
    const spline* surface(int which) const { return which == 1 || which == 2 ? surfaces_[which - 1].get() : nullptr; }
    bs2_curve pcurve(int which) const { return which == 1 || which == 2 ? pcurves_[which - 1] : nullptr; }
    const SPAinterval& safe_range() const { return range_; }
    // Stores a plane, sphere, torus or cone as the surface where the curve stores no spline: its
    // fields as they stand now, over its whole ranges. Other kinds, and a place taken, are ignored.
    void set_analytic_surface(int which, const SURFACE* surface);
    // The stored analytic surface's kind ("plane", "sphere", "torus", "cone"), or null.
    const char* analytic_surface_name(int which) const;
    // The first (1) or second (2) surface it stores, spline or analytic; null for none.
    const int_cur_surface* stored_surface(int which) const;

protected:
    int_cur(const char* name, bs3_curve approximation, double fitol, const spline* s1, const spline* s2, bs2_curve p1,
            bs2_curve p2, const SPAinterval* range);

private:
    friend class intcurve;
    friend class INTCURVE;
    friend struct kernel_detail::SplineRecords;
    const char* name_;
    bs3_curve approx_;
    double fitol_;
    std::unique_ptr<spline> surfaces_[2];
    // An analytic surface's record word and the writer of its fields.
    const char* analyticNames_[2] = {nullptr, nullptr};
    std::function<void()> analyticFields_[2];
    int_cur_surface stored_[2];
    bs2_curve pcurves_[2];
    SPAinterval range_{SPAinterval::Type::Infinite, 0, 0};
};

// The approximation is the curve itself.
class exact_int_cur : public int_cur {
public:
    exact_int_cur(bs3_curve curve, const spline* s1 = nullptr, const spline* s2 = nullptr, bs2_curve p1 = nullptr,
                  bs2_curve p2 = nullptr);
};

// A curve on one or two surfaces, within the fit tolerance of its approximation. The flag is the
// kernel's and plays no part.
class surf_int_cur : public int_cur {
public:
    surf_int_cur(bs3_curve curve, double fitol, const spline* s1, bs2_curve p1, logical flag,
                 const SPAinterval* range = nullptr);
    surf_int_cur(bs3_curve curve, double fitol, const spline* s1, const spline* s2, bs2_curve p1, bs2_curve p2,
                 logical flag, const SPAinterval* range = nullptr);
};

// The intersection of two surfaces over the range.
class int_int_cur : public int_cur {
public:
    int_int_cur(bs3_curve curve, double fitol, const spline* s1, const spline* s2, bs2_curve p1, bs2_curve p2,
                const SPAinterval& range);
};

// The equation of an intersection curve: its subtype, stored approximation and fit tolerance.
class intcurve {
public:
    intcurve() = default;
    // A curve over the definition, which it takes ("exactcur").
    intcurve(bs3_curve approximation, double fitol);
    // A curve made from the subtype, which it takes.
    explicit intcurve(int_cur* made, logical reversed = 0);
    intcurve(const intcurve& other);
    ~intcurve();
    // The stored approximation; a positive tolerance finer than the fit tolerance asks for a refit
    // within it on the stored surfaces, which the installed refit makes (kept by the curve until
    // another tolerance is asked), else the approximation answers.
    bs3_curve cur(double tol = -1.0, logical = 0) const;
    double fitol() const { return fitol_; }
    logical reversed() const { return reversed_; }
    void set_reversed(logical r) { reversed_ = r; }
    const std::string& subtypeName() const;
    // The first (1) or second (2) p-curve the curve stores, owned by the curve; null for none.
    bs2_curve stored_pcurve(int which) const;
    // The subtype it was made from; null for one read from a file.
    const int_cur* made_from() const { return made_.get(); }
    // The first (1) or second (2) surface the curve stores; null for none.
    const int_cur_surface* stored_surface(int which) const;

private:
    friend class INTCURVE;
    friend struct kernel_detail::SplineRecords;
    bs3_curve approx_ = nullptr;
    struct Refit {
        double tol = 0;
        bs3_curve curve = nullptr;
        ~Refit() { bs3_curve_delete(curve); }
    };
    mutable std::unique_ptr<Refit> refit_;
    double fitol_ = 0;
    logical reversed_ = 0;
    std::shared_ptr<kernel_detail::SubtypeBody> body_;
    std::shared_ptr<const int_cur> made_;
};

class INTCURVE : public CURVE {
public:
    INTCURVE() = default;
    explicit INTCURVE(const intcurve& equation) : eq_(equation) {}
    int identity(int level = 0) const override;
    const char* type_name() const override { return "intcurve-curve"; }
    void save_common() const override;
    void restore_common() override;
    void kept_tokens(std::vector<EntityExtra*>& out) const override;
    const intcurve& equation() const { return eq_; }
    // Stores the p-curve (taken) as the curve's first (1) or second (2) where a writer made the
    // curve without one there and no other curve shares what it was made from; 0, the p-curve not
    // taken, otherwise (a curve read from a file keeps its record as read).
    logical store_pcurve(int which, bs2_curve curve);

private:
    intcurve eq_;
    std::unique_ptr<EntityExtra> unread_;
    SPAinterval range_{SPAinterval::Type::Infinite, 0, 0};
};

// The equation of a parameter curve: a 2-D B-spline, its reversed flag and the parameter offset
// added to every control point.
class pcurve {
public:
    pcurve() = default;
    pcurve(bs2_curve curve, double fitol);
    pcurve(const pcurve& other);
    ~pcurve();
    bs2_curve cur() const { return curve_; }
    logical reversed() const { return reversed_; }
    const SPApar_vec& offset() const { return offset_; }

private:
    friend class PCURVE;
    bs2_curve curve_ = nullptr;
    double fitol_ = 0;
    logical reversed_ = 0;
    SPApar_vec offset_;
    std::shared_ptr<kernel_detail::SubtypeBody> body_;
};

// The refit that intcurve::cur makes: a new curve within tol of the surfaces the curve stores (of
// both where it stores two), over the approximation's parameters, or null. The layer that owns the
// closest points on surfaces installs it; until then the approximation answers.
extern bs3_curve (*kernel_intcurve_refitter)(const intcurve& curve, double tol);

class COEDGE;

// The projection that sg_add_pcurves_to_entity uses: the coedge's edge curve in the parameters of
// the spline, running along the coedge (over the negated edge range on a reversed coedge), or null.
// The layer that owns the projection installs it.
extern bs2_curve (*kernel_pcurve_projector)(const COEDGE* coedge, const spline& surface);

// Statuses of the surface check that make a surface unusable: an offset that folds over where it
// passes a centre of curvature of its progenitor, and one whose progenitor has points without a
// normal.
enum check_status { OFFSET_FOLDS = 5, OFFSET_DEGENERATE = 22 };
using check_status_list = std::vector<int>;

// The check of a spline offset's progenitor and distance; the layer that can evaluate splines
// installs it.
extern check_status_list (*kernel_offset_checker)(const spline& progenitor, double distance);

// What is wrong with the surface: empty when it is sound, or when nothing checks its kind.
check_status_list check(const spline& surface);

// Gives a coedge on a spline face a p-curve computed by the installed projection; 0, with the coedge
// unchanged, for other entities, other faces, or when the projection finds none. The flag is the
// kernel's and plays no part.
logical sg_add_pcurves_to_entity(ENTITY* entity, int flag);

// A parameter curve that owns its equation, or that refers to the first (1) or second (2) p-curve
// of an intersection curve (negative: reversed). A reference answers no equation while the
// intersection curve's p-curves are kept only as read.
class PCURVE : public ENTITY {
public:
    PCURVE() = default;
    explicit PCURVE(const pcurve& equation) : eq_(equation) {}
    // A reference to the first (1) or second (2) p-curve of the intersection curve, reversed when
    // asked, moved by the offset.
    PCURVE(CURVE* intersection, int which, logical reversed, const SPApar_vec& offset);
    int identity(int level = 0) const override;
    const char* type_name() const override { return "pcurve"; }
    void save_common() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;
    void kept_tokens(std::vector<EntityExtra*>& out) const override;
    // The equation; null curve for references.
    const pcurve& equation(logical = 0) const { return eq_; }
    int reference_index() const { return refIndex_; }
    CURVE* reference_curve() const { return static_cast<CURVE*>(refCurve_); }
    // A reference's equation: a copy of the p-curve its intersection curve stores, reversed for a
    // negative index, with the reference's offset; null curve when there is none.
    pcurve referenced_equation() const;
    // Moves the parameter offset by v.
    void shift(const SPApar_vec& v);

private:
    pcurve eq_;
    std::unique_ptr<EntityExtra> unread_;
    int refIndex_ = 0;
    ENTITY* refCurve_ = nullptr;
    SPApar_vec refOffset_;
};
