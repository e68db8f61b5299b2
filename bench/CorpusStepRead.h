// A corpus STEP file read into a model quietly, as the batch road reads it, for the benchmarks
// that start from one.
#pragma once

class SpTdbMODEL;

namespace qvxbench {

// step/<name> of the corpus into the model, with the STEP conversion and the p-curve refit the
// preparation calls connected as at start-up; false when the file is absent or unread.
bool readCorpusStep(SpTdbMODEL& model, const char* name);
// The same for a STEP file anywhere.
bool readStepPath(SpTdbMODEL& model, const char* path);

} // namespace qvxbench
