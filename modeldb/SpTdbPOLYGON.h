// The polygon entity: facets without topology, held as an indexed mesh or as a facet list, with
// the switch between the two, the queries other subsystems use and the native record.
#pragma once
#include "modeldb/PolygonWalkers.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTfacetLIST.h"
#include "modeldb/SpTpolyMESH.h"

#include <cstdint>
#include <map>

class SpTcolor;
class SpTdrawPATH;
class SpTdrawPATHlst;

// The pick highlight of one vertex or facet: the pick-set number of a pick without a path (-1:
// none) and the list of picked occurrences, each path with its number (one reference held).
struct SpTsubPICK {
    int32_t wholePick = -1;
    SpTdrawPATHlst* paths = nullptr;
};

class SpTdbPOLYGON : public SpTdbTOPent {
public:
    // countItems counts a larger polygon as this many items.
    static constexpr int32_t kMaxCountedItems = 16384;
    static constexpr uint8_t kIndexedMesh = 1;
    static constexpr uint8_t kFacetList = 0;

    // The factory's empty polygon.
    SpTdbPOLYGON();
    // Registered and named in the model (automatic for a null name); an indexed mesh.
    SpTdbPOLYGON(SpTdbMODEL* model, const char16_t* name);
    ~SpTdbPOLYGON() override;

    // Moves the record in (the given one is left empty) and empties the other representation.
    void setIndexedMesh(SpTpolyMESH& given);
    void setFacetList(SpTfacetLIST& given);
    SpTpolyMESH& indexedMesh() { return mesh; }
    SpTfacetLIST& facetList() { return facets; }
    bool holdsIndexedMesh() const { return representation == kIndexedMesh; }

    int32_t facetCount();
    // A copy of facet n; an empty record for n outside the facets.
    SpTfacetREC getFacet(int32_t n);
    // Vertex n of the mesh, or corner n of the facet list, into point; false outside.
    bool getVertex(int32_t n, double* point) const;
    SpTpolyVERTEXwalker beginVertices() const;
    SpTpolyFACETwalker beginFacets() const;
    // A facet list is open; a mesh is open when some edge is not used by exactly two facets.
    bool hasOpenEdges() const;
    void intersectRay(const double* point, const double* direction, SpTvecARRAY& hits) const;
    void reverseNormals();
    // Empties the held representation's box, so the next request computes it.
    void resetBox();

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    bool isInModelDisplayList() const override { return true; }
    SpTdbTOPent* cloneInto(SpTdbMODEL* target) override;
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX& matrix) override;
    int32_t countItems() override;

    // First of three consecutive display lists (0: none).
    uint32_t displayList = 0;
    uint8_t representation = kIndexedMesh;
    SpTpolyMESH mesh;
    SpTfacetLIST facets;
    // Saved and restored only.
    SpTrefARRAY<SpTcolor> colors{5};
    // ---- sub-item picks (PolygonSubPicks.cpp) ------------------------------------------
    // Kind 1 names a vertex, 2 a facet, by index; other kinds are ignored. Facet highlights count
    // in highlightedEntityCount, each once while it shows.
    // Highlights the item with pick-set number n on the path (the path is the list's, or freed
    // when an equal one is there already and takes the number), or without a path as a whole.
    void pickSubItem(SpTdrawPATH* path, int32_t n, int32_t kind, int32_t index);
    // Without a path the whole pick, with one the number of the equal path; -1 when none.
    int32_t subItemPickIndex(int32_t kind, int32_t index, const SpTdrawPATH* path) const;
    int32_t vertexPickIndex(int32_t index, const SpTdrawPATH* path) const { return subItemPickIndex(1, index, path); }
    int32_t facetPickIndex(int32_t index, const SpTdrawPATH* path) const { return subItemPickIndex(2, index, path); }
    // The item's newest picked path, or null.
    SpTdrawPATH* lastPickedSubPath(int32_t kind, int32_t index) const;
    // Takes off the newest highlight: the newest path while there is no whole pick, else the
    // whole pick; the item's entry stays, even empty.
    void unpickSubItem(int32_t kind, int32_t index);
    // Takes off one occurrence's highlight (the whole pick for null); an entry left with no
    // highlight goes.
    void deselectSubItem(const SpTdrawPATH* path, int32_t kind, int32_t index);

    std::map<int32_t, SpTsubPICK> vertexPicks;
    std::map<int32_t, SpTsubPICK> facetPicks;
};
