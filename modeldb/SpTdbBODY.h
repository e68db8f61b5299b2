// B-rep bodies (SpTdbBODY): the top entity of shells of faces, with its counts and queries, the
// cached box, transforms and copies, the face orientation passes, surface analysis, the hole
// search and the hole tables it keeps.
#pragma once
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTholeTABLE.h"

#include <memory>

class SpTahole;

class SpTdbBODY : public SpTdbTOPent {
public:
    SpTdbBODY();
    SpTdbBODY(SpTdbMODEL* model, const char16_t* name);
    // One new shell holding the face: kind 1 when the face is closed by itself, else 2.
    SpTdbBODY(SpTdbFACE* face, SpTdbMODEL* model, const char16_t* name);
    // The copy of cloneInto: shared vertices and edges copied once, unprepared.
    SpTdbBODY(const SpTdbBODY& source, SpTdbMODEL* target);
    ~SpTdbBODY() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    bool isInModelDisplayList() const override { return true; }
    bool checkNativeLinks() const;
    SpTdbTOPent* cloneInto(SpTdbMODEL* target) override;
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX& matrix) override;
    int32_t countItems() override { return countFaces(); }
    bool getBodyCounts(int32_t& kind, int32_t& shells, int32_t& firstShellFaces, int32_t& faces) const override;
    void analyzeSurfaces(bool recognise, bool recomputeKind) override;

    // ---- shells and hole tables ----
    void addShell(SpTdbSHELL* shell);
    void removeShell(SpTdbSHELL* shell);
    void releaseShellFaces();
    void addHoleTable(SpTholeTABLE* table);
    SpTholeTABLE* findHoleTable(const char16_t* name) const;

    // ---- counts and queries ----
    int32_t countFaces() const;
    int32_t countEdgeUses() const;
    int32_t countEdges(int32_t* freeCount) const;
    int32_t countVertices() const;
    bool hasFreeEdges() const;
    void collectFreeEdges(SpTbasicARRAY<SpTdbEDGE*>& out) const;
    bool allShellsClosed() const;
    SpTdbFACE* getSingleFace() const;
    static double largestExtent(SpTdbBODY* body);
    void edgeBox(SpTboxREC& box) const;
    SpTdbENTITY* findBySourceIdInBody(int32_t id) const;

    // ---- preparation, orientation, analysis ----
    bool prepareOnce(bool keepTopology, int readerMode, SpTtolerances& tol);
    // A body its preparation could not use goes with its faces: a body that has any is named in a
    // warning. The number of faces lost.
    int32_t reportUnprepared() const;
    int32_t orientFaces(SpTdbMODEL* model, SpTtolerances& tol);
    void orientShellsOutward(SpTtolerances& tol, bool solidsOnly);
    void swapFacesUV(SpTtolerances& tol);
    void findHoles(SpTbasicARRAY<SpTahole*>& holes, bool attachLists, SpTtolerances& tol, bool keepMarks);
    void dropCaches();

    int32_t kind = 2;
    SpTrefLIST<SpTdbSHELL> shells;
    SpTboxREC* cachedBox = nullptr;
    double cachedExtent = 0.0;
    int32_t preparationState = 0;
    std::unique_ptr<SpTrefLIST<SpTholeTABLE>> holeTables;

protected:
    SpTdbENTITY* findBySourceIdBelow(int32_t id) override { return findBySourceIdInBody(id); }
    void visitPathChildren(const SpTdrawPATH* prefix, const SpTpathVISITOR& visit) override;

private:
    SpTboxREC* visibleBox(SpTdrawPATH* path) const;
};
