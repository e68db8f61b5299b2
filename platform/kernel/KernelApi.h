// Kernel start, queries over topology (faces, edges, vertices, coedges, boxes) and deletion.
//
// The queries gather what lies under an entity (a body's faces, a cell's faces, a loop's edges) or, for edges,
// coedges and vertices, what lies around it; each entity once, in the order the links reach it.
// Deletion takes an entity with everything it owns and the geometry nothing else uses; deleting a
// part inside a body leaves the body's links to it dangling, as callers delete whole entities.
#pragma once
#include "platform/kernel/ENTITY.h"

class FACE;
class WCS;

logical initialize_base(void* options = nullptr);
outcome api_start_modeller(int size = 0);
outcome api_initialize_rendering();
outcome api_logging(logical on);

// The pattern argument of the get calls is accepted and has no effect.
outcome api_get_faces(ENTITY* ent, ENTITY_LIST& faces, int pattern = 0, AcisOptions* ao = nullptr);
outcome api_get_edges(ENTITY* ent, ENTITY_LIST& edges, int pattern = 0, AcisOptions* ao = nullptr);
outcome api_get_vertices(ENTITY* ent, ENTITY_LIST& vertices, int pattern = 0, AcisOptions* ao = nullptr);
outcome api_get_coedges(ENTITY* ent, ENTITY_LIST& coedges, int pattern = 0, AcisOptions* ao = nullptr);

// The box of the vertices and points of the listed entities; fails when there is none.
outcome api_get_entity_box(const ENTITY_LIST& entities, WCS* wcs, SPAposition& min_pt, SPAposition& max_pt,
                           AcisOptions* ao = nullptr);
// The box of a face's vertices (empty for a face without any).
SPAbox get_face_box(FACE* face, const SPAtransf* transf = nullptr, logical tight = 0, SPAbox* untransformed = nullptr);

outcome api_del_entity(ENTITY* ent, AcisOptions* ao = nullptr);
outcome api_delent(ENTITY* ent, AcisOptions* ao = nullptr);
// Deletes every listed entity; entities that own each other are each deleted once. The list is
// emptied.
outcome api_del_entity_list(ENTITY_LIST& entities, AcisOptions* ao = nullptr);
