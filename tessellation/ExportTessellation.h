// The export tessellation of a body: one array of triangle vertex records per face, meshed in
// parallel without two neighbouring faces at once and refined to the tessellation accuracy, kept
// on the model until the writer frees it; and the face mesher's export emitters it is made with.
#pragma once
#include "foundation/SpTworkPOOL.h"
#include "tessellation/SpTtessVERTEX.h"

class SpTdbBODY;
class SpTdbFACE;
class SpTedgeSPLITS;
class SpTfaceMESHER;
class SpTmeshSPLITS;
class SpTrefineBUDGET;
class SpTtessCONTEXT;
class SpTtolerances;
struct SpTdispBDRYpt;

// What a writer asks of a build beyond the tessellation settings.
struct SpTexportBUILD {
    bool threads = true;        // off: on the calling thread, whatever the settings say
    bool keepEdgeLines = false; // the edges' display points stay until the tessellation is freed
    // Without a tessellation accuracy: faces meshed on every point of their edges, as the display
    // meshes them, instead of gathering the points neighbours skip (the weld and the closing stay).
    bool plain = false;
    // Gains the open triangle sides and flat triangles the closing of the closed shells met: the
    // faces of a sound body meet side by side as meshed, and this stays as it was.
    int64_t* closingFound = nullptr;
};
// size is the samplings' scale (the body's largest extent). Replaces an earlier export
// tessellation of the body.
void buildExportTessellation(SpTdbBODY* body, double size, SpTtolerances& tol, const SpTexportBUILD& build = {});
// Discards the arrays, the edge samples, the context and the driver's result.
void freeExportTessellation(SpTdbBODY* body);
// Whether freeExportTessellation would free anything of the body.
bool holdsExportTessellation(SpTdbBODY* body);
// The face's records, three per triangle; null for a face that was not meshed.
SpTtessVERTEXarray* getExportMesh(const SpTdbFACE* face);
// One face of a body whose export tessellation is being built (pool: whose data lock guards the
// progress meter; null inline). With the body's splits the face's mesh is closed against its
// neighbours' afterwards by the caller, else at once against its own. The budget bounds what
// refinement adds (null: the face's own).
void buildExportMesh(SpTdbFACE* face, SpTtolerances& tol, double size, SpTworkPOOL* pool,
                     SpTmeshSPLITS* meshSplits = nullptr, SpTrefineBUDGET* budget = nullptr);
// The face task of buildExportTessellation, which shows it the pool, the tolerance record, the
// size, the body's splits and refinement budget, and the body's closing (with which the task goes
// on to gather the edges and close the faces that its face was the last to wait for) on the body.
void exportFaceTask(SpTworkPOOL* pool, void* face, SpTworkITEM* work);

// The emitters: the kernel's polygons after each boundary cell, and the inside cells' strips, as
// triangles appended to the array and refined when an accuracy is set. Chord splits, when given,
// are the face's so far and gain the new ones, so that the two triangles of an edge agree.
bool emitBoundaryTriangles(SpTfaceMESHER& mesher, SpTtessCONTEXT& context, SpTtessVERTEXarray& array,
                           SpTtolerances& tol, SpTedgeSPLITS* chordSplits = nullptr,
                           SpTmeshSPLITS* meshSplits = nullptr);
void emitInsideCellTriangles(SpTfaceMESHER& mesher, SpTtessCONTEXT& context, SpTtessVERTEXarray& array,
                             SpTtolerances& tol, SpTedgeSPLITS* chordSplits = nullptr,
                             SpTmeshSPLITS* meshSplits = nullptr);

// Two of the three points stand for the same pole (a vertex use's grid points, or its vertex).
bool isPoleTriangle(const SpTdispBDRYpt* p, const SpTdispBDRYpt* q, const SpTdispBDRYpt* r);
