// The closest point across faces: refinements face by face over the edges their answers end on, and
// the choice of the best point met.
#include "display/pick/FaceWalk.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SpTfaceDOMAIN.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int kSucceeded = 1;
// Qualities this far apart decide alone; closer ones let distance speak.
constexpr double kQualityGap = 0.07;
// A walk that never meets its own points again would run on round a closed chain of faces.
constexpr int32_t kMostFacesWalked = 64;
// An answer this close to its surface's side (relative to the larger parameter span) lies on it.
constexpr double kSideParameterTolerance = 1e-7;

double squaredGap(const double *a, const double *b) {
  double s = 0;
  for (int i = 0; i < 3; ++i)
    s += (a[i] - b[i]) * (a[i] - b[i]);
  return s;
}

// Where a refinement left its face: the loop, the p-curve piece of the loop and the parameter on
// it; loop -1 while it stays inside.
struct FaceExit {
  int loop = -1;
  int piece = -1;
  double param = 0;
};

// The surface's parameter rectangle stops a search before the face's loops can: a face whose loop
// runs along its surface's side reports no exit there. Such an answer on a side takes the loop
// piece through it as its exit.
bool sideExit(const SpTdbFACE &face, const double *uv, SpTtolerances &tol,
              FaceExit &exit) {
  const SpTgeomBSPLsrf &surface = *face.surface;
  const double near = kSideParameterTolerance * surface.maxParamSpan();
  bool onSide = false;
  for (int k = 0; k < 2; ++k)
    onSide = onSide || std::fabs(uv[k] - surface.rangeStart(k)) <= near ||
             std::fabs(uv[k] - surface.rangeEnd(k)) <= near;
  if (!onSide)
    return false;
  const double at[3] = {uv[0], uv[1], 0};
  double best = near;
  int k = 0;
  for (SpTpLiter<SpTdbLOOP> loop(face.loops); loop.advance(); ++k) {
    int piece = 0;
    for (SpTpLiter<SpTdbEDGEuse> use(loop.item()->uses); use.advance();)
      for (SpTpLiter<SpTgeomBSPLcrv> p(use.item()->pcurves); p.advance();
           ++piece) {
        double t = p.item() ? p.item()->rangeStart() : 0, foot[3],
               distance = DBL_MAX;
        if (!p.item() ||
            closestPointFrom(*p.item(), at, &t, foot, &distance, tol,
                             surface.maxParamSpan(), false) != kGeomFound ||
            distance > best)
          continue;
        best = distance;
        exit = {k, piece, t};
      }
  }
  return exit.loop >= 0;
}

// Refines the candidate on its face from its parameters; the code of the refinement.
int refineOnFace(FaceWalkCandidate &c, const double *start, SpTtolerances &tol,
                 double size, const SpTprojDIRECTION *frame, FaceExit &exit) {
  if (!c.face->surface)
    return 8;
  SpTbasicARRAY<SpTcrvCRVintsec *> loops;
  c.face->collectLoopCurves(loops);
  SpTfaceDOMAIN domain;
  domain.loops = loops.items;
  domain.loopCount = loops.count;
  double distance = DBL_MAX, cosine = 0;
  const int code = refineClosestPointOnSurface(
      *c.face->surface, start, c.uv, c.foot, &distance, tol, size, nullptr,
      false, frame, &cosine, &domain);
  if ((code & kSearchFailureBits) || !(distance < DBL_MAX))
    return code & kSearchFailureBits ? code : 8;
  c.distance = distance;
  c.quality = cosine;
  exit = {domain.hitLoop, domain.hitCurve, domain.hitParam};
  if (exit.loop < 0)
    sideExit(*c.face, c.uv, tol, exit);
  return kSucceeded;
}

SpTdbLOOP *loopAt(const SpTdbFACE &face, int index) {
  int k = 0;
  for (SpTpLiter<SpTdbLOOP> it(face.loops); it.advance(); ++k)
    if (k == index)
      return it.item();
  return nullptr;
}

// Across the edge the refinement ended on: the neighbouring face and the start parameters there; a
// vertex use keeps both. False where the walk stops: a free edge, a marked face's unmarked
// neighbour, or a use without p-curves.
bool crossEdge(const FaceExit &exit, SpTdbFACE *&face, double uv[2]) {
  SpTdbLOOP *loop = loopAt(*face, exit.loop);
  SpTdbEDGEuse *use = loop ? loop->edgeUseOfPcurvePiece(exit.piece) : nullptr;
  if (!use)
    return false;
  if (use->isVertexUse())
    return true;
  SpTdbEDGEuse *partner = use->getPartner();
  SpTdbFACE *next = partner && partner != use ? partner->getFace() : nullptr;
  if (!next || !next->surface || partner->countPcurves() == 0)
    return false;
  if (face->visited && !next->visited)
    return false;
  double at[3];
  int piece = 0;
  partner->evalPcurves(use->partnerParameter(exit.param), at, 0, &piece);
  face = next;
  uv[0] = at[0], uv[1] = at[1];
  return true;
}

} // namespace

FaceWalkCandidate &FaceWalkCandidates::add(SpTdbFACE *face,
                                           const double uv[2]) {
  FaceWalkCandidate &c = records.emplace_back();
  c.face = face;
  c.uv[0] = uv[0], c.uv[1] = uv[1];
  return c;
}

bool FaceWalkCandidates::isLoopBack(const SpTtolerances &tol) const {
  if (records.size() < 2)
    return false;
  const FaceWalkCandidate &newest = records.back();
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    const FaceWalkCandidate &earlier = records[i];
    if (earlier.face != newest.face)
      continue;
    const double s =
        std::max(tol.computationalAccuracy, earlier.face->getSurfaceExtent());
    const double near = s * tol.currentAccuracy();
    if (near * near >= squaredGap(earlier.foot, newest.foot))
      return true;
  }
  return false;
}

int32_t FaceWalkCandidates::pickBest(bool framed) const {
  const int32_t n = count();
  if (n <= 1)
    return n - 1;
  int32_t b = 0;
  if (!framed) {
    for (int32_t i = 1; i < n; ++i)
      if (records[size_t(i)].distance < records[size_t(b)].distance)
        b = i;
    return b;
  }
  for (int32_t i = 1; i < n; ++i)
    if (records[size_t(i)].quality > 0 &&
        records[size_t(i)].quality > records[size_t(b)].quality)
      b = i;
  for (int32_t i = 0; i < n; ++i) {
    const FaceWalkCandidate &c = records[size_t(i)];
    const FaceWalkCandidate &best = records[size_t(b)];
    const double gap = std::fabs(c.quality - best.quality);
    if (gap >= kQualityGap) {
      if (c.quality > best.quality)
        b = i;
      continue;
    }
    const bool far = squaredGap(c.foot, best.foot) >=
                     (1 - gap) * 4 * best.distance * best.distance;
    if (far ? c.distance < best.distance : c.quality > best.quality)
      b = i;
  }
  return b;
}

int closestPointOnFaceWalk(const double start[3], double uv[2],
                           SpTdbFACE *&face, double foot[3], double &distance,
                           SpTtolerances &tol, const SpTprojDIRECTION *frame,
                           double &quality) {
  const double bodySize = SpTdbBODY::largestExtent(face->getBody());
  const double size =
      bodySize > 0 ? bodySize
                   : (face->surface ? face->surface->largestExtent() : 1.0);
  FaceWalkCandidates walk;
  FaceExit exit;
  int code = refineOnFace(walk.add(face, uv), start, tol, size, frame, exit);
  if (code != kSucceeded)
    return code;
  SpTdbFACE *current = face;
  while (exit.loop >= 0 && !walk.isLoopBack(tol) &&
         walk.count() < kMostFacesWalked) {
    double at[2] = {walk.last().uv[0], walk.last().uv[1]};
    if (!crossEdge(exit, current, at))
      break;
    code = refineOnFace(walk.add(current, at), start, tol, size, frame, exit);
    if (code != kSucceeded) {
      walk.dropLast();
      break;
    }
  }
  const FaceWalkCandidate &best = walk[walk.pickBest(frame != nullptr)];
  face = best.face;
  uv[0] = best.uv[0], uv[1] = best.uv[1];
  std::copy(best.foot, best.foot + 3, foot);
  distance = best.distance;
  quality = best.quality;
  return kSucceeded;
}
