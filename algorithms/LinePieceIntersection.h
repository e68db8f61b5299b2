// A straight segment of the parameter plane against one quadratic Bezier piece of a 2-D curve,
// in closed form: crossings, touches and runs along the segment; and the order of the records.
#pragma once
#include "algorithms/SpTcrvCRVintsec.h"

class SpTtolerances;

// The segment from P0 to P2, parameter 0 to 1.
struct SpTlinePIECE {
    double P0[2];
    double P2[2];
};

// Three control points, homogeneous (x w, y w, w; w = 1 for a plain piece), over [s0, s1].
struct SpTquadPIECE {
    double Q[3][3];
    bool rational;
    double s0;
    double s1;

    void pointAt(double r, double* out) const; // r in [0, 1] along the piece
    void cartesian(int k, double* out) const;
};

// Appends the records of the meeting (nothing when the first set is not made of segments); 1.
int intersectLineWithPiece(const SpTlinePIECE& line, const SpTquadPIECE& piece, int lineFlag, SpTintsecLIST& results,
                           const SpTtolerances& tol);
// abc: the line a x + b y + c = 0 with |(a, b)| the segment length.
bool isPieceOnLine(const double* abc, const SpTquadPIECE& piece, double t);
void recordLineRoots(int status, int count, double* roots, const SpTlinePIECE& line, const SpTquadPIECE& piece,
                     SpTintsecLIST& results, double t);
void recordPieceEndsOnLine(int first, const double* abc, const SpTlinePIECE& line, const SpTquadPIECE& piece,
                           SpTintsecLIST& results, double t);
void recordLineOverlap(const SpTlinePIECE& line, const SpTquadPIECE& piece, SpTintsecLIST& results, double t);
// The piece parameter (in [s0, s1]) of a point within t (compared with the squared distance).
bool quadraticParamOfPoint(const SpTquadPIECE& piece, const double* p, double t, double* param);
// By curve index, then curve parameter.
int compareIntersections(const curveIntersectionRecord& a, const curveIntersectionRecord& b);
