// The kernel's B-spline definitions (bs3_curve, bs3_surface and the 2-D bs2_curve): builders and
// queries over full knot vectors (n + p + 2 knots, the model's convention), and their record form,
// which drops one end knot at each end and is converted only where records are read and written.
#pragma once
#include "platform/kernel/KernelValues.h"

#include <vector>

// One direction of a B-spline: degree, rational flag, form (0 open, 1 closed, 2 periodic) and the
// full knot vector.
struct BsplineDirection {
    int degree = 1;
    bool rational = false;
    int form = 0;
    int pole = 0; // surfaces: 1 collapsed at the start, 2 at the end, 3 both
    std::vector<double> knots;
    int count() const { return int(knots.size()) - degree - 1; } // control points along it
};

struct bs3_curve_def {
    BsplineDirection dir;
    int dimension = 3;             // 3, or 2 for parameter curves
    std::vector<double> points;    // dimension coordinates per control point
    std::vector<double> weights;   // one per control point when rational
};

struct bs2_curve_def : bs3_curve_def {
    bs2_curve_def() { dimension = 2; }
};

// Control points with the v index running fastest: point (i, j) is at i * count_v + j.
struct bs3_surf_def {
    BsplineDirection u, v;
    std::vector<SPAposition> points;
    std::vector<double> weights;   // one per control point when rational in u or v
};

using bs3_curve = bs3_curve_def*;
using bs2_curve = bs2_curve_def*;
using bs3_surface = bs3_surf_def*;

// Builders: null when the counts disagree (knots = control points + degree + 1), the degree is
// below 1, the knots decrease or a weight is not positive. The arrays are copied.
bs3_curve bs3_curve_from_ctrlpts(int degree, logical rational, logical closed, logical periodic, int num_ctrlpts,
                                 const SPAposition ctrlpts[], const double weights[], double point_tol, int num_knots,
                                 const double knots[], double knot_tol, int dimension = 3);
bs2_curve bs2_curve_from_ctrlpts(int degree, logical rational, logical closed, logical periodic, int num_ctrlpts,
                                 const SPApar_pos ctrlpts[], const double weights[], double point_tol, int num_knots,
                                 const double knots[], double knot_tol);
bs3_surface bs3_surface_from_ctrlpts(int degree_u, logical rational_u, int form_u, int pole_u, int num_ctrlpts_u,
                                     int degree_v, logical rational_v, int form_v, int pole_v, int num_ctrlpts_v,
                                     const SPAposition ctrlpts[], const double weights[], double point_tol,
                                     int num_knots_u, const double knots_u[], int num_knots_v, const double knots_v[],
                                     double knot_tol);

void bs3_curve_delete(bs3_curve& c);
void bs2_curve_delete(bs2_curve& c);
void bs3_surface_delete(bs3_surface& s);
bs3_curve bs3_curve_copy(bs3_curve c);
bs2_curve bs2_curve_copy(bs2_curve c);
bs3_surface bs3_surface_copy(bs3_surface s);
// Turns the curve round in place: knots mirrored, control points and weights reversed.
void bs2_curve_reverse(bs2_curve c);
void bs3_curve_reverse(bs3_curve c);

// Curve queries. Arrays are new[]-allocated and freed by the caller with delete[].
int bs3_curve_degree(bs3_curve c);
logical bs3_curve_rational(bs3_curve c);
logical bs3_curve_closed(bs3_curve c);
logical bs3_curve_periodic(bs3_curve c);
void bs3_curve_control_points(bs3_curve c, int& num_pts, SPAposition*& pts);
void bs3_curve_weights(bs3_curve c, int& num_pts, double*& weights);
void bs3_curve_knots(bs3_curve c, int& num_knots, double*& knots);
// Inserts the end knots until each end has degree + 1 of them, so the curve starts and ends at a
// control point; the shape over the range is unchanged.
void bs3_curve_add_mult_ekn(bs3_curve c);
logical bs2_curve_periodic(bs2_curve c);
void bs2_curve_to_array(bs2_curve c, int& dim, int& deg, logical& rat, int& num_pts, SPApar_pos*& pts,
                        double*& weights, int& num_knots, double*& knots);

// Surface queries; control points and weights with the v index running fastest.
logical bs3_surface_periodic_u(bs3_surface s);
logical bs3_surface_periodic_v(bs3_surface s);
logical bs3_surface_closed_u(bs3_surface s);
logical bs3_surface_closed_v(bs3_surface s);
logical bs3_surface_rational_u(bs3_surface s);
logical bs3_surface_rational_v(bs3_surface s);
int bs3_surface_degree_u(bs3_surface s);
int bs3_surface_degree_v(bs3_surface s);
void bs3_surface_control_points(bs3_surface s, int& num_u, int& num_v, SPAposition*& pts);
void bs3_surface_weights(bs3_surface s, int& num_u, int& num_v, double*& weights);
void bs3_surface_knots_u(bs3_surface s, int& num_knots, double*& knots);
void bs3_surface_knots_v(bs3_surface s, int& num_knots, double*& knots);

// Evaluation over the full knot vectors: a parameter of a periodic direction is brought into its
// range by whole periods, one of an open direction is held at the range's ends. A definition whose
// arrays disagree with its knots gives the origin.
SPAposition bs3_surface_position(const SPApar_pos& uv, bs3_surface s);
SPApar_pos bs2_curve_position(double t, bs2_curve c);
// The diagonal of the box of the control points; 0 for none.
double bs3_surface_net_size(bs3_surface s);
// The parameter range a direction spans.
SPAinterval bs_direction_range(const BsplineDirection& d);

namespace kernel_detail {
// Record form inside a subtype: "nubs" or "nurbs", degree(s), forms, then distinct knots with
// their multiplicities (one end knot fewer at each end) and the control points (u fastest for
// surfaces). A count that disagrees with another or with the degree, or asks for more values than
// the record can hold, fails the record before anything is sized.
bs3_curve restore_bs_curve(int dimension, const char* form_word);
bs3_surface restore_bs_surface(const char* form_word);
void save_bs_curve(const bs3_curve_def& c);
void save_bs_surface(const bs3_surf_def& s);
} // namespace kernel_detail
