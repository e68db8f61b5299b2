// The polygon entity on screen: its three display lists (facets; open edges of a mesh or
// outlines of a facet list; a mesh's other edges), its draw from them and its selection draw,
// in which every facet carries its facet number as pick name.
#pragma once

class SpTdbTOPent;
class SpTdrawPATH;
struct SpTpickCANDIDATES;

// What the picking decides for a polygon occurrence: whether it takes part in a selection pass,
// whether its facets are named, and how the polygon itself is named. Null members: every polygon
// takes part with named facets, and the polygon's own name is left as it is.
struct SpTpolygonPICKhooks {
    bool (*selectable)(SpTdbTOPent& polygon, SpTdrawPATH* path, bool& nameFacets) = nullptr;
    // Appends the polygon to the pass's candidates and loads its index as the top GL name.
    void (*nameCandidate)(SpTdbTOPent& polygon, SpTpickCANDIDATES* picked) = nullptr;
};
extern SpTpolygonPICKhooks polygonPickHooks;

// Registers the polygon's list build, restore, draw and selection draw with the entity services.
void connectPolygonDisplay();
