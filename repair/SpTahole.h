// Holes of B-rep bodies (SpTahole, SpTsimpleHOLE, SpTstepHOLE, SpTgeneralHOLE), their rims
// (SpTaholeEND) and step rings (SpTaholeSTEP), the walk over a hole's faces (SpTholeFACEiter) and
// the scratch marks the hole algorithms set on faces and edges.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTrCOUNT.h"

#include <cstdint>
#include <vector>

class SpTdbEDGE;
class SpTdbFACE;
class SpTgeomBSPLcrv;
class SpTtolerances;
class SpTholeOPTIONS;
class SpTholeLISTentry;
class SpTaholeEND;
class SpTholeFILLplan;

// The marks are false outside a hole operation; every routine that sets one clears it before it
// returns, on failure too. They live beside the topology so that stored records stay as they are.
bool isHoleMarked(const SpTdbFACE* face);
bool isHoleMarked(const SpTdbEDGE* edge);
void setHoleMark(const SpTdbFACE* face, bool on);
void setHoleMark(const SpTdbEDGE* edge, bool on);
// Whether any face or edge carries a mark (false between hole operations).
bool anyHoleMarks();

class SpTahole {
public:
    explicit SpTahole(int32_t holeKind) : kind(holeKind) {}
    virtual ~SpTahole() = default;
    SpTahole(const SpTahole&) = delete;
    SpTahole& operator=(const SpTahole&) = delete;

    // -1 when every end was filled, else the index of the end that failed (the body restored).
    virtual int fill(SpTtolerances& tol, double bodySize) = 0;
    // Whether a fill would succeed; the body is left as it was.
    virtual bool canFill(SpTtolerances& tol, double bodySize) { return true; }
    // Whether the hole passes the criteria of the options; a general hole never does.
    virtual bool matchesOptions(const SpTholeOPTIONS& options, SpTtolerances& tol) const { return false; }
    // The hole's row of a hole list (id and position unset), or null for a general hole.
    virtual SpTholeLISTentry* makeListEntry(bool reversed, SpTtolerances& tol) { return nullptr; }
    virtual void clearMarks() = 0;
    virtual void setMarks() = 0;

    // Takes this hole out of the "pHls" array of every face of it that lists it.
    void unlinkFromFaces();
    // Traces the rims where the faces meet the rest of the body into ends (appended, counted);
    // false when a rim cannot be traced (the failing end stays last).
    bool traceEnds(const SpTbasicARRAY<SpTdbFACE*>& faces, SpTrefARRAY<SpTaholeEND>& ends);

    int32_t kind;
    uint8_t selected = 1;
};

// One rim of a hole: its edges, the faces that close it (a blind hole's bottom), its plane across
// the hole axis and the rim seen in that plane.
class SpTaholeEND : public SpTrCOUNT {
public:
    SpTaholeEND() = default;
    ~SpTaholeEND() override;

    // The plane through the rim's middle across the axis and the rim projected into it,
    // counter-clockwise; false when the rim has no extent across the axis.
    bool buildPlaneBoundary(const class SpTsimpleHOLE& owner, SpTtolerances& tol);
    // Whether the projected rim winds round the axis.
    bool enclosesAxis() const;
    void collectEndFaces(const SpTsimpleHOLE& owner, SpTtolerances& tol);
    bool classifyClosed();
    void toPlaneCoords(const double* point, double* out) const;
    // 1 inside the projected rim, -1 outside (plane coordinates).
    bool regionContains(const double* xy) const;
    // Builds the fill plan of this end: true with an empty plan for a closed end.
    bool buildFillPlan(SpTholeFILLplan& plan, SpTtolerances& tol, double bodySize);

    SpTgenLIST<SpTdbEDGE*> rimEdges;
    SpTgenLIST<SpTdbEDGE*> rimCopy;
    SpTbasicARRAY<SpTdbFACE*> endFaces{2};
    SpTahole* hole = nullptr;
    uint8_t closed = 0;
    uint8_t built = 0;
    double origin[3] = {0, 0, 0};
    double xDir[3] = {1, 0, 0};
    double yDir[3] = {0, 1, 0};
    SpTrefARRAY<SpTgeomBSPLcrv> boundary{5};
    // The boundary as a closed polygon of (x, y) pairs, with its box: the point tests' region.
    std::vector<double> region;
    double regionBox[4] = {0, 0, 0, 0};
};

// One run of coaxial cylinder and cone faces, with the coaxial torus fillets at its mouth.
class SpTsimpleHOLE : public SpTahole {
public:
    SpTsimpleHOLE() : SpTahole(0) {}
    ~SpTsimpleHOLE() override = default;

    int fill(SpTtolerances& tol, double bodySize) override;
    bool canFill(SpTtolerances& tol, double bodySize) override;
    void clearMarks() override;
    void setMarks() override;
    bool matchesOptions(const SpTholeOPTIONS& options, SpTtolerances& tol) const override;
    SpTholeLISTentry* makeListEntry(bool reversed, SpTtolerances& tol) override;
    // Grows the hole from the seed face: true when it forms a hole with at least one open end.
    bool buildFromFace(SpTdbFACE* seed, SpTtolerances& tol);
    // The largest cylinder radius, or for a hole of cones the largest radius of curvature along
    // its rims; -1 when nothing could be measured.
    double largestRadius(SpTtolerances& tol) const;
    // Exactly one end is open.
    bool isBlind() const;
    int32_t openEnds(SpTbasicARRAY<SpTaholeEND*>& out) const;

    double axisPoint[3] = {0, 0, 0};
    double axis[3] = {0, 0, 1};
    SpTbasicARRAY<SpTdbFACE*> faces{2};
    SpTrefARRAY<SpTaholeEND> ends{2};

private:
    bool acceptRunFace(SpTdbFACE* face, SpTtolerances& tol, bool first);
    void addMouthFillets(SpTtolerances& tol);
};

// A ring of planar step faces joining a rim of one coaxial hole to a rim of another (the floor of
// a counterbore).
class SpTaholeSTEP : public SpTrCOUNT {
public:
    // Marks the face and takes it when it is a plane across the hole's axis touching the ring's
    // start rim and exactly one other rim (which becomes the other end).
    bool acceptFace(SpTdbFACE* face, const SpTsimpleHOLE& hole, SpTtolerances& tol);
    void clearFaceMarks();

    SpTbasicARRAY<SpTdbFACE*> faces{2};
    SpTaholeEND* startEnd = nullptr;
    SpTaholeEND* otherEnd = nullptr;
};

// Coaxial simple holes joined by planar steps (a counterbore over its bore); it owns its steps and
// borrows from them its outer ends, the rims no ring joins.
class SpTstepHOLE : public SpTahole {
public:
    SpTstepHOLE() : SpTahole(1) {}
    ~SpTstepHOLE() override;

    int fill(SpTtolerances& tol, double bodySize) override;
    bool canFill(SpTtolerances& tol, double bodySize) override;
    // A step hole's marks are cleared through its steps.
    void clearMarks() override {}
    void setMarks() override;
    // Lets go of the steps (their owner stays the caller), the rings and the outer ends.
    void empty();
    // The open outer ends (at most two are kept: a hole has no more mouths to fill).
    int32_t openEnds(SpTaholeEND** out) const;
    bool matchesOptions(const SpTholeOPTIONS& options, SpTtolerances& tol) const override;
    SpTholeLISTentry* makeListEntry(bool reversed, SpTtolerances& tol) override;
    // Appends each step's radius measure in step order.
    void stepRadii(std::vector<double>& out, SpTtolerances& tol) const;
    // Exactly one outer end is open.
    bool isBlind() const;

    SpTbasicARRAY<SpTsimpleHOLE*> steps{3};
    SpTrefARRAY<SpTaholeSTEP> rings{2};
    SpTbasicARRAY<SpTaholeEND*> ends{6};
};

// Any set of faces the user picked, filled along the rims they leave.
class SpTgeneralHOLE : public SpTahole {
public:
    explicit SpTgeneralHOLE(int32_t holeKind = 3) : SpTahole(holeKind) {}
    ~SpTgeneralHOLE() override = default;

    int fill(SpTtolerances& tol, double bodySize) override;
    void clearMarks() override;
    void setMarks() override;

    SpTbasicARRAY<SpTdbFACE*> faces{10};
    SpTrefARRAY<SpTaholeEND> ends{4};
};

// Every face of a hole: a simple hole's faces then each end's end faces; a step hole's steps so,
// then its rings' faces; a general hole's faces. A shared face can come more than once.
class SpTholeFACEiter {
public:
    void start(const SpTahole* hole);
    SpTdbFACE* next();

private:
    void startSimple(const SpTsimpleHOLE* hole);
    SpTdbFACE* nextOfSimple();

    const SpTstepHOLE* m_stepHole = nullptr;
    int32_t m_step = 0;
    int32_t m_ring = 0;
    int32_t m_ringFace = 0;
    const SpTsimpleHOLE* m_simple = nullptr;
    const SpTgeneralHOLE* m_general = nullptr;
    int32_t m_face = 0;
    int32_t m_end = 0;
    int m_mode = 1;
};

class SpTdbVERTEX;
// Gathers, depth first from the edge (leaving the vertex), every unmarked edge between a marked
// and an unmarked face into the end's rim, marking each.
void collectRim(SpTdbEDGE* edge, SpTdbVERTEX* from, SpTaholeEND& end);
// The rim is one closed chain whose vertices all occur twice.
bool rimIsSimple(const SpTaholeEND& end);

// The parallel and coaxial tests of the hole search (directions are unit vectors).
bool isCoaxial(const double* dirA, const double* pointA, const double* dirB, const double* pointB,
               SpTtolerances& tol);
double axialCoordinate(const SpTsimpleHOLE& hole, const double* point);
void pointOnAxis(const SpTsimpleHOLE& hole, double t, double* out);
