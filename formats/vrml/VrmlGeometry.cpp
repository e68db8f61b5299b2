// VRML geometry into model entities: Box and Cube as eight-corner meshes, Cone, Cylinder and
// Sphere as exact bodies, face sets as polygon meshes, line sets as polylines, point sets as
// points, and the Extrusion sweep as one merged mesh.
#include "formats/vrml/VrmlGeometry.h"

#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "formats/vrml/SpTvrmlSCENE.h"
#include "formats/vrml/VrmlConversion.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbSHELL.h"
#include "tessellation/MeshExport.h"
#include "tessellation/MeshPolygons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

const char16_t* nameOrNull(const std::u16string& name)
{
    return name.empty() ? nullptr : name.c_str();
}

// The polygon of the mesh, or nothing when the mesh has no facet.
SpTdbPOLYGON* polygonOfMesh(SpTdbMODEL* model, SpTpolyMESH& mesh, const std::u16string& name)
{
    if (facetCount(mesh) <= 0) return nullptr;
    auto* polygon = new SpTdbPOLYGON(model, nameOrNull(name));
    polygon->setIndexedMesh(mesh);
    return polygon;
}

// Every vertex no facet uses goes, the trailing ones too.
void dropUnusedVertices(SpTpolyMESH& mesh)
{
    removeUnusedVertices(mesh, nullptr);
    int32_t highest = -1;
    for (int32_t i = 0; i < mesh.indices.count; ++i) highest = std::max(highest, mesh.indices[i]);
    mesh.coords.count = std::min(mesh.coords.count, (highest + 1) * mesh.stride);
    mesh.facetCount = -1;
}

// ---- exact primitives, built about the z axis and turned onto the y axis --------------------

// The p-curve of a circle edge on the plane patch laid over [-R, R]^2 at the circle's height.
SpTgeomBSPLcrv* discPcurve(const SpTgeomBSPLcrv& edge, double R)
{
    const int n = edge.n(), degree = edge.degree();
    auto* c = new SpTgeomBSPLcrv(n, degree, edge.nonRational, 1);
    std::copy(edge.knots(), edge.knots() + n + degree + 2, c->knots());
    const int in = SpTgeomBSPLcrv::doublesPerPoint(edge.nonRational, edge.is2D);
    const int out = SpTgeomBSPLcrv::doublesPerPoint(edge.nonRational, true);
    for (int i = 0; i <= n; ++i) {
        const double* p = edge.points + i * in;
        const double w = edge.nonRational ? 1.0 : p[in - 1];
        double* q = c->points + i * out;
        q[0] = p[0] + R * w;
        q[1] = p[1] + R * w;
        if (!edge.nonRational) q[2] = w;
    }
    return c;
}

// A flat face closing the circle edge that the band's use runs along; its use is the partner
// of the band's and runs the other way round the plane's normal.
SpTdbFACE* discOnBand(SpTdbMODEL* model, SpTdbEDGEuse* bandUse, double R)
{
    SpTdbEDGE* edge = bandUse->edge();
    double P[6];
    edge->curve->evalDerivs(edge->curve->rangeStart(), 1, P, false, false);
    const double origin[3] = {-R, -R, P[2]}, ux[3] = {1, 0, 0}, vy[3] = {0, 1, 0};
    SpTgeomBSPLsrf* plane = makePlanePatch(origin, 2 * R, ux, 2 * R, vy);
    const bool counterClockwise = P[0] * P[4] - P[1] * P[3] > 0;
    auto* loop = new SpTdbLOOP(&model->names, nullptr);
    auto* use = new SpTdbEDGEuse(edge, loop, bandUse, counterClockwise, &model->names, nullptr, false);
    SpTgeomBSPLcrv* pcurve = discPcurve(*edge->curve, R);
    if (!counterClockwise) pcurve->reverse();
    use->addPcurve(pcurve);
    auto* disc = new SpTdbFACE(loop, plane, &model->names, nullptr);
    // Below the middle the disc faces down, above it up.
    disc->reversedSense = P[2] > 0 ? 0 : 1;
    return disc;
}

// The circle uses of the band's loops at the bottom (z < 0) and the top (z > 0).
void circleUses(SpTdbFACE* band, SpTdbEDGEuse*& bottom, SpTdbEDGEuse*& top)
{
    bottom = top = nullptr;
    for (SpTpLiter<SpTdbLOOP> l(band->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
            SpTdbEDGEuse* use = u.item();
            if (use->isVertexUse() || use->edge()->isSeam() || use->edge()->start != use->edge()->end) continue;
            double P[3];
            use->edge()->curve->evalDerivs(use->edge()->curve->rangeStart(), 0, P, false, false);
            (P[2] < 0 ? bottom : top) = use;
        }
}

SpTdbFACE* revolvedFace(SpTdbMODEL* model, const double* P0, const double* P1)
{
    const double C[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    return makeFaceFromSurface(makeRevolvedLineSurface(C, axis, P0, P1), toleranceSettings, &model->names, nullptr);
}

// A disc of radius R at height z, on its own, facing up or down.
SpTdbBODY* lonelyDisc(SpTdbMODEL* model, double R, double z, bool up)
{
    const double centre[3] = {0, 0, z}, rim[3] = {R, 0, z};
    SpTdbFACE* face = up ? revolvedFace(model, rim, centre) : revolvedFace(model, centre, rim);
    auto* body = new SpTdbBODY(face, model, nullptr);
    body->kind = 2;
    return body;
}

// The z axis onto the y axis: (x, y, z) goes to (x, z, -y).
void turnOntoYAxis(SpTdbTOPent* entity)
{
    const double frame[12] = {0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, 0};
    entity->transform(SpTviewMATRIX(frame, false));
}

// The band with the discs kept closing its circles, as one body.
SpTdbBODY* bandBody(SpTdbMODEL* model, SpTdbFACE* band, double R, bool bottom, bool top, bool closed)
{
    SpTdbEDGEuse* low = nullptr;
    SpTdbEDGEuse* high = nullptr;
    circleUses(band, low, high);
    auto* body = new SpTdbBODY(band, model, nullptr);
    SpTdbSHELL* shell = body->shells.head->value;
    if (bottom && low) shell->addFace(discOnBand(model, low, R), true);
    if (top && high) shell->addFace(discOnBand(model, high, R), true);
    body->kind = closed ? 1 : 2;
    shell->kind = 1;
    return body;
}

} // namespace

std::vector<SpTdbTOPent*> makeConeBodies(SpTdbMODEL* model, double r, double h, bool side, bool bottom)
{
    std::vector<SpTdbTOPent*> made;
    if (side) {
        const double rim[3] = {r, 0, -h / 2}, apex[3] = {0, 0, h / 2};
        made.push_back(bandBody(model, revolvedFace(model, rim, apex), r, bottom, false, bottom));
    } else if (bottom) {
        made.push_back(lonelyDisc(model, r, -h / 2, false));
    }
    for (SpTdbTOPent* e : made) turnOntoYAxis(e);
    return made;
}

std::vector<SpTdbTOPent*> makeCylinderBodies(SpTdbMODEL* model, double r, double h, bool side, bool bottom, bool top)
{
    std::vector<SpTdbTOPent*> made;
    if (side) {
        const double low[3] = {r, 0, -h / 2}, high[3] = {r, 0, h / 2};
        made.push_back(bandBody(model, revolvedFace(model, low, high), r, bottom, top, bottom && top));
    } else {
        if (bottom) made.push_back(lonelyDisc(model, r, -h / 2, false));
        if (top) made.push_back(lonelyDisc(model, r, h / 2, true));
    }
    for (SpTdbTOPent* e : made) turnOntoYAxis(e);
    return made;
}

SpTdbTOPent* makeSphereBody(SpTdbMODEL* model, double r, const std::u16string& name)
{
    if (r < toleranceSettings.computationalAccuracy) return nullptr;
    const double C[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, ref[3] = {1, 0, 0};
    SpTgeomBSPLsrf* surface = makeFullSphereSurface(C, axis, ref, r, toleranceSettings);
    if (!surface) return nullptr;
    SpTdbFACE* face = makeFaceFromSurface(surface, toleranceSettings, &model->names, nullptr);
    auto* body = new SpTdbBODY(face, model, nameOrNull(name));
    body->kind = 1;
    return body;
}

SpTdbTOPent* makeBoxPolygon(SpTdbMODEL* model, double x, double y, double z, const std::u16string& name)
{
    const double a[3] = {-x / 2, -y / 2, -z / 2}, b[3] = {x / 2, y / 2, z / 2};
    std::unique_ptr<SpTpolyMESH> mesh(makeBoxMesh(a, b));
    return mesh ? polygonOfMesh(model, *mesh, name) : nullptr;
}

void addFaceSetFacets(SpTpolyMESH& mesh, const std::vector<int32_t>& coordIndex, bool convex)
{
    size_t i = 0;
    while (i < coordIndex.size() && coordIndex[i] == -1) ++i;
    while (i < coordIndex.size()) {
        size_t end = i;
        while (end < coordIndex.size() && coordIndex[end] != -1) ++end;
        // Indices outside the points (negative ones other than -1 among them) drop their face.
        addMeshPolygon(mesh, coordIndex.data() + i, static_cast<int32_t>(end - i), convex);
        i = end + 1;
    }
}

SpTdbTOPent* makeFaceSetPolygon(SpTdbMODEL* model, const SpTvrmlTUPLES& points, const std::vector<int32_t>& coordIndex,
                                bool convex, const std::u16string& name)
{
    progressMeter.advance(1);
    SpTpolyMESH mesh;
    for (const double v : points.values) mesh.coords.append(v);
    addFaceSetFacets(mesh, coordIndex, convex);
    dropUnusedVertices(mesh);
    if (facetCount(mesh) <= 0) return nullptr;
    if (translatorOptions.stitchOnImport) {
        std::unique_ptr<SpTpolyMESH> stitched(mergedMeshCopy(mesh, 0.0));
        if (stitched) return polygonOfMesh(model, *stitched, name);
    }
    return polygonOfMesh(model, mesh, name);
}

void makeLineSetCurves(SpTdbMODEL* model, std::vector<SpTdbTOPent*>& out, const std::vector<int32_t>& coordIndex,
                       const SpTvrmlTUPLES& points)
{
    std::vector<double> line;
    const auto finish = [&]() {
        if (line.size() >= 6)
            if (SpTgeomBSPLcrv* c = makePolylineBspline(line.data(), static_cast<int>(line.size() / 3), 3, false, 3))
                out.push_back(new SpTdbTOPbsplCRV(c, model, nullptr));
        line.clear();
    };
    for (const int32_t index : coordIndex) {
        if (index < 0) {
            finish();
            continue;
        }
        if (index >= points.count()) continue;
        line.insert(line.end(), points.at(index), points.at(index) + 3);
    }
    finish();
}

void makePointSetPoints(SpTdbMODEL* model, std::vector<SpTdbTOPent*>& out, int32_t start, int32_t count,
                        const SpTvrmlTUPLES& points)
{
    if (start < 0) return;
    for (int32_t i = start; i < points.count() && i - start < count; ++i) {
        const double* p = points.at(i);
        out.push_back(new SpTdbTOPpt(p[0], p[1], p[2], model, nullptr));
    }
}

// ---- VRML 2 geometry nodes -----------------------------------------------------------------

namespace {

const SpTvrmlTUPLES* pointsOf(const SpTrefHOLDER<SpTvrmlENTITY>& coord)
{
    return coord.get() ? &static_cast<const SpTvrmlCOORDINATE3*>(coord.get())->point : nullptr;
}

std::vector<SpTdbTOPent*> one(SpTdbTOPent* e)
{
    return e ? std::vector<SpTdbTOPent*>{e} : std::vector<SpTdbTOPent*>{};
}

} // namespace

void SpTvrmlBOX::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE&, bool, SpTvrmlOUTlist& out)
{
    if (handOutConverted(out)) return;
    emitNodeEntities(*this, model, one(makeBoxPolygon(model, size[0], size[1], size[2], defName)), out);
}

void SpTvrmlCONE::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE&, bool, SpTvrmlOUTlist& out)
{
    if (handOutConverted(out)) return;
    emitNodeEntities(*this, model, makeConeBodies(model, bottomRadius, height, side, bottom), out);
}

void SpTvrmlCYLINDER::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE&, bool, SpTvrmlOUTlist& out)
{
    if (handOutConverted(out)) return;
    emitNodeEntities(*this, model, makeCylinderBodies(model, radius, height, side, bottom, top), out);
}

void SpTvrmlSPHERE::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE&, bool, SpTvrmlOUTlist& out)
{
    if (handOutConverted(out)) return;
    emitNodeEntities(*this, model, one(makeSphereBody(model, radius, defName)), out);
}

void SpTvrmlIDXFACESET::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE&, bool, SpTvrmlOUTlist& out)
{
    const SpTvrmlTUPLES* points = pointsOf(coord);
    if (!points || handOutConverted(out)) return;
    emitNodeEntities(*this, model, one(makeFaceSetPolygon(model, *points, coordIndex, convex, defName)), out);
}

void SpTvrmlIDXLINESET::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE&, bool, SpTvrmlOUTlist& out)
{
    const SpTvrmlTUPLES* points = pointsOf(coord);
    if (!points || handOutConverted(out)) return;
    std::vector<SpTdbTOPent*> made;
    makeLineSetCurves(model, made, coordIndex, *points);
    emitNodeEntities(*this, model, made, out);
}

void SpTvrmlPOINTSET::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE&, bool, SpTvrmlOUTlist& out)
{
    const SpTvrmlTUPLES* points = pointsOf(coord);
    if (!points || handOutConverted(out)) return;
    std::vector<SpTdbTOPent*> made;
    makePointSetPoints(model, made, 0, points->count(), *points);
    emitNodeEntities(*this, model, made, out);
}

// ---- VRML 1 geometry -----------------------------------------------------------------------

namespace {

// Colour and, in flat mode for a node used once, the full property transformation.
void placeVrml1(SpTvrmlENTITY& node, SpTdbMODEL* model, SpTvrmlSCENE& scene, bool assembly,
                std::vector<SpTdbTOPent*> made, SpTvrmlOUTlist& out)
{
    if (made.empty()) return;
    if (SpTcolor* color = scene.currentColor())
        for (SpTdbTOPent* e : made) e->setColor(color);
    if (!node.isShared() && !assembly) {
        const SpTviewMATRIX m = scene.currentTransform();
        if (!isIdentity(m))
            for (SpTdbTOPent* e : made) e->transform(m);
    }
    emitNodeEntities(node, model, made, out);
}

} // namespace

void SpTvrmlCUBE::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE& scene, bool assembly, SpTvrmlOUTlist& out)
{
    if (handOutConverted(out)) return;
    placeVrml1(*this, model, scene, assembly, one(makeBoxPolygon(model, width, height, depth, defName)), out);
}

void SpTvrmlIDXFACESET1::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE& scene, bool assembly, SpTvrmlOUTlist& out)
{
    const SpTvrmlTUPLES* points = scene.currentPoints();
    if (!points || handOutConverted(out)) return;
    placeVrml1(*this, model, scene, assembly, one(makeFaceSetPolygon(model, *points, coordIndex, false, defName)), out);
}

void SpTvrmlIDXLINESET1::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE& scene, bool assembly, SpTvrmlOUTlist& out)
{
    const SpTvrmlTUPLES* points = scene.currentPoints();
    if (!points || handOutConverted(out)) return;
    std::vector<SpTdbTOPent*> made;
    makeLineSetCurves(model, made, coordIndex, *points);
    placeVrml1(*this, model, scene, assembly, made, out);
}

void SpTvrmlPOINTSET1::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE& scene, bool assembly, SpTvrmlOUTlist& out)
{
    const SpTvrmlTUPLES* points = scene.currentPoints();
    if (!points || handOutConverted(out)) return;
    std::vector<SpTdbTOPent*> made;
    makePointSetPoints(model, made, startIndex, numPoints, *points);
    placeVrml1(*this, model, scene, assembly, made, out);
}

// ---- Extrusion -----------------------------------------------------------------------------

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool unit(Vec& v)
{
    const double len = std::sqrt(dot(v, v));
    if (!(len > 0.0) || !std::isfinite(len)) return false;
    for (double& c : v) c /= len;
    return true;
}

Vec spinePoint(const SpTvrmlTUPLES& spine, int32_t i)
{
    const double* p = spine.at(i);
    return {p[0], p[1], p[2]};
}

} // namespace

void placeSection(std::vector<Vec>& section, const double* scalePair, const double* orientation, const Vec& s,
                  const Vec& d)
{
    if (std::fabs(scalePair[0] - 1.0) > 1e-6 || std::fabs(scalePair[1] - 1.0) > 1e-6)
        for (Vec& p : section) {
            p[0] *= scalePair[0];
            p[2] *= scalePair[1];
        }
    if (orientation && (orientation[3] <= -1e-5 || orientation[3] >= 1e-5)) {
        Vec axis = {orientation[0], orientation[1], orientation[2]};
        if (unit(axis)) {
            const double origin[3] = {0, 0, 0};
            const SpTviewMATRIX r(origin, axis.data(), orientation[3]);
            for (Vec& p : section) r.transformPoint(p.data());
        }
    }
    const Vec Y = d;
    Vec X = cross(Y, {0, 0, 1});
    // A spine along z leaves no such frame: VRML 97 turns the y axis onto it about x.
    if (!unit(X)) X = {1, 0, 0};
    const Vec Z = cross(X, Y);
    for (Vec& p : section) {
        const Vec q = p;
        for (int32_t k = 0; k < 3; ++k) p[k] = q[0] * X[k] + q[1] * Y[k] + q[2] * Z[k] + s[k];
    }
}

void addExtrusionCap(const std::vector<Vec>& section, int32_t count, SpTmeshBUILDER& builder)
{
    std::vector<Vec> points(section.begin(), section.begin() + count);
    // A closed cross-section repeats its first point at the end: one corner, not two.
    if (points.size() > 1) {
        const Vec gap = sub(points.front(), points.back());
        if (std::sqrt(dot(gap, gap)) < builder.grid.mergeDistance) points.pop_back();
    }
    if (points.size() < 3) return;
    std::vector<double> flat;
    for (const Vec& p : points) flat.insert(flat.end(), p.begin(), p.end());
    std::vector<std::vector<int32_t>> pieces;
    decomposePlanarPolygon(flat.data(), static_cast<int32_t>(points.size()), pieces);
    bool found = false;
    for (const std::vector<int32_t>& piece : pieces) {
        std::vector<int32_t> v;
        for (const int32_t corner : piece) v.push_back(lookupGridVertex(builder.grid, points[size_t(corner)].data(), &found));
        // From the first corner: quadrilaterals, and a triangle when three corners remain.
        const size_t k = v.size();
        for (size_t m = 0; 2 * m + 3 <= k - 1; ++m) builderAddQuad(builder, v[0], v[2 * m + 1], v[2 * m + 2], v[2 * m + 3]);
        if (k % 2 == 1) builderAddTriangle(builder, v[0], v[k - 2], v[k - 1]);
    }
}

SpTdbENTITY* SpTvrmlEXTRUSION::ConvertToDbPolygon(SpTdbMODEL* model) const
{
    const int32_t n = spine.count();
    const int32_t m = crossSection.count();
    if (n <= 1 || m < 2) return nullptr;
    const bool closed = n >= 4 && [&] {
        const Vec gap = sub(spinePoint(spine, n - 1), spinePoint(spine, 0));
        return std::sqrt(dot(gap, gap)) < 1e-10;
    }();
    std::vector<Vec> tangents(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = i == 0 ? 0 : i == n - 1 ? n - 2 : i - 1;
        const int32_t b = i == 0 ? 1 : i == n - 1 ? n - 1 : i + 1;
        tangents[size_t(i)] = sub(spinePoint(spine, b), spinePoint(spine, a));
        if (!unit(tangents[size_t(i)])) return nullptr;
    }
    if (closed) {
        Vec d = sub(spinePoint(spine, 1), spinePoint(spine, n - 2));
        if (!unit(d)) return nullptr;
        tangents.front() = tangents.back() = d;
    }
    double winding = 0.0;
    for (int32_t k = 1; k + 1 < m; ++k) {
        const double* p0 = crossSection.at(k - 1);
        const double* p1 = crossSection.at(k);
        const double* p2 = crossSection.at(k + 1);
        const Vec a = {p1[0] - p0[0], 0, p1[1] - p0[1]}, b = {p2[0] - p1[0], 0, p2[1] - p1[1]};
        winding += cross(a, b)[1];
    }
    const bool w = winding > 0;
    std::vector<std::vector<Vec>> sections(static_cast<size_t>(n));
    const double unitScale[2] = {1, 1};
    SpTboxREC box(3);
    for (int32_t i = 0; i < n; ++i) {
        auto& section = sections[size_t(i)];
        for (int32_t k = 0; k < m; ++k) section.push_back({crossSection.at(k)[0], 0, crossSection.at(k)[1]});
        const double* s = scale.count() > 0 ? scale.at(std::min(i, scale.count() - 1)) : unitScale;
        const double* o = orientation.count() > 0 ? orientation.at(std::min(i, orientation.count() - 1)) : nullptr;
        placeSection(section, s, o, spinePoint(spine, i), tangents[size_t(i)]);
        for (const Vec& p : section) extendBoxByPoint(&box, p.data());
    }
    const SpTtolREC tol{kTolAbsolute, 1000.0 * toleranceSettings.computationalAccuracy};
    SpTmeshBUILDER builder;
    initVertexGrid(builder.grid, box, n * m, &tol);
    builder.grid.mergeDistance = tol.value;
    bool found = false;
    const auto vertex = [&builder, &found](const Vec& p) { return lookupGridVertex(builder.grid, p.data(), &found); };
    for (int32_t i = 1; i < n; ++i)
        for (int32_t k = 0; k + 1 < m; ++k) {
            const Vec& A = sections[size_t(i - 1)][size_t(k)];
            const Vec& Q = sections[size_t(i - 1)][size_t(k + 1)];
            const Vec& D = sections[size_t(i)][size_t(k + 1)];
            const Vec& B = sections[size_t(i)][size_t(k)];
            Vec NA = cross(sub(Q, A), sub(B, A)), ND = cross(sub(B, D), sub(Q, D));
            const bool hasA = unit(NA), hasD = unit(ND);
            const int32_t a = vertex(A), q = vertex(Q), d = vertex(D), b = vertex(B);
            if (hasA && hasD && dot(NA, ND) > 0.99999) {
                if (w) builderAddQuad(builder, a, q, d, b);
                else builderAddQuad(builder, a, b, d, q);
                continue;
            }
            if (hasD) {
                if (w) builderAddTriangle(builder, q, d, b);
                else builderAddTriangle(builder, q, b, d);
            }
            if (hasA) {
                if (w) builderAddTriangle(builder, a, q, b);
                else builderAddTriangle(builder, a, b, q);
            }
        }
    if (beginCap) {
        std::vector<Vec> cap = sections.front();
        if (w) std::reverse(cap.begin(), cap.end());
        addExtrusionCap(cap, m, builder);
    }
    if (endCap) {
        std::vector<Vec> cap = sections.back();
        if (!w) std::reverse(cap.begin(), cap.end());
        addExtrusionCap(cap, m, builder);
    }
    SpTpolyMESH mesh;
    finishMeshFromGrid(mesh, builder);
    mesh.facetCount = -1;
    return polygonOfMesh(model, mesh, defName);
}

void SpTvrmlEXTRUSION::convertToModel(SpTdbMODEL* model, SpTvrmlSCENE&, bool, SpTvrmlOUTlist& out)
{
    if (handOutConverted(out)) return;
    progressMeter.advance(1);
    SpTdbENTITY* polygon = ConvertToDbPolygon(model);
    emitNodeEntities(*this, model, one(static_cast<SpTdbTOPent*>(polygon)), out);
}
