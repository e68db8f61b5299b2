// A point picked on a trimmed face: its picking mesh and two passes, the triangle under the cursor
// and the refinement across the face's edges.
#include "display/pick/SpTpickFACEpt.h"

#include "algorithms/SurfaceClosestPoint.h"
#include "display/ViewState.h"
#include "display/pick/FaceWalk.h"
#include "display/pick/PickPoints.h"
#include "display/pick/SelectionHitBuffer.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbFACE.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/FaceMesher.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTfaceGRID.h"
#include "tessellation/SpTuvPOLYGONset.h"
#include "tessellation/TessellationDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <climits>

namespace {

// The mesher names its pieces in pairs: (loop + 1, ring position) for a cell, (loop + 1, 0) for a
// whole loop, (0, row + 1) for a row; the pick loads them as one name each.
void loadPieceName(const uint32_t *names, int count) {
  if (count == 1) {
    glLoadName(names[0]);
    return;
  }
  glLoadName(names[0] == 0 ? names[1] : kLoopPieceStep * names[0] + names[1]);
}

class PieceNameScope {
public:
  PieceNameScope() : saved(tessDrawHooks.loadNames) {
    tessDrawHooks.loadNames = loadPieceName;
  }
  ~PieceNameScope() { tessDrawHooks.loadNames = saved; }
  PieceNameScope(const PieceNameScope &) = delete;
  PieceNameScope &operator=(const PieceNameScope &) = delete;

private:
  void (*saved)(const uint32_t *, int);
};

// Whether every piece of the face gets a name of its own.
bool piecesNameable(const SpTfaceMESHER &mesher) {
  if (!mesher.grid || mesher.grid->vCount() - 1 >= int32_t(kLoopPieceStep))
    return false;
  if (uint64_t(mesher.loopCount()) * kLoopPieceStep >=
      UINT32_MAX - kLoopPieceStep)
    return false;
  for (int32_t k = 0; k < mesher.loopCount(); ++k)
    if (mesher.ringLength(k) >= int32_t(kLoopPieceStep))
      return false;
  return true;
}

// Each triangle of the row's strips in drawing order, numbered from 1, with its corners' (u, v);
// true as soon as visit returns true.
template <class Visit>
bool forEachStripTriangle(const SpTfaceGRID &grid, int32_t row, Visit visit) {
  const double *u = grid.params(0), *v = grid.params(1);
  if (!u || !v || row < 0 || row + 1 >= grid.vCount())
    return false;
  SpTstripWALKER walker(&grid, row);
  int32_t n = 0;
  while (walker.nextStripRun()) {
    double uv[6];
    int32_t seen = 0, column = 0;
    int upper = 0;
    while (walker.nextStripVertex(&column, &upper)) {
      std::copy(uv + 2, uv + 6, uv);
      uv[4] = u[column], uv[5] = v[row + upper];
      if (++seen >= 3 && visit(++n, uv))
        return true;
    }
  }
  return false;
}

void drawSurfaceTriangle(SpTgeomBSPLsrf &surface, const double uv[6]) {
  double corners[9];
  for (int i = 0; i < 3; ++i)
    surface.evalDerivs(uv[2 * i], uv[2 * i + 1], 0, corners + 3 * i, nullptr,
                       false);
  if (isZeroAreaTriangle(corners))
    return;
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i)
    glVertex3dv(corners + 3 * i);
  glEnd();
}

} // namespace

SpTpickFACEpt::SpTpickFACEpt(SpTdbFACE *picked, SpTdrawPATH *path)
    : SpTpickENTpt(picked, -1, -1, kPickFace, path) {}

SpTpickFACEpt::~SpTpickFACEpt() { releasePickMesh(); }

SpTdbFACE *SpTpickFACEpt::face() const {
  return static_cast<SpTdbFACE *>(entity());
}

bool SpTpickFACEpt::preparePickMesh() {
  SpTdbFACE *f = face();
  if (!f->surface)
    return false;
  tol = std::make_unique<SpTtolerances>(toleranceSettings);
  // A face whose grid someone else built keeps it; one built here goes with the pick.
  if (!faceGridOf(f)) {
    context = std::make_unique<SpTtessCONTEXT>(40, nullptr);
    prepareTessellation(f, *context, *tol);
    buildGridRowStrips(f, 0, false);
  }
  mesher = std::make_unique<SpTfaceMESHER>();
  mesher->initFaceMesherDefault(f, *tol);
  if (piecesNameable(*mesher))
    return true;
  msgLog.appendWarningTag()
      .appendText(
          u"The face has too many boundary or grid points to be picked: ")
      .appendEntityLabel(f);
  msgLog.endLine();
  return false;
}

void SpTpickFACEpt::releasePickMesh() {
  boundary.reset();
  mesher.reset();
  strip = false;
  stripRow = -1;
  if (context)
    clearMesh(face());
  context.reset();
  tol.reset();
}

void SpTpickFACEpt::drawPiecesForPick(SpTpickCANDIDATES &table) {
  if (!mesher)
    return;
  PathTransformScope placed(*this);
  table.name(face());
  glPushName(0);
  {
    PieceNameScope names;
    mesher->meshBoundaryCells(true, *tol);
  }
  glPopName();
}

bool SpTpickFACEpt::selectPiece(uint32_t name) {
  SpTfaceGRID *grid = faceGridOf(face());
  if (!mesher || !grid)
    return false;
  boundary.reset();
  if (name >= kLoopPieceStep) {
    strip = false;
    const uint32_t loop = name / kLoopPieceStep - 1,
                   position = name % kLoopPieceStep;
    if (loop >= uint32_t(mesher->loopCount()))
      return false;
    boundary = std::make_unique<SpTfaceMESHER>();
    boundary->initFaceMesherDefault(face(), *tol);
    return position == 0 ? boundary->meshBoundaryLoop(int32_t(loop), *tol)
                         : boundary->meshBoundaryCellAt(
                               int32_t(loop), int32_t(position), *tol);
  }
  if (name < 1 || int64_t(name) >= int64_t(grid->vCount()))
    return false;
  strip = true;
  stripRow = int32_t(name) - 1;
  return true;
}

void SpTpickFACEpt::drawPickGeometry(SpTpickCANDIDATES &table) {
  SpTfaceGRID *grid = faceGridOf(face());
  if (!grid)
    return;
  PathTransformScope placed(*this);
  table.name(face());
  glPushName(0);
  if (strip) {
    forEachStripTriangle(*grid, stripRow, [&](int32_t n, const double *uv) {
      glLoadName(GLuint(n));
      drawSurfaceTriangle(*face()->surface, uv);
      return false;
    });
  } else if (boundary) {
    boundary->pickBoundaryTriangles(INT32_MAX, nullptr, nullptr, nullptr);
  }
  glPopName();
}

bool SpTpickFACEpt::triangleOfPiece(int32_t n, double corners[9],
                                    double uv[6]) {
  SpTfaceGRID *grid = faceGridOf(face());
  bool found = false;
  if (strip && grid) {
    found =
        forEachStripTriangle(*grid, stripRow, [&](int32_t k, const double *at) {
          if (k == n)
            std::copy(at, at + 6, uv);
          return k == n;
        });
  } else if (boundary && n >= 1) {
    SpTuvVERTEX *v[3] = {nullptr, nullptr, nullptr};
    found = boundary->pickBoundaryTriangles(n, &v[0], &v[1], &v[2]);
    for (int i = 0; found && i < 3; ++i)
      std::copy(v[i]->uv, v[i]->uv + 2, uv + 2 * i);
  }
  if (!found)
    return false;
  for (int i = 0; i < 3; ++i)
    face()->surface->evalDerivs(uv[2 * i], uv[2 * i + 1], 0, corners + 3 * i,
                                nullptr, false);
  return true;
}

bool SpTpickFACEpt::locatePickedPoint() {
  struct Release {
    SpTpickFACEpt &pick;
    ~Release() { pick.releasePickMesh(); }
  } release{*this};
  if (!preparePickMesh())
    return false;
  PickMatrices matrices;
  const int32_t piece =
      pieceUnderCursor(*this, matrices, rayPoint, rayDirection);
  if (piece < 1 || !selectPiece(uint32_t(piece)))
    return false;
  double corners[9], uv[6];
  const auto placedCorners = [&](int32_t k, double *at) {
    if (!triangleOfPiece(k, at, uv))
      return false;
    for (int i = 0; i < 3; ++i)
      transformByPath(*this, at + 3 * i);
    return true;
  };
  secondPass = 1;
  const int32_t n = triangleUnderCursor(*this, matrices, rayPoint, rayDirection,
                                        placedCorners);
  secondPass = 0;
  if (n < 1 || !placedCorners(n, corners))
    return false;
  // Refined on the face and, past its edges, on its neighbours, looking along the ray.
  double local[3];
  SpTprojDIRECTION frame;
  const bool framed =
      placeOnTriangle(*this, corners, uv, matrices, rayPoint, local, frame);
  SpTdbFACE *on = face();
  double refined[2] = {parameters[0], parameters[1]}, foot[3],
         distance = DBL_MAX, quality = 0;
  if (closestPointOnFaceWalk(local, refined, on, foot, distance, *tol,
                             framed ? &frame : nullptr, quality) == 1) {
    std::copy(refined, refined + 2, parameters);
    std::copy(foot, foot + 3, point);
    transformByPath(*this, point);
    // The point lies on the face the walk ended on: the pick names that face.
    if (on != face())
      replaceEntity(on);
  }
  return true;
}
