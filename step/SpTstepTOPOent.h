// Typed entities of topology: vertices, edges, loops, face bounds, faces, shells, solids and the
// sets of curves, edges and surfaces, each with its parameter reader.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepAent.h"

// Holds the topology entities as plain data: references to other entities are integers, 0 until
// read, and logical values are integers too. Each constructor hands its own code to the base
// class, and variants that share a parameter list derive from one another and change just the
// code. Entities with their own fields override readParameters, while the shells and sets leave
// reading to SpTstepMETAent. Oriented faces and solids also override resolve to register what they
// refer to.
class SpTstepVERTEXpoint : public SpTstepAent {
public:
    SpTstepVERTEXpoint() : SpTstepAent(299) {}
    ~SpTstepVERTEXpoint() override;
    void readParameters(SpTstepLN& in) override;
    SpTstr label;
    int32_t vertexGeometry = 0;
    // The converted model vertex.
    SpTrCOUNT* modelCache = nullptr;
};

// An edge between two vertices on a curve; the destructor releases the cached edge, so modelCache
// must hold a counted reference or null.
class SpTstepEDGEcurve : public SpTstepAent {
public:
    SpTstepEDGEcurve() : SpTstepAent(132) {}
    ~SpTstepEDGEcurve() override;
    void readParameters(SpTstepLN& in) override;
    SpTstr label;
    int32_t edgeStart = 0, edgeEnd = 0, edgeGeometry = 0;
    // Tells whether the edge runs in the direction of its curve.
    int32_t sameSense = 0;
    // The converted model edge.
    SpTrCOUNT* modelCache = nullptr;
};

// One use of an edge in a loop. It refers to the shared edge and adds a direction, so the edge
// itself is not changed.
class SpTstepORIENTEDedge : public SpTstepAent {
public:
    SpTstepORIENTEDedge() : SpTstepAent(187) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr label;
    int32_t edgeElement = 0;
    int32_t orientation = 0;
};

// EDGE_LOOP and POLY_LOOP: a label and their edges or points.
class SpTstepEDGEloop : public SpTstepAent {
public:
    explicit SpTstepEDGEloop(int32_t code = 133) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr label;
    // Order matters, since consecutive entries join up to form the loop.
    SpTbasicARRAY<int32_t> edgeList{3};
};

// Uses the inherited reader, so its points land in edgeList.
class SpTstepPOLYloop : public SpTstepEDGEloop {
public:
    SpTstepPOLYloop() : SpTstepEDGEloop(212) {}
};

// A loop that shrinks to a single vertex, as at the tip of a cone.
class SpTstepVERTEXloop : public SpTstepAent {
public:
    SpTstepVERTEXloop() : SpTstepAent(298) {}
    void readParameters(SpTstepLN& in) override;
    int32_t loopVertex = 0;
};

class SpTstepFACEbound : public SpTstepAent {
public:
    // The default code is for a plain bound; the outer bound passes 144 through the same
    // constructor.
    explicit SpTstepFACEbound(int32_t code = 143) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    // Refers to a loop, which may be any of the loop kinds above.
    int32_t bound = 0;
    int32_t orientation = 0;
};

class SpTstepFACEouterBOUND : public SpTstepFACEbound {
public:
    SpTstepFACEouterBOUND() : SpTstepFACEbound(144) {}
};

// A face as a surface cut out by its bounds; sameSense relates the face normal to the surface
// normal.
class SpTstepFACEsurface : public SpTstepAent {
public:
    explicit SpTstepFACEsurface(int32_t code = 145) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr label;
    SpTbasicARRAY<int32_t> bounds{3};
    int32_t faceGeometry = 0;
    int32_t sameSense = 0;
};

// Has the same parameters as the face surface, so only the code differs.
class SpTstepADVANCEDface : public SpTstepFACEsurface {
public:
    SpTstepADVANCEDface() : SpTstepFACEsurface(24) {}
};

// ---- Shells, sets and solids ----

class SpTstepOPENshell : public SpTstepMETAent {
public:
    explicit SpTstepOPENshell(int32_t code = 180) : SpTstepMETAent(code) {}
};

// Derives from the open shell, so a test for an open shell by C++ type also accepts a closed one;
// the code tells them apart.
class SpTstepCLOSEDshell : public SpTstepOPENshell {
public:
    SpTstepCLOSEDshell() : SpTstepOPENshell(75) {}
};

class SpTstepSHELLbasedSRFmodel : public SpTstepMETAent {
public:
    SpTstepSHELLbasedSRFmodel() : SpTstepMETAent(258) {}
};

class SpTstepGEOMETRICset : public SpTstepMETAent {
public:
    explicit SpTstepGEOMETRICset(int32_t code = 152) : SpTstepMETAent(code) {}
};

class SpTstepGEOMETRICcrvSET : public SpTstepGEOMETRICset {
public:
    SpTstepGEOMETRICcrvSET() : SpTstepGEOMETRICset(149) {}
};

class SpTstepCONNECTEDedgeSET : public SpTstepMETAent {
public:
    SpTstepCONNECTEDedgeSET() : SpTstepMETAent(88) {}
};

class SpTstepEDGEbasedWIREmodel : public SpTstepMETAent {
public:
    SpTstepEDGEbasedWIREmodel() : SpTstepMETAent(130) {}
};

// A closed shell used with a direction, as the voids of a solid are.
class SpTstepORIENTEDclosedSHELL : public SpTstepAent {
public:
    SpTstepORIENTEDclosedSHELL() : SpTstepAent(186) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr label;
    int32_t closedShellElement = 0;
    int32_t orientation = 0;
};

// A face of a shell used the other way round when its orientation is false.
class SpTstepORIENTEDface : public SpTstepAent {
public:
    SpTstepORIENTEDface() : SpTstepAent(188) {}
    void resolve(SpTstepREADctx& ctx) override;
    void readParameters(SpTstepLN& in) override;
    SpTstr label;
    int32_t faceElement = 0;
    int32_t orientation = 0;
};

// A solid given by one closed outer shell.
class SpTstepMANIsolidBREP : public SpTstepAent {
public:
    explicit SpTstepMANIsolidBREP(int32_t code = 168) : SpTstepAent(code) {}
    void resolve(SpTstepREADctx& ctx) override;
    void readParameters(SpTstepLN& in) override;
    SpTstr label;
    int32_t outer = 0;
};

// Reads and registers like its base; only the code differs.
class SpTstepFACETEDbrep : public SpTstepMANIsolidBREP {
public:
    SpTstepFACETEDbrep() : SpTstepMANIsolidBREP(141) {}
};

// Its voids are registered, not its outer shell.
class SpTstepBREPwithVOIDS : public SpTstepMANIsolidBREP {
public:
    SpTstepBREPwithVOIDS() : SpTstepMANIsolidBREP(52) {}
    void resolve(SpTstepREADctx& ctx) override;
    void readParameters(SpTstepLN& in) override;
    // Oriented closed shells, one for each cavity; the outer shell stays in the inherited field.
    SpTbasicARRAY<int32_t> voids{3};
};
