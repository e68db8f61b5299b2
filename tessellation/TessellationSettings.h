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
};

extern SpTtessSETTINGS tessellationSettings;

// The application's accuracy (absolute, after "-tessAccRelative" was applied) and angle.
void setTessellationSettings(const TranslatorOptions& options);
// Around every STL or VRML write: four gap lines and one depth warning per write.
void beginMeshWrite();
void endMeshWrite(bool stl);

// The cosine of the angle setting, -1 when no angle is set.
double tessellationAngleCosine();

// "Too much refinement" once per write; under the pool's message lock when a pool is given.
void warnTooMuchRefinement(SpTworkPOOL* pool);
// One "Distance from ... > accuracy" line naming both entities while the budget lasts.
void reportAccuracyGap(const SpTdbENTITY* first, const SpTdbENTITY* second, double distance, SpTworkPOOL* pool);
