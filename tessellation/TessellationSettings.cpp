// The export tessellation's settings and the refinement's budgeted log lines.
#include "tessellation/TessellationSettings.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/TranslatorOptions.h"
#include "tessellation/PoolLocks.h"

#include <algorithm>
#include <cmath>

// Holds the one settings object that the mesh writers and the refinement share, and the functions
// that change it. A write starts with beginMeshWrite, which clears the failure flags; budgets and
// lost bodies set them while meshing runs, and meshWriteFailed reads them afterwards. The log
// functions limit their lines through the same object, testing and changing its counters under the
// message lock.
SpTtessSETTINGS tessellationSettings;

namespace {

constexpr int32_t kDistanceAboveAccuracy = 63066;
constexpr int32_t kTooMuchRefinement = 63067;
constexpr int32_t kGapLinesPerWrite = 4;

} // namespace

void setTessellationSettings(const TranslatorOptions& options)
{
    tessellationSettings.tessellationAccuracy = options.meshAccuracy;
    tessellationSettings.tessellationAngle = options.meshAngle;
}

void beginMeshWrite()
{
    tessellationSettings.accuracyMessageBudget = kGapLinesPerWrite;
    tessellationSettings.refinementWarned = false;
    tessellationSettings.refinementExhausted = false;
    tessellationSettings.bodyLost = false;
}

// The two failure flags are left alone, so meshWriteFailed still answers for this write until the
// next beginMeshWrite.
void endMeshWrite(bool stl)
{
    tessellationSettings.refinementWarned = false;
    tessellationSettings.accuracyMessageBudget = stl ? 0 : kGapLinesPerWrite;
}

// Silence comes from the log functions' own tests: a line budget of 0 stops reportAccuracyGap, and
// a warning flag already set stops warnTooMuchRefinement. Nested objects work, since the inner one
// saves and puts back the silent state.
SpTquietREFINEMENT::SpTquietREFINEMENT()
    : lines(tessellationSettings.accuracyMessageBudget.exchange(0)),
      warned(tessellationSettings.refinementWarned.exchange(true))
{
}

SpTquietREFINEMENT::~SpTquietREFINEMENT()
{
    tessellationSettings.accuracyMessageBudget = lines;
    tessellationSettings.refinementWarned = warned;
}

bool meshWriteFailed()
{
    return tessellationSettings.refinementExhausted.load() || tessellationSettings.bodyLost.load();
}

void warnFaceWithoutTriangles(const SpTdbENTITY* face, SpTworkPOOL* pool)
{
    SpTmessageLOCK lock(pool);
    msgLog.appendWarningTag().appendNarrowText("No triangles from ").appendEntityLabel(face);
    msgLog.endLine();
}

void failBodyWithoutTriangles(const SpTdbENTITY* body)
{
    tessellationSettings.bodyLost = true;
    msgLog.appendErrorTag().appendNarrowText("No face of ").appendEntityLabel(body).appendNarrowText(" gave triangles");
    msgLog.endLine();
}

// With size 1000 and accuracy 0.01, finer is 10. Then 500 starting triangles grow to 5,000 and get
// a budget of 500,000, while 5,000 would usually grow to 1,250,000, above kMaximum, and are
// refused. An accuracy not above 0 leaves the budget at kMaximum.
SpTrefineBUDGET::SpTrefineBUDGET(int64_t startingTriangles, double size, double accuracy, bool quietRun)
    : left(kMaximum), quiet(quietRun)
{
    if (!(accuracy > 0.0)) return;
    const double finer = size > 0.0 ? kFinestAdvised * size / accuracy : 1.0;
    const double starting = double(std::max<int64_t>(startingTriangles, 0));
    // The refusal weighs the growth this accuracy brings, less than the finest advised one's where
    // it is coarser: taken at least as that one, a body of 20,000 grid points (a plate of a few
    // hundred holes) was refused at any accuracy.
    if (kUsualGrowth * starting * finer > double(kMaximum)) {
        left = 0;
        // Spending one triangle from an empty budget takes the usual path for running out, so the
        // error and the failure flag come from one place; a quiet budget just stays spent.
        spend(1, nullptr);
        return;
    }
    // An accuracy coarser than the finest advised one does not shrink the allowance: a finer of
    // 0.2 counts as 1 here, though the refusal above uses 0.2.
    const double grown = starting * std::max(1.0, finer);
    // The cap is applied while the value is still a double, so the conversion to an integer cannot
    // overflow.
    left = std::clamp(int64_t(std::min(kGrowth * grown, double(kMaximum))), kMinimum, kMaximum);
}

// A quiet budget looks at its own count alone and goes on after another budget has failed the
// write.
bool SpTrefineBUDGET::allows() const
{
    return left.load(std::memory_order_relaxed) > 0 && (quiet || !tessellationSettings.refinementExhausted.load());
}

void SpTrefineBUDGET::spend(int64_t triangles, SpTworkPOOL* pool)
{
    // fetch_sub returns the count before the subtraction, so taking the triangles off again gives
    // what this call left: 5 less 8 is -3, run out. The subtraction comes before the quiet test,
    // so quiet budgets are counted too.
    if (triangles <= 0 || left.fetch_sub(triangles) - triangles > 0 || quiet) return;
    SpTmessageLOCK lock(pool);
    // Several tasks can find the budget spent; the exchange lets the first one write the line.
    if (tessellationSettings.refinementExhausted.exchange(true)) return;
    msgLog.appendErrorTag().appendStringId(kTooMuchRefinement);
    msgLog.endLine();
}

double tessellationAngleCosine()
{
    const double angle = tessellationSettings.tessellationAngle;
    // No cosine is below -1, so this value stands for no limit on the angle.
    return angle > 0.0 ? std::cos(angle) : -1.0;
}

void warnTooMuchRefinement(SpTworkPOOL* pool)
{
    // The flag is read under the lock: read before it, two threads could both write the line.
    SpTmessageLOCK lock(pool);
    if (tessellationSettings.refinementWarned.exchange(true)) return;
    msgLog.appendWarningTag().appendStringId(kTooMuchRefinement);
    msgLog.endLine();
}

void reportAccuracyGap(const SpTdbENTITY* first, const SpTdbENTITY* second, double distance, SpTworkPOOL* pool)
{
    SpTmessageLOCK lock(pool);
    if (tessellationSettings.accuracyMessageBudget.load() <= 0) return;
    // Both labels are needed in the one formatMessage call, so each has its own buffer.
    char16_t a[SpTmsgLOG::scratchSize], b[SpTmsgLOG::scratchSize];
    const SpTwstr text = formatMessage(kDistanceAboveAccuracy, msgLog.formatEntityLabelTo(first, a),
                                       msgLog.formatEntityLabelTo(second, b));
    msgLog.appendWarningTag().appendText(text).appendMeasure(distance, 1);
    msgLog.endLine();
    --tessellationSettings.accuracyMessageBudget;
}
