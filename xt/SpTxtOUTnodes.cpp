// The fields of every node the XT writer builds, in the order of the transmit file's schema.
#include "xt/SpTxtOUTnodes.h"

#include <charconv>

#include "foundation/SpTtextLINE.h"
#include "xt/SpTxtLN.h"

namespace {

// An integer or real token is one item with its blank, so that a line is never cut between them.
void putInt(SpTxtLN& w, int32_t n)
{
    char item[16];
    char* end = std::to_chars(item, item + 14, n).ptr;
    *end++ = ' ';
    *end = 0;
    w.writeText(item);
}

void putReal(SpTxtLN& w, double x)
{
    int32_t fit = 0;
    std::string item = shortReal(x, fit);
    item += ' ';
    w.writeText(item.c_str());
}

void putRef(SpTxtLN& w, const SpTxtENTITY* node) { w.writeNodeRef(node ? node->nodeIndex : 0); }
void putPtr(SpTxtLN& w, const SpTxtPTR& p) { putRef(w, p.node()); }
void putNull(SpTxtLN& w) { w.writeNodeRef(0); }

void putVector(SpTxtLN& w, const double* v)
{
    for (int i = 0; i < 3; ++i) putReal(w, v[i]);
}

void putSense(SpTxtLN& w, int32_t sense) { w.writeSign(sense != 0); }

void putTolerance(SpTxtLN& w, double t)
{
    if (t >= xtExactTolerance) putReal(w, t);
    else w.writeUnset();
}

// node id; 0; owner; next; previous; geometric owner; sense.
void putGeometryHeader(SpTxtLN& w, const XtOutLinks& l, int32_t sense)
{
    putInt(w, l.nodeId);
    putNull(w);
    putRef(w, l.owner);
    putRef(w, l.next);
    putRef(w, l.previous);
    putRef(w, l.geometricOwner);
    putSense(w, sense);
}

} // namespace

std::string escapeXtCharacters(const char* text, int32_t n)
{
    std::string out;
    out.reserve(size_t(n) + 8);
    for (int32_t i = 0; i < n; ++i) {
        switch (text[i]) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += text[i]; break;
        }
    }
    return out;
}

// ---- Structure ------------------------------------------------------------------------------

// highest node id; attributes; attribute list; no list, no construction geometry, no key;
// resolution; the first instance placing it; world chain; state; no world; collective;
// its first instance.
template <>
void SpTxtOUT<SpTxtASSEMBLY>::writeFields(SpTxtLN& w)
{
    putInt(w, nodeIdCounter);
    putPtr(w, attributesFeatures);
    putRef(w, attributeList);
    putNull(w);
    putPtr(w, surface);
    putPtr(w, curve);
    putPtr(w, point);
    putNull(w);
    putReal(w, 1000);
    putReal(w, 1e-8);
    putRef(w, links.firstPlacing);
    putRef(w, links.next);
    putRef(w, links.previous);
    putInt(w, 1);
    putNull(w);
    putInt(w, 1);
    putPtr(w, subInstance);
}

// node id; attributes; positive; part; transform; the assembly holding it; its neighbours in
// that assembly; the other instances of its part.
template <>
void SpTxtOUT<SpTxtINSTANCE>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putPtr(w, attributesFeatures);
    putInt(w, 0);
    putPtr(w, part);
    putPtr(w, transform);
    putRef(w, links.owner);
    putPtr(w, nextInPart);
    putRef(w, links.previous);
    putRef(w, links.nextOfType);
    putRef(w, links.previousOfType);
}

// node id; the instance; chain; the rotation by columns; translation; scale; flag; no
// perspective.
template <>
void SpTxtOUT<SpTxtXFORM>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putRef(w, links.owner);
    putPtr(w, next);
    putPtr(w, previous);
    for (int j = 0; j < 9; ++j) putReal(w, rotationMatrix[j % 3][j / 3]);
    putVector(w, translationVector);
    putReal(w, scale);
    putInt(w, flag);
    const double none[3] = {0, 0, 0};
    putVector(w, none);
}

template <>
void SpTxtOUT<SpTxtBODY>::writeFields(SpTxtLN& w)
{
    putInt(w, nodeIdCounter);
    putPtr(w, attributesFeatures);
    putRef(w, attributeList);
    // Construction geometry of the part: the writer makes none.
    putNull(w);
    putNull(w);
    putNull(w);
    putInt(w, 0);
    putReal(w, 1000);
    putReal(w, 1e-8);
    putRef(w, links.firstPlacing);
    putRef(w, nextBody);
    putRef(w, previousBody);
    putInt(w, 1);
    putNull(w);
    putInt(w, bodyType);
    putInt(w, 1);
    putPtr(w, shell);
    putPtr(w, surface);
    putPtr(w, curve);
    putPtr(w, point);
    putPtr(w, region);
    putRef(w, edgeChain);
    putRef(w, vertexChain);
}

template <>
void SpTxtOUT<SpTxtREGION>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putNull(w);
    putRef(w, links.owner);
    putPtr(w, next);
    putRef(w, links.previous);
    putPtr(w, shell);
    w.writeCharValue(type == 'S' ? 'S' : 'V');
}

template <>
void SpTxtOUT<SpTxtSHELL>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putNull(w);
    putRef(w, links.owner);
    putPtr(w, next);
    putPtr(w, face);
    putPtr(w, edge);
    putPtr(w, vertex);
    putRef(w, links.holder);
    putRef(w, links.front);
}

template <>
void SpTxtOUT<SpTxtFACE>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putPtr(w, attributesFeatures);
    w.writeUnset();
    putPtr(w, next);
    putRef(w, links.previous);
    putPtr(w, loop);
    putRef(w, links.holder);
    putPtr(w, surface);
    putSense(w, sense);
    putNull(w);
    putNull(w);
    putPtr(w, next);
    putRef(w, links.previous);
    putRef(w, links.front);
}

template <>
void SpTxtOUT<SpTxtLOOP>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putNull(w);
    putPtr(w, halfedge);
    putRef(w, links.holder);
    putPtr(w, next);
}

template <>
void SpTxtOUT<SpTxtHEDGE>::writeFields(SpTxtLN& w)
{
    putNull(w);
    putRef(w, links.holder);
    putPtr(w, forward);
    putPtr(w, backward);
    putPtr(w, vertex);
    putPtr(w, other);
    putPtr(w, edge);
    putPtr(w, curve);
    putRef(w, links.nextAtVertex);
    putSense(w, sense);
}

template <>
void SpTxtOUT<SpTxtEDGE>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putPtr(w, attributesFeatures);
    putTolerance(w, tolerance);
    putPtr(w, halfedge);
    putRef(w, links.previous);
    putPtr(w, next);
    putPtr(w, curve);
    putNull(w);
    putNull(w);
    putRef(w, links.owner);
}

template <>
void SpTxtOUT<SpTxtVERTEX>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putNull(w);
    putPtr(w, halfedge);
    putRef(w, links.previous);
    putPtr(w, next);
    putPtr(w, point);
    putTolerance(w, links.tolerance);
    putRef(w, links.owner);
}

template <>
void SpTxtOUT<SpTxtPOINT>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putNull(w);
    putRef(w, links.owner);
    putRef(w, links.next);
    putRef(w, links.previous);
    putVector(w, pvec);
}

// ---- Curves ---------------------------------------------------------------------------------

template <>
void SpTxtOUT<SpTxtLINE>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putVector(w, pvec);
    putVector(w, direction);
}

template <>
void SpTxtOUT<SpTxtCIRCLE>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putVector(w, centre);
    putVector(w, normal);
    putVector(w, xAxis);
    putReal(w, radius);
}

template <>
void SpTxtOUT<SpTxtELLIPSE>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putVector(w, centre);
    putVector(w, normal);
    putVector(w, xAxis);
    putReal(w, majorRadius);
    putReal(w, minorRadius);
}

template <>
void SpTxtOUT<SpTxtTRIMcrv>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putPtr(w, basisCurve);
    putVector(w, point1);
    putVector(w, point2);
    putReal(w, parm1);
    putReal(w, parm2);
}

template <>
void SpTxtOUT<SpTxtBcrv>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putPtr(w, nurbs);
    putNull(w);
}

template <>
void SpTxtOUT<SpTxtSPcrv>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putPtr(w, surface);
    putPtr(w, bCurve);
    putNull(w);
    w.writeUnset();
}

// ---- Surfaces -------------------------------------------------------------------------------

template <>
void SpTxtOUT<SpTxtPLANE>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putVector(w, plane.origin);
    putVector(w, plane.normal);
    putVector(w, plane.xDirection);
}

template <>
void SpTxtOUT<SpTxtCYLINDER>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putVector(w, pvec);
    putVector(w, axis);
    putReal(w, radius);
    putVector(w, xAxis);
}

template <>
void SpTxtOUT<SpTxtCONE>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putVector(w, pvec);
    putVector(w, axis);
    putReal(w, radius);
    putReal(w, sinHalfAngle);
    putReal(w, cosHalfAngle);
    putVector(w, xAxis);
}

template <>
void SpTxtOUT<SpTxtSPHERE>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putVector(w, centre);
    putReal(w, radius);
    putVector(w, axis);
    putVector(w, xAxis);
}

template <>
void SpTxtOUT<SpTxtTORUS>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putVector(w, centre);
    putVector(w, axis);
    putReal(w, majorRadius);
    putReal(w, minorRadius);
    putVector(w, xAxis);
}

template <>
void SpTxtOUT<SpTxtOFFSET>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    w.writeCharValue('U');
    w.writeLogical(false);
    putPtr(w, surface);
    putReal(w, offset);
    w.writeUnset();
}

template <>
void SpTxtOUT<SpTxtBsurf>::writeFields(SpTxtLN& w)
{
    putGeometryHeader(w, links, sense);
    putPtr(w, nurbs);
    putNull(w);
}

// ---- B-spline data --------------------------------------------------------------------------

template <>
void SpTxtOUT<SpTxtNURBScrv>::writeFields(SpTxtLN& w)
{
    putInt(w, degree);
    putInt(w, nVertices);
    putInt(w, vertexDim);
    putInt(w, nKnots);
    putInt(w, knotType);
    w.writeLogical(periodic != 0);
    w.writeLogical(closed != 0);
    w.writeLogical(rational != 0);
    putInt(w, curveForm);
    putPtr(w, bsplineVertices);
    putPtr(w, knotMult);
    putPtr(w, knots);
}

template <>
void SpTxtOUT<SpTxtNURBSsrf>::writeFields(SpTxtLN& w)
{
    w.writeLogical(uPeriodic != 0);
    w.writeLogical(vPeriodic != 0);
    putInt(w, uDegree);
    putInt(w, vDegree);
    putInt(w, nUVertices);
    putInt(w, nVVertices);
    putInt(w, uKnotType);
    putInt(w, vKnotType);
    putInt(w, nUKnots);
    putInt(w, nVKnots);
    w.writeLogical(rational != 0);
    w.writeLogical(uClosed != 0);
    w.writeLogical(vClosed != 0);
    putInt(w, surfaceForm);
    putInt(w, vertexDim);
    putPtr(w, bsplineVertices);
    putPtr(w, uKnotMult);
    putPtr(w, vKnotMult);
    putPtr(w, uKnots);
    putPtr(w, vKnots);
}

template <>
void SpTxtOUT<SpTxtBvertices>::writeFields(SpTxtLN& w)
{
    for (int32_t i = 0; i < vertices.count; ++i) putReal(w, vertices.items[i]);
}

template <>
void SpTxtOUT<SpTxtKNOTmult>::writeFields(SpTxtLN& w)
{
    for (int32_t i = 0; i < mult.count; ++i) putInt(w, mult.items[i]);
}

template <>
void SpTxtOUT<SpTxtKNOTset>::writeFields(SpTxtLN& w)
{
    for (int32_t i = 0; i < knots.count; ++i) putReal(w, knots.items[i]);
}

void SpTxtGEOMowner::writeFields(SpTxtLN& w)
{
    putRef(w, owner);
    putRef(w, next);
    putRef(w, previous);
    putRef(w, geometry);
}

// ---- Attributes and lists -------------------------------------------------------------------

template <>
void SpTxtOUT<SpTxtPTRlstBLOCK>::writeFields(SpTxtLN& w)
{
    putInt(w, entries.count);
    putPtr(w, nextBlock);
    for (int32_t i = 0; i < entries.count; ++i) putPtr(w, entries.items[i]);
    if (!fixedBlock) return;
    for (int32_t i = entries.count; i < fixedEntries; ++i) putNull(w);
}

void SpTxtLIST::writeFields(SpTxtLN& w)
{
    if (links.version >= 14) {
        putInt(w, 0);
        putInt(w, 4);
        w.writeLogical(true);
        putRef(w, links.owner);
        putNull(w);
        putNull(w);
        putInt(w, entryCount);
        putInt(w, 20);
        putInt(w, 1);
        putRef(w, firstBlock);
        putRef(w, firstBlock);
        return;
    }
    putInt(w, 0);
    putRef(w, links.owner);
    putNull(w);
    putNull(w);
    putInt(w, 4);
    putInt(w, entryCount);
    putInt(w, 20);
    putInt(w, 4);
    putRef(w, firstBlock);
    putRef(w, firstBlock);
    putInt(w, 1);
    w.writeLogical(true);
}

template <>
void SpTxtOUT<SpTxtATTdefID>::writeFields(SpTxtLN& w)
{
    w.writeStr(string);
}

void SpTxtATTRdefOUT::writeFields(SpTxtLN& w)
{
    putNull(w);
    putPtr(w, identifier);
    putInt(w, typeId);
    for (int32_t a : actions) putInt(w, a);
    if (links.version >= 12) putNull(w);
    for (bool legal : legalOwners) w.writeLogical(legal);
    putInt(w, fieldType);
}

template <>
void SpTxtOUT<SpTxtATTRIB>::writeFields(SpTxtLN& w)
{
    putInt(w, links.nodeId);
    putPtr(w, definition);
    putRef(w, links.owner);
    putPtr(w, next);
    putRef(w, links.previous);
    putRef(w, links.nextOfType);
    putRef(w, links.previousOfType);
    for (int32_t i = 0; i < fields.count; ++i) putPtr(w, fields.items[i]);
}

template <>
void SpTxtOUT<SpTxtINTvalues>::writeFields(SpTxtLN& w)
{
    for (int32_t i = 0; i < values.count; ++i) putInt(w, values.items[i]);
}

template <>
void SpTxtOUT<SpTxtREALvalues>::writeFields(SpTxtLN& w)
{
    for (int32_t i = 0; i < values.count; ++i) putReal(w, values.items[i]);
}

template <>
void SpTxtOUT<SpTxtCHARvalues>::writeFields(SpTxtLN& w)
{
    const std::string text = escapeXtCharacters(values.items, values.count);
    w.writeText(text.c_str());
}

XtOutLinks& xtSurfaceLinks(SpTxtSURFACE& s)
{
    switch (s.typeCode) {
    case 50: return static_cast<SpTxtOUT<SpTxtPLANE>&>(s).links;
    case 51: return static_cast<SpTxtOUT<SpTxtCYLINDER>&>(s).links;
    case 52: return static_cast<SpTxtOUT<SpTxtCONE>&>(s).links;
    case 53: return static_cast<SpTxtOUT<SpTxtSPHERE>&>(s).links;
    case 54: return static_cast<SpTxtOUT<SpTxtTORUS>&>(s).links;
    case 60: return static_cast<SpTxtOUT<SpTxtOFFSET>&>(s).links;
    default: return static_cast<SpTxtOUT<SpTxtBsurf>&>(s).links;
    }
}
