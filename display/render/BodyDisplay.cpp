// Body display lists and the body's draw.
#include "display/render/BodyDisplay.h"

#include "display/DisplaySettings.h"
#include "display/GlDrawing.h"
#include "display/ViewState.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SpTpickCANDIDATES.h"
#include "display/render/DisplayListIds.h"
#include "display/render/DrawColors.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/SpTworkPOOL.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/EntityServices.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/EdgeSplits.h"
#include "tessellation/ExactPlaceHash.h"
#include "tessellation/FaceMesher.h"
#include "tessellation/MeshClosing.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTfaceGRID.h"
#include "tessellation/TessellationSettings.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr const char* kMeshFineness = "mshIf";
constexpr int32_t kFaceLists = 2;
// Progress of one face and of one edge in a build.
constexpr double kFaceProgress = 100.0;
constexpr double kEdgeProgress = 1.0;

std::vector<SpTdbFACE*> facesOf(SpTdbBODY& body)
{
    std::vector<SpTdbFACE*> faces;
    for (SpTpLiter<SpTdbSHELL> shell(body.shells); shell.advance();)
        for (SpTpLiter<SpTdbFACE> face(shell.item()->faces); face.advance();) faces.push_back(face.item());
    return faces;
}

// Each edge once, in the order the faces first meet it.
std::vector<SpTdbEDGE*> edgesOf(const std::vector<SpTdbFACE*>& faces)
{
    std::vector<SpTdbEDGE*> edges, seen;
    for (SpTdbFACE* face : faces)
        for (SpTpLiter<SpTdbLOOP> loop(face->loops); loop.advance();)
            for (SpTpLiter<SpTdbEDGEuse> use(loop.item()->uses); use.advance();) {
                SpTdbEDGE* edge = use.item()->isVertexUse() ? nullptr : use.item()->edge();
                if (!edge) continue;
                const auto at = std::lower_bound(seen.begin(), seen.end(), edge);
                if (at != seen.end() && *at == edge) continue;
                seen.insert(at, edge);
                edges.push_back(edge);
            }
    return edges;
}

// A face that failed to orient its loops, or whose only loop encloses nothing, is not shown.
bool notShown(const SpTdbFACE* face)
{
    return face->brokenMark || face->degenerate;
}

void setGlColor(const SpTcolor* color)
{
    if (color) glColor4f(color->red, color->green, color->blue, color->alpha);
}

void useLight(bool shaded)
{
    glDisable(shaded ? GL_LIGHT1 : GL_LIGHT0);
    glEnable(shaded ? GL_LIGHT0 : GL_LIGHT1);
}

// A side of the surface's parameter square collapsed to a point.
bool hasPole(SpTgeomBSPLsrf* surface, SpTtolerances& tol)
{
    const SpTsrfBDRYstat* status = surface ? boundaryStatus(*surface, tol) : nullptr;
    for (int side = 0; status && side < 4; ++side)
        if (status->sideStatus[side] == kSideCollapsed) return true;
    return false;
}

// Drops pairs of triangles on the same three corners as written, turned against each other. Where
// a seam runs into a pole, the cells on both sides of the seam fan the pole to the seam's points
// and cover the same slivers both ways: a fin that runs each of its sides twice. Without both, what
// their sides met is met as before.
void dropCoincidentPairs(std::vector<double>& triangles)
{
    using Corners = std::array<float, 9>;
    // The corners from the least one on, keeping their turn; the turned triangle's key.
    auto key = [&](size_t t, bool turned) {
        std::array<std::array<float, 3>, 3> c;
        for (size_t k = 0; k < 3; ++k)
            for (size_t i = 0; i < 3; ++i) c[k][i] = float(triangles[t + 6 * k + 3 + i]);
        if (turned) std::swap(c[1], c[2]);
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        Corners out;
        for (size_t k = 0; k < 9; ++k) out[k] = c[k / 3][k % 3];
        return out;
    };
    std::map<Corners, std::vector<size_t>> open;
    std::vector<bool> dropped(triangles.size() / 18, false);
    for (size_t t = 0; t + 17 < triangles.size(); t += 18) {
        const auto against = open.find(key(t, true));
        if (against != open.end() && !against->second.empty()) {
            dropped[t / 18] = dropped[against->second.back() / 18] = true;
            against->second.pop_back();
            continue;
        }
        open[key(t, false)].push_back(t);
    }
    size_t kept = 0;
    for (size_t t = 0; t + 17 < triangles.size(); t += 18) {
        if (dropped[t / 18]) continue;
        std::copy_n(triangles.begin() + std::ptrdiff_t(t), 18, triangles.begin() + std::ptrdiff_t(kept));
        kept += 18;
    }
    triangles.resize(kept);
}

// The face's shaded triangles as the mesher draws them, normal then point, 6 doubles a corner.
std::vector<double> faceTriangles(SpTdbFACE* face, SpTtolerances& tol)
{
    if (notShown(face)) return {};
    SpTtriangleBATCH batch;
    SpTfaceMESHER mesher;
    mesher.initFaceMesherDefault(face, tol);
    mesher.meshBoundaryCells(false, tol);
    std::vector<double> triangles = batch.take();
    if (hasPole(face->surface, tol)) dropCoincidentPairs(triangles);
    return triangles;
}

// A face whose shell's triangles are not known to be closed and to face out may show its back:
// its shaded list switches back-face culling off, whatever its draw asked.
void buildFaceLists(SpTdbFACE* face, bool keepOld, const std::vector<double>& triangles, bool outward)
{
    if (notShown(face)) return;
    bool reused = false;
    const uint32_t base = takeListIds(face->attributes, face->displayList, kFaceLists, keepOld, reused);
    // A keep-old build leaves a face whose lists are new already.
    if ((keepOld && reused) || base == 0) return;
    face->displayList = base;
    glNewList(base, GL_COMPILE);
    if (!outward) {
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_CULL_FACE);
    }
    // One draw per face: a software renderer pays per primitive more than per triangle.
    SpTtriangleBATCH::drawTriangles(triangles);
    if (!outward) glPopAttrib();
    glFrontFace(GL_CCW);
    glEndList();
    // The wire list: the face's grid lines of both directions, cut at its loops.
    glNewList(base + 1, GL_COMPILE);
    buildGridRowStrips(face, 0, true);
    buildGridRowStrips(face, 1, true);
    glEndList();
}

// The faces' triangles as vertex records, and back; a face drawn turned over against its sense
// (the display keeps the kernel's order and turns the normals) runs the other way in the records.
std::unique_ptr<SpTtessVERTEXarray> recordsOf(const std::vector<double>& triangles, bool turned)
{
    const int32_t corners = int32_t(std::min<size_t>(triangles.size() / 6, INT32_MAX));
    auto array = std::make_unique<SpTtessVERTEXarray>(SpTtessVERTEXarray::blockSizeFor(corners / 3, 2, 2));
    for (size_t c = 0; c + 5 < triangles.size(); c += 6) {
        SpTtessVERTEX* r = array->append();
        std::copy(&triangles[c], &triangles[c] + 3, r->normal);
        std::copy(&triangles[c] + 3, &triangles[c] + 6, r->point);
    }
    if (turned)
        for (int32_t r = 0; r + 2 < array->usedCount(); r += 3) std::swap(*array->at(r + 1), *array->at(r + 2));
    return array;
}

void trianglesOf(SpTtessVERTEXarray& array, bool turned, std::vector<double>& triangles)
{
    triangles.clear();
    for (int32_t r = 0; r < array.usedCount() / 3 * 3; ++r) {
        const int32_t k = turned && r % 3 != 0 ? r + (r % 3 == 1 ? 1 : -1) : r;
        const SpTtessVERTEX& v = *array.at(k);
        triangles.insert(triangles.end(), v.normal, v.normal + 3);
        triangles.insert(triangles.end(), v.point, v.point + 3);
    }
}

// Each closed shell's faces by their numbers, first to end.
std::vector<std::pair<size_t, size_t>> closedShellFaces(SpTdbBODY& body, size_t faceCount)
{
    std::vector<std::pair<size_t, size_t>> shells;
    size_t next = 0;
    for (SpTpLiter<SpTdbSHELL> shell(body.shells); shell.advance();) {
        const size_t first = next;
        for (SpTpLiter<SpTdbFACE> face(shell.item()->faces); face.advance();) ++next;
        if (shell.item()->isClosed() && next <= faceCount) shells.emplace_back(first, next);
    }
    return shells;
}

// The shell's open sides closed through the records of its faces; whether none stays open.
bool closeShellFans(const std::pair<size_t, size_t>& shell, const std::vector<SpTdbFACE*>& faces,
                    std::vector<std::vector<double>>& triangles)
{
    std::vector<std::unique_ptr<SpTtessVERTEXarray>> arrays(shell.second - shell.first);
    std::vector<SpTtessVERTEXarray*> own;
    for (size_t f = shell.first; f < shell.second; ++f)
        if (!triangles[f].empty()) {
            arrays[f - shell.first] = recordsOf(triangles[f], faces[f]->reversedSense == 1);
            own.push_back(arrays[f - shell.first].get());
        }
    const bool closed = closeOpenSides(own).count == 0;
    for (size_t f = shell.first; f < shell.second; ++f)
        if (arrays[f - shell.first]) trianglesOf(*arrays[f - shell.first], faces[f]->reversedSense == 1, triangles[f]);
    return closed;
}

std::vector<SpTplainTRIANGLES> plainTriangles(const std::pair<size_t, size_t>& shell, const std::vector<SpTdbFACE*>& faces,
                                              const std::vector<std::vector<double>>& triangles)
{
    std::vector<SpTplainTRIANGLES> own;
    for (size_t f = shell.first; f < shell.second; ++f) own.push_back({&triangles[f], faces[f]->reversedSense == 1});
    return own;
}

// The shell's triangles enclose a volume on the side they face: seen from outside, only their
// fronts can show. A volume within a hair of none (a flat shell) says nothing.
bool facesOut(const std::vector<SpTplainTRIANGLES>& own)
{
    const SpTshellVOLUME v = trianglesVolume(own, 6, 3);
    const double box = (v.box[3] - v.box[0]) * (v.box[4] - v.box[1]) * (v.box[5] - v.box[2]);
    return v.volume > 1e-9 * std::max(box, 0.0);
}

// The export's weld of the faces' corners (its distance a ten-millionth of the body's size), made
// on each place once: the corners at one place (about six per place) take its welded place
// together, as they would one by one. Then triangles left with two corners at one place go.
void weldFaceCorners(SpTdbBODY& body, const std::vector<SpTdbFACE*>& faces, std::vector<std::vector<double>>& triangles)
{
    // Exact places (their bits) as keys: corners a weld would leave as they are. Numbered in the
    // order met through an open table of numbers, twice as long as the corners: a map's nodes cost
    // more than the weld.
    size_t cornerCount = 0;
    for (const std::vector<double>& t : triangles) cornerCount += t.size() / 18 * 3;
    size_t tableSize = 16;
    while (tableSize < 2 * cornerCount) tableSize *= 2;
    std::vector<size_t> table(tableSize, SIZE_MAX);
    std::vector<std::array<double, 3>> places;
    auto numberOf = [&](const std::array<double, 3>& p) {
        for (size_t i = ExactPlaceHash()(p) & (tableSize - 1);; i = (i + 1) & (tableSize - 1)) {
            if (table[i] == SIZE_MAX) {
                table[i] = places.size();
                places.push_back(p);
                return table[i];
            }
            if (ExactPlaceEqual()(places[table[i]], p)) return table[i];
        }
    };
    std::vector<std::vector<size_t>> corners(triangles.size());
    for (size_t f = 0; f < triangles.size(); ++f) {
        const std::vector<double>& t = triangles[f];
        corners[f].resize(t.size() / 18 * 3);
        // Places are met in the records' order: a face turned over runs each triangle backwards.
        const bool turned = faces[f]->reversedSense == 1;
        for (size_t r = 0; r < corners[f].size(); ++r) {
            const size_t c = turned && r % 3 != 0 ? r + (r % 3 == 1 ? 1 : -1) : r;
            corners[f][c] = numberOf({t[6 * c + 3], t[6 * c + 4], t[6 * c + 5]});
        }
    }
    std::vector<double*> at(places.size());
    for (size_t i = 0; i < places.size(); ++i) at[i] = places[i].data();
    weldCoincidentPlaces(at, 1e-7 * SpTdbBODY::largestExtent(&body));
    for (size_t f = 0; f < triangles.size(); ++f) {
        std::vector<double>& t = triangles[f];
        size_t kept = 0;
        for (size_t c = 0; c < corners[f].size(); c += 3) {
            const double* p[3] = {places[corners[f][c]].data(), places[corners[f][c + 1]].data(),
                                  places[corners[f][c + 2]].data()};
            auto same = [&](int i, int j) { return std::equal(p[i], p[i] + 3, p[j]); };
            if (same(0, 1) || same(1, 2) || same(2, 0)) continue;
            for (size_t k = 0; k < 3; ++k) {
                double* to = &t[6 * kept + 6 * k];
                std::copy_n(&t[6 * c + 6 * k], 3, to);
                std::copy_n(p[k], 3, to + 3);
            }
            kept += 3;
        }
        t.resize(6 * kept);
    }
}

// Each closed shell's triangles closed as the export's are: corners a hair apart (one place reached
// from two faces' points) welded, then a face that skips a point its neighbour put on their edge
// fanned through it; a crack the background shows through otherwise. A body whose closed shells all
// close as meshed is left as it is, and a shell the weld closes goes without the fans' records.
// outward gains, per face, whether its shell's triangles are closed and face out of what they
// enclose.
void closeShellTriangles(SpTdbBODY& body, const std::vector<SpTdbFACE*>& faces, std::vector<std::vector<double>>& triangles,
                         std::vector<bool>& outward)
{
    const std::vector<std::pair<size_t, size_t>> shells = closedShellFaces(body, faces.size());
    std::vector<bool> closed(shells.size(), true);
    bool open = false;
    for (size_t s = 0; s < shells.size(); ++s) {
        closed[s] = !trianglesMayBeOpen(plainTriangles(shells[s], faces, triangles), 6, 3);
        open = open || !closed[s];
    }
    if (open) {
        weldFaceCorners(body, faces, triangles);
        for (size_t s = 0; s < shells.size(); ++s) {
            closed[s] = !trianglesMayBeOpen(plainTriangles(shells[s], faces, triangles), 6, 3);
            if (!closed[s]) closed[s] = closeShellFans(shells[s], faces, triangles);
        }
    }
    outward.assign(faces.size(), false);
    for (size_t s = 0; s < shells.size(); ++s) {
        if (!closed[s] || !facesOut(plainTriangles(shells[s], faces, triangles))) continue;
        for (size_t f = shells[s].first; f < shells[s].second; ++f) outward[f] = true;
    }
}

// An edge whose first face failed to orient is shown only when a partner face did not fail.
bool edgeShown(SpTdbEDGE* edge)
{
    SpTdbEDGEuse* first = edge->firstUse;
    const SpTdbFACE* face = first ? first->getFace() : nullptr;
    if (!face || !face->brokenMark) return true;
    for (SpTdbEDGEuse* partner = first->getPartner(); partner && partner != first; partner = partner->getPartner()) {
        const SpTdbFACE* other = partner->getFace();
        if (other && !other->brokenMark) return true;
    }
    return false;
}

void buildEdgeList(SpTdbEDGE* edge, bool keepOld)
{
    if (!edgeShown(edge)) return;
    bool reused = false;
    const uint32_t id = takeListIds(edge->attributes, edge->displayList, 1, keepOld, reused);
    if (id == 0) return;
    edge->displayList = id;
    std::vector<double> points;
    if (const SpTdispPOINTarray* display = displayPointsOf(edge))
        for (int32_t i = 0; i < display->count; ++i) {
            double xyz[3];
            if ((*display)[i] && getBoundaryNodePoint(*(*display)[i], xyz)) points.insert(points.end(), xyz, xyz + 3);
        }
    glNewList(id, GL_COMPILE);
    if (points.size() >= 6) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_DOUBLE, 0, points.data());
        glDrawArrays(GL_LINE_STRIP, 0, GLsizei(points.size() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glEndList();
}

// The span hints of the knot vectors a body's tessellation searches: where the last search ended,
// which the native file stores. They are put back after a build, so that drawing a model never
// changes what saving it writes.
class SpanHintKeeper {
public:
    explicit SpanHintKeeper(const std::vector<SpTdbFACE*>& faces)
    {
        for (SpTdbFACE* face : faces) {
            if (face->surface) keep(face->surface, {&face->surface->uKnots, &face->surface->vKnots});
            for (SpTpLiter<SpTdbLOOP> loop(face->loops); loop.advance();)
                for (SpTpLiter<SpTdbEDGEuse> use(loop.item()->uses); use.advance();)
                    for (SpTpLiter<SpTgeomBSPLcrv> pcurve(use.item()->pcurves); pcurve.advance();)
                        keep(pcurve.item(), {&pcurve.item()->knotVector});
        }
        for (SpTdbEDGE* edge : edgesOf(faces))
            if (edge->curve) keep(edge->curve, {&edge->curve->knotVector});
    }
    ~SpanHintKeeper()
    {
        for (Kept& kept : all) storeSpanHint(*kept.knots, kept.hint);
    }
    SpanHintKeeper(const SpanHintKeeper&) = delete;
    SpanHintKeeper& operator=(const SpanHintKeeper&) = delete;

private:
    struct Kept {
        // Held so that the knots outlive whatever the build swaps.
        SpTrefHOLDER<SpTrCOUNT> geometry;
        SpTknotVEC* knots;
        int32_t hint;
    };
    void keep(SpTrCOUNT* geometry, std::initializer_list<SpTknotVEC*> vectors)
    {
        for (SpTknotVEC* knots : vectors) all.push_back({SpTrefHOLDER<SpTrCOUNT>(geometry), knots, knots->spanHint});
    }

    std::vector<Kept> all;
};

// True when the body was compiled at the document's fineness; else records it.
bool finenessUnchanged(SpTdbBODY& body)
{
    const SpTattriVALUE stored = findAttribute(body.attributes, kMeshFineness);
    const double now[2] = {docData.curveFineness, docData.surfaceFineness};
    if (stored.present() && stored.count == 2 && stored.doubles()[0] == now[0] && stored.doubles()[1] == now[1])
        return true;
    removeAttribute(body.attributes, kMeshFineness);
    addAttribute(body.attributes, kMeshFineness, kAttriDoubleArray, SpTattriVALUE::ofArray(now, 2));
    return false;
}

// Whether the placements of the instances on the path turn space over (an odd number of mirrors):
// the corners of the body's triangles then turn the other way on screen.
bool mirroredOnPath(const SpTdrawPATH* path)
{
    bool mirrored = false;
    for (int32_t i = 0; path && i < path->length(); ++i) {
        const SpTviewMATRIX* placement = path->at(i) ? path->at(i)->instanceTransform() : nullptr;
        if (placement && placement->determinant(3) < 0.0) mirrored = !mirrored;
    }
    return mirrored;
}

// How a body's faces are filled: whether the instances placing it mirror it, and whether the backs
// of its faces may be culled.
struct FaceSides {
    bool mirrored = false;
    bool cull = false;
};

// The face's front is the side its triangles turn counter-clockwise on screen from: a face turned
// over keeps its surface's order of corners with turned normals, and a mirror turns the corners'
// order. The backs of its triangles are culled when its list allows it (its shell's triangles are
// closed and face out) and it is not seen through, which shows its inside.
void drawFace(SpTdbFACE* face, SpTdrawPATH* path, SpTcolor* base, uint32_t offset, FaceSides sides = {})
{
    if (face->isBlankedOnPath(path)) return;
    bool highlighted = false;
    SpTcolor* colour = chooseDrawColor(face, path, base, highlighted);
    if (colour) {
        setGlColor(colour);
        // The face's edges are drawn highlighted after it.
        if (isPickColor(colour)) setEdgeHighlightIndex(face, pickColorNumber(colour));
    }
    const SpTcolor* shown = colour ? colour : base;
    const bool cull = sides.cull && (!shown || shown->alpha >= 1.0f);
    glFrontFace((face->reversedSense == 1) != sides.mirrored ? GL_CW : GL_CCW);
    if (cull) glEnable(GL_CULL_FACE);
    if (!notShown(face) && face->displayList) glCallList(face->displayList + offset);
    if (cull) glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    if (colour) setGlColor(base);
}

void drawEdge(SpTdbEDGE* edge, SpTdrawPATH* path, SpTcolor* base)
{
    bool highlighted = false;
    SpTcolor* colour = chooseEdgeColor(edge, path, base, highlighted);
    setGlColor(colour);
    if (highlighted) glLineWidth(float(2.0 * viewState.lineWidth));
    if (!edge->isSeam() && edge->displayList) glCallList(edge->displayList);
    if (highlighted) glLineWidth(float(viewState.lineWidth));
    if (colour) setGlColor(base);
}

// Each edge not blanked on the path named and drawn; seams have nothing to show.
void nameEdges(const std::vector<SpTdbEDGE*>& edges, SpTdrawPATH* path, SpTpickCANDIDATES* table)
{
    for (SpTdbEDGE* edge : edges) {
        if (edge->isBlankedOnPath(path)) continue;
        table->name(edge);
        if (!edge->isSeam() && edge->displayList) glCallList(edge->displayList);
    }
}

// Each face not blanked on the path drawn by its shaded list, named first when asked.
void drawFacesForPick(const std::vector<SpTdbFACE*>& faces, SpTdrawPATH* path, SpTpickCANDIDATES* table, bool name)
{
    for (SpTdbFACE* face : faces) {
        if (face->isBlankedOnPath(path)) continue;
        if (name) table->name(face);
        if (!notShown(face) && face->displayList) glCallList(face->displayList);
    }
}

// The context menu offers the edges and faces of whatever is under the cursor.
void drawBodyEdgesAndFacesForPick(SpTdbBODY& body, SpTdrawPATH* path, SpTpickCANDIDATES* table)
{
    const std::vector<SpTdbFACE*> faces = facesOf(body);
    nameEdges(edgesOf(faces), path, table);
    if (!(displaySettings.flags & kDrawBoundaryWire)) drawFacesForPick(faces, path, table, true);
}

} // namespace

void drawBodyForSelection(SpTdbTOPent& entity, SpTdrawPATH* path, SpTpickCANDIDATES* table)
{
    auto& body = static_cast<SpTdbBODY&>(entity);
    int32_t mode = 0, naming = 0;
    bodySelectionMode(path, mode, naming);
    if (mode == 0 || body.isBlankedOnPath(path) || !table) return;
    if (viewState.hasMouse(kMouseContextPass)) {
        drawBodyEdgesAndFacesForPick(body, path, table);
        return;
    }
    if (naming == 0) table->name(&body);
    const std::vector<SpTdbFACE*> faces = facesOf(body);
    if (mode == 2) drawFacesForPick(faces, path, table, naming == 1);
    if (mode == 1) nameEdges(edgesOf(faces), path, table);
}

void buildBodyDisplayLists(SpTdbTOPent& entity, double, double, bool keepOld)
{
    auto& body = static_cast<SpTdbBODY&>(entity);
    if (!keepOld && finenessUnchanged(body)) return;
    const std::vector<SpTdbFACE*> faces = facesOf(body);
    SpTtolerances tol(toleranceSettings);
    const SpanHintKeeper hints(faces);
    {
        // Faces are tessellated on the pool; the lists are compiled here, with the context current.
        SpTworkPOOL pool(tessellationSettings.useThreads);
        SpTtessCONTEXT context(40, &pool);
        tessellateBodyFaces(&body, context, tol, SpTdbBODY::largestExtent(&body));
        pool.setEnabled(false);
        std::vector<bool> outward;
        std::vector<std::vector<double>> triangles = shadedFaceTriangles(body, tol, &outward);
        for (size_t f = 0; f < faces.size(); ++f) {
            progressMeter.advance(kFaceProgress);
            buildFaceLists(faces[f], keepOld, triangles[f], outward[f]);
            std::vector<double>().swap(triangles[f]);
        }
        for (SpTdbEDGE* edge : edgesOf(faces)) {
            progressMeter.advance(kEdgeProgress);
            buildEdgeList(edge, keepOld);
        }
        context.detachPool();
        clearBodyTessellation(&body);
    }
}

std::vector<std::vector<double>> shadedFaceTriangles(SpTdbBODY& body, SpTtolerances& tol, std::vector<bool>* outward)
{
    const std::vector<SpTdbFACE*> faces = facesOf(body);
    std::vector<std::vector<double>> triangles;
    triangles.reserve(faces.size());
    for (SpTdbFACE* face : faces) triangles.push_back(faceTriangles(face, tol));
    std::vector<bool> out;
    closeShellTriangles(body, faces, triangles, outward ? *outward : out);
    return triangles;
}

SpTmeshFINENESSaside::SpTmeshFINENESSaside(SpTdbMODEL* model)
{
    if (!model) return;
    // Into every assembly; instances share their definition's bodies, and a body met again has
    // nothing left to take.
    SpTdbMODELiter walk(*model, [](SpTdbTOPent* entity) { return entity->type == kTypeBody; });
    while (SpTdbTOPent* entity = walk.next()) {
        if (entity->type != kTypeBody) continue;
        const SpTattriVALUE stored = findAttribute(entity->attributes, kMeshFineness);
        if (!stored.present() || stored.count != 2) continue;
        kept.push_back({SpTrefHOLDER<SpTdbTOPent>(entity), {stored.doubles()[0], stored.doubles()[1]}});
        removeAttribute(entity->attributes, kMeshFineness);
    }
}

SpTmeshFINENESSaside::~SpTmeshFINENESSaside()
{
    for (Kept& body : kept)
        addAttribute(body.body->attributes, kMeshFineness, kAttriDoubleArray, SpTattriVALUE::ofArray(body.fineness, 2));
}

void restoreBodyDisplayLists(SpTdbTOPent& entity)
{
    auto& body = static_cast<SpTdbBODY&>(entity);
    const std::vector<SpTdbFACE*> faces = facesOf(body);
    for (SpTdbFACE* face : faces) restoreListIds(face->attributes, face->displayList, kFaceLists);
    for (SpTdbEDGE* edge : edgesOf(faces)) restoreListIds(edge->attributes, edge->displayList, 1);
}

void drawBody(SpTdbTOPent& entity, SpTdrawPATH* path, SpTcolor* base)
{
    auto& body = static_cast<SpTdbBODY&>(entity);
    if (body.isBlankedOnPath(path)) return;
    // The lights come back as they were: faces and edges each switch to their own.
    const bool light0 = glIsEnabled(GL_LIGHT0), light1 = glIsEnabled(GL_LIGHT1);
    bool highlighted = false;
    SpTcolor* own = chooseDrawColor(&body, path, base, highlighted);
    SpTcolor* colour = own ? own : base;
    setGlColor(own);
    const int32_t flags = displaySettings.flags;
    const std::vector<SpTdbFACE*> faces = facesOf(body);
    if (flags & kDrawWire) {
        useLight(false);
        for (SpTdbFACE* face : faces) drawFace(face, path, colour, 1);
    } else if (!(flags & kPolygonsAsLines)) {
        useLight(true);
        // The back of a triangle of a closed shell meshed closed shows only where an edge-on sliver
        // of it beats the front's by the slope-scaled polygon offset: single dark pixels along a
        // curved silhouette. A clip plane opens the solids.
        const FaceSides sides = {mirroredOnPath(path), !glWindowContext.activeClipPlane};
        for (SpTdbFACE* face : faces) drawFace(face, path, colour, 0, sides);
    }
    const std::vector<SpTdbEDGE*> edges = edgesOf(faces);
    if (flags & kDrawShaded) {
        for (SpTdbEDGE* edge : edges) edge->colorIndex = -1;
    } else {
        useLight(false);
        // No faces are drawn in Boundary Wire: each edge takes the highlight of its picked faces.
        const bool boundaryWire = (flags & kPolygonsAsLines) && !(flags & kDrawWire);
        for (SpTdbEDGE* edge : edges) {
            if (edge->isBlankedOnPath(path)) continue;
            if (boundaryWire) edge->updateHighlightIndex(path);
            drawEdge(edge, path, colour);
            edge->colorIndex = -1;
        }
    }
    if (own) setGlColor(base);
    light0 ? glEnable(GL_LIGHT0) : glDisable(GL_LIGHT0);
    light1 ? glEnable(GL_LIGHT1) : glDisable(GL_LIGHT1);
}

void connectBodyDisplay()
{
    SpTentitySERVICES& services = entityServices(kTypeBody);
    services.buildDisplayList = buildBodyDisplayLists;
    services.restoreDisplayList = restoreBodyDisplayLists;
    services.draw = drawBody;
    services.drawForSelection = drawBodyForSelection;
}
