// B-rep topology of an exchange file's instance table as model bodies: solids, solids with voids
// and shell-based surface models, their shells, faces, loops, edges and vertices shared through the
// converted-entity cache, curve-bounded surfaces as one-face bodies and connected edge sets as
// curves.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/SpTbasicARRAY.h"

class SpTdbBODY;
class SpTdbEDGE;
class SpTdbENTITY;
class SpTdbFACE;
class SpTdbLOOP;
class SpTdbMODEL;
class SpTdbSHELL;
class SpTdbTOPent;
class SpTdbTOPbsplCRV;
class SpTdbVERTEX;
class SpTgeomBSPLcrv;
class SpTstepAent;
class SpTstepREADctx;

// Where a wanted name the model already held goes with the entity's final name (the import's
// source-id table); a null record ignores them.
struct StepNAMEclash {
    void (*record)(void* table, const char16_t* wanted, const char16_t* finalName) = nullptr;
    void* table = nullptr;
};

// A wanted name the model held already goes to the clash record with the name the entity got.
struct NameClashCheck {
    NameClashCheck(SpTdbMODEL* model, const std::u16string& wanted);
    // The name to ask for; null for none.
    const char16_t* name() const { return wanted.empty() ? nullptr : wanted.c_str(); }
    void report(const StepNAMEclash* clash, const SpTdbENTITY* made) const;
    std::u16string wanted;
    bool taken;
};

// The "StepEnt" attribute: the instance number a model entity was made from.
void markStepSource(SpTdbENTITY* entity, int32_t number);

// Bodies made here are registered in the model, which holds them; the arrays get them without a
// further reference. Sharing of vertices and edges reaches across one solid (or one shell of a
// surface model): the solid converters empty the converted-entity cache before and after.

// MANIFOLD_SOLID_BREP or FACETED_BREP: one body per connected sheet of the outer shell. An outer
// OPEN_SHELL or ORIENTED_CLOSED_SHELL converts like a CLOSED_SHELL, its kind taken from its edges.
void convertManifoldSolid(SpTstepAent* solid, SpTdbMODEL* model, SpTstepREADctx& ctx, int32_t number, bool nested,
                          const StepNAMEclash* clash, SpTbasicARRAY<SpTdbBODY*>& bodies);
// BREP_WITH_VOIDS: one body with the outer shell and its closed voids, or a body per sheet.
void convertBrepWithVoids(SpTstepAent* solid, SpTdbMODEL* model, SpTstepREADctx& ctx, int32_t number, bool nested,
                          const StepNAMEclash* clash, SpTbasicARRAY<SpTdbBODY*>& bodies);
// SHELL_BASED_SURFACE_MODEL: one body per connected sheet of each member shell.
void convertShellBasedSurfaceModel(SpTstepAent* surfaceModel, SpTdbMODEL* model, SpTstepREADctx& ctx,
                                   SpTbasicARRAY<SpTdbBODY*>& bodies, bool nested, const StepNAMEclash* clash);

// OPEN_SHELL or CLOSED_SHELL: the shells of its connected sheets, each with one reference for the
// caller and its kind (1 closed, 2 open) from its edges. The guarded form ends the shell quietly,
// with nothing, when reading gives up inside.
void convertStepShell(SpTstepAent* shell, SpTdbMODEL* model, SpTstepREADctx& ctx, SpTbasicARRAY<SpTdbSHELL*>& out);
void convertStepShellGuarded(SpTstepAent* shell, SpTdbMODEL* model, SpTstepREADctx& ctx,
                             SpTbasicARRAY<SpTdbSHELL*>& out);
// A new registered body holding the shell, named after the solid or shell entity.
SpTdbBODY* bodyFromShell(SpTstepAent* entity, SpTdbSHELL* shell, int32_t number, SpTdbMODEL* model,
                         SpTstepREADctx& ctx, const StepNAMEclash* clash);

// ADVANCED_FACE or FACE_SURFACE: a new face with one reference for the caller, or null. Each call
// advances the progress meter by one.
SpTdbFACE* convertStepFace(SpTstepAent* face, SpTdbMODEL* model, SpTstepREADctx& ctx, int32_t number,
                           double boundaryTolerance);
// EDGE_LOOP and POLY_LOOP: a new loop with one reference for the caller, or null.
SpTdbLOOP* convertEdgeLoop(SpTstepAent* loop, SpTdbMODEL* model, SpTstepREADctx& ctx);
SpTdbLOOP* convertPolyLoop(SpTstepAent* loop, SpTdbMODEL* model, SpTstepREADctx& ctx);
// EDGE_CURVE: a new edge whose curve runs from edge_start to edge_end, with one reference for the
// caller, or null. span: the loop's size for ellipse pieces (kNoEdgeLength for none).
SpTdbEDGE* convertEdgeCurve(SpTstepAent* edgeCurve, SpTdbMODEL* model, SpTstepREADctx& ctx, bool closed,
                            int32_t number, double span);
// The vertex cached on the VERTEX_POINT or CARTESIAN_POINT, made on first use; null when the
// point cannot be had. The cache holds it.
SpTdbVERTEX* vertexOfVertexPoint(SpTstepAent* vertexPoint, SpTdbMODEL* model, SpTstepREADctx& ctx);
SpTdbVERTEX* vertexOfCartesianPoint(SpTstepAent* point, SpTdbMODEL* model);

// CURVE_BOUNDED_SURFACE: a new registered open one-face body, or null.
SpTdbBODY* convertCurveBoundedSurface(SpTstepAent* surface, SpTdbMODEL* model, SpTstepREADctx& ctx,
                                      const StepNAMEclash* clash);
// CONNECTED_EDGE_SET: a registered curve per EDGE_CURVE member, appended to results.
void convertConnectedEdgeSet(SpTstepAent* set, SpTdbMODEL* model, SpTstepREADctx& ctx,
                             SpTbasicARRAY<SpTdbTOPent*>& results, bool nested, const StepNAMEclash* clash);
SpTdbTOPbsplCRV* wireEdgeToCurve(SpTstepAent* edgeCurve, SpTdbMODEL* model, SpTstepREADctx& ctx, bool closed,
                                 int32_t number, const StepNAMEclash* clash);
// COMPOSITE_CURVE_SEGMENT: its parent curve in the segment's sense, with one reference for the
// caller, or null.
SpTgeomBSPLcrv* compositeSegmentCurve(SpTstepAent* segment, SpTstepREADctx& ctx, bool singleSegment);
