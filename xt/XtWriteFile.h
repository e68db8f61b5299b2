// Writing the model as an XT text transmit file: the bodies as parts of one node table, the
// fixed transmit header, the node records in 80-column lines and the terminator.
#pragma once
#include <cstdint>
#include <iosfwd>

class SpTdbBODY;
class SpTdbMODEL;
class SpTxtFILEcontext;
class SpTxtLN;
class SpTviewMATRIX;

// The length of one model unit in metres; unspecified units count as inches.
double xtUnitFactor(const SpTdbMODEL* model);
// The scale a model of the factor is written with: none within [0.99, 1.1].
bool xtNeedsScale(double factor);

// Converts the bodies into the fresh context: one body at index 1, several behind a pointer-list
// block at index 1. The number of parts placed.
int32_t collectXtBodies(SpTxtFILEcontext& context, SpTdbBODY* const* bodies, int32_t count,
                        const SpTviewMATRIX* matrix);

// The header up to and including its end line; path names the file written (KEY= and FILE=).
void writeXtHeader(std::ostream& out, const char16_t* path, int32_t version);
// Header, every node of the context in index order and the terminator; false when the stream
// failed.
bool writeXtTransmitFile(SpTxtFILEcontext& context, std::ostream& out, const char16_t* path, int32_t version);

// The model's bodies into "<path>.x_t" (the path comes without its extension), through a
// temporary beside it; polygon meshes, assemblies and loose geometry are left out with a warning.
// With summary the counts are logged. False (logged, an earlier file kept) when the file cannot
// be written. A version outside 11 to 15 writes 15.
bool writeXtModel(SpTdbMODEL* model, const char16_t* pathWithoutExtension, bool summary);
