// Free curves as XT wire bodies and free surfaces as XT sheet bodies.
#include "xt/XtLooseGeometry.h"

#include <algorithm>
#include <vector>

#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdrawPATH.h"
#include "xt/SpTxtTOPOLOGY.h"
#include "xt/XtBodyWriter.h"
#include "xt/XtNodeBuilder.h"

namespace {

using Fin = SpTxtOUT<SpTxtHEDGE>;
using XtVertex = SpTxtOUT<SpTxtVERTEX>;

} // namespace

// A default colour on the path counts as none, so the entity's own colour still gets its turn.
// Without a path the first test sees null and also falls through to the entity.
SpTcolor* xtOwnColour(const SpTdbENTITY& entity, const SpTdrawPATH* path)
{
    SpTcolor* own = path ? entity.getPathColor(path) : nullptr;
    if (isDefaultXtColour(own)) own = entity.getColor();
    return isDefaultXtColour(own) ? nullptr : own;
}

// Builds shell, edge, curve, vertices and a pair of fins inside the body that beginBody opens,
// then places the shell in its region and links the fins. The matrix is applied last, to the
// finished body, so everything before it works in the curve's own coordinates.
SpTxtOUT<SpTxtBODY>* curveToXtWireBody(const SpTdbENTITY& entity, SpTgeomBSPLcrv* geometry, XtNodeBuilder& builder,
                                       const SpTviewMATRIX* matrix, const SpTcolor* colour, const SpTdrawPATH* path)
{
    if (!geometry) return nullptr;
    SpTgeomBSPLcrv& curve = *geometry;
    auto* body = new SpTxtOUT<SpTxtBODY>();
    body->bodyType = 2;
    builder.beginBody(body);
    auto* shell = builder.numbered<SpTxtSHELL>();
    shell->links.owner = body;
    body->shell.setNode(shell);

    auto* edge = builder.make<SpTxtOUT<SpTxtEDGE>>();
    builder.addEdge(edge, edge->links);
    SpTxtCURVE* node = builder.curveNode(curve);
    // lastLinks stands for the links of the curve node just made, so it is used before the builder
    // makes anything else.
    builder.lastLinks->owner = edge;
    edge->curve.setNode(node);
    edge->tolerance = 0;
    const bool closed = curve.isClosed();
    // The cast rests on the type code: just a node of type 134 is taken as a SpTxtBcrv, and other
    // curve nodes are left as curveNode made them.
    if (node->typeCode == 134 && closed)
        if (auto* data = static_cast<SpTxtBcrv*>(node)->nurbs.as<SpTxtNURBScrv>()) data->closed = 1;

    double start[3], end[3];
    curve.getStartPoint(start);
    curve.getEndPoint(end);
    // A closed curve starts and ends at one vertex, so both fins share it instead of getting two
    // vertices at the same place.
    XtVertex* head = builder.vertexAt(end);
    XtVertex* tail = closed ? head : builder.vertexAt(start);
    auto* forward = builder.make<Fin>();
    auto* backward = builder.make<Fin>();
    // A fin holds the vertex it runs to: the forward one ends at the curve's end with sense 0, the
    // backward one at its start with sense 1.
    for (auto [fin, vertex, sense] : {std::tuple{forward, head, 0}, std::tuple{backward, tail, 1}}) {
        fin->edge.setNode(edge);
        fin->vertex.setNode(vertex);
        fin->sense = sense;
    }
    forward->other.setNode(backward);
    backward->other.setNode(forward);
    edge->halfedge.setNode(forward);
    const SpTcolor* own = xtOwnColour(entity, path);
    builder.addColour(edge->attributesFeatures, edge, own ? own : colour);

    placeXtFirstShell(builder, *body, *shell, false);
    linkXtFinsAtVertices({forward, backward});
    builder.finishBody();
    // The wire's edge hangs from its shell, not from the body's edge chain.
    shell->edge.setNode(body->edgeChain);
    // The shell has taken the edge from this chain by now; clearing it earlier would leave the
    // shell without its edge.
    body->edgeChain = nullptr;
    if (matrix) transformXtBody(*body, *matrix);
    return body;
}

// Goes through a temporary face and model body, so that modelBodyToXt does the topology and the
// scaling.
SpTxtOUT<SpTxtBODY>* surfaceToXtSheetBody(SpTdbTOPbsplSRF& entity, XtNodeBuilder& builder, const SpTviewMATRIX* matrix,
                                          const SpTcolor* colour, const SpTdrawPATH* path)
{
    if (!entity.surface) return nullptr;
    SpTdbMODEL* model = entity.ownerModel;
    // The face is built on a copy, which keeps the entity's surface out of whatever is done to the
    // face.
    SpTrefHOLDER<SpTgeomBSPLsrf> copy(new SpTgeomBSPLsrf(*entity.surface));
    SpTdbFACE* face = makeFaceFromSurface(copy.get(), builder.tol, model ? &model->names : nullptr, nullptr);
    if (!face) return nullptr;
    // Set on the face before the conversion, the surface's colour wins over the inherited one,
    // which serves faces without their own.
    if (SpTcolor* own = xtOwnColour(entity, path)) face->setColor(own);
    // A body of no model: nothing is added to the model being written.
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, nullptr, entity.getName()));
    return modelBodyToXt(*body, builder, matrix, colour, nullptr);
}
