// Kinks of a curve from its control polygon at full-multiplicity interior knots.
#include "geometry/CurveKinks.h"

#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <memory>

namespace {

// Unit direction from P(c) to the first point along step (+1 or -1) at least 1e-8 away.
bool directionFrom(const SpTgeomBSPLcrv& c, int joint, int step, double* out)
{
    double P[3], Q[3];
    c.getControlPoint(joint, P);
    for (int k = joint + step; k >= 0 && k <= c.n(); k += step) {
        c.getControlPoint(k, Q);
        double d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
        // Walking backwards gives a vector against the curve's travel; turning it round makes a
        // straight joint yield an angle of 0.
        if (step < 0)
            for (double& x : d) x = -x;
        double length = 0.0;
        if (normalizeVectorLength(out, d, &length, 3) == 1 && length >= 1e-8) return true;
    }
    return false;
}

} // namespace

// Scans the interior knots for runs of at least p equal values, where the curve passes through a
// control point and the polygon legs give its tangents. The array belongs to the caller, to be
// freed with delete[]; indices and angles, when given, need room for up to breakpointCount
// entries.
double* kinkParameters(SpTgeomBSPLcrv& curve, double angleLimit, int* count, int* indices, double* angles)
{
    SpTknotVEC& kv = curve.knotVector;
    ensureBreakpoints(kv);
    const int p = kv.degree;
    std::unique_ptr<double[]> out(new double[kv.breakpointCount > 0 ? kv.breakpointCount : 1]);
    *count = 0;
    for (int i = p + 1; i <= kv.n;) {
        int j = i;
        while (j + 1 <= kv.n && kv.knots[j + 1] == kv.knots[i]) ++j;
        const int run = j - i + 1;
        // With p = 2 and knots 0 0 0 1 1 2 2 2 the run starts at i = 3, so the joint is control
        // point 2 at parameter 1.
        const int joint = i - 1;
        i = j + 1;
        if (run < p || *count >= kv.breakpointCount) continue;
        double in[3], outDir[3];
        if (!directionFrom(curve, joint, 1, outDir) || !directionFrom(curve, joint, -1, in)) continue;
        const double turn = angleBetweenVectors(in, outDir);
        if (!(turn > angleLimit)) continue;
        if (indices) indices[*count] = joint;
        if (angles) angles[*count] = turn;
        out[(*count)++] = kv.knots[joint + 1];
    }
    if (*count == 0) return nullptr;
    return out.release();
}
