// B-rep vertices (SpTdbVERTEX): a position with uncounted back-links to the edges that end there
// and to the vertex uses that stand for it, and the vertex search of the loop builders.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTdbENTITY.h"

class SpTdbEDGE;
class SpTdbEDGEuse;
class SpTdbFACE;

class SpTdbVERTEX : public SpTdbENTITY {
public:
    // The native reader's empty vertex.
    SpTdbVERTEX();
    // Named in the registry (an automatic name for a null name) when a registry is given.
    SpTdbVERTEX(const double* point, SpTdbNAMEregistry* registry, const char16_t* name);
    ~SpTdbVERTEX() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    // Checks, once every record is read, that both lists agree with the edges' and uses' records.
    bool checkNativeLinks() const;

    void addEdge(SpTdbEDGE* edge) { edges.appendToList(edge); }
    void addVertexUse(SpTdbEDGEuse* use) { vertexUses.appendToList(use); }
    // Unlink the first node holding the item; nothing when absent.
    void removeEdge(SpTdbEDGE* edge);
    void removeVertexUse(SpTdbEDGEuse* use);
    // Appends every edge of this vertex whose ends are this vertex and the other, in either order.
    void findEdgesTo(const SpTdbVERTEX* other, SpTbasicARRAY<SpTdbEDGE*>& out) const;
    // Moves every edge end and vertex use onto the target; returns the target.
    SpTdbVERTEX* mergeInto(SpTdbVERTEX* target);
    // A closed edge has only its first control point moved.
    void moveTo(const double* point);
    SpTdbVERTEX* cloneShared(SpTdbNAMEregistry* registry);
    // The uv of this vertex on the face from the p-curves of the face's uses; false when none.
    bool uvOnFace(const SpTdbFACE* face, double* uv) const;
    void splitByBody(SpTdbMODEL* model);

    double position[3] = {0.0, 0.0, 0.0};
    SpTgenLIST<SpTdbEDGE*> edges;
    SpTgenLIST<SpTdbEDGEuse*> vertexUses;
    uint8_t visited = 0;

protected:
    bool blankedOnPathOwn(const SpTdrawPATH* path) const override;
};

// From the last entry to the first: the first vertex strictly closer than the tolerance; null when none.
SpTdbVERTEX* findVertexNear(const SpTbasicARRAY<SpTdbVERTEX*>& vertices, const double* point, double tolerance);
