// The facet-information measure: the pick's label, then each corner of the facet on a line of
// its own, placed by the pick's instance path.
#include "measure/SpTfacetMEASURE.h"

#include "display/paths/PickFilters.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "measure/MeasureFrame.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"

namespace {

enum : int32_t {
    kPromptFacet = 63047,
    kMsgFacetCorners = 63049,
};

// The facet a pick names, when its polygon has it.
bool pickedFacet(const SpTentARGitem* item, SpTfacetREC& facet)
{
    SpTdbENTITY* entity = item ? item->entity() : nullptr;
    if (!entity || entity->type != kTypePolygon || item->subId != 2) return false;
    auto* polygon = static_cast<SpTdbPOLYGON*>(entity);
    // A number the polygon does not have would read as an empty record of zero corners.
    if (item->subNumber < 0 || item->subNumber >= polygon->facetCount()) return false;
    facet = polygon->getFacet(item->subNumber);
    return true;
}

} // namespace

bool reportFacetCorners(const SpTentARGitem* item, const SpTdrawPATH* path)
{
    SpTfacetREC facet;
    if (!pickedFacet(item, facet)) return false;
    const SpTwstr label(msgLog.formatPickedItemLabel(item));
    msgLog.appendText(formatMessage(kMsgFacetCorners, label.buffer));
    msgLog.endLine();
    SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(path));
    for (double* corner : facet.corner) {
        if (corner[0] == kFacetAbsent) break;
        if (transform) transform->transformPoint(corner);
        msgLog.appendPointInLcs(corner);
        msgLog.endLine();
    }
    return true;
}

SpTfacetMEASURE::SpTfacetMEASURE() : SpToper(kTitleFacetInformation, 1)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(1, loadString(kPromptFacet)));
    method->allowedTypes.appendToList(int32_t(kPickFacet));
    addArg(method.get());
}

bool SpTfacetMEASURE::execute()
{
    const SpTargLIST* inputs = results(0);
    if (!inputs || inputs->count < 1) return false;
    reportFacetCorners(static_cast<const SpTentARGitem*>(inputs->items[0]), pickedItemPath(*this, 0, 0));
    return false;
}
