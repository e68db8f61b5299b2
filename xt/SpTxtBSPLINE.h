// The XT B-spline data nodes: the older curve and surface forms with their knot vectors and
// vertices, and the NURBS curve and surface data with knot multiplicities, knot sets and the
// surface's parameter intervals.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "xt/SpTxtCURVE.h"

class SpTgeomBSPLsrf;

class SpTxtBSPLINEcrv : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtBSPLINEcrv() : SpTxtENTITY(43) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    // As the NURBS data's, from the older layout: non-rational, no snapping.
    SpTgeomBSPLcrv* toBsplineCurve() const;
    // The first and last vertex coincide (the last read where the values run out).
    bool isClosed() const;
    SpTxtPTR knotVector;
    int32_t vertexDimension = 0;
    int32_t vertexCount = 0;
    int32_t order = 0;
    SpTxtPTR bsplineVertices;
};

class SpTxtKNOTvector : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtKNOTvector() : SpTxtENTITY(44) {}
    uint8_t periodic = 0;
    int32_t knotCount = 0;
    SpTbasicARRAY<double> knots{6};
};

class SpTxtBvertices : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtBvertices() : SpTxtENTITY(45) {}
    int32_t variableCount() const override { return vertices.count; }
    // Each vertex of d values scaled by the matrix's diagonal, coordinate by coordinate, leaving a
    // weight alone (no rotation or move: the writer scales by units only).
    void scaleByDiagonal(const SpTviewMATRIX& matrix, int32_t d, bool rational);
    SpTbasicARRAY<double> vertices{6};

protected:
    void beginField(int32_t position, int32_t n) override;
};

class SpTxtBSPLINEsurf : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtBSPLINEsurf() : SpTxtENTITY(66) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    // The model surface of the older layout (the caller's, count 0), clamped; null when the
    // vertices or knots are short.
    SpTgeomBSPLsrf* toBsplineSurface() const;
    SpTxtPTR rowKnots;
    SpTxtPTR colKnots;
    int32_t vertexDimension = 0;
    int32_t colCount = 0;
    int32_t rowCount = 0;
    int32_t uOrder = 0;
    int32_t vOrder = 0;
    SpTxtPTR bsplineVertices;
};

// A parameter interval, low then high; empty (low above high) until given.
struct SpTxtINTERVAL {
    double low = 1.7976931348623157e308;
    double high = -1.7976931348623157e308;
};

class SpTxtSURFACEdata : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtSURFACEdata() : SpTxtENTITY(125) {}
    // How far the original surface reaches beyond its sides: per direction (u, v) the side code
    // (-1 none, 0 start, 1 end, 2 both) and the start and end amounts; returns the directions
    // extended (-1 none, 0 u, 1 v, 2 both).
    int32_t extensionAmounts(int32_t* sides, double* startAmounts, double* endAmounts) const;
    SpTxtINTERVAL originalUint;
    SpTxtINTERVAL originalVint;
    SpTxtINTERVAL extendedUint;
    SpTxtINTERVAL extendedVint;
    int32_t originalUStart = 0;
    int32_t originalUEnd = 0;
    int32_t originalVStart = 0;
    int32_t originalVEnd = 0;
};

class SpTxtNURBSsrf : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtNURBSsrf() : SpTxtENTITY(126) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    // The model surface of the data (the caller's, count 0), clamped and, with the data node,
    // extended as it says; null when the values do not make one. A decreasing knot vector is
    // logged ("Invalid knot sequence") and throws SpTxtCONVERSIONthrow.
    SpTgeomBSPLsrf* toBsplineSurface(const SpTxtSURFACEdata* data) const;
    uint8_t uPeriodic = 0;
    uint8_t vPeriodic = 0;
    int32_t uDegree = 0;
    int32_t vDegree = 0;
    int32_t nUVertices = 0;
    int32_t nVVertices = 0;
    int32_t uKnotType = 0;
    int32_t vKnotType = 0;
    int32_t nUKnots = 0;
    int32_t nVKnots = 0;
    uint8_t rational = 0;
    uint8_t uClosed = 0;
    uint8_t vClosed = 0;
    int32_t surfaceForm = 0;
    int32_t vertexDim = 0;
    SpTxtPTR bsplineVertices;
    SpTxtPTR uKnotMult;
    SpTxtPTR vKnotMult;
    SpTxtPTR uKnots;
    SpTxtPTR vKnots;
};

class SpTxtKNOTmult : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtKNOTmult() : SpTxtENTITY(127) {}
    int32_t variableCount() const override { return mult.count; }
    SpTbasicARRAY<int32_t> mult{6};

protected:
    void beginField(int32_t position, int32_t n) override;
};

class SpTxtKNOTset : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtKNOTset() : SpTxtENTITY(128) {}
    int32_t variableCount() const override { return knots.count; }
    SpTbasicARRAY<double> knots{6};

protected:
    void beginField(int32_t position, int32_t n) override;
};

class SpTxtNURBScrv : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtNURBScrv() : SpTxtENTITY(136) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    // The model curve of the data (the caller's, count 0), clamped, its ends snapped together
    // when closed unless noSnap; null when the values do not make one. A decreasing knot
    // vector is logged ("Invalid knot sequence") and throws SpTxtCONVERSIONthrow.
    SpTgeomBSPLcrv* toBsplineCurve(bool noSnap) const;
    int32_t degree = 0;
    int32_t nVertices = 0;
    int32_t vertexDim = 0;
    int32_t nKnots = 0;
    int32_t knotType = 0;
    uint8_t periodic = 0;
    uint8_t closed = 0;
    uint8_t rational = 0;
    int32_t curveForm = 0;
    SpTxtPTR bsplineVertices;
    SpTxtPTR knotMult;
    SpTxtPTR knots;
};
