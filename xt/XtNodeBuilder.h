// Building the XT node graph of a part for the writer: nodes registered in the file context and
// numbered by the body, the body's geometry, edge and vertex chains, the model's curves and
// surfaces as analytic or B-spline XT geometry, and colour, translucency and name attributes.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/SpTgenLIST.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtOUTnodes.h"

class SpTanalySRF;
class SpTbsplOFFSET;
class SpTcolor;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTlayer;
class SpTtolerances;

// The sense of the XT node of a recognised plane, sphere, torus, circular cylinder or cone: 1
// ("-") where its orientation bytes, read with its row index, say the node's normal (the plane's
// own, else away from the centre or axis) runs against the B-spline surface's; 0 otherwise.
int32_t xtSurfaceSense(const SpTanalySRF& form);

// No colour, or the default colour: no colour attribute is written for it.
bool isDefaultXtColour(const SpTcolor* colour);

class XtNodeBuilder {
public:
    XtNodeBuilder(SpTxtFILEcontext& context, SpTtolerances& tol);

    SpTxtFILEcontext& context;
    SpTtolerances& tol;
    // The schema version written (11 to 15).
    int32_t version = 15;

    // A new node in the node table (the table holds it), without a node id.
    template <class T>
    T* make()
    {
        T* node = new T();
        context.appendNode(node);
        return node;
    }
    // A new writer node taking the next node id of the current body (of the current assembly
    // while no body is current).
    template <class Node>
    SpTxtOUT<Node>* numbered()
    {
        auto* node = make<SpTxtOUT<Node>>();
        node->links.nodeId = context.currentBody ? context.nextBodyId() : context.nextAssemblyId();
        node->links.version = version;
        return node;
    }

    // Starts a body (made current); its chains are linked by finishBody.
    void beginBody(SpTxtOUT<SpTxtBODY>* body);
    // Links the chains of the current body, newest first, and puts their heads in the body.
    void finishBody();

    // Chain members of the current body.
    void addCurve(SpTxtCURVE* node, XtOutLinks& links);
    void addSurface(SpTxtSURFACE* node, XtOutLinks& links);
    void addPoint(SpTxtENTITY* node, XtOutLinks& links);
    void addEdge(SpTxtENTITY* node, XtOutLinks& links);
    void addVertex(SpTxtENTITY* node, XtOutLinks& links);
    // A vertex of the current body at the point, with its point node.
    SpTxtOUT<SpTxtVERTEX>* vertexAt(const double* p);

    // The links of the curve or surface added last (the node a geometry call returned).
    XtOutLinks* lastLinks = nullptr;

    // ---- Geometry ----
    // A line, circle or ellipse when the curve is one (and splines are not asked for), else a
    // B-curve; the node runs the way the curve does.
    SpTxtCURVE* curveNode(SpTgeomBSPLcrv& curve);
    SpTxtOUT<SpTxtBcrv>* bcurveNode(SpTgeomBSPLcrv& curve, bool closed);
    // The 2-D curve of a surface-parameter curve: in the node table, not in the body's chain.
    SpTxtOUT<SpTxtBcrv>* planarBcurveNode(SpTgeomBSPLcrv& curve);
    SpTxtOUT<SpTxtNURBScrv>* nurbsCurveData(SpTgeomBSPLcrv& curve, bool twoD, bool closed);
    // A plane, cylinder, cone, sphere or torus whose sense makes its normal the surface's own
    // natural normal, else a B-surface; analytic gets the recognised form (a counted reference)
    // or null.
    SpTxtSURFACE* surfaceNode(SpTgeomBSPLsrf& surface, SpTanalySRF** analytic);
    SpTxtOUT<SpTxtBsurf>* bsurfaceNode(SpTgeomBSPLsrf& surface);
    // An offset node over a B-surface of the offset's base net, at its distance.
    SpTxtOUT<SpTxtOFFSET>* offsetSurfaceNode(SpTbsplOFFSET& surface);
    SpTxtOUT<SpTxtNURBSsrf>* nurbsSurfaceData(SpTgeomBSPLsrf& surface);

    // ---- Attributes ----
    // Colour (and translucency below alpha 0.975) at the head of the owner's chain; nothing for
    // the default colour or none.
    void addColour(SpTxtPTR& chain, SpTxtENTITY* owner, const SpTcolor* colour);
    // A layer-name attribute per layer, then a layer-number attribute per layer numbered 1 or
    // more by the context's level table; nothing for no layers.
    void addLayers(SpTxtPTR& chain, SpTxtENTITY* owner, const SpTgenLIST<SpTlayer*>& layers);
    // The name as 8-bit text (at most 511 bytes); nothing for an empty one.
    void addName(SpTxtPTR& chain, SpTxtENTITY* owner, const char16_t* name);

private:
    using Chain = std::vector<std::pair<SpTxtENTITY*, XtOutLinks*>>;
    static void linkChain(Chain& chain, SpTxtPTR* head, SpTxtENTITY** rawHead);
    SpTxtCURVE* analyticCurveNode(SpTgeomBSPLcrv& curve);
    SpTxtSURFACE* analyticSurfaceNode(SpTgeomBSPLsrf& surface, const SpTanalySRF& form);
    SpTxtATTRdefOUT* definition(int32_t slot);
    SpTxtOUT<SpTxtATTRIB>* attribute(int32_t slot, SpTxtPTR& chain, SpTxtENTITY* owner, SpTxtENTITY* value);
    void registerAttribute(SpTxtENTITY* attribute, SpTxtATTRdef* def);

    Chain curves, surfaces, points, edges, vertices;
};

// The node table of a single body: index 1 holds the body.
inline constexpr int32_t xtSinglePartIndex = 1;
