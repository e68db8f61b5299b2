// The closest point across faces: a refinement on a face's surface that ends on the face's edge is
// followed onto the neighbouring face, and the best of the points met is the answer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SpTdbFACE;
class SpTtolerances;
struct SpTprojDIRECTION;

struct FaceWalkCandidate {
  SpTdbFACE *face = nullptr;
  double uv[2] = {0, 0};
  double foot[3] = {0, 0, 0};
  // From the start point to the foot point.
  double distance = 0;
  // How well the foot lies along the view direction from the start (larger is better).
  double quality = 0;
};

class FaceWalkCandidates {
public:
  FaceWalkCandidate &add(SpTdbFACE *face, const double uv[2]);
  void dropLast() { records.pop_back(); }
  int32_t count() const { return int32_t(records.size()); }
  const FaceWalkCandidate &operator[](int32_t i) const {
    return records[std::size_t(i)];
  }
  FaceWalkCandidate &last() { return records.back(); }

  // Whether the newest candidate lies on a face met before at (nearly) the same point.
  bool isLoopBack(const SpTtolerances &tol) const;
  // The index of the best candidate, -1 when there is none: the nearest without a view frame; with
  // one, the best aligned with the view unless a nearer one is aligned almost as well.
  int32_t pickBest(bool framed) const;

private:
  std::vector<FaceWalkCandidate> records;
};

// From the start point (the face's space) and the parameters on the face, the closest point on the
// face or on the faces the search walks onto across edges. On 1 the face, parameters, foot point,
// distance and quality are those of the best point found, on whichever face it lies; otherwise the
// failing refinement's code and nothing changed. The frame (null: none) makes the refinement look
// along the view.
int closestPointOnFaceWalk(const double start[3], double uv[2],
                           SpTdbFACE *&face, double foot[3], double &distance,
                           SpTtolerances &tol, const SpTprojDIRECTION *frame,
                           double &quality);
