// The model database object: the entity array of top entities, the name registry, units,
// layers, groups, drawings, local coordinate systems, views and dimension groups; with the
// whole-model walks, counts, extents and unit conversion (bodies in ModelWalk.cpp).
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTnameHASH.h"
#include "foundation/SpTstr.h"
#include "modeldb/EntityNames.h"
#include "modeldb/EntityTypes.h"

#include <cstdint>
#include <memory>

class SpTboxREC;
class SpTdbREADstream;
class SpTdbTOPent;
class SpTdbWRITEstream;
class SpTdimGROUP;
class SpTdrawPATH;
class SpTdbENTITY;
class SpTownerMAP;
class SpTlayer;
class SpTview;
class SpTviewMATRIX;

// Highest entity-array slot setAt accepts.
constexpr int32_t kMaxEntitySlot = 1 << 24;

class SpTdbMODEL {
public:
    explicit SpTdbMODEL(const SpTtypeNAMEtable& typeNames = entityTypeNames);
    ~SpTdbMODEL();
    SpTdbMODEL(const SpTdbMODEL&) = delete;
    SpTdbMODEL& operator=(const SpTdbMODEL&) = delete;

    // ---- entity array --------------------------------------------------------------------
    // Owner set, reference added, appended; the index is recorded in the entity.
    void addEntity(SpTdbTOPent* entity);
    // Reference added, stored at the index (the array grows); the slot's former content is not
    // released (the native reader fills empty slots). Indices above kMaxEntitySlot are refused.
    void setAt(SpTdbTOPent* entity, int32_t index);
    // Empties the entity's slot and releases the array's reference, only while the slot holds it.
    void releaseEntitySlot(SpTdbTOPent* entity);
    // Puts the entity back at its index when the slot does not hold it; when another entity
    // holds that slot, the entity is appended under a new index instead.
    void restoreEntitySlot(SpTdbTOPent* entity);
    void removeEntity(SpTdbTOPent* entity);
    SpTdbTOPent* entityAt(int32_t index) const
    {
        return index > 0 && index < entities.count ? entities.items[index] : nullptr;
    }

    // ---- lists ---------------------------------------------------------------------------
    void addGroup(SpTdbTOPent* group);
    void addDrawing(SpTdbTOPent* drawing);
    void addLcs(SpTdbTOPent* lcs);
    SpTrefLIST<SpTdbTOPent>& getGroups() { return *m_groups; }
    SpTrefLIST<SpTdbTOPent>& getDrawings() { return *m_drawings; }
    SpTrefLIST<SpTdbTOPent>& getLcsList() { return *m_lcs; }
    SpTrefLIST<SpTlayer>& getLayers() { return *m_layers; }
    SpTrefLIST<SpTview>& getViews() { return *m_views; }
    SpTrefLIST<SpTview>& getCustomViews() { return *m_customViews; }
    SpTrefLIST<SpTdimGROUP>* getDimGroups() { return m_dimGroups.get(); }
    bool hasGroups() const { return !m_groups->isEmpty(); }
    bool hasDrawings() const { return !m_drawings->isEmpty(); }
    bool hasLcs() const { return !m_lcs->isEmpty(); }
    bool hasLayers() const { return !m_layers->isEmpty(); }
    bool hasViews() const { return !m_views->isEmpty(); }
    int32_t countDrawings() const { return m_drawings->count(); }
    int32_t countGroups() const { return m_groups->count(); }
    int32_t countLayers() const { return m_layers->count(); }
    int32_t countViews() const { return m_views->count(); }
    bool removeLcsFromList(SpTdbTOPent* lcs);
    void clearDrawings();
    // One custom view, or all of them for null.
    void removeCustomView(SpTview* view);
    SpTdimGROUP* addDimGroup(int32_t growStep);
    bool removeDimGroup(SpTdimGROUP* group);
    // Named views go last; custom views first (newest first). Names are made unique.
    SpTview* addView(const char16_t* name, const SpTviewMATRIX* matrix, int32_t growStep);
    SpTview* addCustomView(const char16_t* name, const SpTviewMATRIX* matrix, double halfHeight, double depth);
    SpTview* findViewByName(const char16_t* name);
    SpTlayer* findOrAddLayer(const char16_t* name, int32_t growStep);
    // Some coordinate system's frame within the computational accuracy of the given one.
    bool hasMatchingLcs(const double* frame) const;

    // ---- walks, counts, extents, units (ModelWalk.cpp) -----------------------------------
    void countEntityTypes(int32_t counts[16], int32_t& closedBodies, int32_t& openBodies, int32_t& third,
                          bool countFaces);
    int32_t countAllItems();
    bool hasAssemblies();
    // Code 0-15, or 27 for any type; the path receives the instances leading to the answer.
    SpTdbENTITY* findFirstOfType(int32_t code, SpTdrawPATH& path);
    SpTdbENTITY* findEntityBySourceId(int32_t id);
    void collectInstancesOf(const SpTdbENTITY* definition, SpTbasicARRAY<SpTdbTOPent*>& out);
    void computeBoundingBoxes(SpTboxREC& all, SpTboxREC& surfaces);
    double maxCoordinateValue();
    double getLargestExtents(double& surfaceSize);
    void computeBodiesBox(SpTboxREC& box);
    void addVisibleExtents(SpTboxREC& box);
    double unitConversionFactor(const SpTlengthUNITS& units);
    double convertUnits(const SpTlengthUNITS& units);
    void regenerateDimensionTexts();

    // ---- assembly check and repair (AssemblyCheck.cpp) -----------------------------------
    // Owner map: null for the model, a root instance, or a holding definition, per entity.
    void checkAssemblies(SpTbasicARRAY<SpTdbENTITY*>& emptyDefinitions, SpTbasicARRAY<SpTdbENTITY*>& mixedDefinitions,
                         SpTownerMAP& owners, SpTbasicARRAY<SpTdbENTITY*>& transformedRoots);
    // Restructures the assemblies into one regular tree that shows the same; true when changed.
    bool fixAssemblies();

    // ---- native model file (NativeFile.cpp) ----------------------------------------------
    // Counts, file name, units, name table with the entity records, lists, layers, dimension
    // groups, views, entity array and the active LCS, as the version writes them.
    bool writeBody(SpTdbWRITEstream& out, int32_t version);
    // False for data that is cut short or claims what the file cannot hold; the model is then
    // left half read and only fit to be destroyed.
    bool readBody(SpTdbREADstream& in, int32_t version, const int32_t* typeCodeMap);
    // Takes over everything a read put into the other model. A model that already holds entities
    // keeps them: the new ones are appended under names free here, layers and views under free
    // names, and the lists are joined.
    void adoptContents(SpTdbMODEL& other);

    // Deletes the whole-model display list and has the display compile a new one.
    void rebuildDisplayList();

    // ---- fields --------------------------------------------------------------------------
    uint32_t displayList = 0;
    SpTwstr text;
    SpTlengthUNITS units{SpTlengthUNITS::Unspecified};
    SpTdbNAMEregistry names;
    SpTnameHASH layerNames{512, 768};
    SpTnameHASH viewNames{512, 768};
    SpTbasicARRAY<SpTdbTOPent*> entities{512};
    uint8_t ready = 1;
    uint8_t beingDestroyed = 0;

private:
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> m_groups;
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> m_drawings;
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> m_lcs;
    std::unique_ptr<SpTrefLIST<SpTlayer>> m_layers;
    std::unique_ptr<SpTrefLIST<SpTview>> m_views;
    std::unique_ptr<SpTrefLIST<SpTview>> m_customViews;
    std::unique_ptr<SpTrefLIST<SpTdimGROUP>> m_dimGroups;
};

// Told the scale of a units change before the model's entities take it (their dimensions
// regenerate then), so that the view's text scale follows the document's units.
struct SpTunitsHOOKS {
    void (*beforeScaling)(SpTdbMODEL& model, double scale) = nullptr;
};
extern SpTunitsHOOKS unitsHooks;

// Analysis of the bodies of a reader's new entities (bodies, and bodies below instances).
struct SpTbodyANALYSIS {
    bool recognise = false;
    bool recomputeKind = false;
};
void analyzeBodySurfaces(const SpTgenLIST<SpTdbTOPent*>& entities, SpTbodyANALYSIS flags);
