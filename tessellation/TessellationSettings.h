// The export tessellation's settings (accuracy and angle, filled by the application from its
// translator options) and the refinement's two log messages with their per-write budget, which
// the mesh writers reset around each write.
#pragma once
#include <atomic>
#include <cstdint>

class SpTdbENTITY;
class SpTworkPOOL;
struct TranslatorOptions;

struct SpTtessSETTINGS {
    // A length; not above 0 switches the refinement off.
    double tessellationAccuracy = -1.0;
    // Radians; not above 0 switches the angle criterion off.
    double tessellationAngle = -1.0;
    // Faces meshed on the pool's threads; off, every face runs on the calling thread.
    bool useThreads = true;
    // Gap lines still allowed in this write, and whether the depth warning was written. Read and
    // changed under the pool's message lock; atomic for the callers that run without a pool.
    std::atomic<int32_t> accuracyMessageBudget{0};
    std::atomic<bool> refinementWarned{false};
    // Some refinement budget of this write ran out, or a body gave no triangles: the write fails.
    std::atomic<bool> refinementExhausted{false};
    std::atomic<bool> bodyLost{false};
};

extern SpTtessSETTINGS tessellationSettings;

// While it lives the refinement writes no gap line and no depth warning: a refinement the user did
// not ask for (an accuracy the build chose) must not speak of an accuracy. The writers build one
// body at a time, so the write's own budget and flag are put back as they were.
class SpTquietREFINEMENT {
public:
    SpTquietREFINEMENT();
    ~SpTquietREFINEMENT();
    SpTquietREFINEMENT(const SpTquietREFINEMENT&) = delete;
    SpTquietREFINEMENT& operator=(const SpTquietREFINEMENT&) = delete;

private:
    int32_t lines;
    bool warned;
};

// The application's accuracy (absolute, after "-tessAccRelative" was applied) and angle.
void setTessellationSettings(const TranslatorOptions& options);
// Around every STL or VRML write: four gap lines and one depth warning per write.
void beginMeshWrite();
void endMeshWrite(bool stl);

// Since beginMeshWrite a refinement budget ran out or a body lost all its faces: the write fails.
bool meshWriteFailed();
// A shown face of a body being written that gave no triangles: a warning naming it.
void warnFaceWithoutTriangles(const SpTdbENTITY* face, SpTworkPOOL* pool);
// A body none of whose shown faces gave triangles: an error naming it, and the write fails.
void failBodyWithoutTriangles(const SpTdbENTITY* body);

// The triangles refinement may add to what one body (or face, or surface) of the given size starts
// with, shared by the tasks that mesh it. An accuracy of a ten-thousandth of the size, the finest
// the usage text advises, grows corpus solids 3 to 23 times over the display triangles they start
// from, and the triangles a curved face needs grow in proportion as the accuracy goes finer. The
// budget is a hundred times the starting triangles so grown, at least kMinimum and at most
// kMaximum triangles (some 800 MB of vertex records and splits); when even the usual growth
// would pass kMaximum the budget is spent before any refinement starts. Once any budget of the
// write runs out, every refinement of the write stops, "Too much refinement" is logged as an
// error and the write fails.
class SpTrefineBUDGET {
public:
    static constexpr double kGrowth = 100.0;
    static constexpr double kUsualGrowth = 25.0;
    static constexpr double kFinestAdvised = 1e-4;
    static constexpr int64_t kMinimum = 100000;
    static constexpr int64_t kMaximum = 1000000;

    // quiet: a budget of a refinement the user did not ask for, which runs out without a line
    // and without failing the write (its caller falls back to the unrefined meshes).
    SpTrefineBUDGET(int64_t startingTriangles, double size, double accuracy, bool quiet = false);
    // False once this or another budget of the write has run out.
    bool allows() const;
    // Takes the triangles a split added; the one that runs the budget out logs the error.
    void spend(int64_t triangles, SpTworkPOOL* pool);
    bool ranOut() const { return left.load(std::memory_order_relaxed) <= 0; }

private:
    std::atomic<int64_t> left;
    bool quiet;
};

// The cosine of the angle setting, -1 when no angle is set.
double tessellationAngleCosine();

// "Too much refinement" once per write; under the pool's message lock when a pool is given.
void warnTooMuchRefinement(SpTworkPOOL* pool);
// One "Distance from ... > accuracy" line naming both entities while the budget lasts.
void reportAccuracyGap(const SpTdbENTITY* first, const SpTdbENTITY* second, double distance, SpTworkPOOL* pool);
