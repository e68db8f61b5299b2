// Writing the model as one VDA-FS file: polynomial replacements prepared for every body, the
// whole model outside layers as one set, each layer as a set, the groups, and the file written
// through a temporary so that a failed write leaves the old file.
#pragma once
#include <string>

class SpTdbBODY;
class SpTdbENTITY;
class SpTdbMODEL;
class SpTtolerances;
struct SpTvdaPOLYNOMIALS;

// False (logged) when the output cannot be opened or written.
bool writeVdaFile(SpTdbMODEL* model, const char16_t* path);

// The replacements of the bodies an entity holds (instances: their definitions' members).
void prepareEntityPolynomials(SpTvdaPOLYNOMIALS& out, SpTdbENTITY* entity, SpTtolerances& tol);
void prepareBodyPolynomials(SpTvdaPOLYNOMIALS& out, SpTdbBODY* body, double tolerance, SpTtolerances& tol);

// The header's file name: the path's base name, ".vda" when the path has an extension.
std::string vdaHeaderFileName(const char16_t* path);
