// The level table of one IGES write (SpTigesLEVELtable): every model layer numbered as an IGES
// level for the write, level-function and definition-levels properties, and the level of an
// entity's layer list.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/SpTgenLIST.h"

class SpTigesFILEctx;
class SpTigesPROPERTY;
class SpTlayer;

// The layer attribute holding its level number while a table exists.
constexpr const char* kIgesLevelAttr = "igslvl";

class SpTigesLEVELtable {
public:
    // Numbers every layer of the list (the list is not owned and must outlive the table).
    explicit SpTigesLEVELtable(const SpTrefLIST<SpTlayer>& layers);
    // Takes the level numbers off the layers again.
    ~SpTigesLEVELtable();
    SpTigesLEVELtable(const SpTigesLEVELtable&) = delete;
    SpTigesLEVELtable& operator=(const SpTigesLEVELtable&) = delete;

    // Grows the slot array so that the index fits; new slots are empty.
    void growSlots(int32_t index);
    // The level of an entity on these layers: its layer's, or one number per distinct set of
    // layers; 0 for none. Level properties are made on first use.
    int32_t levelForLayers(const SpTgenLIST<SpTlayer*>* layers, SpTigesFILEctx& context);
    // A new level-function property (406 form 3) of the level, stored by its number.
    SpTigesPROPERTY* levelProperty(int32_t level, const SpTlayer& layer, SpTigesFILEctx& context);
    SpTigesPROPERTY* existingLevelProperty(int32_t level) const;

    struct LayerSet {
        std::vector<int32_t> levels;
        int32_t level = 0;
    };
    // The record of the set of levels of the layers; isNew when it was made now.
    const LayerSet& findLayerSet(const SpTgenLIST<SpTlayer*>& layers, bool& isNew);

    // The largest level number a layer got.
    int32_t highestLayerLevel = 0;

private:
    void numberLayers();
    void assign(SpTlayer* layer, int32_t level);
    int32_t slotCount() const { return static_cast<int32_t>(slots.size()); }

    const SpTrefLIST<SpTlayer>& layers;
    // Indexed by level: the owning layer or layer set, null for a free number; slot 0 is empty.
    std::vector<const void*> slots;
    std::vector<SpTigesPROPERTY*> properties;
    std::vector<std::unique_ptr<LayerSet>> sets;
};

// The level a table gave the layer; 0 when it has none.
int32_t levelOfLayer(const SpTigesLEVELtable* table, const SpTlayer* layer);
// The level number a layer name stands for: all digits (pass 1) or its first run of digits
// (pass 2), from 1 to 9999; 0 otherwise, however long the run.
int32_t levelNumberInName(const char16_t* name, bool digitsOnly);
