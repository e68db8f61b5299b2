// B-rep shells (SpTdbSHELL): a connected, counted list of faces with its closure test and its
// integrals; and the loop of a face's surface built from ordered boundary curves.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTdbFACE.h"

class SpTdbBODY;
class SpTwstr;
class SpTworkPOOL;

class SpTdbSHELL : public SpTdbENTITY {
public:
    SpTdbSHELL();
    SpTdbSHELL(SpTdbNAMEregistry* registry, const char16_t* name, int32_t kind);
    // The body copy's shell: every face copied and added without closure test.
    SpTdbSHELL(const SpTdbSHELL& source, SpTdbNAMEregistry* registry);
    ~SpTdbSHELL() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    // The faces name this shell as their owner and the body holds it.
    bool checkNativeLinks() const;

    // With the closure test a closed shell gets kind 1, and its open body becomes a solid when no
    // other shell of it is open.
    SpTlistNODE<SpTdbFACE*>* addFace(SpTdbFACE* face, bool closureTest);
    bool removeFace(SpTdbFACE* face);
    bool isClosed() const;
    bool touches(const SpTdbSHELL* other) const;
    SpTdbFACE* getSingleFace() const;
    void setFaceList(SpTrefLIST<SpTdbFACE>&& list) { faces = std::move(list); }
    // Sums the quantity over the faces (0 area, 1 signed volume, 2 area with first moments, 4
    // volume with first moments, 7 volume with moments of inertia).
    void integrate(const SpTviewMATRIX* matrix, int quantity, double accuracy, double* sums, SpTworkPOOL* pool,
                   SpTtolerances& tol);

    int32_t kind = 2;
    SpTrefLIST<SpTdbFACE> faces;
    SpTdbBODY* body = nullptr;
};

// Number of sums integrate fills for the quantity.
int integrationSumCount(int quantity);

// A loop on the surface from ordered 3-D edge curves; null when they do not close into one. (The
// loop of one closed curve and the reuse of a free edge are in LoopBuilders.)
SpTdbLOOP* buildLoopFromCurves(SpTgeomBSPLsrf* surface, const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves,
                               SpTbasicARRAY<SpTwstr>* edgeNames, const char16_t* loopName,
                               SpTdbNAMEregistry* registry, double* largestGap, const SpTbasicARRAY<SpTgeomBSPLcrv*>* pcurves,
                               SpTtolerances& tol, double sampling);
