// Kernel entities of a read holder as model entities: bodies by lumps, cells and shells with their
// faces, loops and shared edges, wires as composite curves or curves, free edges, vertices and
// points, coordinate systems and groups, numbered with "AcisEnt" source ids and counted in the
// holder's summary rows.
#pragma once
#include "acis/AcisAttributes.h"
#include "foundation/SpTgenLIST.h"

#include <cstdint>
#include <vector>

class FACE;
class SPAtransf;
class SpTacisLIST;
class SpTdbFACE;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTmsgLOG;
class SpTviewMATRIX;
struct SpTsummaryROW;

// The model entities made from the holder's list (owned by the caller; every entity is already
// registered in the model), scaled into the model's units when the factor lies outside
// [0.99, 1.1]. A body whose conversion fails, or whose topology rings do not close, is left out
// with a message and the rest converts.
SpTgenLIST<SpTdbTOPent*>* convertAcisList(SpTdbMODEL* model, SpTacisLIST& holder, const SpTacisSOURCErecorder* recorder);

// 4 x 4 matrix of the transform: its translation and the images of the three unit axes.
void matrixFromTransf(SpTviewMATRIX& out, const SPAtransf& transform);

// The ACIS entity processing summary: every row whose total is not 0.
void writeAcisSummary(const std::vector<SpTsummaryROW>& rows, SpTmsgLOG& log, const char16_t* fileName);
