// Styled items and layer assignments indexed by instance number: building and sorting the
// index, resolving a styled item's colours once, and giving model entities their style colour
// and layers.
#include "step/SpTstepPRESNindex.h"

#include <algorithm>
#include <string>

#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepDRAFTent.h"
#include "step/SpTstepPRESNent.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepTEXT.h"

namespace {

// Characters without the terminator; the buffer is one longer.
constexpr int32_t layerNameLength = 512;

// Surface priorities of the side-style elements, positive and negative side.
struct SidePriority {
    int32_t code;
    int32_t positive;
    int32_t negative;
};
// The higher number wins. Fill areas and renderings of the negative side (6 and 5) still outrank
// parameter lines and boundaries of the positive side (4 and 3), so the kind of element counts
// before the side.
constexpr SidePriority sidePriorities[] = {{326, 8, 6}, {328, 7, 5}, {329, 7, 5}, {327, 4, 2}, {325, 3, 1}};

// A cast checked by type code: null for a null entity or a code outside the list. The static_cast
// relies on each listed code belonging to T or a class derived from it.
template <class T>
T* as(SpTstepAent* e, std::initializer_list<int32_t> codes)
{
    if (!e || std::find(codes.begin(), codes.end(), e->typeCode) == codes.end()) return nullptr;
    return static_cast<T*>(e);
}

SpTstepSTYLEDitem* styledItem(SpTstepAent* e)
{
    return as<SpTstepSTYLEDitem>(e, {322, 318});
}

// Null when the reference leads to no colour entity, which callers take as a reason to try the
// next candidate.
SpTcolor* modelColourOf(SpTstepREADctx& ctx, int32_t ref)
{
    auto* colour = static_cast<SpTstepCOLOUR*>(ctx.colourById(ref));
    return colour ? colour->modelColour() : nullptr;
}

// The first FILL_AREA_STYLE_COLOUR of a FILL_AREA_STYLE with a usable colour.
SpTcolor* fillAreaColour(SpTstepREADctx& ctx, int32_t fillAreaStyle)
{
    auto* style = as<SpTstepFILLareaSTYLE>(ctx.entityById(fillAreaStyle), {315});
    // Elements of another type, or without a colour, are passed over and do not end the search.
    for (int32_t i = 0; style && i < style->refs.count; ++i)
        if (auto* colour = as<SpTstepFILLareaSTYLEcolour>(ctx.entityById(style->refs[i]), {316}))
            if (SpTcolor* c = modelColourOf(ctx, colour->fillColour())) return c;
    return nullptr;
}

// The style must be one of the text style types that resolveStyle sends here, as the cast is not
// checked.
SpTcolor* textStyleColour(SpTstepREADctx& ctx, SpTstepAent* style)
{
    auto* text = static_cast<SpTstepTEXTstyle*>(style);
    auto* font = as<SpTstepTEXTstyleFORdefinedFONT>(ctx.entityById(text->characterAppearance()), {285});
    return font ? modelColourOf(ctx, font->textColour()) : nullptr;
}

// The element's code must be in sidePriorities; resolveSurfaceSide sees to that. The default
// branch therefore stands for 328 and 329, and a new code in the table needs a case here unless it
// shares their class.
SpTcolor* sideElementColour(SpTstepREADctx& ctx, SpTstepAent* element)
{
    switch (element->typeCode) {
    case 325: return colourOfCurveStyle(ctx, static_cast<SpTstepSURFACEstyleBDRY*>(element)->styleOfBoundary());
    case 327:
        return colourOfCurveStyle(ctx, static_cast<SpTstepSURFACEstylePARAMline*>(element)->styleOfParameterLines());
    case 326: {
        auto* fill = static_cast<SpTstepSURFACEstyleFILLarea*>(element);
        return fillAreaColour(ctx, fill->fillArea());
    }
    default: return modelColourOf(ctx, static_cast<SpTstepSURFACEstyleRENDERING*>(element)->surfaceColour());
    }
}

void resolveSurfaceSide(SpTstepREADctx& ctx, SpTstepSTYLEDitem& item, const SpTstepSURFACEstyleUSAGE& usage)
{
    auto* side = as<SpTstepSURFACEsideSTYLE>(ctx.entityById(usage.style), {324});
    if (!side) return;
    const bool negative = usage.isNegative();
    for (int32_t i = 0; i < side->refs.count; ++i) {
        SpTstepAent* element = ctx.entityById(side->refs[i]);
        if (!element) continue;
        const auto* p = std::find_if(std::begin(sidePriorities), std::end(sidePriorities),
                                     [&](const SidePriority& s) { return s.code == element->typeCode; });
        if (p == std::end(sidePriorities)) continue;
        const int32_t priority = negative ? p->negative : p->positive;
        // Skips equal ranks too, so the first element of a rank stays. Example for a negative
        // side: a rendering (328) sets 5, then a fill area (326) replaces it with 6. A later
        // positive usage with parameter lines has 4 and is skipped.
        if (item.surfacePriority >= priority) continue;
        // The rank rises only together with a colour. An element that yields none must not block a
        // weaker one that does.
        if (SpTcolor* c = sideElementColour(ctx, element)) {
            item.setSlot(SpTstepSTYLEDitem::surfaceSlot, c);
            item.surfacePriority = priority;
        }
    }
}

void resolveStyle(SpTstepREADctx& ctx, SpTstepSTYLEDitem& item, SpTstepAent* style)
{
    // The first colour found for a slot stays; later styles of the same kind change nothing.
    auto fill = [&](int32_t slot, SpTcolor* c) {
        if (!item.slots[slot] && c) item.setSlot(slot, c);
    };
    switch (style->typeCode) {
    case 284:
    case 286:
    case 287:
    case 288:
        // Tested before the call as well, to save following the references when the slot is
        // already filled.
        if (!item.slots[SpTstepSTYLEDitem::textSlot]) fill(SpTstepSTYLEDitem::textSlot, textStyleColour(ctx, style));
        break;
    case 309:
        if (!item.slots[SpTstepSTYLEDitem::curveSlot])
            fill(SpTstepSTYLEDitem::curveSlot,
                 modelColourOf(ctx, static_cast<SpTstepCURVEstyle*>(style)->curveColour()));
        break;
    case 315:
        if (!item.slots[SpTstepSTYLEDitem::fillSlot]) {
            auto* fillStyle = static_cast<SpTstepFILLareaSTYLE*>(style);
            // Ends at the first element that fills the slot.
            for (int32_t i = 0; i < fillStyle->refs.count && !item.slots[SpTstepSTYLEDitem::fillSlot]; ++i)
                if (auto* colour = as<SpTstepFILLareaSTYLEcolour>(ctx.entityById(fillStyle->refs[i]), {316}))
                    fill(SpTstepSTYLEDitem::fillSlot, modelColourOf(ctx, colour->fillColour()));
        }
        break;
    case 319:
        if (!item.slots[SpTstepSTYLEDitem::pointSlot])
            fill(SpTstepSTYLEDitem::pointSlot,
                 modelColourOf(ctx, static_cast<SpTstepPOINTstyle*>(style)->markerColour()));
        break;
    // Goes past fill() because a later surface element may replace an earlier one when its rank is
    // higher.
    case 330: resolveSurfaceSide(ctx, item, *static_cast<SpTstepSURFACEstyleUSAGE*>(style)); break;
    default: break;
    }
}

// Appending and resolving go together: the resolved flag then also tells buildPresentationIndex
// that the item is already in the index.
void indexStyledItem(SpTstepREADctx& ctx, SpTstepSTYLEDitem* item)
{
    ctx.styledItems.append(item);
    resolveStyledItem(*item, ctx);
}

void indexLayerAssignment(SpTstepREADctx& ctx, SpTdbMODEL* model, const SpTstepPRESNlayerASS& assignment)
{
    // A name that is empty or blank creates no layer.
    const char* text = assignment.name.isEmpty() ? "" : assignment.name.text();
    while (*text == ' ' || *text == '\t') ++text;
    if (!*text || !model) return;
    // The buffer is filled with zeros and passed on through c_str(), so the name ends at the first
    // zero and the unused rest does not become part of it.
    std::u16string name(layerNameLength + 1, u'\0');
    decodeStepString(text, name.data(), layerNameLength + 1);
    SpTlayer* layer = model->findOrAddLayer(name.c_str(), std::max(1, assignment.assignedItems.count));
    if (!layer) return;
    for (int32_t i = 0; i < assignment.assignedItems.count; ++i) {
        int32_t number = assignment.assignedItems[i];
        // A layer given to a styled item belongs to the geometry behind it. If #40 styles #12, an
        // assignment to #40 is stored under 12, the number by which applyStyleLayers searches.
        // Other entities are stored under their own number.
        if (SpTstepSTYLEDitem* styled = styledItem(ctx.entityById(number))) number = styled->item;
        ctx.layerPairs.append(SpTstepLAYERpair{number, layer});
    }
}

void indexDraughtingModel(SpTstepREADctx& ctx, const SpTstepDRAUGHTINGmodel& model)
{
    for (int32_t i = 0; i < model.refs.count; ++i) {
        SpTstepAent* item = ctx.entityById(model.refs[i]);
        if (SpTstepSTYLEDitem* styled = styledItem(item)) {
            // Does not resolve the item; styleColourFor does so on the first request if it is
            // still pending.
            ctx.styledItems.append(styled);
            // A dimension callout styled in a drawing view is reached only through its styled
            // item: without this its leaders, witness lines and values would be lost.
            auto* callout = as<SpTstepCMPLXent>(ctx.entityById(styled->item), {stepComplexCode});
            if (callout && callout->findPart(353)) ctx.callouts.append(SpTstepNUMBERED{callout, styled->item});
        } else if (auto* complex = as<SpTstepCMPLXent>(item, {stepComplexCode})) {
            // Annotations that carry their style as a part of a complex entity are collected here
            // with their own instance number.
            if (complex->findPart(350)) ctx.annotationParts.append(SpTstepNUMBERED{complex, model.refs[i]});
        }
    }
}

// The run of styled items whose item is the number: [first, last], or false.
bool styledRun(const SpTstepREADctx& ctx, int32_t number, int32_t& first, int32_t& last)
{
    // The cast holds because the callers in this file append styled items alone to this array.
    auto itemOf = [&](int32_t i) { return static_cast<SpTstepSTYLEDitem*>(ctx.styledItems[i])->item; };
    int32_t lo = 0, hi = ctx.styledItems.count;
    // Finds the first position whose item is greater than the number, so the run ends just before
    // it; the array must be sorted by item. With items 5, 7, 7, 9 and number 7, lo goes 0, 3 and
    // stays there, last becomes 2, and the walk back gives first = 1.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (itemOf(mid) <= number) lo = mid + 1;
        else hi = mid;
    }
    last = lo - 1;
    // last is -1 when the array is empty or all its items are greater than the number.
    if (last < 0 || itemOf(last) != number) return false;
    first = last;
    while (first > 0 && itemOf(first - 1) == number) --first;
    return true;
}

// The types that take their colour from the surface slot or, failing that, the fill slot, and
// whose candidates are compared by priority.
bool isSurfaceType(int32_t type)
{
    return type == styledSurface || type == styledBody || type == styledFace;
}

} // namespace

// Follows either of two paths: a curve style (309) names its colour directly, while a curve
// rendering (310) names properties (323) that name it. Null if a step is missing or has another
// type.
SpTcolor* colourOfCurveStyle(SpTstepREADctx& ctx, int32_t ref)
{
    SpTstepAent* e = ctx.entityById(ref);
    if (auto* curve = as<SpTstepCURVEstyle>(e, {309})) return modelColourOf(ctx, curve->curveColour());
    auto* rendering = as<SpTstepCURVEstyleRENDERING>(e, {310});
    if (!rendering) return nullptr;
    auto* properties = as<SpTstepSURFACErenderingPROPERTIES>(ctx.entityById(rendering->renderingProperties()), {323});
    return properties ? modelColourOf(ctx, properties->renderedColour()) : nullptr;
}

void resolveStyledItem(SpTstepSTYLEDitem& item, SpTstepREADctx& ctx)
{
    if (item.resolved) return;
    // Set before the search and whatever its outcome, so that an item without a usable colour is
    // not searched again on each request.
    item.resolved = true;
    for (int32_t i = 0; i < item.styles.count; ++i) {
        // References to something other than a style assignment are passed over.
        auto* assignment = as<SpTstepPRESNstyleASS>(ctx.entityById(item.styles[i]), {321});
        for (int32_t k = 0; assignment && k < assignment->refs.count; ++k)
            if (SpTstepAent* style = ctx.entityById(assignment->refs[k])) resolveStyle(ctx, item, style);
    }
}

// Has to run before the colour and layer lookups, since these search the sorted arrays it leaves
// behind. Entities are collected in one pass over the instances and sorted afterwards.
void buildPresentationIndex(SpTstepREADctx& ctx, SpTdbMODEL* model)
{
    const int32_t slots = ctx.instances.count + static_cast<int32_t>(ctx.sparseInstances.size());
    // Growth follows the size of the file within limits: 3,000 instances give 10, 30,000 give 30
    // and 200,000 give 50.
    const int32_t step = std::clamp(slots / 1000, 10, 50);
    ctx.styledItems.growStep = ctx.layerPairs.growStep = ctx.callouts.growStep = ctx.annotationParts.growStep = step;
    ctx.forEachInstance([&](int32_t n, SpTstepAent* e) {
        switch (e->typeCode) {
        case 123:
        case 159: ctx.callouts.append(SpTstepNUMBERED{e, n}); break;
        case 124: indexDraughtingModel(ctx, *static_cast<SpTstepDRAUGHTINGmodel*>(e)); break;
        case 317: {
            auto* presentation = static_cast<SpTstepMECHdesignGEOMpresnREP*>(e);
            // Raised to the length of this list, as up to that many items may be appended next.
            ctx.styledItems.growStep = std::max(ctx.styledItems.growStep, presentation->items.count);
            for (int32_t i = 0; i < presentation->items.count; ++i) {
                SpTstepSTYLEDitem* styled = styledItem(ctx.entityById(presentation->items[i]));
                // An item may be met both in such a list and as an instance of its own, in either
                // order; the flag keeps the second meeting from adding it again.
                if (styled && !styled->resolved) indexStyledItem(ctx, styled);
            }
            break;
        }
        case 320: indexLayerAssignment(ctx, model, *static_cast<SpTstepPRESNlayerASS*>(e)); break;
        // Catches plain styled items that no presentation list named. Over-riding ones (318) have
        // no case here and come in through a presentation's or a draughting model's list.
        case 322:
            if (!static_cast<SpTstepSTYLEDitem*>(e)->resolved) indexStyledItem(ctx, static_cast<SpTstepSTYLEDitem*>(e));
            break;
        default: break;
        }
    });
    // Plain styled items before over-riding ones of the same item.
    std::stable_sort(ctx.styledItems.items, ctx.styledItems.items + ctx.styledItems.count,
                     [](const SpTstepAent* a, const SpTstepAent* b) {
                         const auto* x = static_cast<const SpTstepSTYLEDitem*>(a);
                         const auto* y = static_cast<const SpTstepSTYLEDitem*>(b);
                         // The item number is the first key because styledRun does a binary search
                         // on it.
                         if (x->item != y->item) return x->item < y->item;
                         // True only for a plain item against an over-riding one. Two of the same
                         // sort compare as equal, and the stable sort keeps them in the order in
                         // which they were appended.
                         return x->typeCode != 318 && y->typeCode == 318;
                     });
    // applyStyleLayers needs this order for its binary search; pairs with the same number keep the
    // order in which they were added.
    std::stable_sort(ctx.layerPairs.items, ctx.layerPairs.items + ctx.layerPairs.count,
                     [](const SpTstepLAYERpair& a, const SpTstepLAYERpair& b) { return a.number < b.number; });
}

// Picks the slot that suits the entity type. The priority is above 0 only when the surface slot
// supplied the colour, so a null result or a colour from another slot comes with 0.
SpTcolor* styleColourFor(SpTstepSTYLEDitem& item, int32_t entityType, int32_t& priority, SpTstepREADctx& ctx)
{
    // Needed for items that came in through a draughting model, which are indexed without being
    // resolved.
    resolveStyledItem(item, ctx);
    priority = 0;
    switch (entityType) {
    case styledNote: return item.slots[SpTstepSTYLEDitem::textSlot];
    case styledPoint: return item.slots[SpTstepSTYLEDitem::pointSlot];
    case styledCurve:
    case styledEdge: return item.slots[SpTstepSTYLEDitem::curveSlot];
    default: break;
    }
    if (!isSurfaceType(entityType)) return nullptr;
    if (SpTcolor* surface = item.slots[SpTstepSTYLEDitem::surfaceSlot]) {
        priority = item.surfacePriority;
        return surface;
    }
    // A fill area style assigned directly, not through a surface side, serves surfaces that have
    // no surface colour.
    return item.slots[SpTstepSTYLEDitem::fillSlot];
}

SpTcolor* indexedStyleColour(SpTstepREADctx& ctx, int32_t entityType, int32_t number)
{
    int32_t first = 0, last = 0;
    if (!styledRun(ctx, number, first, last)) return nullptr;
    // From the last of the run back to the first; the run's items after it do not exist.
    SpTcolor* best = nullptr;
    // Starts at 0 so that a fill colour, which has no rank, is still accepted when nothing better
    // is found.
    int32_t bestPriority = 0;
    for (int32_t i = last; i >= first; --i) {
        int32_t priority = 0;
        SpTcolor* c = styleColourFor(*static_cast<SpTstepSTYLEDitem*>(ctx.styledItems[i]), entityType, priority, ctx);
        if (!c) continue;
        // Points, curves, edges and notes have no ranks. The first colour from the end decides,
        // which lets an over-riding item go before the plain ones.
        if (!isSurfaceType(entityType)) return c;
        if (priority >= bestPriority) {
            best = c;
            bestPriority = priority;
        }
    }
    return best;
}

void applyStyleColour(SpTstepREADctx& ctx, SpTdbENTITY* entity, int32_t number)
{
    if (!entity) return;
    const SpTcolor* current = entity->getColor();
    // A colour set earlier is kept. The default entry counts as no colour, and comparing pointers
    // is enough because predefined colours are entries of the one table.
    if (current && current != colorTable.predefinedColor(0)) return;
    if (SpTcolor* c = indexedStyleColour(ctx, entity->type, number)) entity->setColor(c);
}

void applyStyleLayers(SpTstepREADctx& ctx, SpTdbENTITY* entity, int32_t number)
{
    if (!entity) return;
    const auto& pairs = ctx.layerPairs;
    // Finds the first pair of this number; the loop then adds the entity to the layer of each pair
    // that follows with the same number.
    auto at = std::lower_bound(pairs.items, pairs.items + pairs.count, number,
                               [](const SpTstepLAYERpair& p, int32_t n) { return p.number < n; });
    for (; at != pairs.items + pairs.count && at->number == number; ++at)
        at->layer->addEntity(entity);
}

namespace {

// Works for a list closed into a ring and for one that ends in null. The next pointer is read
// after the call, so apply must not remove the node it is given.
template <class Apply>
void forEachInList(const SpTgenLIST<SpTdbENTITY*>& list, Apply apply)
{
    auto* node = list.head;
    if (!node) return;
    do {
        apply(node->value);
        node = node->next;
    } while (node && node != list.head);
}

} // namespace

// The whole list shares one instance number, as when one instance became several entities. Null
// entries do no harm, since applyStyleColour returns at once for them.
void applyStyleColourToList(SpTstepREADctx& ctx, const SpTgenLIST<SpTdbENTITY*>& list, int32_t number)
{
    forEachInList(list, [&](SpTdbENTITY* e) { applyStyleColour(ctx, e, number); });
}

void applyStyleLayersToList(SpTstepREADctx& ctx, const SpTgenLIST<SpTdbENTITY*>& list, int32_t number)
{
    forEachInList(list, [&](SpTdbENTITY* e) { applyStyleLayers(ctx, e, number); });
}
