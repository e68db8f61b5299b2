// Level numbers of model layers for one IGES write, level-function and definition-levels
// properties, and the file context's level entry points.
#include "iges/SpTigesLEVELtable.h"

#include <algorithm>

#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTlayer.h"

namespace {

constexpr int32_t kMaxNamedLevel = 9999;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int32_t layerLevel(const SpTlayer* layer)
{
    return layer ? findIntAttribute(layer->attributes, kIgesLevelAttr, 0) : 0;
}

} // namespace

int32_t levelNumberInName(const char16_t* name, bool digitsOnly)
{
    if (!name || !*name) return 0;
    const char16_t* c = name;
    if (!digitsOnly)
        while (*c && !isDigit(*c)) ++c;
    if (!isDigit(*c)) return 0;
    // The run is read only as far as it can still be a level: a longer one is no level at all.
    int32_t value = 0;
    for (; isDigit(*c); ++c) {
        value = value * 10 + (*c - u'0');
        if (value > kMaxNamedLevel) return 0;
    }
    if (digitsOnly && *c) return 0;
    return value;
}

int32_t levelOfLayer(const SpTigesLEVELtable*, const SpTlayer* layer) { return layerLevel(layer); }

SpTigesLEVELtable::SpTigesLEVELtable(const SpTrefLIST<SpTlayer>& layerList) : layers(layerList)
{
    const int32_t n = layers.count();
    slots.reserve(size_t(2 * n + 10));
    properties.reserve(size_t(std::max(n, 1)));
    slots.push_back(nullptr);
    numberLayers();
}

SpTigesLEVELtable::~SpTigesLEVELtable()
{
    for (SpTpLiter<SpTlayer> it(layers); it.advance();) removeAttribute(it.item()->attributes, kIgesLevelAttr);
}

void SpTigesLEVELtable::growSlots(int32_t index)
{
    if (index >= slotCount()) slots.resize(size_t(index) + 1, nullptr);
}

void SpTigesLEVELtable::assign(SpTlayer* layer, int32_t level)
{
    addAttribute(layer->attributes, kIgesLevelAttr, kAttriInt32, SpTattriVALUE::ofInt32(level));
    growSlots(level);
    slots[size_t(level)] = layer;
}

void SpTigesLEVELtable::numberLayers()
{
    for (SpTpLiter<SpTlayer> it(layers); it.advance();) {
        SpTlayer* layer = it.item();
        removeAttribute(layer->attributes, kIgesLevelAttr);
        if (const int32_t n = levelNumberInName(layer->getName(), true)) assign(layer, n);
    }
    for (SpTpLiter<SpTlayer> it(layers); it.advance();) {
        SpTlayer* layer = it.item();
        if (layerLevel(layer)) continue;
        const int32_t n = levelNumberInName(layer->getName(), false);
        if (n && (n >= slotCount() || !slots[size_t(n)])) assign(layer, n);
    }
    for (SpTpLiter<SpTlayer> it(layers); it.advance();)
        if (!layerLevel(it.item())) assign(it.item(), slotCount());
    highestLayerLevel = slotCount() - 1;
}

SpTigesPROPERTY* SpTigesLEVELtable::existingLevelProperty(int32_t level) const
{
    return level > 0 && size_t(level) < properties.size() ? properties[size_t(level)] : nullptr;
}

SpTigesPROPERTY* SpTigesLEVELtable::levelProperty(int32_t level, const SpTlayer& layer, SpTigesFILEctx& context)
{
    SpTigesPROPERTY* property = makeIgesProperty(context, 3);
    property->level = level;
    property->functionText = SpTstr(std::string(layer.getNameNarrow()));
    if (size_t(level) >= properties.size()) properties.resize(size_t(level) + 1, nullptr);
    properties[size_t(level)] = property;
    return property;
}

const SpTigesLEVELtable::LayerSet& SpTigesLEVELtable::findLayerSet(const SpTgenLIST<SpTlayer*>& layerList, bool& isNew)
{
    auto fresh = std::make_unique<LayerSet>();
    for (SpTpLiter<SpTlayer> it(layerList); it.advance();)
        if (const int32_t a = layerLevel(it.item())) fresh->levels.push_back(a);
    std::sort(fresh->levels.begin(), fresh->levels.end());
    for (auto s = sets.rbegin(); s != sets.rend(); ++s) {
        if ((*s)->levels == fresh->levels) {
            isNew = false;
            return **s;
        }
    }
    isNew = true;
    fresh->level = slotCount();
    slots.push_back(fresh.get());
    sets.push_back(std::move(fresh));
    return *sets.back();
}

int32_t SpTigesLEVELtable::levelForLayers(const SpTgenLIST<SpTlayer*>* layerList, SpTigesFILEctx& context)
{
    if (!layerList || layerList->isEmpty()) return 0;
    if (layerList->count() == 1) {
        const SpTlayer* layer = layerList->head->value;
        const int32_t n = layerLevel(layer);
        if (n && !existingLevelProperty(n)) levelProperty(n, *layer, context);
        return n;
    }
    bool isNew = false;
    const LayerSet& set = findLayerSet(*layerList, isNew);
    if (!isNew) return set.level;
    for (SpTpLiter<SpTlayer> it(*layerList); it.advance();) {
        const int32_t a = layerLevel(it.item());
        if (!a) continue;
        SpTigesPROPERTY* function = existingLevelProperty(a);
        if (!function) function = levelProperty(a, *it.item(), context);
        if (function->definitionLevels) {
            function->definitionLevels->addLevel(set.level);
            continue;
        }
        SpTigesPROPERTY* definition = makeIgesProperty(context, 1);
        definition->addLevel(a);
        definition->addLevel(set.level);
        function->level = 0;
        function->definitionLevels = definition;
    }
    return set.level;
}

// ---- the file context's entry points ----

int32_t SpTigesFILEctx::levelForLayers(const SpTgenLIST<SpTlayer*>* layers)
{
    return levelTable ? levelTable->levelForLayers(layers, *this) : 0;
}

int32_t SpTigesFILEctx::levelForLayer(const SpTlayer* layer) const
{
    return levelTable ? levelOfLayer(levelTable.get(), layer) : 0;
}
