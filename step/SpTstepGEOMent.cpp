// Parameter readers of the geometry entities: each takes what the conversions need, in file
// order, and leaves the rest of the record to the driver.
#include "step/SpTstepGEOMent.h"

#include <initializer_list>
#include <type_traits>

#include "step/SpTstepREADsteps.h"

using namespace stepread;

namespace {

// Reads a list of lists and turns the counts into upper indices: 4 rows of 3 give uUpper 3 and
// vUpper 2. If the reader leaves the counts at 0, both become -1.
template <class T>
void readGrid(SpTstepLN& in, SpTstepGRID<T>& grid)
{
    int32_t rows = 0, columns = 0;
    // Only the branch that fits T is instantiated, so the call for references is not compiled
    // against an array of doubles, nor the other way round.
    if constexpr (std::is_same_v<T, int32_t>)
        in.readRefMatrix(grid.values, rows, columns);
    else
        in.readRealMatrix(grid.values, rows, columns);
    grid.uUpper = rows - 1;
    grid.vUpper = columns - 1;
}

// Degree, control points, form and closed flag of the B-spline curve classes.
template <class Curve>
void readCurveNet(SpTstepLN& in, Curve& c)
{
    // Expects the cursor on the degree and leaves it on the closed flag, from where each caller
    // goes on. The curve classes share these field names but no base that holds them, hence the
    // template.
    in.readInt(c.degree);
    next(in);
    in.readRefList(c.controlPoints);
    next(in);
    in.readWord(c.curveForm);
    next(in);
    in.readLogical(c.closedCurve);
}

// Degrees, control net, form and closed flags of the B-spline surface classes.
template <class Surface>
void readSurfaceNet(SpTstepLN& in, Surface& s)
{
    in.readInt(s.uDegree);
    next(in);
    in.readInt(s.vDegree);
    next(in);
    readGrid(in, s.controlPoints);
    next(in);
    in.readWord(s.surfaceForm);
    next(in);
    in.readLogical(s.uClosed);
    next(in);
    in.readLogical(s.vClosed);
}

// A reference and the reals after it, each parameter in turn.
void readRefAndReals(SpTstepLN& in, int32_t& ref, std::initializer_list<double*> reals)
{
    in.readRef(ref);
    // The step comes before each real, so the cursor ends on the last real and not behind it. A
    // caller that reads more has to call next() first, as SpTstepRECtrimmedSRF does.
    for (double* value : reals) {
        next(in);
        in.readReal(*value);
    }
}

// One element of a trim list; false when a keyword's form is broken.
bool readTrimElement(SpTstepLN& in, SpTstepTRIMvalue& trim)
{
    // The first character decides: '#' is a reference, a letter or underscore starts a keyword,
    // and the rest, such as the minus of -1.5, goes to the real reader.
    in.skipBlanksAndComments();
    if (*in.cursor == '#') {
        in.readRef(trim.point);
        // Flags are added, not assigned, so a trim given both ways keeps both:
        // (#12,PARAMETER_VALUE(0.5)) ends with point 12, parameter 0.5 and flags 3.
        trim.flags |= SpTstepTRIMvalue::hasPoint;
        return true;
    }
    const char c = *in.cursor;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) {
        in.readReal(trim.parameter);
        trim.flags |= SpTstepTRIMvalue::hasParameter;
        return true;
    }
    in.readWord(in.scratch);
    const bool parameter = in.scratch.equalsText("PARAMETER_VALUE");
    const bool point = in.scratch.equalsText("CARTESIAN_POINT");
    // An unknown word is not an error: it sets no flag and the list goes on.
    if (!parameter && !point)
        return true;
    if (!in.expectOpen())
        return false;
    if (parameter) {
        in.readReal(trim.parameter);
        trim.flags |= SpTstepTRIMvalue::hasParameter;
    } else {
        in.skipBlanksAndComments();
        if (*in.cursor != '#')
            return false;
        in.readRef(trim.point);
        trim.flags |= SpTstepTRIMvalue::hasPoint;
    }
    // Takes the keyword's own ')'. Left in place, it would look like the end of the whole list to
    // readTrim().
    return in.expectClose();
}

// Reads one bracketed trim and leaves the cursor behind its ')', so that the caller's next()
// starts from the end of the list. On false, what was read before the break stays in trim.
bool readTrim(SpTstepLN& in, SpTstepTRIMvalue& trim)
{
    if (!in.expectOpen())
        return false;
    while (!in.atEnd) {
        if (!readTrimElement(in, trim))
            return false;
        in.skipBlanksAndComments();
        if (*in.cursor == ')') {
            ++in.cursor;
            return true;
        }
        // A ';' ends the record, so the list was not closed; stopping here keeps the loop out of
        // the next instance.
        if (*in.cursor == ';')
            return false;
        in.skipPastComma();
    }
    return false;
}

} // namespace

// SpTstepDIRECTION inherits this reader, so a change here reaches directions too.
void SpTstepCARTEpoint::readParameters(SpTstepLN& in)
{
    if (!openNamed(in)) return;
    in.readCoordinates(x, y, z);
}

void SpTstepVECTOR::readParameters(SpTstepLN& in)
{
    if (!openNamed(in)) return;
    readRefAndReals(in, orientation, {&magnitude});
}

// Stores instance numbers without looking them up, since STEP lets a record refer to instances
// that come later in the file.
void SpTstepAXIS2placement3D::readParameters(SpTstepLN& in)
{
    if (!openNamed(in)) return;
    in.readRef(location);
    next(in);
    in.readRef(axis);
    next(in);
    in.readRef(refDirection);
}

// This record has no third reference, so the inherited refDirection stays 0.
void SpTstepAXIS1placement::readParameters(SpTstepLN& in)
{
    if (!openNamed(in)) return;
    in.readRef(location);
    next(in);
    in.readRef(axis);
}

// A 2D placement has no axis parameter: its second reference is the reference direction, and the
// inherited axis stays 0.
void SpTstepAXIS2placement2D::readParameters(SpTstepLN& in)
{
    if (!openNamed(in)) return;
    in.readRef(location);
    next(in);
    in.readRef(refDirection);
}

void SpTstepCARTExformOPER3d::readParameters(SpTstepLN& in)
{
    // The item's name, then the transformation's name and description.
    if (!open(in, 3)) return;
    in.readRef(axis1);
    next(in);
    in.readRef(axis2);
    next(in);
    in.readRef(localOrigin);
    // Two steps, past local_origin and past the scale, which has no field here. The third axis
    // stands last in the record, not next to the first two.
    pass(in, 2);
    in.readRef(axis3);
}

void SpTstepITEMdefinedXFORM::readParameters(SpTstepLN& in)
{
    if (!open(in, 2)) return;
    in.readRef(transformItem1);
    next(in);
    in.readRef(transformItem2);
}

// ---- Curves ----

bool SpTstepCURVE::readBase(SpTstepLN& in)
{
    // On false the record did not open as expected, and the curve readers built on this return at
    // once with their own fields at the defaults.
    return openLabel(in, label);
}

void SpTstepCURVE::readParameters(SpTstepLN& in)
{
    readBase(in);
}

void SpTstepLINE::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    in.readRef(pnt);
    next(in);
    in.readRef(dir);
}

void SpTstepCIRCLE::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readRefAndReals(in, position, {&radius});
}

void SpTstepELLIPSE::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readRefAndReals(in, position, {&semiAxis1, &semiAxis2});
}

void SpTstepHYPERBOLA::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readRefAndReals(in, position, {&semiAxis, &semiImagAxis});
}

void SpTstepPARABOLA::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readRefAndReals(in, position, {&focalDist});
}

void SpTstepPOLYLINE::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    in.readRefList(points);
}

void SpTstepPCURVE::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    in.readRef(basisSurface);
    next(in);
    in.readRef(referenceToCurve);
}

void SpTstepTRIMMEDcurve::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    in.readRef(basisCurve);
    next(in);
    // After a broken trim the cursor may still be inside the list, where next() could not be
    // relied on to reach the next parameter. So reading ends, and trim2 and senseAgreement keep
    // their defaults.
    if (!readTrim(in, trim1)) return;
    next(in);
    if (!readTrim(in, trim2)) return;
    next(in);
    in.readLogical(senseAgreement);
}

void SpTstepCOMPOSITEcurve::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    in.readRefList(segments);
    next(in);
    in.readLogical(selfIntersect);
}

void SpTstepCOMPcrvSEG::readParameters(SpTstepLN& in)
{
    // The parameter passed over is the transition code, which has no field here.
    if (!open(in, 1)) return;
    in.readLogical(sameSense);
    next(in);
    in.readRef(parentCurve);
}

void SpTstepSURFACEcurve::readCurveAndGeometry(SpTstepLN& in)
{
    in.readRef(curve3d);
    next(in);
    // The list can have any length but the entity keeps two entries, so it is read into a local
    // array first. (#7,#9) gives 7 and 9, (#7) gives 7 and 0; an empty list, or three or more,
    // changes neither field.
    SpTbasicARRAY<int32_t> geometry(3);
    in.readRefList(geometry);
    if (geometry.count == 1 || geometry.count == 2) {
        associated1 = geometry[0];
        associated2 = geometry.count == 2 ? geometry[1] : 0;
    }
}

void SpTstepSURFACEcurve::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    readCurveAndGeometry(in);
}

void SpTstepSURFACEcurve2::readParameters(SpTstepLN& in)
{
    // In a complex instance the name stands in another part, so this record begins with the curve
    // and nothing is passed over, unlike in the simple form.
    if (!open(in)) return;
    readCurveAndGeometry(in);
    next(in);
    in.readWord(masterRepresentation);
    in.skipRecord();
}

// ---- B-spline curves ----

void SpTstepBSPLcrvWITHknts::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readCurveNet(in, *this);
    // Past closed_curve and self_intersect, because readCurveNet() leaves the cursor on the first
    // of them.
    pass(in, 2);
    in.readIntList(knotMultiplicities);
    next(in);
    in.readRealList(knots);
}

// Reads the knots alone: degree and control points come with the SpTstepBSPLcrv part of the same
// instance.
void SpTstepBSPLcrvWITHknts2::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readIntList(knotMultiplicities);
    next(in);
    in.readRealList(knots);
    in.skipRecord();
}

void SpTstepBSPLcrv::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    readCurveNet(in, *this);
    in.skipRecord();
}

void SpTstepQUASIuniformCURVE::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readCurveNet(in, *this);
}

void SpTstepRbsplCRV::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    // Weights belong to control points by position. Those points are in another part, so the two
    // counts cannot be compared here.
    in.readRealList(weights);
    in.expectClose();
}

// ---- Surfaces ----

bool SpTstepSURFACE::readBase(SpTstepLN& in)
{
    return openLabel(in, label);
}

void SpTstepSURFACE::readParameters(SpTstepLN& in)
{
    readBase(in);
}

void SpTstepPLANE::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    in.readRef(position);
}

void SpTstepCYLsrf::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readRefAndReals(in, position, {&radius});
}

void SpTstepCONICsrf::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    // The angle is stored as it stands in the file, with no change of unit here.
    readRefAndReals(in, position, {&radius, &semiAngle});
}

bool SpTstepTORUSsrf::readTorus(SpTstepLN& in)
{
    // The result is passed on because SpTstepDEGtorusSRF has one more flag to read and must not
    // try when the record did not open.
    if (!readBase(in)) return false;
    readRefAndReals(in, position, {&majorRadius, &minorRadius});
    return true;
}

void SpTstepDEGtorusSRF::readParameters(SpTstepLN& in)
{
    if (!readTorus(in)) return;
    next(in);
    int32_t outer = 0;
    in.readLogical(outer);
    // Only a stored 1 counts as true. The local starts at 0, so a flag that readLogical() leaves
    // alone gives false.
    selectOuter = outer == 1;
}

void SpTstepSRFofREV::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    in.readRef(sweptCurve);
    next(in);
    in.readRef(axisPosition);
}

void SpTstepSRFlinEXTRUDE::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    in.readRef(sweptCurve);
    next(in);
    in.readRef(extrusionAxis);
}

void SpTstepOFFSETsrf::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readRefAndReals(in, basisSurface, {&distance});
}

void SpTstepRECtrimmedSRF::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readRefAndReals(in, basisSurface, {&u1, &u2, &v1, &v2});
    next(in);
    in.readLogical(usense);
    next(in);
    in.readLogical(vsense);
}

void SpTstepCRVbndedSRF::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    in.readRef(basisSurface);
    next(in);
    in.readRefList(boundaries);
    next(in);
    in.readLogical(implicitOuter);
}

// ---- B-spline surfaces ----

void SpTstepBSPLsrfWITHknts::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readSurfaceNet(in, *this);
    // Past v_closed and self_intersect.
    pass(in, 2);
    // Both multiplicity lists stand before both knot lists, so the order is u, v, u, v and not
    // first all of u.
    in.readIntList(uMultiplicities);
    next(in);
    in.readIntList(vMultiplicities);
    next(in);
    in.readRealList(uKnots);
    next(in);
    in.readRealList(vKnots);
}

void SpTstepBSPLsrfWITHknts2::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readIntList(uMultiplicities);
    next(in);
    in.readIntList(vMultiplicities);
    next(in);
    in.readRealList(uKnots);
    next(in);
    in.readRealList(vKnots);
    in.skipRecord();
}

void SpTstepBSPLsrf::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    readSurfaceNet(in, *this);
    in.skipRecord();
}

void SpTstepQUASIuniformSURFACE::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    readSurfaceNet(in, *this);
    in.skipRecord();
}

void SpTstepRbsplSRF::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    // Weights come in rows like the control net, so the same grid reader gives them the same
    // indexing.
    readGrid(in, weights);
    in.expectClose();
}
