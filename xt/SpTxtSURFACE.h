// The XT surface nodes: planes, cylinders, cones, spheres and tori, blends and their
// boundaries, offset, swept and spun surfaces, and the B-spline surfaces.
#pragma once
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "xt/SpTxtCURVE.h"

// The base of the surface nodes; the geometric operations come with the surface conversions.
class SpTxtSURFACE : public SpTxtENTITY {
public:
    explicit SpTxtSURFACE(int32_t code) : SpTxtENTITY(code) {}
    // -1 when the file gives none.
    int32_t sense = -1;
};

class SpTxtPLANE : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtPLANE();
    // Origin "pvec", normal "normal", x direction "x_axis".
    SpTplane plane;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtCYLINDER : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtCYLINDER() : SpTxtSURFACE(51) {}
    double pvec[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double radius = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtCONE : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtCONE() : SpTxtSURFACE(52) {}
    double pvec[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double radius = 0;
    double sinHalfAngle = 0;
    double cosHalfAngle = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtSPHERE : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtSPHERE() : SpTxtSURFACE(53) {}
    double centre[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double radius = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtTORUS : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtTORUS() : SpTxtSURFACE(54) {}
    double centre[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double majorRadius = 0;
    double minorRadius = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtBLENDedge : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtBLENDedge() : SpTxtSURFACE(56) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    int32_t blendType = 0;
    SpTxtPTR surface[2];
    SpTxtPTR spine;
    double range[2] = {0, 0};
    SpTxtPTR start;
    SpTxtPTR end;
};

class SpTxtBLENDbound : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtBLENDbound() : SpTxtSURFACE(59) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    int32_t boundary = 0;
    SpTxtPTR blend;
};

class SpTxtOFFSET : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtOFFSET() : SpTxtSURFACE(60) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTxtPTR surface;
    double offset = 0;
};

class SpTxtSWEPT : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtSWEPT() : SpTxtSURFACE(67) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTxtPTR section;
    double sweep[3] = {0, 0, 0};
};

class SpTxtSPUN : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtSPUN() : SpTxtSURFACE(68) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTxtPTR profile;
    double base[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double startParam = 0;
    double endParam = 0;
    double start[3] = {0, 0, 0};
    double end[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    // The conversion's cached geometry (a counted reference).
    SpTrefHOLDER<SpTgeomBSPLsrf> cached;
};

class SpTxtCPS : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtCPS() : SpTxtSURFACE(69) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTxtPTR bspline;
    // The conversion's cached geometry (a counted reference).
    SpTrefHOLDER<SpTgeomBSPLsrf> cached;
};

class SpTxtBsurf : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtBsurf() : SpTxtSURFACE(124) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTxtPTR nurbs;
    SpTxtPTR data;
    // Working pointer of the B-surface conversion.
    void* working = nullptr;
};
