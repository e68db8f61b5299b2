// Tool paths of integrated CNC files: the plan structure linked from its relationship instances
// (by sequence position where it has one) and each tool path's basic curves converted in the
// units of their own representation.
#include "step/StepToolpaths.h"

#include "foundation/SpTstr.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepDRAFTent.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepPRODent.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepTEXT.h"
#include "step/StepCurveConversion.h"
#include "step/StepUnits.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// These values are compared with typeCode or handed to ctx.entityOfType, and the result is then
// cast to the class read for that code without a further test. A code and the casts that depend on
// it must change together.
enum : int32_t {
    kRepresentation = 242,
    kWorkplan = 331,
    kWorkstep = 333,
    kMillingOperation = 335,
    kToolpath = 337,
    kActionProperty = 339,
};

// A unit factor from 0.99 to 1.1 counts as one and leaves the curves as converted; a factor of
// 25.4 or 0.001 lies outside and scales them.
constexpr double kNoScaleLow = 0.99, kNoScaleHigh = 1.1;

// linkToolpathCurves uses this to choose the representations it attaches, and convertToolpath to
// choose the items it converts. Both rely on the same set: a type accepted by the first alone
// would link representations that give no curve.
bool isToolpathCurve(const SpTstepAent* e)
{
    if (!e) return false;
    switch (e->typeCode) {
    case 54: case 76: case 211: case 235: case 291: return true;
    default: return false;
    }
}

SpTstepMACHlistENT* listOf(const SpTstepREADctx& ctx, int32_t ref, int32_t code)
{
    return static_cast<SpTstepMACHlistENT*>(ctx.entityOfType(ref, code));
}

// At the sequence position, or after the last entry when the position is negative or taken.
void placeBySequence(SpTbasicARRAY<SpTstepAent*>& list, SpTstepAent* item, double position)
{
    // A position beyond any real plan would only allocate empty slots.
    constexpr double kLargestPosition = 1e6;
    // The range test has to come before the cast below, because converting a NaN or a double
    // beyond int32_t is undefined. Such an item still goes to the end, so no step or path is lost
    // over its position.
    if (!std::isfinite(position) || position < 0 || position > kLargestPosition) {
        list.append(item);
        return;
    }
    // The fraction is dropped, so 2.0 and 2.7 both mean slot 2. With one entry in the list and
    // position 3, nulls are appended as slots 1 to 3 and slot 3 then takes the item. Readers of
    // these lists must therefore skip null entries, as convertWorkplan does.
    const auto p = static_cast<int32_t>(position);
    if (p < list.count && list[p]) {
        list.append(item);
        return;
    }
    while (list.count <= p) list.append(nullptr);
    list[p] = item;
}

// An item without a label gives an empty string, which convertToolpath turns into a null name for
// the new curve.
std::u16string curveName(const SpTstepAent* e)
{
    const auto* curve = dynamic_cast<const SpTstepCURVE*>(e);
    if (!curve || curve->label.isEmpty()) return {};
    char16_t buffer[513];
    decodeStepString(curve->label.text(), buffer, 513);
    return buffer;
}

int32_t convertToolpath(SpTstepMACHlistENT& path, SpTdbMODEL* model, SpTstepREADctx& ctx,
                        SpTbasicARRAY<SpTdbTOPent*>& out)
{
    int32_t made = 0;
    for (int32_t r = 0; r < path.entities.count; ++r) {
        const auto* rep = static_cast<const SpTstepREPRESENTATION*>(path.entities[r]);
        if (!rep) continue;
        // The angle factor is kept before the representation's own units are read and put back
        // after its items are converted, so that one representation's angle unit does not reach
        // the next.
        const double savedAngle = ctx.angleFactor;
        const double f = representationUnitFactor(ctx, rep->context, *model);
        // Marks where this representation's curves begin in out; the scaling below starts here and
        // leaves the curves of earlier representations alone.
        const int32_t from = out.count;
        for (int32_t i = 0; i < rep->items.count; ++i) {
            SpTstepAent* item = ctx.entityById(rep->items[i]);
            if (!isToolpathCurve(item)) continue;
            auto curve = SpTrefHOLDER<SpTgeomBSPLcrv>::adopt(convertWholeStepCurve(item, ctx, true));
            if (!curve) continue;
            const std::u16string name = curveName(item);
            auto* entity = new SpTdbTOPbsplCRV(curve.get(), model, name.empty() ? nullptr : name.c_str());
            addAttribute(entity->attributes, "StepEnt", kAttriInt32, SpTattriVALUE::ofInt32(rep->items[i]));
            out.append(entity);
            ctx.countConverted(item);
        }
        if (f < kNoScaleLow || f > kNoScaleHigh)
            for (int32_t i = from; i < out.count; ++i) {
                out[i]->scaleUniformOnce(f);
                out[i]->clearTransformedMark();
            }
        made += out.count - from;
        ctx.angleFactor = savedAngle;
    }
    return made;
}

} // namespace

// Links only a property labelled "basic curve" whose definition is a tool path. The first curve
// found among the items is enough to attach the whole representation; its other items are sorted
// out in convertToolpath.
void linkToolpathCurves(SpTstepAent* e, const SpTstepREADctx& ctx)
{
    const auto& apr = *static_cast<const SpTstepACTIONpropertyREP*>(e);
    const auto* property = static_cast<const SpTstepACTIONproperty*>(ctx.entityOfType(apr.property, kActionProperty));
    if (!property || property->label.isEmpty() || std::string(property->label.text()) != "basic curve") return;
    SpTstepMACHlistENT* path = listOf(ctx, property->definition, kToolpath);
    SpTstepAent* rep = ctx.entityOfType(apr.representation, kRepresentation);
    if (!path || !rep) return;
    const auto& items = static_cast<const SpTstepREPRESENTATION*>(rep)->items;
    for (int32_t i = 0; i < items.count; ++i) {
        const SpTstepAent* item = ctx.entityById(items[i]);
        if (!item) return;
        if (!isToolpathCurve(item)) continue;
        // Two properties may lead to the same representation, and a second entry would convert its
        // curves twice.
        for (int32_t k = 0; k < path->entities.count; ++k)
            if (path->entities[k] == rep) return;
        path->entities.append(rep);
        return;
    }
}

// This relationship's value is not used: operations stand in the order in which their
// relationships are linked.
void linkWorkstepOperation(SpTstepAent* e, const SpTstepREADctx& ctx)
{
    const auto& r = *static_cast<const SpTstepMACHrelationship*>(e);
    SpTstepMACHlistENT* step = listOf(ctx, r.relating, kWorkstep);
    SpTstepAent* operation = ctx.entityOfType(r.related, kMillingOperation);
    if (step && operation) step->entities.append(operation);
}

void linkWorkplanStep(SpTstepAent* e, const SpTstepREADctx& ctx)
{
    const auto& r = *static_cast<const SpTstepMACHrelationship*>(e);
    SpTstepMACHlistENT* plan = listOf(ctx, r.relating, kWorkplan);
    SpTstepAent* step = ctx.entityOfType(r.related, kWorkstep);
    if (plan && step) placeBySequence(plan->entities, step, r.value);
}

void linkOperationToolpath(SpTstepAent* e, const SpTstepREADctx& ctx)
{
    const auto& r = *static_cast<const SpTstepMACHrelationship*>(e);
    SpTstepMACHlistENT* operation = listOf(ctx, r.relating, kMillingOperation);
    SpTstepAent* path = ctx.entityOfType(r.related, kToolpath);
    if (operation && path) placeBySequence(operation->entities, path, r.value);
}

// The casts in these nested loops have no type test of their own. They rest on the linking
// functions, which put only worksteps into plans, operations into steps and tool paths into
// operations.
int32_t convertWorkplan(SpTstepAent* workplan, SpTdbMODEL* model, SpTstepREADctx& ctx, SpTbasicARRAY<SpTdbTOPent*>& out)
{
    if (!workplan || workplan->typeCode != kWorkplan) return 0;
    int32_t paths = 0;
    const auto& steps = static_cast<SpTstepMACHlistENT*>(workplan)->entities;
    for (int32_t s = 0; s < steps.count; ++s) {
        auto* step = static_cast<SpTstepMACHlistENT*>(steps[s]);
        if (!step) continue;
        for (int32_t o = 0; o < step->entities.count; ++o) {
            auto* operation = static_cast<SpTstepMACHlistENT*>(step->entities[o]);
            if (!operation) continue;
            for (int32_t t = 0; t < operation->entities.count; ++t) {
                auto* path = static_cast<SpTstepMACHlistENT*>(operation->entities[t]);
                if (path && convertToolpath(*path, model, ctx, out) > 0) ++paths;
            }
        }
    }
    return paths;
}
