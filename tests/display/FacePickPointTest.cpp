// Points picked on trimmed faces, against points worked by hand: a roof of two plane faces picked
// on its slopes and beside its ridge (the point followed onto the face under the cursor), a lone
// face picked beside its free edge, a bilinear plate with a round hole through its grid strips and
// boundary cells, a face lying inside one grid cell, a face with too many grid rows to name; and
// the choice among the points of a walk across faces.
#include "display/pick/FaceWalk.h"
#include "display/pick/PickPoints.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/pick/SpTpickFACEpt.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/SpTdbFACE.h"
#include "tessellation/PlateFaces.h"

#include "display/OffscreenDrawing.h"
#include "support/DownZView.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// 96 pixels over 20 units at half-height 10, seen down z about the origin.
constexpr int kSize = 96;
double modelX(int pixel) { return pixel * 20.0 / kSize - 10.0; }
double modelY(int pixel) { return modelX(kSize - pixel); }

class FacePickPoint : public qvxtest::OffscreenDrawing {
protected:
  FacePickPoint() : OffscreenDrawing(kSize) {}
  void render() { qvxtest::renderDownZ(*model, kDrawShaded); }
  // The pick point of the face located at the client pixel; null when nothing was found.
  SpTrefHOLDER<SpTpickENTpt> pickAt(SpTdbFACE *face, int x, int y) {
    viewState.cursorX = x, viewState.cursorY = y;
    auto pick =
        SpTrefHOLDER<SpTpickENTpt>::adopt(makePickPoint(face, nullptr, -1, -1));
    if (!pick || !pick->locatePickedPoint())
      return {};
    return pick;
  }
  // The last name of the first pass's hit at the client pixel (the piece's name), -1 for none.
  static int64_t firstPassName(SpTpickFACEpt &pick, int x, int y) {
    if (!pick.preparePickMesh())
      return -1;
    SelectionHitBuffer hits;
    const int32_t count = runGLSelection(x, y, hits, 5, &pick, -1);
    chooseSelectionHit(hits, count, false);
    const int64_t name =
        count > 0 ? hits.buffer[hits.current + 2 + hits.buffer[hits.current]]
                  : -1;
    pick.releasePickMesh();
    return name;
  }
};

// The roof: two planes rising to a ridge along x = 0 at z 1, the left one z = 1 + x / 4, the right
// one z = 1 - x / 4, over y in [-4, 4].
const std::vector<qvxtest::Corner> kRoof = {{-4, -4, 0}, {0, -4, 1}, {0, 4, 1},
                                            {-4, 4, 0},  {4, -4, 0}, {4, 4, 0}};

TEST_F(FacePickPoint, TheRoofIsPickedOnTheFaceUnderTheCursor) {
  qvxtest::Polyhedron roof =
      qvxtest::polyhedron(*model, kRoof, {{0, 1, 2, 3}, {1, 4, 5, 2}});
  render();
  SpTdbFACE *left = roof.faces[0], *right = roof.faces[1];
  const struct Case {
    const char *name;
    SpTdbFACE *picked;
    int x, y;
    SpTdbFACE *expected;
  } cases[] = {
      {"left slope", left, 29, 40, left},
      {"right slope", right, 62, 60, right},
      // The left face's pieces reach into the pick window beside the ridge; the ray meets the right
      // face, where the point lies.
      {"left face picked beside the ridge", left, 49, 48, right},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SpTrefHOLDER<SpTpickENTpt> pick = pickAt(c.picked, c.x, c.y);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->pickKind, kPickFace);
    EXPECT_EQ(pick->entity(), c.expected);
    const double x = modelX(c.x), y = modelY(c.y);
    const double z = c.expected == left ? 1 + x / 4 : 1 - x / 4;
    // GL keeps the matrices in single precision.
    EXPECT_NEAR(pick->point[0], x, 1e-6);
    EXPECT_NEAR(pick->point[1], y, 1e-6);
    EXPECT_NEAR(pick->point[2], z, 1e-6);
  }
}

TEST_F(FacePickPoint, ALoneFacePickedBesideItsFreeEdgeKeepsThePointOnTheEdge) {
  const std::vector<qvxtest::Corner> left(kRoof.begin(), kRoof.begin() + 4);
  qvxtest::Polyhedron half = qvxtest::polyhedron(*model, left, {{0, 1, 2, 3}});
  render();
  SpTrefHOLDER<SpTpickENTpt> pick = pickAt(half.faces[0], 49, 44);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->entity(), half.faces[0]);
  // The edge's point nearest the ray: the ridge at the cursor's y.
  EXPECT_NEAR(pick->point[0], 0, 1e-6);
  EXPECT_NEAR(pick->point[1], modelY(44), 1e-6);
  EXPECT_NEAR(pick->point[2], 1, 1e-6);
  // Farther than the pick window: nothing of the face is there.
  EXPECT_FALSE(pickAt(half.faces[0], 60, 44));
}

// The plate's net: corners (i, j) at height 0.3 where i + j is odd, each cell bilinear.
double plateHeight(double x, double y) {
  const int i = int(std::floor(x)), j = int(std::floor(y));
  const double fx = x - i, fy = y - j, even = 0.3 * ((i + j) % 2),
               odd = 0.3 - even;
  return even * ((1 - fx) * (1 - fy) + fx * fy) +
         odd * (fx * (1 - fy) + (1 - fx) * fy);
}

TEST_F(FacePickPoint, APlateWithAHoleIsPickedOnItsStripsAndBoundaryCells) {
  SpTrefHOLDER<SpTdbFACE> plate(qvxtest::plateFace(*model, 6, 10, true));
  qvxtest::addCircleHole(*model, plate.get(), 3.3, 5.2, 2.1);
  render();
  // Closer, so that the pick window (5 pixels) lies within one cell of the net: 8 pixels a unit
  // about (3, 5).
  viewState.halfHeight = 6.0f;
  qvxtest::lookAt(3, 5, 0);
  const auto atX = [](int pixel) { return 3 + (pixel - 48) / 8.0; };
  const auto atY = [](int pixel) { return 5 - (pixel - 48) / 8.0; };
  const struct Case {
    const char *name;
    int x, y;
    // The first pass's piece: row 8's strip is 9, the outer loop's cells 10000 + their ring
    // position, the hole's 20000 + theirs.
    int64_t lowest, highest;
  } cases[] = {
      {"inside cell (2, 8)", 44, 20, 9, 9},
      {"cell (2, 7), which the hole cuts", 44, 28, 20001, 29999},
      {"cell on the outer loop", 27, 45, 10001, 19999},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SpTrefHOLDER<SpTpickFACEpt> pieces(new SpTpickFACEpt(plate.get(), nullptr));
    const int64_t name = firstPassName(*pieces, c.x, c.y);
    EXPECT_GE(name, c.lowest);
    EXPECT_LE(name, c.highest);
    SpTrefHOLDER<SpTpickENTpt> pick = pickAt(plate.get(), c.x, c.y);
    ASSERT_TRUE(pick);
    const double x = atX(c.x), y = atY(c.y);
    EXPECT_NEAR(pick->point[0], x, 1e-6);
    EXPECT_NEAR(pick->point[1], y, 1e-6);
    EXPECT_NEAR(pick->point[2], plateHeight(x, y), 1e-6);
    EXPECT_EQ(pick->entity(), plate.get());
  }
  // Inside the hole nothing of the face is under the cursor.
  EXPECT_FALSE(pickAt(plate.get(), 50, 46));
}

TEST_F(FacePickPoint, AFaceInsideOneGridCellIsPickedAsAWholeLoop) {
  // A flat net is sampled at its corners only: the square [2, 3] x [2, 3] crosses no grid line.
  qvxtest::PolygonLoop square =
      qvxtest::polygonLoop(&model->names, {{2, 2}, {3, 2}, {3, 3}, {2, 3}});
  SpTrefHOLDER<SpTdbFACE> face(
      new SpTdbFACE(square.loop, qvxtest::integerNetPlane(10, 10, false),
                    &model->names, nullptr));
  render();
  SpTrefHOLDER<SpTpickFACEpt> pieces(new SpTpickFACEpt(face.get(), nullptr));
  EXPECT_EQ(firstPassName(*pieces, 60, 36), 10000);
  SpTrefHOLDER<SpTpickENTpt> pick = pickAt(face.get(), 60, 36);
  ASSERT_TRUE(pick);
  EXPECT_NEAR(pick->point[0], 2.5, 1e-6);
  EXPECT_NEAR(pick->point[1], 2.5, 1e-6);
  EXPECT_NEAR(pick->point[2], 0, 1e-9);
}

TEST_F(FacePickPoint, AFaceWhoseLoopHasTenThousandPointsIsRefusedWithAWarning) {
  // A polygon of 10,000 corners about (5, 5): its ring holds a point at each corner.
  std::vector<std::array<double, 2>> corners;
  for (int i = 0; i < 10000; ++i)
    corners.push_back({5 + 3 * std::cos(i * 2 * M_PI / 10000),
                       5 + 3 * std::sin(i * 2 * M_PI / 10000)});
  qvxtest::PolygonLoop ring = qvxtest::polygonLoop(&model->names, corners);
  SpTrefHOLDER<SpTdbFACE> face(
      new SpTdbFACE(ring.loop, qvxtest::integerNetPlane(10, 10, false),
                    &model->names, nullptr));
  render();
  qvxtest::LogToString log;
  EXPECT_FALSE(pickAt(face.get(), 72, 24));
  EXPECT_NE(log.str().find("[Warning]:"), std::string::npos) << log.str();
}

TEST(FaceWalk, TheBestPointOfAWalk) {
  struct Point {
    double quality, distance, x;
  };
  const struct Case {
    const char *name;
    bool framed;
    std::vector<Point> points;
    int32_t best;
  } cases[] = {
      {"none", true, {}, -1},
      {"one", true, {{0.1, 5, 0}}, 0},
      {"nearest without a frame, the first of equals",
       false,
       {{1, 3, 0}, {0.2, 1, 5}, {0.9, 1, 9}},
       1},
      {"qualities 0.07 apart or more: the larger",
       true,
       {{0.5, 1, 0}, {0.9, 4, 0.1}},
       1},
      // Qualities 0.04 apart, feet 10 apart: 100 >= 0.96 x 4 x 2^2, so the nearer.
      {"close qualities, far feet: the nearer",
       true,
       {{0.95, 1, 0}, {0.99, 2, 10}},
       0},
      // Feet 0.1 apart: 0.01 < 15.36, so the better aligned.
      {"close qualities, near feet: the larger quality",
       true,
       {{0.95, 1, 0}, {0.99, 2, 0.1}},
       1},
      {"no quality above 0: the first", true, {{0, 2, 0}, {-1, 1, 3}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FaceWalkCandidates walk;
    for (const Point &p : c.points) {
      const double uv[2] = {0, 0};
      FaceWalkCandidate &record = walk.add(nullptr, uv);
      record.quality = p.quality, record.distance = p.distance,
      record.foot[0] = p.x;
    }
    EXPECT_EQ(walk.pickBest(c.framed), c.best);
  }
}

TEST(FaceWalk, AWalkLoopsBackAtAFaceAndPointMetBefore) {
  SpTdbMODEL model;
  qvxtest::Polyhedron box = qvxtest::boxBody(model, 3, 3, 3);
  SpTtolerances tol;
  // Near enough: the face's surface extent times the relative accuracy.
  const double near = box.faces[0]->getSurfaceExtent() * tol.currentAccuracy();
  const struct Case {
    const char *name;
    SpTdbFACE *second;
    double gap;
    bool loopBack;
  } cases[] = {
      {"same face, half the distance", box.faces[0], 0.5 * near, true},
      {"same face, twice the distance", box.faces[0], 2 * near, false},
      {"another face, the same point", box.faces[1], 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FaceWalkCandidates walk;
    const double uv[2] = {0, 0};
    walk.add(box.faces[0], uv);
    EXPECT_FALSE(walk.isLoopBack(tol));
    walk.add(box.faces[2], uv).foot[1] = 1;
    walk.add(c.second, uv).foot[0] = c.gap;
    EXPECT_EQ(walk.isLoopBack(tol), c.loopBack);
  }
}

} // namespace
