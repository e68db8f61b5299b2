// Linear leaders, witness and centre lines, and section views.
#include "modeldb/SpTdbLINEARleader.h"

#include "foundation/SpTdbSTREAM.h"
#include "geometry/SpTboxREC.h"

#include <algorithm>

// Stores, draws, boxes and scales three annotations that each wrap one piece of geometry: a
// leader, a set of witness or centre lines, and a bare array of section segments. A native record
// holds the base part, then the geometry, then the form where there is one, and reading follows
// the same order, stopping at the first failure. Boxes are allocated per call and pass to the
// caller.
SpTdbLINEARleader::SpTdbLINEARleader(SpTdbMODEL* owner, const char16_t* name)
    : SpTdbDRAWINGbase(kTypeLnLeader, owner, name)
{
}

bool SpTdbLINEARleader::writeNative(SpTdbWRITEstream& out)
{
    return SpTdbDRAWINGbase::writeNative(out) && leader.writeNative(out);
}

bool SpTdbLINEARleader::readNative(SpTdbREADstream& in)
{
    return SpTdbDRAWINGbase::readNative(in) && leader.readNative(in);
}

void SpTdbLINEARleader::drawAnnotation()
{
    // Built afresh on each draw by the same call that collects the extent points, so picture and
    // extents come from one set of polylines.
    SpTpolylineSET set;
    leader.appendPolylines(set);
    drawPolylineSet(set);
}

SpTboxREC* SpTdbLINEARleader::annotationBox(bool& ownedByCaller)
{
    ownedByCaller = true;
    auto* box = new SpTboxREC(3);
    leader.widenBox(*box);
    return box;
}

SpTdbWITNESSctrline::SpTdbWITNESSctrline(SpTdbMODEL* owner, const char16_t* name)
    : SpTdbDRAWINGbase(kTypeWitCtrLn, owner, name)
{
}

bool SpTdbWITNESSctrline::writeNative(SpTdbWRITEstream& out)
{
    return SpTdbDRAWINGbase::writeNative(out) && lines.writeNative(out) && out.writeValue(form);
}

bool SpTdbWITNESSctrline::readNative(SpTdbREADstream& in)
{
    return SpTdbDRAWINGbase::readNative(in) && lines.readNative(in) && in.readValue(form);
}

SpTboxREC* SpTdbWITNESSctrline::annotationBox(bool& ownedByCaller)
{
    ownedByCaller = true;
    auto* box = new SpTboxREC(3);
    lines.widenBox(*box);
    return box;
}

// The array takes its size in doubles, not points: 4 points ask for 12, and a zero or negative
// count falls back to room for one point.
SpTdbEXPLICITsection::SpTdbEXPLICITsection(SpTdbMODEL* owner, const char16_t* name, int32_t pointCount)
    : SpTdbDRAWINGbase(kTypeSection, owner, name), points(pointCount > 0 ? 3 * pointCount : 3)
{
}

void SpTdbEXPLICITsection::appendPoint(double x, double y, double z)
{
    points.append(x);
    points.append(y);
    points.append(z);
}

bool SpTdbEXPLICITsection::writeNative(SpTdbWRITEstream& out)
{
    return SpTdbDRAWINGbase::writeNative(out) && writePointArray(out, points) && out.writeValue(form);
}

bool SpTdbEXPLICITsection::readNative(SpTdbREADstream& in)
{
    return SpTdbDRAWINGbase::readNative(in) && readPointArray(in, points) && in.readValue(form);
}

void SpTdbEXPLICITsection::drawAnnotation()
{
    // The hook may be unset, in which case nothing is drawn.
    if (pointCount() > 0 && annotationHooks.drawArrays)
        annotationHooks.drawArrays(kGlLines, points.items, 0, pointCount());
}

void SpTdbEXPLICITsection::collectExtentPoints(SpTpolylineSET& set)
{
    for (int32_t i = 0; i < pointCount(); ++i) {
        set.appendPoint(points.items + 3 * i);
        // Odd indices close a segment: points 0 and 1 form the first, 2 and 3 the second.
        if (i % 2 == 1) set.appendPenUp();
    }
}

SpTboxREC* SpTdbEXPLICITsection::annotationBox(bool& ownedByCaller)
{
    ownedByCaller = true;
    auto* box = new SpTboxREC(3);
    widenBoxByPoints(*box, points.items, pointCount(), nullptr);
    return box;
}

void SpTdbEXPLICITsection::scaleAnnotation(double factor)
{
    // Runs over single coordinates, so the bound is the count of doubles and not pointCount().
    for (int32_t i = 0; i < points.count; ++i) points.items[i] *= factor;
}
