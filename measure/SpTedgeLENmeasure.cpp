// The arc-length measure. Each curve is measured where its instance path places it, so a scaled
// instance reports the scaled length.
#include "measure/SpTedgeLENmeasure.h"

#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "geometry/CurveLength.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "measure/MeasureFrame.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdrawPATH.h"

namespace {

constexpr int32_t kPromptLength = 62431;
constexpr int32_t kMsgTotalLength = 62667;

double curveLength(SpTgeomBSPLcrv* curve, const SpTviewMATRIX* transform, SpTtolerances& tol)
{
    if (!curve) return 0.0;
    if (!transform) return arcLengthBetween(*curve, curve->rangeStart(), curve->rangeEnd(), tol);
    SpTrefHOLDER<SpTgeomBSPLcrv> placed(new SpTgeomBSPLcrv(*curve));
    placed->transform(*transform, true);
    return arcLengthBetween(*placed, placed->rangeStart(), placed->rangeEnd(), tol);
}

} // namespace

double placedEntityLength(const SpTdbENTITY& entity, const SpTviewMATRIX* transform, SpTtolerances& tol)
{
    if (entity.type == kTypeCurve) return curveLength(static_cast<const SpTdbTOPbsplCRV&>(entity).curve, transform, tol);
    if (entity.type == kTypeEdge) return curveLength(static_cast<const SpTdbEDGE&>(entity).curve, transform, tol);
    if (entity.type != kTypeCompCrv) return 0.0;
    const auto& composite = static_cast<const SpTdbCOMPOSITE&>(entity);
    double sum = 0.0;
    for (int32_t i = 0; i < composite.segments.count; ++i)
        if (const SpTdbBSPLcrv* segment = composite.segments.items[i]) sum += curveLength(segment->curve, transform, tol);
    return sum;
}

SpTedgeLENmeasure::SpTedgeLENmeasure() : SpToper(kTitleArcLength, 1)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(kAnyNumber, loadString(kPromptLength)));
    method->filter = acceptOutsideShownDrawing;
    for (int32_t type : {int32_t(kTypeCurve), int32_t(kTypeEdge), int32_t(kTypeCompCrv)})
        method->allowedTypes.appendToList(type);
    addArg(method.get());
}

bool SpTedgeLENmeasure::execute()
{
    const SpTargLIST* inputs = results(0);
    const int32_t count = inputs ? inputs->count : 0;
    SpTtolerances tol(toleranceSettings);
    double total = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const auto* item = static_cast<const SpTentARGitem*>(inputs->items[i]);
        const SpTdbENTITY* entity = item ? item->entity() : nullptr;
        if (!entity) continue;
        SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(pickedItemPath(*this, 0, i)));
        total += placedEntityLength(*entity, transform.get(), tol);
    }
    char16_t number[16];
    msgLog.formatIntTo(count, number, 16);
    msgLog.appendText(formatMessage(kMsgTotalLength, number, msgLog.formatMeasure(total, 1)));
    msgLog.endLine();
    return false;
}
