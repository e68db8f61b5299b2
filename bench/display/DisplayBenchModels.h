// The models of the display benchmarks: the largest corpus STEP file read and its bodies prepared
// as the batch road does before a write, and an assembly of 1,000 distinct closed cylinders, each
// body in a part placed by its own instance.
#pragma once

class SpTdbMODEL;

namespace qvxbench {

// False when the file is absent or unread.
bool readLargestStep(SpTdbMODEL& model);
// A corpus STEP file read and its bodies prepared; false when it is absent, unread or bodiless.
bool readPreparedStep(SpTdbMODEL& model, const char* name);
// The largest corpus file that holds an assembly.
constexpr const char* kLargestAssembly = "as1-oc-214-mat.stp";
void buildCylinderAssembly(SpTdbMODEL& model, int bodies);
// The bodies of the model's entity array and of its instances' parts, each once.
int countBodies(SpTdbMODEL& model);
// The export tessellation of every body, built and freed, as the STL road makes it (no write).
void exportTessellateModel(SpTdbMODEL& model);

} // namespace qvxbench
