// Corpus models read as the batch road reads them, for the write benchmarks that time our
// writers against our STEP write of the same model, with the log kept quiet meanwhile; the
// services the measuring benchmarks connect before they read.
#pragma once
#include "foundation/SpTmsgLOG.h"

#include <sstream>

class SpTdbMODEL;

namespace qvxbench {

// The message log writes into a string while it lives.
struct QuietLog {
    QuietLog() : saved(msgLog) { msgLog = SpTmsgLOG(&text); }
    ~QuietLog() { msgLog = saved; }
    std::ostringstream text;
    SpTmsgLOG saved;
};

// step/<name> of the corpus through the batch road's dispatch: the bodies prepared, with their
// p-curves. False when the file is absent or unread.
bool readCorpusAsBatch(SpTdbMODEL& model, const char* name);

// The readers, the tessellation and the measures' hooks and options, as the program connects them.
void connectMeasureRoad();

} // namespace qvxbench
