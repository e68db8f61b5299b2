// The XT structure nodes: assemblies, instances and their transformations, bodies with their
// regions, shells, faces, loops, half-edges, edges and vertices.
#pragma once
#include "xt/SpTxtENTITY.h"

class SpTviewMATRIX;

class SpTxtASSEMBLY : public SpTxtENTITY {
public:
    SpTxtASSEMBLY() : SpTxtENTITY(10) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    SpTxtPTR attributesFeatures;
    SpTxtPTR surface;
    SpTxtPTR curve;
    SpTxtPTR point;
    SpTxtPTR subInstance;
    // Writer: the node ids handed out in the assembly, the assemblies around it while it is
    // current, and its attribute list.
    int32_t nodeIdCounter = 0;
    SpTxtASSEMBLY* outer = nullptr;
    SpTxtASSEMBLY* inner = nullptr;
    SpTxtENTITY* attributeList = nullptr;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtINSTANCE : public SpTxtENTITY {
public:
    SpTxtINSTANCE() : SpTxtENTITY(11) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    SpTxtPTR attributesFeatures;
    SpTxtPTR part;
    SpTxtPTR transform;
    SpTxtPTR nextInPart;
    int32_t nodeId = 0;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtXFORM : public SpTxtENTITY {
public:
    SpTxtXFORM() : SpTxtENTITY(100) {}

    // Row by row; the file gives it column by column.
    double rotationMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double translationVector[3] = {0, 0, 0};
    double scale = 1.0;
    int32_t flag = 0;
    SpTxtPTR next;
    SpTxtPTR previous;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtBODY : public SpTxtENTITY {
public:
    SpTxtBODY() : SpTxtENTITY(12) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    int32_t bodyType = -1;
    SpTxtPTR attributesFeatures;
    SpTxtPTR shell;
    SpTxtPTR region;
    // Heads of the body's geometry chains.
    SpTxtPTR surface;
    SpTxtPTR curve;
    SpTxtPTR point;
    // Writer: the node ids handed out in the body, the bodies written before and after it, the
    // heads of its edge and vertex chains, and its attribute list.
    int32_t nodeIdCounter = 0;
    SpTxtBODY* previousBody = nullptr;
    SpTxtBODY* nextBody = nullptr;
    SpTxtENTITY* edgeChain = nullptr;
    SpTxtENTITY* vertexChain = nullptr;
    SpTxtENTITY* attributeList = nullptr;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtREGION : public SpTxtENTITY {
public:
    SpTxtREGION() : SpTxtENTITY(19) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    SpTxtPTR next;
    SpTxtPTR shell;
    // 'S' solid, 'V' void.
    int32_t type = 'S';

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtSHELL : public SpTxtENTITY {
public:
    SpTxtSHELL() : SpTxtENTITY(13) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    SpTxtPTR face;
    SpTxtPTR next;
    SpTxtPTR edge;
    SpTxtPTR vertex;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtFACE : public SpTxtENTITY {
public:
    SpTxtFACE() : SpTxtENTITY(14) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    SpTxtPTR attributesFeatures;
    SpTxtPTR next;
    SpTxtPTR loop;
    SpTxtPTR surface;
    int32_t sense = -1;
    int32_t nodeId = 0;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtLOOP : public SpTxtENTITY {
public:
    SpTxtLOOP() : SpTxtENTITY(15) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    SpTxtPTR halfedge;
    SpTxtPTR next;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtHEDGE : public SpTxtENTITY {
public:
    SpTxtHEDGE() : SpTxtENTITY(17) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    SpTxtPTR forward;
    SpTxtPTR backward;
    SpTxtPTR vertex;
    SpTxtPTR other;
    SpTxtPTR edge;
    SpTxtPTR curve;
    int32_t sense = -1;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtEDGE : public SpTxtENTITY {
public:
    SpTxtEDGE() : SpTxtENTITY(16) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    SpTxtPTR attributesFeatures;
    double tolerance = 0;
    SpTxtPTR halfedge;
    SpTxtPTR curve;
    // Working pointers of the conversion and the writer.
    void* working[3] = {nullptr, nullptr, nullptr};
    SpTxtPTR next;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

class SpTxtVERTEX : public SpTxtENTITY {
public:
    SpTxtVERTEX() : SpTxtENTITY(18) {}
    void resolvePointers(SpTxtFILEcontext& context) override;

    SpTxtPTR attributesFeatures;
    SpTxtPTR halfedge;
    SpTxtPTR point;
    // Working pointers of the conversion and the writer.
    void* working[2] = {nullptr, nullptr};
    SpTxtPTR next;

protected:
    SpTxtFIELDnames* fieldNames() const override;
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) override;
};

// Queries of the conversion. An edge runs from the vertex of its partner half-edge to that of its
// own half-edge (null where either is missing).
SpTxtVERTEX* edgeStartVertex(const SpTxtEDGE& edge);
SpTxtVERTEX* edgeEndVertex(const SpTxtEDGE& edge);
// The half-edges met from the loop's first along "forward" until null or back at the first, each
// once: a ring that never returns (a damaged file) ends at its first repeat.
int32_t loopHalfedgeCount(const SpTxtLOOP& loop);
// A transformation the instance's placement takes: present and its flag not 0.
bool instanceHasTransform(const SpTxtENTITY* transform);

// Moves a body's geometry by the matrix (the writer scales by units): every surface, edge and
// half-edge curve and vertex point it reaches, each node once, the solid's outer region skipped.
void transformXtBody(SpTxtBODY& body, const SpTviewMATRIX& matrix);
