// Reading and writing a model file on the calling thread, the reader or writer chosen by the
// file name's extension.
#pragma once
#include "app/driver/ImportPostProcess.h"
#include "foundation/SpTprogressMETER.h"

#include <cstdint>

class SpTdbMODEL;
class SpTdbPOLYGON;
class SpTtolerances;
class SpTdbREADstream;
class SpTdbWRITEstream;

// The native model file of the model database (filled at start-up by connectNativeModelFile;
// tests put stand-ins in). While it is empty, the native type fails.
struct SpTnativeMODELio {
    // Restores a model into the current model; false on a bad header, a newer version or a read error.
    bool (*read)(SpTdbREADstream& in, const char16_t* pathForMessages) = nullptr;
    // Writes the current model; with a path it logs "Done writing file" and the path.
    bool (*write)(SpTdbWRITEstream& out, const char16_t* pathOrNull) = nullptr;
};
extern SpTnativeMODELio nativeModelIo;
// Fills nativeModelIo with the model database's native file of the current model, and lets the
// file carry the translator options' dimension digits.
void connectNativeModelFile();

// The IGES reader (filled at start-up by connectIgesFile): reads and converts one file into the
// model, its new top-level entities into the list; hidden is set when the file holds entities
// that stay blanked. While it is empty, IGES files fail.
struct SpTigesMODELio {
    bool (*read)(SpTdbMODEL* model, const char16_t* path, SpTresultLIST& results, bool& writtenByUs,
                 bool& hidden) = nullptr;
    // Writes the whole model to the path through a temporary, with the written-entity counts in
    // the log when asked; false (logged) when it fails.
    bool (*write)(SpTdbMODEL* model, const char16_t* path, bool reportCounts) = nullptr;
};
extern SpTigesMODELio igesModelIo;
// Fills igesModelIo and lets the IGES reader convert what it reads and the writer convert the model.
void connectIgesFile();
// Lets the XT writer turn inside-out solids right side out while it writes them.
void connectXtWriter();
// Installs the STEP conversion behind the STEP reader.
void connectStepFile();

// The STL reader and writer (filled at start-up by connectStlFile). While empty, STL files fail.
struct SpTstlMODELio {
    // The file as one new polygon of the model, or null; empty when the file declares no facets.
    SpTdbPOLYGON* (*read)(SpTdbMODEL* model, const char16_t* path, bool& empty) = nullptr;
    // The whole model as triangles through a temporary; false (logged) when it fails.
    bool (*write)(SpTdbMODEL* model, const char16_t* path, bool binary, SpTtolerances& tol) = nullptr;
};
extern SpTstlMODELio stlModelIo;
void connectStlFile();

// The VRML writer (filled at start-up by connectVrmlFile): the whole model through a temporary,
// as the translator options ask; false (logged) when it fails. While empty, VRML writes fail.
struct SpTvrmlMODELio {
    bool (*write)(SpTdbMODEL* model, const char16_t* path) = nullptr;
};
extern SpTvrmlMODELio vrmlModelIo;
void connectVrmlFile();

// Set: ACIS files are read and written in this process; clear: through a child copy.
extern bool acisInProcessRoad;

// Replaces the model's top-level assembly instances by plain copies of what they place (the
// IGES and STEP writes of layered files take the model so).
void flattenAllInstances(SpTdbMODEL* model);

// The model in the native format whatever the name's extension, through a temporary beside it
// (or to the parent's pipe in a child copy); false (logged) when it fails.
bool writeNativeModelFile(SpTdbMODEL* model, const char16_t* path);

// With igesHidden, an IGES read sets it when the file holds entities that stay blanked (and
// clears it otherwise).
bool readFileByType(SpTdbMODEL* model, const char16_t* path, SpTpercentCALLBACK callback, bool* igesHidden = nullptr);
bool writeModelByType(SpTdbMODEL* model, const char16_t* path, bool reportCounts);

// Step after a reader that reports its new top-level entities: adds them (unless only the
// assembly structure is wanted), empties the list and stitches when asked. False when bodies that
// could not be prepared took faces with them (each named in the log): the read then fails.
bool finishImport(SpTdbMODEL* model, SpTresultLIST& results, bool writtenByUs, int32_t type);

// Restores the current model from a native buffer (the child-process road); false, with "Fail to
// restore buffer" in the log, when the restore fails or leaves part of the buffer unread.
bool restoreModelFromBuffer(const uint8_t* buffer, uint64_t size, const char16_t* name);

// Whether this build reads or writes files of the type code (the ones whose translator exists).
bool canReadFileType(int32_t type);
bool canWriteFileType(int32_t type);
