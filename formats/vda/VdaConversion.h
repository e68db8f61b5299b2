// Reading a VDA-FS file into the model: points, point sets and MDI as points or polylines,
// polynomial curves and circles as B-spline curves, surfaces joined from their patches, the
// millimetre scale into the model's units, and the entity processing summary.
#pragma once
#include "foundation/SpTgenLIST.h"

#include <functional>
#include <vector>

class SpTdbMODEL;
class SpTdbTOPent;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTvdaCIRCLE;
class SpTvdaREADER;
class SpTvdaSURF;
struct SpTvdaSEGMENT;
class SpTmsgLOG;

// Receives the statement name a model entity could not take and the name it got.
using SpTvdaSOURCErecorder = std::function<void(const char16_t* wanted, const char16_t* got)>;

// Reads and converts the file; false when it cannot be opened or is not a valid VDA-FS file.
// The list holds the new top-level entities (the caller frees it).
bool readVdaFile(SpTdbMODEL* model, const char16_t* path, const SpTvdaSOURCErecorder* recorder,
                 SpTgenLIST<SpTdbTOPent*>*& results);
SpTgenLIST<SpTdbTOPent*>* convertVdaEntities(SpTdbMODEL* model, SpTvdaREADER& reader,
                                              const SpTvdaSOURCErecorder* recorder);

// Builders of new geometry (no reference taken). The segments as Bezier pieces mapped onto their
// parameter ranges and joined; null when no segment has an order of 2 or more.
SpTgeomBSPLcrv* buildPolynomialCurve(const std::vector<double>& parameters, const std::vector<SpTvdaSEGMENT>& segments,
                                     bool is2D);
SpTgeomBSPLcrv* circleGeometry(const SpTvdaCIRCLE& circle);
SpTgeomBSPLsrf* buildVdaSurface(const SpTvdaSURF& surface);
void writeVdaSummary(SpTvdaREADER& reader, SpTmsgLOG& log);
// The summary into "vda.log" in the input file's folder, written whole or not at all.
bool writeVdaSummaryFile(SpTvdaREADER& reader);
