// B-rep faces (SpTdbFACE): a surface trimmed by counted loops, with its shells, layers and marks;
// the B-rep walker over bodies and faces (SpTdbBREPiter) and the walker over one loop's p-curves.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/TopologyHooks.h"

#include <memory>

class SpTcrvCRVintsec;
class SpTdbBODY;
class SpTdbMODEL;
class SpTdbSHELL;
class SpTlayer;
struct SpTboxREC;

// What a higher layer keeps with a face between its uses (the measures' projected edges), freed
// with the face; the keeper checks that it still fits the face's geometry before each use.
class SpTfaceKEPT {
public:
    virtual ~SpTfaceKEPT() = default;
};

class SpTdbFACE : public SpTdbENTITY {
public:
    SpTdbFACE();
    // References the surface; a given loop becomes the first loop. Named in the registry (an
    // automatic name for a null name) when a registry is given.
    SpTdbFACE(SpTdbLOOP* outer, SpTgeomBSPLsrf* surface, SpTdbNAMEregistry* registry, const char16_t* name);
    SpTdbFACE(SpTgeomBSPLsrf* surface, SpTdbNAMEregistry* registry, const char16_t* name);
    // Copy into the registry's model: cloned surface, copied loops, same flags and colour; no shells.
    SpTdbFACE(const SpTdbFACE& source, SpTdbNAMEregistry* registry);
    ~SpTdbFACE() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    bool isInModelDisplayList() const override { return true; }
    // Files of version 90 and older name a surface entity; its surface is taken after the read.
    void takeOldSurface();
    // The loops name this face and the owner shell holds it.
    bool checkNativeLinks(const SpTlistedPAIRS& listed) const;

    // ---- loops and surface ----
    void addLoop(SpTdbLOOP* loop);
    void prependLoop(SpTdbLOOP* loop);
    bool removeLoop(SpTdbLOOP* loop);
    void clearLoops();
    void setSurface(SpTgeomBSPLsrf* newSurface);

    // ---- questions ----
    SpTdbBODY* getBody() const;
    // The model whose registry names the face, null for an unnamed face.
    SpTdbMODEL* ownModel() const;
    SpTboxREC* getSurfaceBox() const;
    double getSurfaceExtent() const;
    bool hasPcurves() const;
    bool allUsesHavePcurves() const;
    bool isClosedByItself() const;
    int32_t countEdgeUses() const;
    int32_t countEdges() const;
    void collectLoopCurves(SpTbasicARRAY<SpTcrvCRVintsec*>& out) const;
    void collectNeighbourShells(SpTgenLIST<SpTdbSHELL*>& out) const;
    double parameterAreaTolerance() const;

    // ---- layers ----
    void addLayer(SpTlayer* layer);
    void inheritLayers(const SpTdbTOPent* top);

    // ---- parameterisation and orientation ----
    // 1 ordered and oriented, 8 when no loop clearly encloses the others.
    int orientLoops(SpTtolerances& tol);
    void reverseOrientation(SpTtolerances& tol);
    void reparameterise(double a, double b);
    bool addNaturalBoundaryLoop(SpTtolerances& tol, double matchTolerance);

    // ---- joining ----
    // Into the shell of its neighbours (merging several), or a new body of its own. code: 1 new
    // body, 2 one shell, 3 shells merged; bodies that lost shells are appended to lostShells.
    SpTdbBODY* attachToNeighbourShells(SpTdbMODEL* model, int* code, SpTgenLIST<SpTdbBODY*>& lostShells);

    uint32_t displayList = 0;
    SpTrefLIST<SpTdbLOOP> loops;
    SpTdbSHELL* shell = nullptr;
    SpTdbSHELL* secondShell = nullptr;
    int32_t reversedSense = 0;
    int32_t spareInt = 0;
    SpTdbENTITY* linkedEntity = nullptr;
    SpTgeomBSPLsrf* surface = nullptr;
    SpTgenLIST<SpTlayer*> layers;
    uint8_t visited = 0;
    uint8_t blanked = 0;
    uint8_t degenerate = 0;
    uint8_t brokenMark = 0;
    // The tessellation's (u, v) grid mesh, freed through its hook.
    void* mesh = nullptr;
    int64_t taskState = 0;
    // Read and written by its keeper alone, under the keeper's own lock; never copied.
    std::unique_ptr<SpTfaceKEPT> kept;

protected:
    bool blankedOnPathOwn(const SpTdrawPATH* path) const override;
    bool blankedOwn() const override { return blanked != 0; }
    SpTdbENTITY* owningBody() const override;

private:
    SpTdbENTITY* oldSurfaceEntity = nullptr;
};

// A face on the surface bounded by its natural boundary, the surface mapped onto its balanced
// direction lengths first.
SpTdbFACE* makeFaceFromSurface(SpTgeomBSPLsrf* surface, SpTtolerances& tol, SpTdbNAMEregistry* registry,
                               const char16_t* name);

// Walks the shells, faces, loops and uses of a body or one face; edges and vertices are given once
// through their visited marks, which the walker clears when it ends.
class SpTdbBREPiter {
public:
    SpTdbBREPiter() = default;
    ~SpTdbBREPiter();
    SpTdbBREPiter(const SpTdbBREPiter&) = delete;
    SpTdbBREPiter& operator=(const SpTdbBREPiter&) = delete;

    void startOnBody(const SpTdbBODY* body);
    void startOnFace(const SpTdbFACE* face);
    SpTdbFACE* nextFace();
    SpTdbLOOP* nextLoop();
    SpTdbEDGEuse* nextEdgeUse();
    SpTdbEDGE* nextEdge();
    SpTdbVERTEX* nextVertex();
    void restart();
    // The face of the current loop.
    SpTdbFACE* currentFace() const { return m_face; }

private:
    void startLoops(const SpTdbFACE* face);
    void clearMarks();

    const SpTdbBODY* m_body = nullptr;
    SpTpLiter<SpTdbSHELL> m_shells;
    SpTpLiter<SpTdbFACE> m_faces;
    SpTpLiter<SpTdbLOOP> m_loops;
    SpTpLiter<SpTdbEDGEuse> m_uses;
    SpTdbFACE* m_face = nullptr;
    SpTbasicARRAY<SpTdbEDGE*> m_edges{10};
    SpTbasicARRAY<SpTdbVERTEX*> m_vertices{10};
};

// The p-curves of one loop in order, use by use.
class SpTloopCURVEwalk {
public:
    explicit SpTloopCURVEwalk(const SpTdbLOOP* loop);
    SpTgeomBSPLcrv* nextEdgeUseCurve();
    SpTgeomBSPLcrv* peekNextEdgeUseCurve(SpTdbEDGEuse** use) const;
    SpTdbEDGEuse* currentUse() const { return m_uses.item(); }
    // The chain slot of the current curve; replaceCurrent swaps the curve in place.
    SpTgeomBSPLcrv** currentSlot() const { return m_curves.current ? &m_curves.current->value : nullptr; }
    void replaceCurrent(SpTgeomBSPLcrv* curve);

private:
    SpTpLiter<SpTdbEDGEuse> m_uses;
    SpTpLiter<SpTgeomBSPLcrv> m_curves;
    bool m_started = false;
};
