// The export tessellation's settings and the refinement's budgeted log lines.
#include "tessellation/TessellationSettings.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/TranslatorOptions.h"
#include "tessellation/PoolLocks.h"

#include <cmath>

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
}

void endMeshWrite(bool stl)
{
    tessellationSettings.refinementWarned = false;
    tessellationSettings.accuracyMessageBudget = stl ? 0 : kGapLinesPerWrite;
}

double tessellationAngleCosine()
{
    const double angle = tessellationSettings.tessellationAngle;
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
    char16_t a[SpTmsgLOG::scratchSize], b[SpTmsgLOG::scratchSize];
    const SpTwstr text = formatMessage(kDistanceAboveAccuracy, msgLog.formatEntityLabelTo(first, a),
                                       msgLog.formatEntityLabelTo(second, b));
    msgLog.appendWarningTag().appendText(text).appendMeasure(distance, 1);
    msgLog.endLine();
    --tessellationSettings.accuracyMessageBudget;
}
