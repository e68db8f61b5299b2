// A point picked on a trimmed face: the face is meshed again for the pick, a first pass finds the
// piece under the cursor (a grid row's strip or a boundary cell), a second the triangle of that
// piece, and the ray's hit is refined on the face or the faces beyond its edges.
#pragma once
#include "display/pick/SpTargITEM.h"

#include <cstdint>
#include <memory>

class SpTdbFACE;
class SpTfaceMESHER;
class SpTtessCONTEXT;
class SpTtolerances;

// Boundary cells are named loop x this + ring position, whole loops loop x this, grid rows their
// row (all from 1); a ring or grid this long would make two pieces share a name.
constexpr uint32_t kLoopPieceStep = 10000;

class SpTpickFACEpt : public SpTpickENTpt {
public:
  SpTpickFACEpt(SpTdbFACE *face, SpTdrawPATH *path);
  ~SpTpickFACEpt() override;

  // True with the point and the parameters set; the entity becomes the face the point lies on when
  // the search ended beyond the picked face's edge. A face whose pieces cannot all be named apart
  // is refused with a warning.
  bool locatePickedPoint() override;
  // First pass: every piece of the face under its name.
  void drawPiecesForPick(SpTpickCANDIDATES &table) override;
  // Second pass: the triangles of the chosen piece, named 1, 2, ... in drawing order.
  void drawPickGeometry(SpTpickCANDIDATES &table) override;

  // Sets up the piece a first-pass name stands for; false for a name the face does not hold.
  bool selectPiece(uint32_t name);
  // Triangle n of the chosen piece: its corners on the face's surface (before the path) and their
  // (u, v); false when the piece has no such triangle.
  bool triangleOfPiece(int32_t n, double corners[9], double uv[6]);
  // The face's picking mesh built for one locate; false (with a warning) when its pieces cannot be
  // named apart.
  bool preparePickMesh();
  void releasePickMesh();

  bool strip = false;
  int32_t stripRow = -1;
  double rayPoint[3] = {0, 0, 0};

private:
  SpTdbFACE *face() const;

  // The tolerance settings of one locate, which the meshers keep using between the passes.
  std::unique_ptr<SpTtolerances> tol;
  std::unique_ptr<SpTtessCONTEXT> context;
  std::unique_ptr<SpTfaceMESHER> mesher;
  std::unique_ptr<SpTfaceMESHER> boundary;
};
